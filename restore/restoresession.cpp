/*
 * Runs one restore from an opened archive. OpenArchive picks an FTP, optical or local medium, then
 * reads and validates the header and warns when the data comes from another system or user. It
 * then loads the entries from a ZIP file index or from a catalogue, all of them selected.
 * StartRestore checks the password, orders and decides the chosen entries, and restores each one
 * according to the header format: ZIP entry, plain or encrypted copy, or folder archive. It
 * records a result and protocol lines per file, then syncs the written files. Close resets the
 * open state; the temp folder lives for the whole session.
 */
#include "restore/restoresession.h"

#include "archive/safecopy.h"
#include "archive/zipreader.h"
#include "jobmodel/hexcodes.h"
#include "platform/filesystemsync.h"
#include "platform/paths.h"
#include "records/protocolformat.h"
#include "restore/discrestoremedium.h"
#include "restore/folderarchives.h"
#include "restore/ftprestoremedium.h"
#include "restore/restorepaths.h"
#include "restore/savedversions.h"
#include "support/crypts.h"
#include "support/messagedisplay.h"
#include "support/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace cv {

TRestoreProgress::~TRestoreProgress() = default;
QString OpenStatusText(TOpenStatus status)
{
    switch (status) {
    case TOpenStatus::Ok:
        return u"OK"_s;
    case TOpenStatus::Busy:
        return u"Ein anderes Archiv wird gerade geöffnet"_s;
    case TOpenStatus::Unsupported:
        return u"Medium in dieser Version nicht unterstützt"_s;
    case TOpenStatus::NotReady:
        return u"Datenträger nicht bereit"_s;
    case TOpenStatus::HeaderMissing:
        return u"Wiederherstellungsindex nicht vorhanden"_s;
    case TOpenStatus::BadHeader:
        return u"Wiederherstellungsinformationen ungültig"_s;
    case TOpenStatus::ArchiveMissing:
        return u"Datenarchiv nicht vorhanden"_s;
    case TOpenStatus::ArchiveUnreadable:
        return u"Datenarchiv nicht lesbar"_s;
    case TOpenStatus::ArchiveEmpty:
        return u"Datenarchiv leer"_s;
    case TOpenStatus::CatalogueEmpty:
        return u"Dateikatalog leer"_s;
    case TOpenStatus::Cancelled:
        return u"Abgebrochen"_s;
    }
    return {};
}

namespace {

const QString kLineBreaks = u"\r\n\r\n"_s;
const QString kDamaged = u"Archivelement beschädigt: Größe weicht von der Sicherung ab"_s;
const QString kCancelled = u"Abgebrochen"_s;

QString systemErrorText(int code)
{
    // The code, a space and strerror's text, e.g. "#13 " followed by the system's text for that
    // code.
    return u"#"_s + QString::number(code) + u' ' + QString::fromLocal8Bit(std::strerror(code));
}

QString shownPath(const QString& native)
{
    const QString w = platform::toWindowsPath(native);
    return w.isEmpty() ? native : w;
}

// Replaces the target by a complete file: the rename never follows a link
// and never leaves half a file.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool isEncryptedFormat(int format)
{
    // Formats 4 to 6 need a password: 4 and 6 hand it to the ZIP reader, and 5 uses it to decrypt
    // copies.
    return format == 4 || format == 5 || format == 6;
}

} // namespace

TRestoreSession::TRestoreSession(TRestoreEnvironment env, TMessageDisplay& messages)
    : m_env(std::move(env)), m_messages(messages)
{}

TRestoreSession::~TRestoreSession()
{
    // Close drops the ZIP reader and the medium before the temp folder is deleted.
    Close();
    if (!m_tempFolder.isEmpty())
        QDir(m_tempFolder).removeRecursively();
}

QString TRestoreSession::Title() const
{
    return u"Archiv: "_s + m_header.archiveName;
}

QChar TRestoreSession::DriveLetter() const
{
    // A null QChar when no medium is open.
    return m_medium ? m_medium->Letter() : QChar();
}

void TRestoreSession::Close()
{
    // Also run at the start of each OpenArchive; results, protocol and the temp folder are not
    // touched by it.
    m_zip.reset();
    m_medium.reset();
    m_entries.clear();
    m_selected.clear();
    m_single.clear();
    m_foreign = false;
    m_header = {};
    m_open = false;
}

