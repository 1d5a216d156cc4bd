/*
 * Checks every entry of an opened restore session against what a restore would read, optionally
 * also against the current source file, and reports one line per entry while tallying states into
 * a summary. Formats 1 and 4 stream entries from the session's single ZIP. Formats 3 and 6 open
 * one ZIP per medium place, kept so that each place is opened once. Other formats fetch each copy
 * from the medium and either hash it (format 2) or decrypt it to a scratch file. With
 * compareSources, SHA-256 digests of backup and source are compared, and the line callback can
 * stop the run.
 */
#include "restore/restoreverify.h"

#include "archive/zipreader.h"
#include "platform/paths.h"
#include "records/versionrecord.h"
#include "restore/restorepaths.h"
#include "restore/restoresession.h"
#include "restore/savedversions.h"
#include "support/crypts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;

namespace cv {

QString VerifyStateWord(TVerifyState state)
{
    switch (state) {
    case TVerifyState::Ok:
        return u"ok"_s;
    case TVerifyState::Changed:
        return u"changed"_s;
    case TVerifyState::Missing:
        return u"missing"_s;
    case TVerifyState::Damaged:
        return u"damaged"_s;
    }
    return {};
}

namespace {

// Files are hashed 1 MiB per read, so memory stays flat for large files.
constexpr qint64 kChunk = 1 << 20;

// Size and time as recorded; times within 2 s (DOS and FILETIME rounding).
// A copy downloaded from a server has its download's time: only the size
// counts there (withTime false).
bool matchesRecord(const QFileInfo& info, qint64 size, const TVersionRecord& r, bool withTime = true)
{
    // An invalid recorded time counts as matching, leaving only the size compared; with a valid
    // time, 1500 ms apart passes and 2500 ms fails.
    const QDateTime recorded = r.lastWriteLocal();
    return size == r.size &&
           (!withTime || !recorded.isValid() || qAbs(info.lastModified().msecsTo(recorded)) <= 2000);
}

std::optional<QByteArray> hashFile(const QString& native)
{
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash h(QCryptographicHash::Sha256);
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(kChunk);
        // An empty read without an error just lets atEnd end the loop; any read error discards the
        // whole digest, so a partly read file never yields one.
        if (chunk.isEmpty() && f.error() != QFileDevice::NoError)
            return std::nullopt;
        h.addData(chunk);
    }
    return h.result();
}

// Records the state and reason on the line and returns the state, so a caller can set and pass it
// on in one expression.
TVerifyState fail(TVerifyLine& l, TVerifyState state, const QString& why)
{
    l.state = state;
    l.detail = why;
    return state;
}

TVerifyState checkZipEntry(TZipReader& zip, int index, const QString& password, QCryptographicHash* hash,
                           TVerifyLine& l)
{
    // The callback always returns true, so every entry streams to its end; the hash is fed only
    // when a source comparison was asked for.
    const TZipStatus st = zip.Stream(index, password, [hash](const char* bytes, qint64 n) {
        if (hash)
            hash->addData(QByteArrayView(bytes, n));
        return true;
    });
    if (st != TZipStatus::Ok)
        return fail(l, TVerifyState::Damaged, ZipStatusText(st));
    return TVerifyState::Ok;
}

} // namespace

