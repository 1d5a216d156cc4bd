/*
 * Reads, checks and stores the FTP account of a media set, and tests a connection with it.
 * ReadFtpSetup and SaveFtpSetup map the page's TFtpSetup to secure values and plain keys of the
 * set's section. SaveFtpSetup stops before any write when the path, a slot size or the
 * unencrypted-format question fails. FtpTestData builds client data from the same fields plus the
 * proxy.ini overrides. RunFtpConnectionTest hands that data to a worker thread while the caller's
 * event loop keeps running, and FtpTestResultText turns the outcome into German text.
 */
#include "manager/model/ftpsetup.h"

#include "jobmodel/inifile.h"
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <thread>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

const QString kEmergencyCard = u"EmergencyCard"_s;

struct TFtpSecureField
{
    QLatin1StringView ident;
    QString caption;
    QString value;
};

// FtpStoragePath uses this to refuse characters below space and DEL.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

QString tooLongText(const QString& caption)
{
    return u"Die Angabe im Feld \"%1\" ist zu lang und kann nicht gespeichert werden. "
           "Bitte kürzen Sie die Eingabe."_s.arg(caption);
}

} // namespace

QString FtpAddressPlaceholder()
{
    return u"ftp.server.com"_s;
}

TFtpSetup ReadFtpSetup(TFoundation& core, int number)
{
    const QString section = MediaSetSection(number);
    TFtpSetup s;
    s.address = core.ReadSecureValue(section, mediaset::FtpAdress);
    s.userName = core.ReadSecureValue(section, mediaset::FtpUsername);
    s.password = core.ReadSecureValue(section, mediaset::FtpPassword);
    s.path = core.ReadSecureValue(section, mediaset::FtpPath);
    s.passive = core.ReadBool(section, mediaset::FtpPassive, true);
    const int format = core.ReadInteger(section, mediaset::Format, 6);
    // A stored number out of range reads as 0, so the page shows no choice. For example, a stored
    // 7 gives 0, while a missing key gives the default 6.
    s.format = format >= 1 && format <= 6 ? format : 0;
    const int mode = core.ReadInteger(section, mediaset::Mode, 0);
    // Mode defaults to 0, so a set that was never saved has no mode.
    s.mode = mode >= 1 && mode <= 3 ? mode : 0;
    return s;
}

std::optional<QString> FtpStoragePath(const QString& text)
{
    QString path = text.trimmed();
    qsizetype lead = 0;
    // Counts leading separators of both kinds. For example, " /\data/x " is trimmed, its two
    // leading characters go, and "data/x" is left.
    while (lead < path.size() && (path.at(lead) == u'/' || path.at(lead) == u'\\'))
        ++lead;
    path.remove(0, lead);
    // Separators inside the path stay; any listed character or control character refuses the whole
    // path.
    for (QChar c : std::as_const(path))
        if (u"\"*:<>?|"_s.contains(c) || isControl(c))
            return std::nullopt;
    return path;
}