QString TRestoreSession::TemporaryFolder()
{
    // Made on first use only; an empty result from a failed attempt is retried on the next call.
    if (m_tempFolder.isEmpty())
        m_tempFolder = MakeRestoreTempFolder(m_env);
    return m_tempFolder;
}

TOpenStatus TRestoreSession::OpenArchive(const QString& archiveFolder, const QString& singleFile)
{
    // Re-entry, for example from an event loop while a message box is open, is refused; Unbusy
    // clears the flag on every return.
    if (m_busy)
        return TOpenStatus::Busy;
    m_busy = true;
    struct Unbusy
    {
        bool& b;
        ~Unbusy() { b = false; }
    } unbusy{m_busy};
    Close();

    // Normalised to "\" with one trailing "\", which the header and archive file paths rely on.
    QString folder = archiveFolder;
    folder.replace(u'/', u'\\');
    if (!folder.endsWith(u'\\'))
        folder += u'\\';
    // "@" marks an FTP folder: a bad folder is reported as a missing header, and every other
    // failure as not ready.
    if (folder.startsWith(u'@')) {
        TFtpOpenFailure failure = TFtpOpenFailure::None;
        m_medium = OpenFtpMedium(folder, m_env, m_messages, &failure);
        if (!m_medium)
            return failure == TFtpOpenFailure::BadFolder ? TOpenStatus::HeaderMissing : TOpenStatus::NotReady;
    } else {
        QChar notReady;
        // The bare root "X:\" (size 3) is allowed, since IsSafeAbsolutePath needs at least one
        // level; an unsafe folder opens no medium and ends in the not-ready message.
        const bool safe = IsSafeAbsolutePath(folder.chopped(1)) || folder.size() == 3;
        if (safe && IsOpticalDrive(folder.at(0))) {
            TDiscOpenFailure failure = TDiscOpenFailure::None;
            m_medium = OpenDiscMedium(folder, m_env, m_messages, &failure, &notReady);
            // A cancelled disc request ends the open without any message.
            if (failure == TDiscOpenFailure::Cancelled)
                return TOpenStatus::Cancelled;
        } else if (safe) {
            m_medium = OpenLocalMedium(folder, &notReady);
        }
        if (!m_medium) {
            // The letter reported by the opener is preferred; otherwise the folder's first
            // character is used.
            m_messages.ShowMessageBox(DriveNotReadyText(notReady.isNull() ? folder.at(0) : notReady));
            return TOpenStatus::NotReady;
        }
    }
    // Uses the medium's actual letter, such as "@" for FTP, with the rest of the folder as given.
    const QString shownFolder = m_medium->Letter() + folder.mid(1);
    m_shownFolder = shownFolder;

    const TMediumFile headerFile = m_medium->ArchiveFile(RestoreHeaderName);
    // Checked in this order: a download message, then a read error on the medium, then a missing
    // file.
    if (!headerFile.message.isEmpty()) {
        m_messages.ShowMessageBox(
            u"Beim Download der FTP-Wiederherstellungsinformationen ist ein Fehler aufgetreten."_s +
            kLineBreaks + headerFile.message);
        m_medium.reset();
        return TOpenStatus::HeaderMissing;
    }
    if (!headerFile.readError.isEmpty()) {
        m_messages.ShowMessageBox(u"Der benötigte Wiederherstellungsindex kann nicht gelesen werden:"_s +
                                  kLineBreaks + shownFolder + RestoreHeaderName + kLineBreaks +
                                  headerFile.readError);
        m_medium.reset();
        return TOpenStatus::HeaderMissing;
    }
    if (headerFile.native.isEmpty() || !QFileInfo(headerFile.native).isFile()) {
        m_messages.ShowMessageBox(u"Der benötigte Wiederherstellungsindex ist nicht vorhanden:"_s +
                                  kLineBreaks + shownFolder + RestoreHeaderName);
        m_medium.reset();
        return TOpenStatus::HeaderMissing;
    }
    const auto header = ReadRestoreHeader(headerFile.native);
    // Released right after reading, so a downloaded header copy is not kept.
    m_medium->Release(headerFile);
    const int format = header ? header->format : 0;
    // Only formats 1 to 6 are known; anything else, a wrong creator or a wrong version counts as a
    // bad header.
    if (!header || header->creatorId != RestoreCreatorId || header->version != RestoreHeaderVersion ||
        format < 1 || format > 6) {
        m_messages.ShowMessageBox(
            u"Die Wiederherstellungsinformationen entsprechen nicht dem erwarteten Format."_s);
        m_medium.reset();
        return TOpenStatus::BadHeader;
    }
    m_header = *header;

    // Any difference among system id, computer name and user name marks the archive as foreign;
    // paths are then mapped from the saving user's folders to this user's folders.
    if (m_header.systemId != m_env.systemId || m_header.computerName != m_env.computerName ||
        m_header.userName != m_env.userName) {
        m_foreign = true;
        m_messages.ShowMessageBox(u"Achtung: Die wiederherzustellenden Daten stammen von einem anderen "
                                  u"System bzw. zur Datensicherung "
                                  "verwendeten Benutzerkonto:"_s +
                                  kLineBreaks + m_header.userName + u" auf "_s + m_header.computerName +
                                  u" (SYSID #"_s + m_header.systemId + u')');
    }

    // Formats 1 and 4 are a single ZIP archive; every other format is read from a catalogue.
    const TOpenStatus status = (format == 1 || format == 4) ? openZip() : openCatalogue();
    // On failure the medium and entries are dropped and m_open stays false, so StartRestore
    // refuses with NotOpen.
    if (status != TOpenStatus::Ok) {
        m_zip.reset();
        m_medium.reset();
        m_entries.clear();
        return status;
    }

    if (!singleFile.isEmpty()) {
        QString single = singleFile;
        single.replace(u'/', u'\\');
        if (m_foreign)
            single = MapUserFolders(single, m_header.folders, m_env.folders);
        m_single = single;
        // Only entries whose display path equals the mapped single file stay selected; if none
        // matches, StartRestore records one failure line instead.
        for (int i = 0; i < m_entries.size(); ++i)
            m_selected[i] = m_entries.at(i).displayPath == single;
    }
    m_open = true;
    return TOpenStatus::Ok;
}

