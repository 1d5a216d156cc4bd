/*
 * Reads a PDF back for tests by running the poppler tools as child processes and parsing what they
 * print. readPdf makes three runs through runTool: pdftotext -bbox, whose lines it scans with
 * regular expressions for page and word elements, numbering pages as they appear; pdftotext
 * -layout for the laid-out text; and pdfinfo for the page count. unescapeHtml turns the entities
 * in each word's text back into characters. The results are collected in one PdfText.
 */
#pragma once

// PDF files read back with the poppler tools: words with their boxes
// (pdftotext -bbox), the text as laid out (pdftotext -layout), the page count.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace emergencytest {

// One word from the -bbox output, with its box in the units pdftotext prints. The first page is 1,
// because the page counter is raised before any word on that page is read.
struct PdfWord
{
    int page;
    double xMin, yMin, xMax, yMax;
    QString text;
};

struct PdfText
{
    // These are overwritten by every page element, so they hold the size of the last page.
    double pageWidth = 0;
    double pageHeight = 0;
    // This stays 0 when pdfinfo prints no "Pages:" line, because toInt on the empty capture gives
    // 0.
    int pages = 0;
    QList<PdfWord> words;
    QString layout;          // pdftotext -layout
    QStringList layoutLines; // its lines trimmed, empty lines dropped
};

// Waits up to 30 s. A timeout or a failed start records a gtest failure but still returns whatever
// standard output there is, possibly empty. Standard error is ignored.
inline QString runTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// "&amp;" is replaced last, so an escaped entity stays literal: "&amp;lt;" becomes "&lt;" and not
// "<".
inline QString unescapeHtml(QString text)
{
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

inline PdfText readPdf(const QString& path)
{
    PdfText pdf;
    // The expressions are static, so they are compiled once per process and shared by all calls.
    static const QRegularExpression pageRe(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    static const QRegularExpression wordRe(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    int page = 0;
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // match() finds only the first element in a line, so each line is expected to hold at most one
    // page or word element.
    for (const QString& line : html.split(u'\n')) {
        const auto p = pageRe.match(line);
        // The page test comes before the word test, so a word on the same line as the page element
        // is counted on the new page.
        if (p.hasMatch()) {
            ++page;
            pdf.pageWidth = p.captured(1).toDouble();
            pdf.pageHeight = p.captured(2).toDouble();
        }
        const auto w = wordRe.match(line);
        if (w.hasMatch())
            pdf.words.append({page, w.captured(1).toDouble(), w.captured(2).toDouble(),
                              w.captured(3).toDouble(), w.captured(4).toDouble(),
                              unescapeHtml(w.captured(5))});
    }
    pdf.layout = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    for (const QString& line : pdf.layout.split(u'\n')) {
        // pdftotext separates pages with form feeds. Removing them keeps the first line of a page
        // from differing from the same text elsewhere.
        const QString trimmed = QString(line).remove(u'\f').trimmed();
        if (!trimmed.isEmpty())
            pdf.layoutLines.append(trimmed);
    }
    static const QRegularExpression pagesRe(QStringLiteral(R"re(Pages:\s+(\d+))re"));
    // For a pdfinfo line such as "Pages:   3", the capture is "3" and the count is 3.
    pdf.pages = pagesRe.match(runTool(QStringLiteral("pdfinfo"), {path})).captured(1).toInt();
    return pdf;
}

} // namespace emergencytest