bool SaveFtpSetup(TFoundation& core, int number, const TFtpSetup& setup)
{
    const std::optional<QString> path = FtpStoragePath(setup.path);
    if (!path) {
        MessageDisplay().ShowMessageBox(
            u"Der angegebene Speicherpfad enthält Zeichen, die nicht verarbeitet werden können."_s);
        return false;
    }
    const QList<TFtpSecureField> fields = {
        {mediaset::FtpAdress, u"Server-Adresse"_s, setup.address.trimmed()},
        {mediaset::FtpUsername, u"Benutzername"_s, setup.userName.trimmed()},
        {mediaset::FtpPassword, u"Kennwort"_s, setup.password.trimmed()},
        {mediaset::FtpPath, u"Speicherpfad"_s, *path},
    };
    // A value that does not fit would not be stored while the rest is.
    for (const TFtpSecureField& f : fields) {
        // encodeSlot is called only for its status and its encoded result is dropped, so this loop
        // writes nothing.
        secure::SlotStatus status;
        secure::encodeSlot(f.value, core.AppUID(), &status);
        if (status != secure::SlotStatus::Ok) {
            MessageDisplay().ShowMessageBox(tooLongText(f.caption));
            return false;
        }
    }
    // Formats 1 to 3 raise the unencrypted-archive question. Answering no cancels the save after
    // all checks have passed but before any write.
    if (setup.format >= 1 && setup.format <= 3 &&
        !MessageDisplay().AskYesNo(u"Sind Sie sicher, dass Sie kein verschlüsseltes Archivformat für den "
                                   "FTP-Server verwenden möchten, um die Backups vor dem Zugriff durch "
                                   "Unbefugte zu schützen?"_s))
        return false;

    const QString section = MediaSetSection(number);
    // The set counts as set up only with an address, a format and a mode; the user name and
    // password may be empty.
    const bool setupDone = !fields.at(0).value.isEmpty() && setup.format > 0 && setup.mode > 0;
    core.WriteBool(section, mediaset::SetupDone, setupDone);
    for (const TFtpSecureField& f : fields)
        core.WriteSecureValue(section, f.ident, f.value);
    core.WriteBool(section, mediaset::FtpPassive, setup.passive);
    // A format or mode of 0 leaves the stored value as it was instead of writing 0.
    if (setup.format > 0)
        core.WriteInteger(section, mediaset::Format, setup.format);
    if (setup.mode > 0)
        core.WriteInteger(section, mediaset::Mode, setup.mode);
    // The emergency card copy is written only for a complete setup. EC6 takes the trimmed typed
    // path with its leading separators kept, not the stored FtpPath.
    if (setupDone) {
        core.WriteSecureString(kEmergencyCard, u"EC3"_s, fields.at(0).value);
        core.WriteSecureString(kEmergencyCard, u"EC4"_s, fields.at(1).value);
        core.WriteSecureString(kEmergencyCard, u"EC5"_s, fields.at(2).value);
        core.WriteSecureString(kEmergencyCard, u"EC6"_s, setup.path.trimmed());
    }
    return true;
}

void ApplyProxyIniFile(TFtpClientData& data, const QString& dataPath)
{
    // The data path is put into native form before the file name is joined. Without a proxy.ini
    // the data stays unchanged.
    const QString file = QDir(platform::toNativePath(dataPath)).filePath(u"proxy.ini"_s);
    if (!QFileInfo(file).isFile())
        return;
    const TIniFile ini(file);
    // The lookup returns nullopt for an absent key, so absent keys can be told apart from empty
    // values.
    ApplyFtpProxyIni(data, [&ini](QStringView section, QStringView key) -> std::optional<QString> {
        if (!ini.ValueExists(section, key))
            return std::nullopt;
        return ini.ReadString(section, key);
    });
}

TFtpClientData FtpTestData(const TFtpSetup& setup, const QString& dataPath)
{
    TFtpClientData data =
        MakeFtpClientData(setup.address.trimmed(), setup.userName.trimmed(), setup.password.trimmed());
    data.passive = setup.passive;
    ApplyProxyIniFile(data, dataPath);
    return data;
}

TFtpTestResult RunFtpConnectionTest(const TFtpClientData& data)
{
    TFtpTestResult result;
    // data is captured by copy, and result by reference. result is read only after the worker has
    // been joined.
    auto work = [&result, data] {
        result.connected = FtpTestConnection(data);
        result.replyCode = LastFtpReplyCode();
        result.replyText = LastFtpReplyText();
    };
    // Without a QCoreApplication there is no loop to keep running, so the test runs on the calling
    // thread.
    if (!QCoreApplication::instance()) {
        work();
        return result;
    }
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued: runs once the loop below is running, even if the work was quicker.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // exec processes events until the queued quit arrives; join then waits for the thread, which
    // has already posted it.
    loop.exec();
    worker.join();
    return result;
}

QString FtpIncompleteText()
{
    return u"Die Verbindungsdaten sind unvollständig."_s;
}

QString FtpTestResultText(const TFtpTestResult& result)
{
    if (result.connected)
        return u"Die Verbindung konnte erfolgreich hergestellt werden."_s;
    QString text = u"Die Verbindung zum FTP-Server konnte nicht hergestellt werden."_s;
    // A code of 0 adds nothing. For example, code 530 appends two line breaks, then "530 " and the
    // reply text.
    if (result.replyCode > 0)
        text += u"\r\n\r\n"_s + QString::number(result.replyCode) + u' ' + result.replyText;
    return text;
}

} // namespace cv::manager