TOpenStatus TRestoreSession::openZip()
{
    const QString path = m_shownFolder + m_header.fileIndex;
    // "@" is the FTP medium, whose archive is downloaded by the ArchiveFile call below.
    if (m_medium->Letter() == u'@')
        m_messages.ShowMessageBox(
            u"Das zur Wiederherstellung zu verwendene Backup-Archiv wird jetzt vom FTP-Server "
            u"heruntergeladen. "
            u"Dieser Vorgang kann je nach Größe des Archives einige Minuten in Anspruch nehmen."_s);
    const TMediumFile file = m_medium->ArchiveFile(m_header.fileIndex);
    if (!file.message.isEmpty()) {
        m_messages.ShowMessageBox(u"Beim Herunterladen des Archives \""_s + m_header.fileIndex +
                                  u"\" ist ein Fehler aufgetreten."_s + kLineBreaks + file.message);
        return TOpenStatus::ArchiveUnreadable;
    }
    if (!file.readError.isEmpty()) {
        m_messages.ShowMessageBox(
            u"Das zur Wiederherstellung benötigte Datenarchiv kann nicht gelesen werden:"_s + kLineBreaks +
            path + kLineBreaks + file.readError);
        return TOpenStatus::ArchiveUnreadable;
    }
    if (file.native.isEmpty() || !QFileInfo::exists(file.native)) {
        m_messages.ShowMessageBox(u"Das zur Wiederherstellung benötigte Datenarchiv ist nicht vorhanden:"_s +
                                  kLineBreaks + path);
        return TOpenStatus::ArchiveMissing;
    }
    m_zip = std::make_unique<TZipReader>();
    const TZipStatus st = m_zip->Open(file.native);
    // The reader can still find the file missing after the existence test, so both checks stay.
    if (st == TZipStatus::Missing) {
        m_messages.ShowMessageBox(u"Das zur Wiederherstellung benötigte Datenarchiv ist nicht vorhanden:"_s +
                                  kLineBreaks + path);
        return TOpenStatus::ArchiveMissing;
    }
    if (st != TZipStatus::Ok) {
        m_messages.ShowMessageBox(
            u"Das zur Wiederherstellung benötigte Datenarchiv kann nicht gelesen werden:"_s + kLineBreaks +
            path);
        return TOpenStatus::ArchiveUnreadable;
    }
    // Header folders are passed only for a foreign archive, so that entries are mapped to this
    // user's folders.
    m_entries = ZipRestoreEntries(*m_zip, m_foreign ? &m_header.folders : nullptr, m_env.folders);
    if (m_entries.isEmpty()) {
        m_messages.ShowMessageBox(u"Das zur Wiederherstellung benötigte Datenarchiv enthält keine Daten:"_s +
                                  kLineBreaks + path);
        return TOpenStatus::ArchiveEmpty;
    }
    finishEntries();
    return TOpenStatus::Ok;
}

