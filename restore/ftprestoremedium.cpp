/*
 * Reads backups from FTP servers. OpenFtpMedium finds the configured set for the server named in
 * the archive folder, connects, and wraps the client and a fresh temporary folder in a TFtpMedium.
 * That medium downloads each requested file into the folder and removes the folder and disconnects
 * when it is destroyed. SearchFtpSet connects on its own, reads every ".mrl" link in the set's
 * folders, and downloads each header the links point to in order to build archive rows. Every
 * download goes through fetch, which resumes broken transfers and reports the optional test hook's
 * progress.
 */
#include "restore/ftprestoremedium.h"

#include "net/ftpclient.h"
#include "net/ftputil.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "restore/restorepaths.h"
#include "support/messagedisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Empty unless a test set it; the progress callback in fetch then lets every transfer go on.
TFtpRestoreHook g_hook;

// A broken transfer is continued from what arrived, as long as each
// attempt brings more data; a server that sends nothing is not asked again.
constexpr int kMaxAttempts = 8;
// FTP reply code for a file the server cannot provide; fetch treats it as "missing" rather than as
// a failure.
constexpr int kFileUnavailable = 550;

const QString kFtpLineBreaks = u"\r\n\r\n"_s;

// "a\b/c/" -> "a/b/c"
QString serverPath(QString path)
{
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Eight upper-case hex digits, used for unique temporary names: 26 gives "0000001A".
QString hex8(int n)
{
    return QString::number(uint(n), 16).toUpper().rightJustified(8, u'0');
}

// "Fehlercode #<code> <text>" of the client's last reply; libcurl's own
// explanation when the server never answered.
QString errorCodeText(const TFtpClient& client)
{
    const int code = client.lastReplyCode();
    // A reply code of 0 or below means no server reply arrived, so the client's own error is shown
    // instead. Line breaks are flattened so the text fits on one message line.
    QString text = code > 0 ? client.lastReplyText() : client.lastError();
    text.remove(u'\r');
    text.replace(u'\n', u' ');
    return u"Fehlercode #"_s + QString::number(code) + u' ' + text;
}

enum class TFetch { Ok, Missing, Failed };

// The file complete at `local`, or nothing there.
TFetch fetch(TFtpClient& client, const QString& remote, const QString& local)
{
    // A file left from an earlier use of the same local name would otherwise be taken as a partial
    // download and resumed.
    QFile::remove(local);
    const TFtpProgress progress = [remote](qint64 done, qint64 total) {
        return !g_hook || g_hook(remote, done, total);
    };
    TFetch result = TFetch::Failed;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const qint64 before = QFileInfo(local).size();
        // The first attempt starts from zero. Later attempts resume whenever something already
        // arrived: after 4000 bytes, the next attempt asks to continue from there.
        if (client.download(remote, local, before > 0, progress))
            return TFetch::Ok;
        if (client.lastReplyCode() == kFileUnavailable) {
            result = TFetch::Missing;
            break;
        }
        // Stops as soon as an attempt added no bytes, so a silent server costs one extra attempt,
        // not eight.
        if (QFileInfo(local).size() <= before)
            break;
    }
    // Leaves nothing behind on failure, so a partial file is never read as a complete one.
    QFile::remove(local);
    return result;
}

class TFtpMedium final : public TRestoreMedium
{
public:
    TFtpMedium(std::unique_ptr<TFtpClient> client, QString folder, QString temp)
        : m_client(std::move(client)), m_folder(std::move(folder)), m_temp(std::move(temp))
    {}
    // Owns the temporary folder: every downloaded file that was not released is removed with it.
    ~TFtpMedium() override
    {
        m_client->disconnect();
        QDir(m_temp).removeRecursively();
    }
    // '@' is the letter of FTP archive folders ("@:\server\...").
    QChar Letter() const override { return u'@'; }
    bool KeepsFileTimes() const override { return false; }

    TMediumFile ArchiveFile(const QString& name) override
    {
        // A name with a path in it gives an empty result, as if the file were missing, and nothing
        // is downloaded.
        if (!IsPlainFileName(name))
            return {};
        return get(m_folder + u'/' + name, m_temp + name);
    }
    TMediumFile MediumFile(const QString& place, int number) override
    {
        if (!IsSafeRelativePath(place))
            return {};
        // Folder archives come numbered by the caller; copies get numbers of
        // their own, so the two never share a name.
        const QString local =
            number > 0 ? m_temp + hex8(number) + u".~"_s : m_temp + u'c' + hex8(++m_copies) + u".~"_s;
        return get(serverPath(place), local);
    }
    void Release(const TMediumFile& file) override
    {
        // Only files inside this medium's temporary folder are removed; any other path is left
        // alone.
        if (!file.native.isEmpty() && file.native.startsWith(m_temp))
            QFile::remove(file.native);
    }

private:
    TMediumFile get(const QString& remote, const QString& local)
    {
        switch (fetch(*m_client, remote, local)) {
        case TFetch::Ok:
            return {local, {}};
        case TFetch::Missing:
            // Empty native path and empty message: the caller reads this as a missing element, not
            // as an FTP error.
            return {};
        case TFetch::Failed:
            break;
        }
        // The client's last reply is read right after the failed fetch, before any other request
        // can replace it.
        return {{}, errorCodeText(*m_client)};
    }

