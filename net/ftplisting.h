#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace cv {

enum class TFtpEntryKind {
    File,
    Folder,
    Link, // symbolic link of a LIST line: neither file nor folder for the callers
    Other,
};

struct TFtpEntry
{
    QString name;
    TFtpEntryKind kind = TFtpEntryKind::Other;
    qint64 size = -1; // -1: not given
};

// One line of an RFC 3659 MLSD listing ("type=file;size=3; name").
// "cdir" and "pdir" entries come back as folders named as the server sent them.
std::optional<TFtpEntry> ParseMlsdLine(QStringView line);

// One line of a LIST reply: the Unix "ls -l" form (with or without a group
// column, names with blanks, "name -> target" links) or the DOS/IIS form
// ("01-15-24  10:30AM  <DIR>  name"). Lines of neither form ("total 12",
// blank lines, server notes) give nothing.
std::optional<TFtpEntry> ParseListLine(QStringView line);

// A whole listing as received. Text is UTF-8; a listing that is not valid
// UTF-8 is read as Latin-1 so that old servers' names still come through.
QList<TFtpEntry> ParseFtpListing(const QByteArray& data, bool mlsd);

} // namespace cv