TOpenStatus TRestoreSession::openCatalogue()
{
    const TMediumFile file = m_medium->ArchiveFile(m_header.fileIndex);
    if (!file.message.isEmpty()) {
        m_messages.ShowMessageBox(
            u"Beim Herunterladen des zur Wiederherstellung benötigten Dateikataloges ist ein Fehler aufgetreten."_s +
            kLineBreaks + file.message);
        return TOpenStatus::CatalogueEmpty;
    }
    QStringList lines;
    QString readError = file.readError;
    // Read only when a local copy exists and the medium reported no error; a missing file adds no
    // error and ends as "no entries".
    if (!file.native.isEmpty() && readError.isEmpty()) {
        QByteArray bytes;
        const FileReadResult read = ReadRegularFile(file.native, ContentListLimit, bytes);
        if (read)
            lines = TContentList::Decode(bytes);
        else if (read.status != FileReadStatus::Missing)
            readError = read.message;
    }
    // Released whenever a copy exists, also when reading it failed.
    if (!file.native.isEmpty())
        m_medium->Release(file);
    if (!readError.isEmpty()) {
        m_messages.ShowMessageBox(
            u"Der zur Wiederherstellung benötigte Dateikatalog kann nicht gelesen werden."_s + kLineBreaks +
            readError);
        return TOpenStatus::CatalogueEmpty;
    }
    // Blank lines are removed before the emptiness test.
    lines.removeAll(QString());
    if (lines.isEmpty()) {
        m_messages.ShowMessageBox(
            u"Der zur Wiederherstellung benötigte Dateikatalog enthält keine Einträge."_s);
        return TOpenStatus::CatalogueEmpty;
    }
    m_entries = CatalogueRestoreEntries(std::move(lines), m_env.folders);
    finishEntries();
    return TOpenStatus::Ok;
}

void TRestoreSession::finishEntries()
{
    SortRestoreEntries(m_entries);
    // Everything starts selected; m_selected runs parallel to m_entries in their sorted order.
    m_selected = QList<bool>(m_entries.size(), true);
}

void TRestoreSession::SetSelected(int i, bool on)
{
    // Indexes out of range are ignored.
    if (i >= 0 && i < m_selected.size())
        m_selected[i] = on;
}

void TRestoreSession::SelectAll(bool on)
{
    std::fill(m_selected.begin(), m_selected.end(), on);
}

int TRestoreSession::SelectedCount() const
{
    return int(std::count(m_selected.cbegin(), m_selected.cend(), true));
}

QString TRestoreSession::SelectionText() const
{
    const int n = SelectedCount();
    if (n == 0)
        return u"Keine Datei ausgewählt"_s;
    if (n == m_entries.size())
        return u"Alle Dateien ausgewählt"_s;
    return QString::number(n) + u" Datei(en) ausgewählt"_s;
}

bool TRestoreSession::PasswordMatches(const QString& password, const QString& validation)
{
    // Compares the validation string derived from the password with the one stored in the header.
    return PasswordValidation(password) == validation;
}

// Only-missing and confirm; true when the file is to be restored.
bool TRestoreSession::decide(const QString& targetNative, const TRestoreOptions& o)
{
    // Only-missing never applies when the place is the desktop folder. In single mode the user is
    // asked only for the Desktop place; otherwise the confirm option decides.
    const bool onlyMissing = o.onlyMissing && o.place != TRestorePlace::DesktopFolder;
    // Single mode replaces its own file; onto the desktop it would replace
    // another file of that name, so that is asked first.
    const bool ask = SingleMode() ? o.place == TRestorePlace::Desktop : o.confirm;
    // Restored without a question in three cases: single mode that does not ask, neither
    // only-missing nor confirm set, or a target that does not exist.
    if ((SingleMode() && !ask) || (!onlyMissing && !ask) || !QFileInfo::exists(targetNative))
        return true;
    // The target exists at this point; outside single mode, only-missing skips it, and every
    // remaining case asks the user.
    if (onlyMissing && !SingleMode())
        return false;
    const QFileInfo info(targetNative);
    return m_messages.AskYesNo(u"Soll die vorhandene Datei '"_s + info.fileName() + u"'"_s +
                               u" im Ordner '"_s + shownPath(info.absolutePath()) +
                               u"' jetzt durch die Sicherungskopie ersetzt werden?"_s);
}