    std::unique_ptr<TFtpClient> m_client;
    QString m_folder; // below the log-in folder, "/" separators, no trailing "/"
    QString m_temp;   // native, with "/"
    int m_copies = 0;
};

// Only configures the client; callers must still call connect() before any transfer.
std::unique_ptr<TFtpClient> connectedClient(const TMediaSet& set)
{
    auto client = std::make_unique<TFtpClient>();
    client->setSettings(FtpAccountSettings(set.ftpAddress, set.ftpUsername, set.ftpPasswordPlain(), set.ftpPassive));
    return client;
}

} // namespace

void SetFtpRestoreHook(TFtpRestoreHook hook)
{
    g_hook = std::move(hook);
}

const TRestoreEnvironment::FtpSet* FtpSetOfArchive(const TRestoreEnvironment& env,
                                                   const QString& archiveFolder)
{
    // For "@:\srv\a\b\" the second section is "srv"; a folder without a server part gives nullptr.
    const QString server = archiveFolder.section(u'\\', 1, 1);
    if (server.isEmpty())
        return nullptr;
    for (const TRestoreEnvironment::FtpSet& s : env.ftpSets)
        if (s.set.ftpAddress.compare(server, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::unique_ptr<TRestoreMedium> OpenFtpMedium(const QString& archiveFolder, const TRestoreEnvironment& env,
                                              TMessageDisplay& messages, TFtpOpenFailure* failure)
{
    const TRestoreEnvironment::FtpSet* set = FtpSetOfArchive(env, archiveFolder);
    if (!set) {
        *failure = TFtpOpenFailure::NotConfigured;
        messages.ShowMessageBox(
            u"Der FTP-Server \""_s + archiveFolder.section(u'\\', 1, 1) +
            u"\" ist nicht als Backup-Medium konfiguriert. Die Datenwiederherstellung ist "
            u"von diesem Medium momentan nicht möglich, da keine Zugangsdaten für diesen "
            u"Server gespeichert sind."_s);
        return nullptr;
    }
    // The folder below the log-in folder; a header names it, so it is
    // untrusted like every other path of a medium.
    QString rest = archiveFolder.section(u'\\', 2);
    while (rest.endsWith(u'\\'))
        rest.chop(1);
    if (!IsSafeRelativePath(rest)) {
        *failure = TFtpOpenFailure::BadFolder;
        messages.ShowMessageBox(u"Der benötigte Wiederherstellungsindex ist nicht vorhanden:"_s +
                                kFtpLineBreaks + archiveFolder + RestoreHeaderName);
        return nullptr;
    }
    std::unique_ptr<TFtpClient> client = connectedClient(set->set);
    // The temporary folder is made only after a successful log-in. Either failure leaves temp
    // empty and ends in the same "no connection" message.
    const QString temp = client->connect() ? MakeRestoreTempFolder(env) : QString();
    if (temp.isEmpty()) {
        *failure = TFtpOpenFailure::NoConnection;
        messages.ShowMessageBox(u"Es konnte keine Verbindung mit dem FTP-Server hergestellt werden."_s +
                                kFtpLineBreaks + errorCodeText(*client));
        return nullptr;
    }
    *failure = TFtpOpenFailure::None;
    return std::make_unique<TFtpMedium>(std::move(client), serverPath(rest), temp);
}

TFtpSearchResult SearchFtpSet(const TRestoreEnvironment::FtpSet& ftpSet, const TRestoreEnvironment& env,
                              TMessageDisplay& messages, const std::function<void()>& connected)
{
    TFtpSearchResult result;
    std::unique_ptr<TFtpClient> client = connectedClient(ftpSet.set);
    if (!client->connect()) {
        messages.ShowMessageBox(u"Es konnte keine Verbindung mit dem FTP-Server hergestellt werden."_s +
                                kFtpLineBreaks + errorCodeText(*client));
        return result;
    }
    // Set before the temporary folder is made: a failure there still counts as having reached the
    // server, but returns no rows and shows no message.
    result.connected = true;
    if (connected)
        connected();
    const QString temp = MakeRestoreTempFolder(env);
    if (temp.isEmpty()) {
        client->disconnect();
        return result;
    }

    // Beside the backups, where the executor writes links; then the set's
    // folder right below the log-in folder, where links written the other
    // way lie.
    const QString ftpPath = serverPath(ftpSet.set.ftpPath);
    const QString folder = serverPath(ftpSet.set.folder);
    // With ftpPath "backup" and folder "set1" the places are "backup/set1" and then "set1"; with
    // no ftpPath only "set1" is searched.
    QStringList places{ftpPath.isEmpty() ? folder : ftpPath + u'/' + folder};
    if (!ftpPath.isEmpty())
        places.append(folder);

    QHash<QString, TFetch> outcome; // per RestorePath
    int headers = 0;
    for (int p = 0; p < places.size(); ++p) {
        const QString place = places.at(p);
        QList<TFtpEntry> entries;
        if (!IsSafeRelativePath(place) || !client->list(place, entries)) {
            // Only a missing first folder is reported; the second folder is optional, so its
            // absence is silent.
            if (p == 0)
                messages.ShowMessageBox(u"Der festgelegte Backup-Speicherordner \""_s + place +
                                        u"\" existiert nicht auf dem Server "_s + client->settings().host +
                                        u"."_s + kFtpLineBreaks +
                                        u"Prüfen Sie bitte die Optionseinstellungen des FTP-Mediums und den "
                                        u"dort vorgegebenen Speicherordner."_s);
            continue;
        }
        for (const TFtpEntry& entry : std::as_const(entries)) {
            if (entry.kind != TFtpEntryKind::File || !entry.name.endsWith(u".mrl"_s, Qt::CaseInsensitive))
                continue;
            // A listing is the server's word: a name that is no plain file
            // name ("../x.mrl") could reach outside the folder.
            if (!IsPlainFileName(entry.name)) {
                result.refusedNames.append(entry.name);
                continue;
            }
            const QString remoteLink = place + u'/' + entry.name;
            // Every link is downloaded to the same local name and removed right after it is read,
            // so only one link file exists at a time.
            const QString localLink = temp + u"link.mrl"_s;
            if (fetch(*client, remoteLink, localLink) != TFetch::Ok) {
                messages.ShowMessageBox(u"Beim Lesen des FTP-Wiederherstellungslink "_s + entry.name +
                                        u" ist ein Fehler aufgetreten."_s + kFtpLineBreaks +
                                        errorCodeText(*client));
                continue;
            }
            const QString restorePath = ReadRestoreLink(localLink);
            QFile::remove(localLink);
            // Links that name anything other than an FTP archive folder are skipped without a
            // message.
            if (!restorePath.startsWith(u"@:\\"_s))
                continue;
            QString rest = restorePath.section(u'\\', 2);
            while (rest.endsWith(u'\\'))
                rest.chop(1);
            if (!IsSafeRelativePath(rest))
                continue;
            // Two links to one archive give one row; each is judged on its own.
            const QString localHeader = temp + hex8(++headers) + u".egg"_s;
            auto known = outcome.constFind(restorePath);
            // A second link to an already seen RestorePath reuses the first outcome, so the header
            // is downloaded once per archive.
            const TFetch got = known != outcome.cend()
                                   ? *known
                                   : fetch(*client, serverPath(rest) + u'/' + RestoreHeaderName, localHeader);
            const bool repeated = known != outcome.cend();
            outcome.insert(restorePath, got);
            switch (got) {
            case TFetch::Ok:
                // Only the first link to an archive adds its row.
                if (auto row = HeaderRow(localHeader, u'@'); row && !repeated)
                    result.rows.append(*row);
                QFile::remove(localHeader);
                break;
            case TFetch::Missing:
                // Only our own links: the name must be the digest of its content.
                if (entry.name == RestoreLinkName(restorePath) && client->deleteFile(remoteLink))
                    result.deletedLinks.append(remoteLink);
                break;
            case TFetch::Failed:
                // A download failure is reported once per archive, not once per link to it.
                if (repeated)
                    break;
                messages.ShowMessageBox(
                    u"Beim Download der FTP-Wiederherstellungsinformationen ist ein Fehler aufgetreten."_s +
                    kFtpLineBreaks + errorCodeText(*client));
                break;
            }
        }
    }
    client->disconnect();
    // Every header and link copy is removed with the folder, whatever the outcome of each link.
    QDir(temp).removeRecursively();
    SortArchiveRows(result.rows);
    if (result.rows.isEmpty())
        messages.ShowMessageBox(
            u"Auf dem angegebenen Medium wurden keine gültigen Wiederherstellungsverweise gefunden."_s);
    return result;
}

} // namespace cv
