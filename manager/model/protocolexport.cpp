/*
 * Builds the HTML export of a protocol day: the default file name, the dialog filter, the German
 * title and a table with one row per TExportRow. Each row's two cells take the background and text
 * colours of the row's level. The page is assembled from CR LF-ended lines and encoded as UTF-16
 * LE with a byte-order mark. WriteProtocolExport writes it through a QSaveFile, so the target file
 * changes only on a successful commit.
 */
#include "manager/model/protocolexport.h"

#include "manager/model/protocolview.h"

#include <QSaveFile>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Only the low 24 bits are kept, padded to six lower-case hex digits: 0x0154BA gives "#0154ba".
QString colourText(quint32 rgb)
{
    return u'#' + QString::number(rgb & 0xFFFFFF, 16).rightJustified(6, u'0').toLower();
}

// The content is escaped before it is inserted, and non-breaking spaces pad it on both sides.
QString cell(const TLevelColours& colours, const QString& content)
{
    return u"<td bgcolor=\""_s + colourText(colours.background) + u"\"><font color=\""_s +
           colourText(colours.text) + u"\">&nbsp;"_s + HtmlEscaped(content) + u"&nbsp;</font></td>"_s;
}

} // namespace

QString ProtocolExportFileName(const QString& desktopFolder)
{
    // `desktopFolder` must already end with a separator, because the name is appended directly.
    return desktopFolder + u"Corvane Backup Systemprotokoll.html"_s;
}

QString ProtocolExportFilter()
{
    return u"HTML-Dokumente (*.html)"_s;
}

QString ProtocolExportTitle(const QDate& day)
{
    // `day` must be valid, since month() 1 to 12 indexes this table. For 2 May 2013 the title
    // reads "... vom 02. Mai 2013".
    static const char16_t* const months[] = {u"Januar",    u"Februar", u"März",     u"April",
                                             u"Mai",       u"Juni",    u"Juli",     u"August",
                                             u"September", u"Oktober", u"November", u"Dezember"};
    return u"Corvane Backup Systemprotokoll vom "_s + QString::number(day.day()).rightJustified(2, u'0') +
           u". "_s + QString::fromUtf16(months[day.month() - 1]) + u' ' +
           QString::number(day.year()).rightJustified(4, u'0');
}

// Only these four characters are replaced; for example, "a<b" gives "a&lt;b". The reserve sizes
// the result for text that needs no entities.
QString HtmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'"':
            out += u"&quot;"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray ProtocolExportDocument(const QDate& day, const QList<TExportRow>& rows)
{
    // The title is escaped once and used in both <title> and <h3>.
    const QString title = HtmlEscaped(ProtocolExportTitle(day));
    QStringList lines = {
        u"<html><head>"_s,
        u"<title>"_s + title + u"</title>"_s,
        u"</head>"_s,
        u"<body topmargin=\"24\" leftmargin=\"24\" rightmargin=\"24\" bottommargin=\"24\">"_s,
        u"<span style=\"font-family:Segoe UI,Arial;font-size:9pt\">"_s,
        u"<h3>"_s + title + u"</h3></span>"_s,
        u"<table border=\"0\" style=\"font-family:Segoe UI,Arial;font-size:10pt\">"_s,
        u"<tr><td><b>&nbsp;Uhrzeit&nbsp;</b></td><td><b>&nbsp;Ereignisbeschreibung&nbsp;</b></td></tr>"_s,
    };
    for (const TExportRow& row : rows) {
        const TLevelColours colours = LevelColours(row.level);
        lines.append(u"<tr>"_s);
        lines.append(cell(colours, row.time));
        lines.append(cell(colours, row.text));
        lines.append(u"</tr>"_s);
    }
    lines.append(u"</table></body></html>"_s);
    QString text;
    for (const QString& line : std::as_const(lines))
        text += line + u"\r\n"_s;
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

bool WriteProtocolExport(const QString& nativePath, const QDate& day, const QList<TExportRow>& rows,
                         QString* error)
{
    // If open or write fails, commit is never reached and the destination is left untouched.
    // `error` then receives the file's errorString.
    QSaveFile file(nativePath);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(ProtocolExportDocument(day, rows)) >= 0 &&
                    file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace cv::manager