QString TRestoreSession::restoreZipEntry(TZipReader& zip, int index, const QString& targetNative,
                                         const QString& password)
{
    // errno is cleared so that a write error with errno still 0 falls back to the ZIP status text.
    errno = 0;
    const TZipStatus st = zip.Extract(index, targetNative, password);
    if (st == TZipStatus::Ok)
        return {};
    if (st == TZipStatus::WriteError && errno != 0)
        return systemErrorText(errno);
    return ZipStatusText(st);
}

QString TRestoreSession::restoreCopy(const TRestoreEntry& e, const QString& targetNative,
                                     const QString& password, TSavedVersions& versions)
{
    const TMediumFile source = m_medium->MediumFile(e.place, 0);
    // A downloaded copy is given up when this file is done.
    struct Releaser
    {
        TRestoreMedium& medium;
        const TMediumFile& file;
        // Runs on every return below, error paths included.
        ~Releaser() { medium.Release(file); }
    } releaser{*m_medium, source};
    if (!source.message.isEmpty())
        return u"FTP-"_s + source.message;
    // A refused disc flags the whole run; StartRestore stops after this file without recording it.
    if (source.cancelled) {
        m_discCancelled = true;
        return kCancelled;
    }
    if (!source.readError.isEmpty())
        return source.readError;
    // One stat for the test, the size and the time below, unless the
    // medium made it already.
    std::optional<TMediumFile::TFound> found = source.found;
    if (!found && !source.native.isEmpty()) {
        const QFileInfo info(source.native);
        if (info.isFile())
            found = TMediumFile::TFound{info.size(), info.lastModified().toMSecsSinceEpoch()};
    }
    if (source.native.isEmpty() || !found)
        return u"Archivelement nicht mehr vorhanden"_s;
    // Copies carry no checksum; a size other than the one recorded at the
    // save means a damaged copy, which must not replace a file as if good.
    const std::optional<TVersionRecord> record = versions.of(ExpandPlaceholders(e.source, m_header.folders));
    const QString folder = QFileInfo(targetNative).absolutePath();
    // Folders already made in this run are not made again, which saves an mkpath for every file.
    if (!m_madeFolders.contains(folder)) {
        // When mkpath leaves errno at 0, EACCES is reported.
        if (!QDir().mkpath(folder))
            return systemErrorText(errno ? errno : EACCES);
        m_madeFolders.insert(folder);
    }

    // Format 2 is a plain copy; its size is compared before anything is written.
    if (m_header.format == 2) {
        if (record && found->size != record->size)
            return kDamaged;
        // m_abort lets a running copy stop part way, which is reported as a cancel.
        const TCopyOutcome out = CopyFileSafely(source.native, targetNative, &m_abort);
        if (out.result == TCopyResult::Ok) {
            // A downloaded copy has the time of its download; the version
            // store knows the saved one.
            if (!m_medium->KeepsFileTimes() && record) {
                QFile f(targetNative);
                if (f.open(QIODevice::ReadWrite))
                    f.setFileTime(record->lastWriteLocal(), QFileDevice::FileModificationTime);
            }
            return {};
        }
        if (out.result == TCopyResult::Cancelled)
            return kCancelled;
        return systemErrorText(out.error);
    }
    // Format 5: decrypt beside the target, give it the copy's time, rename.
    const QString temp = TemporaryCopyName(targetNative);
    int code = 0;
    if (!DecryptFileWithPassword(source.native, temp, m_env.cipherSeed, password, &code)) {
        QFile::remove(temp);
        return u"File Decryption Error #"_s + QString::number(code);
    }
    // The size is compared on the decrypted content, before the target is touched.
    if (record && QFileInfo(temp).size() != record->size) {
        QFile::remove(temp);
        return kDamaged;
    }
    {
        QFile f(temp);
        // The medium's own file time is used when it keeps file times, else the recorded time,
        // else none.
        const QDateTime time = m_medium->KeepsFileTimes() ? QDateTime::fromMSecsSinceEpoch(found->lastWriteMs)
                               : record                   ? record->lastWriteLocal()
                                                          : QDateTime();
        if (time.isValid() && f.open(QIODevice::ReadWrite))
            f.setFileTime(time, QFileDevice::FileModificationTime);
    }
    if (!renameOver(temp, targetNative)) {
        // errno is saved before the remove call can change it.
        const int err = errno;
        QFile::remove(temp);
        return systemErrorText(err);
    }
    return {};
}

