/*
 * Carries out FTP media for a target run. The writers fill a local pool folder, and Deliver
 * uploads its contents to the server over one client, folders before files, writing errors and
 * progress to the executor. A second client, opened on first use by EarlierBackupTime, answers
 * last-write queries during the run, and Release closes both. When an upload fails, PoolSourcesOf
 * and ForgetSavedFiles take the affected sources out of SavedFiles. A global hook set by
 * SetFtpUploadHook is consulted during every file transfer.
 */
#include "executor/media/ftpmedium.h"

#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/targetrun.h"
#include "executor/target/targetrun_context.h"
#include "jobmodel/mediaset.h"
#include "net/ftputil.h"
#include "platform/paths.h"
#include "records/protocolformat.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

TFtpUploadHook g_uploadHook;

// Converts to backslashes and drops leading and trailing ones. "/backups/x/" gives "backups\x",
// and "/" gives an empty string.
QString trimmedFolder(QString path)
{
    path.replace(u'/', u'\\');
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

// Native paths below root, relative with "/", parents before children.
QStringList entriesBelow(const QString& rootNative, QDir::Filters filter)
{
    QStringList list;
    QDirIterator it(rootNative, filter | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        list.append(it.next().mid(rootNative.size() + 1));
    // A prefix sorts first, so "a" comes before "a/b". This ensures folders are made before their
    // children.
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void SetFtpUploadHook(TFtpUploadHook hook)
{
    g_uploadHook = std::move(hook);
}

TFtpMediumHandler::TFtpMediumHandler(TExecutor& executor) : m_executor(executor) {}

TFtpMediumHandler::~TFtpMediumHandler() = default;

std::unique_ptr<TFtpClient> TFtpMediumHandler::connectedClient(TTargetContext& c)
{
    auto client = std::make_unique<TFtpClient>();
    client->setSettings(FtpAccountSettings(c.mediaSet.ftpAddress, c.mediaSet.ftpUsername, c.mediaSet.ftpPasswordPlain(),
                                              c.mediaSet.ftpPassive));
    TExecutor& e = m_executor;
    client->setPlainLoginNotice([&e] {
        e.AddProtocolLine(TProtocolLevel::Other, u"FTP-Zugangsdaten wurden unverschlüsselt übertragen, da der "
                                                 "Server keine Verschlüsselung (AUTH TLS) anbietet"_s);
    });
    if (client->connect())
        return client;
    QString why = client->lastError();
    // A server reply code is preferred over the client's own error text. Code 530 with reply "x"
    // gives "#530 x".
    if (client->lastReplyCode() > 0)
        why = u"#"_s + QString::number(client->lastReplyCode()) + u' ' + client->lastReplyText().simplified();
    e.AddProtocolLine(TProtocolLevel::Other, u"FTP-Verbindung fehlgeschlagen: "_s + why);
    return nullptr;
}

bool TFtpMediumHandler::PrepareMedium(TTargetContext& c)
{
    std::unique_ptr<TFtpClient> client = connectedClient(c);
    if (!client)
        return false;
    m_executor.AddProtocolLine(TProtocolLevel::History, u"Verbindungstest FTP-Medium erfolgreich durchgeführt"_s);
    // This only tests the log-in; Deliver opens its own connection.
    client->disconnect();
    return true;
}

bool TFtpMediumHandler::SetUp(TTargetContext& c)
{
    if (!CreatePoolFolder(c))
        return false;
    const QString ftpPath = trimmedFolder(c.mediaSet.ftpPath);
    // With FTP path "a\b" and mediumRoot "C:\T\$N\", mediaBase becomes "C:\T\$N\a\b\". An empty
    // FTP path leaves it at the pool root.
    c.mediaBase = c.mediumRoot + (ftpPath.isEmpty() ? QString() : ftpPath + u'\\');
    c.finalRoot = u"@:\\"_s + c.mediaSet.ftpAddress + u'\\';
    return true;
}

bool TFtpMediumHandler::AcceptsPath(TTargetContext& c, const QString& source, const QString& target)
{
    // Names go to the server as UTF-8; a name without a UTF-8 form (a lone
    // surrogate) would arrive as something else.
    if (QString::fromUtf8(target.toUtf8()) == target)
        return true;
    c.executor.AddProtocolLine(TProtocolLevel::Error, u"UTF8-Codierung fehlgeschlagen:"_s + ProtocolFileMark + source);
    return false;
}

bool TFtpMediumHandler::Deliver(TTargetContext& c)
{
    // When no file was saved, the server is not contacted at all.
    if (m_executor.State().savedFiles.isEmpty())
        return true;
    return uploadPool(c);
}

std::optional<QDateTime> TFtpMediumHandler::EarlierBackupTime(TTargetContext& c, const QString& physicalPath)
{
    // Connects on the first query only. After one failed log-in, m_queryFailed keeps later queries
    // from retrying, and each of them returns nullopt.
    if (!m_queryClient && !m_queryFailed) {
        m_queryClient = connectedClient(c);
        m_queryFailed = !m_queryClient;
    }
    QDateTime time;
    // The server path is the file's place on the medium, with "/" separators.
    if (!m_queryClient || !m_queryClient->modificationTime(c.PlaceOf(physicalPath).replace(u'\\', u'/'), time))
        return std::nullopt;
    return time;
}

void TFtpMediumHandler::Release(TTargetContext&)
{
    if (m_queryClient)
        m_queryClient->disconnect();
    m_queryClient.reset();
    if (m_client && m_connected)
        m_client->disconnect();
    m_client.reset();
    m_connected = false;
}

bool TFtpMediumHandler::uploadPool(TTargetContext& c)
{
    TExecutor& e = m_executor;
    TRunState& s = e.State();
    const QString poolNative = platform::toNativePath(c.poolFolder.chopped(1));

    // 1
    m_client = connectedClient(c);
    m_connected = m_client != nullptr;
    if (!m_connected) {
        // Nothing reached the server: none of the files counts as saved.
        QStringList all;
        for (const TSavedFile& f : std::as_const(s.savedFiles))
            all.append(f.sourcePath);
        // The forgotten files are added to the error count, one per source.
        s.errorCount += ForgetSavedFiles(s, all);
        c.errorFlag = true;
        // Returns true: the failure is carried by the error count and the error flag, not by
        // ending the target run.
        return true;
    }

    // 2: folders that exist already (every later run) count as created.
    for (const QString& folder : entriesBelow(poolNative, QDir::Dirs)) {
        if (!m_client->makeFolder(folder)) {
            e.AddProtocolLine(TProtocolLevel::Error,
                              u"Verzeichnis konnte nicht erstellt werden: "_s + QString(folder).replace(u'/', u'\\'));
            c.errorFlag = true;
            break; // the files below it fail one by one
        }
    }

    // 3
    const QStringList files = entriesBelow(poolNative, QDir::Files);
    const qint64 n = files.size();
    bool limitHit = false;
    QElapsedTimer pump;
    pump.start();
    for (qint64 i = 0; i < n; ++i) {
        const QString& remote = files.at(i);
        const QString relative = QString(remote).replace(u'/', u'\\');
        const QString poolPath = c.poolFolder + relative;
        e.Progress().SetFileProgress(poolPath, i, n);
        // Called by the client while the file transfers; returning false cancels that transfer.
        // Events are pumped at most once every 50 ms.
        const TFtpProgress progress = [&](qint64 done, qint64 total) {
            if (pump.elapsed() >= 50) {
                e.ProcessEvents();
                pump.restart();
            }
            if (g_uploadHook && !g_uploadHook(remote, done, total))
                return false;
            return !s.abortRequested.load();
        };
        const bool ok = m_client->upload(poolNative + u'/' + remote, remote, true, progress);
        // A cancel leaves the loop at once, without counting the interrupted file as an error.
        if (s.abortRequested.load())
            break;
        if (!ok) {
            ++s.errorCount;
            c.errorFlag = true;
            e.AddProtocolLine(TProtocolLevel::Error, u"Datei konnte nicht transferiert werden:"_s + ProtocolFileMark
                                                         + poolPath);
            QString why = m_client->lastError();
            if (m_client->lastReplyCode() > 0)
                why = u"#"_s + QString::number(m_client->lastReplyCode()) + u' '
                      + m_client->lastReplyText().simplified();
            if (!why.isEmpty())
                e.AddProtocolLine(TProtocolLevel::Other, u"FTP-Fehler: "_s + why);
            // Every source of the file: all files of a ZIP archive.
            ForgetSavedFiles(s, PoolSourcesOf(c, relative));
        }
        // Maps the upload onto the second half of the target progress. With n = 4, file 0 reports
        // (0 + 400 + 100) / 8 = 62, and file 3 reports 800 / 8 = 100.
        ReportTargetProgress(e, int((i * 100 + n * 100 + 100) / (2 * n)));
        // The second condition keeps a limit of 0 from stopping a run that has no errors. With a
        // limit of 3, the third failure stops the run.
        if (s.errorCount >= c.errorLimit && s.errorCount > 0) {
            e.AddProtocolLine(TProtocolLevel::History, u"Maximale Anzahl Fehler erreicht, Vorgang wird abgebrochen"_s);
            c.stopFlag = true;
            limitHit = true;
            break;
        }
    }

    // 4
    if (s.abortRequested.load() || limitHit)
        return false;
    e.AddProtocolLine(TProtocolLevel::History, u"FTP-Datentransfer wurde ausgeführt"_s);
    return true;
}

} // namespace cv