TVerifySummary VerifyArchive(TRestoreSession& session, const QString& password, bool compareSources,
                             const std::function<bool(const TVerifyLine&, int, int)>& line)
{
    TVerifySummary sum;
    if (!session.IsOpen())
        return sum;
    const TRestoreHeader& h = session.Header();
    const int format = h.format;
    // Only formats 4 and 6 hand the password to the ZIP reader; formats 1 and 3 are read with an
    // empty password.
    const QString zipPassword = (format == 4 || format == 6) ? password : QString();
    // The path the version store knows a file by (the saving computer's).
    const auto sourceKey = [&](const TRestoreEntry& e) {
        // Formats 1 and 4 store the source as is; the others have their placeholders expanded with
        // the header's folders.
        return (format == 1 || format == 4) ? e.source : ExpandPlaceholders(e.source, h.folders);
    };
    TSavedVersions versions(session.Environment(), h.restorePath);
    // Every key is registered with Expect before the first of() lookup in the loop.
    for (const TRestoreEntry& e : session.Entries())
        versions.Expect(sourceKey(e));
    QHash<QString, std::shared_ptr<TZipReader>> archives;
    QHash<QString, TZipStatus> archiveStatus;
    const QList<TRestoreEntry>& entries = session.Entries();
    const int total = int(entries.size());
    // Disc by disc, so that each disc of a set is asked for once.
    QList<int> order(total);
    std::iota(order.begin(), order.end(), 0);
    // Formats 1 and 4 keep catalogue order; elsewhere the stable sort keeps catalogue order within
    // one disc.
    if (format != 1 && format != 4)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return session.Medium()->ReadOrder(entries.at(a).place) <
                   session.Medium()->ReadOrder(entries.at(b).place);
        });

    for (int i = 0; i < total; ++i) {
        const TRestoreEntry& e = entries.at(order.at(i));
        TVerifyLine l{TVerifyState::Ok, e.displayPath, {}};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QCryptographicHash* sink = compareSources ? &hash : nullptr;
        QByteArray backupDigest; // copies: of the file; ZIP entries: from the stream
        const QString key = sourceKey(e);
        const std::optional<TVersionRecord> record = versions.of(key);

        if (!e.refusal.isEmpty()) {
            fail(l, TVerifyState::Damaged, e.refusal);
        } else if (format == 1 || format == 4) {
            checkZipEntry(*session.Zip(), e.zipIndex, zipPassword, sink, l);
        } else if (format == 3 || format == 6) {
            auto it = archives.find(e.place);
            if (it == archives.end()) {
                auto zip = std::make_shared<TZipReader>();
                const TMediumFile file = session.Medium()->MediumFile(e.place, int(archives.size()) + 1);
                // A cancelled medium question ends the whole verification, so the entries not yet
                // reached are not counted.
                if (file.cancelled) {
                    sum.cancelled = true;
                    break;
                }
                // A read error takes precedence over a missing file, which takes precedence over
                // opening. A failed place is stored as null, so its status is repeated for each of
                // its entries without reopening.
                const TZipStatus st = !file.readError.isEmpty() ? TZipStatus::ReadError
                                      : file.native.isEmpty()   ? TZipStatus::Missing
                                                                : zip->Open(file.native);
                archiveStatus.insert(e.place, st);
                it = archives.insert(e.place, st == TZipStatus::Ok ? zip : nullptr);
            }
            if (!it.value()) {
                const TZipStatus st = archiveStatus.value(e.place);
                fail(l, st == TZipStatus::Missing ? TVerifyState::Missing : TVerifyState::Damaged,
                     st == TZipStatus::Missing ? u"Archivelement nicht mehr vorhanden"_s : ZipStatusText(st));
            } else {
                // Inside a place's ZIP, entries are found by their source key, not by a stored
                // index.
                const int index = it.value()->IndexOf(key);
                if (index < 0)
                    fail(l, TVerifyState::Missing, u"Unknown ZIP File Index"_s);
                else
                    checkZipEntry(*it.value(), index, zipPassword, sink, l);
            }
        } else {
            const TMediumFile file = session.Medium()->MediumFile(e.place, 0);
            const bool times = session.Medium()->KeepsFileTimes();
            const QFileInfo copy(file.native);
            if (file.cancelled) {
                sum.cancelled = true;
                break;
            }
            // A non-empty message from the medium marks the entry Missing with an "FTP-" prefix,
            // ahead of any read error.
            if (!file.message.isEmpty()) {
                fail(l, TVerifyState::Missing, u"FTP-"_s + file.message);
            } else if (!file.readError.isEmpty()) {
                fail(l, TVerifyState::Damaged, file.readError);
            } else if (file.native.isEmpty() || !copy.isFile()) {
                fail(l, TVerifyState::Missing, u"Archivelement nicht mehr vorhanden"_s);
            } else if (format == 2) {
                // The whole copy is hashed; its size and time are checked against the record, but
                // times only when the medium keeps them.
                const auto digest = hashFile(file.native);
                if (!digest)
                    fail(l, TVerifyState::Damaged, u"Archivelement nicht lesbar"_s);
                else if (record && !matchesRecord(copy, copy.size(), *record, times))
                    fail(l, TVerifyState::Damaged, u"Größe oder Zeit weicht von der Sicherung ab"_s);
                else
                    backupDigest = *digest;
            } else {
                // One fixed scratch file in the session's temporary folder is reused and removed
                // after each entry, whether or not decryption worked. The decrypted size, not the
                // copy's, is compared with the record.
                const QString scratch = session.TemporaryFolder() + u"verify.~"_s;
                int code = 0;
                if (!DecryptFileWithPassword(file.native, scratch, session.Environment().cipherSeed, password,
                                             &code)) {
                    fail(l, TVerifyState::Damaged, u"File Decryption Error #"_s + QString::number(code));
                } else {
                    const qint64 plainSize = QFileInfo(scratch).size();
                    if (record && !matchesRecord(copy, plainSize, *record, times))
                        fail(l, TVerifyState::Damaged, u"Größe oder Zeit weicht von der Sicherung ab"_s);
                    else if (compareSources)
                        backupDigest = hashFile(scratch).value_or(QByteArray());
                }
                QFile::remove(scratch);
            }
            session.Medium()->Release(file);
        }

        // Only entries that passed so far are compared with their source, found at the display
        // path made native.
        if (compareSources && l.state == TVerifyState::Ok) {
            const QString sourceNative = platform::toNativePath(e.displayPath);
            const QFileInfo source(sourceNative);
            auto sourceDigest = source.isFile() ? hashFile(sourceNative) : std::nullopt;
            if (!sourceDigest) {
                fail(l, TVerifyState::Changed, u"Quelldatei nicht vorhanden"_s);
            } else {
                // For formats other than 2 and 5, the digest fed while streaming the ZIP entry
                // becomes the backup digest.
                if (format != 2 && format != 5)
                    backupDigest = hash.result();
                // A mismatch is blamed on the backup only when the source still has the recorded
                // size and time; otherwise the source is taken as changed since the backup.
                if (*sourceDigest != backupDigest) {
                    if (record && matchesRecord(source, source.size(), *record))
                        fail(l, TVerifyState::Damaged,
                             u"Inhalt weicht von der unveränderten Quelldatei ab"_s);
                    else
                        fail(l, TVerifyState::Changed, u"Quelldatei seit der Sicherung geändert"_s);
                }
            }
        }

        switch (l.state) {
        case TVerifyState::Ok:
            ++sum.ok;
            break;
        case TVerifyState::Changed:
            ++sum.changed;
            break;
        case TVerifyState::Missing:
            ++sum.missing;
            break;
        case TVerifyState::Damaged:
            ++sum.damaged;
            break;
        }
        // i + 1 is the count done, e.g. 1 of total after the first entry; a false return stops the
        // run after this line was counted.
        if (line && !line(l, i + 1, total)) {
            sum.cancelled = true;
            break;
        }
    }
    return sum;
}

} // namespace cv