void TRestoreSession::addResult(const TRestoreEntry& e, const QString& target, const QString& error,
                                TRestoreProgress* progress)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Result lines share what they can with the entry and the line before:
    // a restore of 100,000 files keeps all of them.
    QString shown = target.isEmpty() ? e.displayPath : shownPath(target);
    // Assigning the entry's string makes both QStrings share one buffer instead of holding equal
    // copies.
    if (shown == e.displayPath)
        shown = e.displayPath;
    QString time = EncodeHexTimeStamp8(now);
    // Lines written within the same timestamp share one time string in the same way.
    if (!m_results.isEmpty() && m_results.constLast().time == time)
        time = m_results.constLast().time;
    TRestoreResult result{time, e.displayPath, shown, error};
    // The progress object may take the line; only otherwise is it kept in m_results.
    if (!progress || !progress->TakeResult(result)) {
        // Reserved at the first kept line: grown step by step, the list
        // would be copied at its largest.
        if (m_results.isEmpty())
            m_results.reserve(m_resultsExpected);
        m_results.append(std::move(result));
    }
    if (error.isEmpty()) {
        // One protocol line on success; on failure one line with the error and one naming the
        // file.
        m_protocol += FormatProtocolLine(now, TProtocolLevel::RestoreDone, shown + u" wiederhergestellt"_s);
    } else {
        m_protocol += FormatProtocolLine(now, TProtocolLevel::RestoreFailed, error);
        m_protocol += FormatProtocolLine(now, TProtocolLevel::RestoreFailed,
                                         u"Wiederherstellung fehlgeschlagen: "_s + shown);
    }
    // Written on in pieces rather than held for the whole restore.
    constexpr qsizetype kProtocolPiece = 256 * 1024;
    // Flushed once 256 KiB have built up; the rest is written by StartRestore at the end.
    if (m_protocol.size() >= kProtocolPiece)
        writeProtocol();
}

void TRestoreSession::writeProtocol()
{
    if (m_protocol.isEmpty())
        return;
    // The protocol is written only if the log folder can be made, and it is cleared in either
    // case.
    const QString folder = NativeOfEither(m_env.sysLogFolder());
    if (!folder.isEmpty() && QDir().mkpath(folder))
        AppendProtocolFile(QDir(folder).filePath(m_protocolDay), m_protocol);
    m_protocol.clear();
}

bool TRestoreSession::restorePassword(const TRestoreOptions& o, QString& password, TRestoreRun& run)
{
    // An explicit password is tried first; otherwise the stored one is tried.
    password = o.password.isEmpty() ? m_env.storedPassword : o.password;
    if (PasswordMatches(password, m_header.validation))
        return true;
    // A given password that fails is not replaced by a prompt: it is cleared and checked once more
    // below.
    if (!o.password.isEmpty()) {
        password.clear();
    } else if (!m_messages.AskText(u"Bitte geben Sie das Kennwort zur Entschlüsselung ein"_s, QString(),
                                   u"Kennwort"_s, true, password)) {
        run.status = TRestoreStatus::PasswordCancelled;
        return false;
    }
    if (PasswordMatches(password, m_header.validation))
        return true;
    m_messages.ShowMessageBox(u"Das eingegebene Kennwort entspricht nicht dem Kennwort, das bei der "
                              "Datenverschlüsselung verwendet wurde."_s);
    run.status = TRestoreStatus::WrongPassword;
    return false;
}

void TRestoreSession::sortForReading(QList<int>& chosen) const
{
    // Disc by disc (one question per disc); copies and folder archives
    // only, ZIP entries all lie in the archive already open.
    const int format = m_header.format;
    // All ZIP entries come from the one archive already open, so their order is left as it is.
    if (format == 1 || format == 4)
        return;
    // A stable sort keeps the catalogue order among files with the same read order.
    std::stable_sort(chosen.begin(), chosen.end(), [this](int a, int b) {
        return m_medium->ReadOrder(m_entries.at(a).place) < m_medium->ReadOrder(m_entries.at(b).place);
    });
}

