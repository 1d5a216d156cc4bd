#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace cv::manager {

// One shown protocol row as the HTML export writes it.
struct TExportRow
{
    QString time; // "hh:nn:ss"
    QString text;
    int level = 0;
};

// "Corvane Backup Systemprotokoll.html" on the desktop (Windows form).
QString ProtocolExportFileName(const QString& desktopFolder);
// "HTML-Dokumente (*.html)".
QString ProtocolExportFilter();
// "Corvane Backup Systemprotokoll vom 02. Mai 2013".
QString ProtocolExportTitle(const QDate& day);
// "&", "<", ">" and '"' as entities: protocol texts carry file names, which
// may hold markup.
QString HtmlEscaped(const QString& text);
// The whole document: UTF-16 LE with byte-order mark, lines ended by CR LF.
QByteArray ProtocolExportDocument(const QDate& day, const QList<TExportRow>& rows);
// Writes the document through a temporary file and a rename (native path);
// false (and *error) when it could not be written.
bool WriteProtocolExport(const QString& nativePath, const QDate& day, const QList<TExportRow>& rows,
                         QString* error = nullptr);

} // namespace cv::manager
