#pragma once

#include "records/protocolformat.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace cv::manager {

// Background, text and frame line of a level's cells, as 0xRRGGBB.
struct TLevelColours
{
    quint32 background;
    quint32 text;
    quint32 frame;
};
TLevelColours LevelColours(int level);

// What the protocol page shows of a day: categories, job filter (empty =
// all jobs) and search text (empty = none).
struct TProtocolFilter
{
    bool system = true;
    bool error = true;
    bool duplication = false;
    bool history = false;
    bool other = false;
    QString job;
    QString search;
};

// The day file of `day` below the data folder (Windows form): "Log\SysLog\<yyyy-mm-dd>.csl".
QString ProtocolDayPath(const QString& dataPath, const QDate& day);
// "hh:nn:ss" of wall-clock seconds.
QString ProtocolTimeText(qint64 seconds);
// Whether `upperSearch` occurs in text.toUpper(), mostly without building
// that string.
bool ContainsUpperCase(QStringView text, QStringView upperSearch);

// One protocol day held in memory: read once, filtered as often as the
// filters change, read again only when the file changed.
class TProtocolDay
{
public:
    // Reads the day file (native path) unless it is the one loaded and has
    // not changed since. A missing file gives an empty day. True when read.
    bool Load(const QString& nativePath);
    // Forgets the loaded file, so that the next Load reads it.
    void Clear();

    int LineCount() const { return int(m_lines.size()); }
    // A line with a copy of its text.
    TProtocolLine Line(int index) const;

    // The lines shown under the filter, as indexes into the day, in file
    // order; `errors` says whether the error indicator is lit.
    QList<int> Filter(const TProtocolFilter& filter, bool* errors = nullptr) const;

private:
    QStringView text(int index) const;
    bool matches(int index, QStringView upperSearch) const;

    QString m_path;
    QDateTime m_modified;
    qint64 m_size = -1;
    QString m_text; // the decoded file; the lines are spans of it
    QList<TProtocolLineSpan> m_lines;
    QList<int> m_job; // per line: index into m_jobs of the job it belongs to, -1 outside any job
    QStringList m_jobs;
};

} // namespace cv::manager