QList<TRestoreSession::TDecidedFile> TRestoreSession::decideFiles(const QList<int>& order, const TRestoreOptions& o,
                                                                  TRestoreTargets& targets)
{
    QList<TDecidedFile> decided;
    decided.reserve(order.size());
    for (const int i : order) {
        const TRestoreEntry& e = m_entries.at(i);
        // The entry's own refusal is kept; a target is computed only when there is none.
        TDecidedFile d{{}, e.refusal};
        if (d.refusal.isEmpty())
            d.target = targets.Of(e, &d.refusal);
        decided.append(std::move(d));
    }
    // A second pass decides on each target only after every target has been computed.
    for (TDecidedFile& d : decided)
        if (d.refusal.isEmpty())
            d.wanted = decide(d.target, o);
    return decided;
}

QString TRestoreSession::restoreFolderArchiveEntry(TFolderArchives& archives, const TRestoreEntry& e,
                                                   const QString& targetNative, const QString& password)
{
    const TFolderArchives::TLookup archive = archives.Find(e.place);
    // An empty error, but the run stops on m_discCancelled before this file is recorded.
    if (archive.cancelled) {
        m_discCancelled = true;
        return {};
    }
    if (!archive.zip)
        return archive.error;
    const QString entryName = ExpandPlaceholders(e.source, m_header.folders);
    // An entry name that is not a safe absolute path is never looked up, and gives index -1.
    const int index = IsSafeAbsolutePath(entryName) ? archive.zip->IndexOf(entryName) : -1;
    return index < 0 ? u"Unknown ZIP File Index"_s
                     : restoreZipEntry(*archive.zip, index, targetNative, password);
}

