#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace cv {
class TFoundation;
class TQuickDatabase;
} // namespace cv

namespace cv::manager {

// One saved version of a file, as the report lists it.
struct TReportRow
{
    QString sourcePath; // Windows form, as the version store keys it
    quint64 fileTime = 0;
    qint64 size = 0;
    QString timeHex;         // the record's 16 time digits as stored
    QString sizeHex;         // the record's 16 size digits
    QDateTime modified;      // version time, local
    QString archiveDateText; // raw Date of the archive
    QDateTime archiveDate;
    QString archiveId;
    QString archiveFolder; // Windows form, trailing "\"
    QString jobName;
    QString mediaName;
    int format = 0;
    int fileCount = 0;

    QString name() const;   // file name of the source path
    QString folder() const; // its folder, trailing backslashes removed
};

// Newest archive first (stable).
void SortReportRows(QList<TReportRow>& rows);

inline constexpr int ReportRowLimit = 10000;
QString ReportLimitText();
QString ReportBusyText(); // "Backup-Report wird erstellt..."

enum class TReportStatus {
    TooShort, // under 4 characters: beep, nothing searched
    Done,
    Limit,      // stopped at ReportRowLimit rows
    Unreadable, // the version store could not be read
    Cancelled,
};

struct TReportResult
{
    TReportStatus status = TReportStatus::Done;
    QString text; // the search text as searched ("*" removed)
    QList<TReportRow> rows;
};

// The version store held open read-only between searches; its keys are
// read once per opening. Reopen after the executor changed data.
class TReportSearch
{
public:
    TReportSearch(QString nativeArchivesFolder, QString indexPath);
    ~TReportSearch();

    // Forgets the open store; the next search opens it again.
    void Reopen();
    bool IsOpen() const;
    const QString& ArchivesFolder() const { return m_archivesFolder; }

    // `progress(rows)` is called every 100 rows; false cancels.
    TReportResult Search(const QString& typed, const std::function<bool(int rows)>& progress = {});

private:
    bool ensureOpen();

    QString m_archivesFolder;
    QString m_indexPath;
    std::unique_ptr<TQuickDatabase> m_store;
    QStringList m_keys;
    QStringList m_upperKeys;
};

// The search history MRU\BackupReport, sorted.
QStringList ReadReportHistory(TFoundation& core);
void WriteReportHistory(TFoundation& core, QStringList history);
// Adds the text when new; true when the history changed.
bool AddToReportHistory(TFoundation& core, const QString& text);

} // namespace cv::manager
