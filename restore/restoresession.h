#pragma once

#include "records/restoremetadata.h"
#include "restore/fileopener.h"
#include "restore/restoreentries.h"
#include "restore/restoreenvironment.h"
#include "restore/restoremedium.h"
#include "restore/restoretargets.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <utility>

namespace cv {

class TFolderArchives;
class TMessageDisplay;
class TSavedVersions;
class TZipReader;

enum class TOpenStatus {
    Ok,
    Busy,
    Unsupported, // a medium family this build cannot read yet
    NotReady,
    HeaderMissing,
    BadHeader,
    ArchiveMissing,
    ArchiveUnreadable,
    ArchiveEmpty,
    CatalogueEmpty,
    Cancelled, // the question for a disc was cancelled
};

// One line of the result list.
struct TRestoreResult
{
    QString time; // 8 hex digits
    QString source;
    QString target;
    QString error; // empty on success
};

// Progress of a restore, file by file; Cancelled() is asked between files.
class TRestoreProgress
{
public:
    virtual ~TRestoreProgress();
    virtual void Step(int done, int total, const QString& displayPath) = 0;
    virtual bool Cancelled() { return false; }
    // Each result line as it is made. True: taken, and then not kept for
    // Results() (a command-line restore prints the lines as they come
    // rather than holding one per file until the end).
    virtual bool TakeResult(const TRestoreResult&) { return false; }
};

enum class TRestoreStatus {
    Done,
    NothingSelected,
    PasswordCancelled,
    WrongPassword,
    Cancelled,
    InternalError,
    NotOpen,
};

struct TRestoreRun
{
    TRestoreStatus status = TRestoreStatus::Done;
    int restored = 0;
    int failed = 0;
    int skipped = 0;
};

// One opened archive and its restore. The management program's pages and
// cvrestore drive it; messages go through the message display.
class TRestoreSession
{
public:
    TRestoreSession(TRestoreEnvironment env, TMessageDisplay& messages);
    ~TRestoreSession(); // removes the temporary folders
    TRestoreSession(const TRestoreSession&) = delete;
    TRestoreSession& operator=(const TRestoreSession&) = delete;

    // Reads the header of the archive folder (Windows form) and its entry
    // list; `singleFile` selects one file for the single mode.
    TOpenStatus OpenArchive(const QString& archiveFolder, const QString& singleFile = {});
    void Close();
    bool IsOpen() const { return m_open; }

    const TRestoreHeader& Header() const { return m_header; }
    bool Foreign() const { return m_foreign; }
    QChar DriveLetter() const;
    bool SingleMode() const { return !m_single.isEmpty(); }
    QString SingleFile() const { return m_single; }
    // "Archiv: " + ArchiveName
    QString Title() const;

    // Sorted by display path.
    const QList<TRestoreEntry>& Entries() const { return m_entries; }
    bool IsSelected(int i) const { return m_selected.value(i); }
    void SetSelected(int i, bool on);
    void SelectAll(bool on);
    int SelectedCount() const;
    // "Keine Datei ausgewählt", "Alle Dateien ausgewählt", "n Datei(en) ausgewählt".
    QString SelectionText() const;

    // For the verification, which reads what the restore would read.
    const TRestoreEnvironment& Environment() const { return m_env; }
    TRestoreMedium* Medium() const { return m_medium.get(); }
    TZipReader* Zip() const { return m_zip.get(); }

    // Whether the password's validation value is the header's.
    static bool PasswordMatches(const QString& password, const QString& validation);

    TRestoreRun StartRestore(const TRestoreOptions& options, TRestoreProgress* progress = nullptr,
                             TFileOpener* opener = nullptr);
    const QList<TRestoreResult>& Results() const { return m_results; }
    // The restore's temporary folder (native), created on first use.
    QString TemporaryFolder();
    // Hands the temporary folder over instead of deleting it with the
    // session: a file opened from it must outlive the restore (the
    // management program deletes it at exit). Empty when none was made.
    QString TakeTemporaryFolder() { return std::exchange(m_tempFolder, QString()); }
    // Cancels a running restore after its current file (signal handlers).
    void Cancel() { m_abort.store(true); }

private:
    struct Target;
    // Formats 3 and 6 decide every existing file before the first is
    // written: a chosen entry's target, or the reason it is refused.
    struct TDecidedFile
    {
        QString target;
        QString refusal;
        bool wanted = true;
    };
    TOpenStatus openZip();
    TOpenStatus openCatalogue();
    void finishEntries();
    bool decide(const QString& targetNative, const TRestoreOptions& o);
    // The password of an encrypted archive, asked when the given or stored
    // one does not fit; false (with the run's status) when none fits.
    bool restorePassword(const TRestoreOptions& o, QString& password, TRestoreRun& run);
    // The chosen entries in the order they are read: disc by disc.
    void sortForReading(QList<int>& chosen) const;
    QList<TDecidedFile> decideFiles(const QList<int>& order, const TRestoreOptions& o, TRestoreTargets& targets);
    QString restoreFolderArchiveEntry(TFolderArchives& archives, const TRestoreEntry& e,
                                      const QString& targetNative, const QString& password);
    // Opens a file restored to the temporary folder; the closing message.
    void finishRestore(const TRestoreRun& run, const QString& openedTarget, const TRestoreOptions& o,
                       TFileOpener* opener);
    QString restoreZipEntry(TZipReader& zip, int index, const QString& targetNative, const QString& password);
    QString restoreCopy(const TRestoreEntry& e, const QString& targetNative, const QString& password,
                        TSavedVersions& versions);
    void addResult(const TRestoreEntry& e, const QString& target, const QString& error, TRestoreProgress* progress);
    void writeProtocol();

    TRestoreEnvironment m_env;
    TMessageDisplay& m_messages;
    bool m_open = false;
    bool m_busy = false;
    TRestoreHeader m_header;
    bool m_foreign = false;
    QString m_single;
    QString m_shownFolder; // the archive folder on the drive actually used
    std::unique_ptr<TRestoreMedium> m_medium;
    std::unique_ptr<TZipReader> m_zip;
    QList<TRestoreEntry> m_entries;
    QList<bool> m_selected;
    QList<TRestoreResult> m_results;
    qsizetype m_resultsExpected = 0;
    QByteArray m_protocol;
    QString m_protocolDay;
    QString m_tempFolder;
    // Per restore: folders already checked against the chosen folder, and
    // folders already made (100,000 small files must not cost a realpath
    // and a mkpath each).
    QSet<QString> m_madeFolders;
    std::atomic_bool m_abort{false};
    bool m_discCancelled = false; // a disc question was cancelled
};

QString OpenStatusText(TOpenStatus status);

} // namespace cv