TRestoreRun TRestoreSession::StartRestore(const TRestoreOptions& options, TRestoreProgress* progress,
                                          TFileOpener* opener)
{
    TRestoreRun run;
    if (!m_open) {
        run.status = TRestoreStatus::NotOpen;
        return run;
    }
    const int format = m_header.format;
    QList<int> chosen;
    chosen.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_selected.at(i))
            chosen.append(i);
    // Single mode with no matching entry still runs, so that it records one failure line for the
    // requested file.
    const bool missingSingle = SingleMode() && chosen.isEmpty();
    if (chosen.isEmpty() && !missingSingle) {
        run.status = TRestoreStatus::NothingSelected;
        return run;
    }

    // Nothing is touched before the password is known to be right.
    QString password;
    if (isEncryptedFormat(format) && !restorePassword(options, password, run))
        return run;
    // Format 5 decrypts its copies itself with password; only formats 4 and 6 give it to the ZIP
    // reader.
    const QString zipPassword = (format == 4 || format == 6) ? password : QString();

    // Per-run state is reset only after the password is settled, so a refused run leaves the
    // previous results in place.
    m_results.clear();
    m_protocol.clear();
    m_protocolDay = ProtocolDayFileName(QDate::currentDate());
    m_abort.store(false);
    m_discCancelled = false;
    m_madeFolders.clear();
    // In single mode with no match the total is 1, for the one failure line.
    const int total = missingSingle ? 1 : int(chosen.size());
    m_resultsExpected = total;
    int done = 0;
    platform::TFileSystemSync durable;
    // Counts each outcome and notes each successful target for the sync at the end.
    const auto record = [&](const TRestoreEntry& e, const QString& target, const QString& error) {
        addResult(e, target, error, progress);
        if (error.isEmpty()) {
            ++run.restored;
            durable.Note(target);
        } else {
            ++run.failed;
        }
    };

    QString openedTarget;
    try {
        if (missingSingle) {
            TRestoreEntry e;
            e.displayPath = m_single;
            record(e, {},
                   (format == 1 || format == 4) ? u"Unknown ZIP File Index"_s : u"Unknown File Index"_s);
        }
        TRestoreTargets targets(options, m_env.desktopFolder, m_header.jobName,
                                [this] { return TemporaryFolder(); });
        sortForReading(chosen);
        // The other formats make each target when its file is restored, so
        // that 100,000 target paths are not held at once.
        const bool decidedFirst = format == 3 || format == 6;
        // decideFiles must run after sortForReading: decided is indexed by k in parallel with
        // chosen, and for formats 3 and 6 every question comes before the first file is read.
        QList<TDecidedFile> decided = decidedFirst ? decideFiles(chosen, options, targets) : QList<TDecidedFile>();
        TSavedVersions versions(m_env, m_header.restorePath);
        // Version records are needed only by copies (formats 2 and 5), and each source is
        // announced before any lookup.
        if (format == 2 || format == 5) {
            for (const int i : std::as_const(chosen))
                versions.Expect(ExpandPlaceholders(m_entries.at(i).source, m_header.folders));
        }
        TFolderArchives folderArchives(*m_medium);
        for (qsizetype k = 0; k < chosen.size(); ++k) {
            // Checked before each file; the file in progress is finished first.
            if (m_abort.load() || (progress && progress->Cancelled())) {
                run.status = TRestoreStatus::Cancelled;
                break;
            }
            const TRestoreEntry& e = m_entries.at(chosen.at(k));
            if (progress)
                progress->Step(++done, total, e.displayPath);
            // A restored file's target lives on in its result line only.
            QString target;
            QString refusal = e.refusal;
            bool wanted = true;
            if (decidedFirst) {
                target = std::move(decided[k].target);
                refusal = std::move(decided[k].refusal);
                wanted = decided.at(k).wanted;
            } else if (refusal.isEmpty()) {
                target = targets.Of(e, &refusal);
            }
            if (!refusal.isEmpty()) {
                record(e, target, refusal);
                continue;
            }
            // Skipped files are counted but get no result line.
            if (!(decidedFirst ? wanted : decide(target, options))) {
                ++run.skipped;
                continue;
            }
            QString error;
            if (format == 1 || format == 4)
                error = restoreZipEntry(*m_zip, e.zipIndex, target, zipPassword);
            else if (format == 2 || format == 5)
                error = restoreCopy(e, target, password, versions);
            else
                error = restoreFolderArchiveEntry(folderArchives, e, target, zipPassword);
            if (m_discCancelled) {
                // The file was never touched: nothing to report for it.
                run.status = TRestoreStatus::Cancelled;
                break;
            }
            record(e, target, error);
            // For the Temporary place, the last file restored is opened afterwards.
            if (error.isEmpty() && options.place == TRestorePlace::Temporary)
                openedTarget = target;
        }
    } catch (...) {
        m_messages.ShowMessageBox(u"Während der Wiederherstellung ist ein interner Fehler aufgetreten."_s);
        run.status = TRestoreStatus::InternalError;
    }
    // Restored files are on the disk before the restore reports success.
    if (const int err = durable.Sync(); err != 0) {
        ++run.failed;
        m_protocol += FormatProtocolLine(QDateTime::currentDateTime(), TProtocolLevel::RestoreFailed,
                                         u"Wiederhergestellte Dateien konnten nicht vollständig auf den "
                                         "Datenträger geschrieben werden: "_s +
                                             systemErrorText(err));
    }
    // Writes what remains of the protocol after the last flush.
    writeProtocol();
    finishRestore(run, openedTarget, options, opener);
    return run;
}

void TRestoreSession::finishRestore(const TRestoreRun& run, const QString& openedTarget,
                                    const TRestoreOptions& o, TFileOpener* opener)
{
    if (!openedTarget.isEmpty()) {
        // Programs and links are not opened; without a given opener, the default TXdgOpener is
        // used.
        if (SafeToOpen(openedTarget)) {
            TXdgOpener xdg;
            (opener ? opener : &xdg)->Open(openedTarget);
        } else {
            m_messages.ShowMessageBox(
                u"Die wiederhergestellte Datei wird nicht geöffnet, da sie ein Programm oder eine Verknüpfung ist:"_s +
                kLineBreaks + shownPath(openedTarget));
        }
    }
    // The summary appears only for a completed run with no failures, not in quiet mode and not for
    // the Temporary place.
    if (run.status == TRestoreStatus::Done && run.failed == 0 && !o.quiet &&
        o.place != TRestorePlace::Temporary) {
        const QString count =
            run.restored == 1 ? u"1 Datei wurde"_s : QString::number(run.restored) + u" Dateien wurden"_s;
        m_messages.ShowMessageBox(
            count +
            u" aus dem Backup-Archiv entsprechend der von Ihnen gewählten Optionen wiederhergestellt."_s);
    }
}

} // namespace cv
