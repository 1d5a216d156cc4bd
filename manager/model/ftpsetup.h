#pragma once

#include "net/ftputil.h"

#include <QString>
#include <optional>

namespace cv {
class TFoundation;
}

namespace cv::manager {

// What the FTP setup page edits.
struct TFtpSetup
{
    QString address;
    QString path;
    QString userName;
    QString password;
    bool passive = true;
    int format = 6; // 1 ... 6, 0: none
    int mode = 0;   // 1 ... 3, 0: none
};

// Shown in an empty address field; never stored.
QString FtpAddressPlaceholder();

// The stored account of set `number` (secure values as stored).
TFtpSetup ReadFtpSetup(TFoundation& core, int number);

// The storage path as stored: trimmed, every leading "/" and "\" removed.
// nullopt when it holds a character the server path cannot take
// ('"', "*", ":", "<", ">", "?", "|" or a control character).
std::optional<QString> FtpStoragePath(const QString& text);

// Checks the path, that every secure value fits its slot (a German message
// names the field that does not, and nothing is written), asks about an
// unencrypted format, then writes the account, SetupDone and, when set up,
// the emergency card's copy. Messages and questions go to MessageDisplay().
// False when nothing was saved.
bool SaveFtpSetup(TFoundation& core, int number, const TFtpSetup& setup);

// The overrides of "proxy.ini" in the data folder (Windows form), when the file exists.
void ApplyProxyIniFile(TFtpClientData& data, const QString& dataPath);

// The connection test's data: the trimmed address split into host and
// port, the account, the passive box, then "proxy.ini".
TFtpClientData FtpTestData(const TFtpSetup& setup, const QString& dataPath);

struct TFtpTestResult
{
    bool connected = false;
    int replyCode = 0;
    QString replyText;
};

// FtpTestConnection on a worker thread; the events of the calling thread
// keep running until it ends (within the client's time-outs).
TFtpTestResult RunFtpConnectionTest(const TFtpClientData& data);

QString FtpIncompleteText();
QString FtpTestResultText(const TFtpTestResult& result);

} // namespace cv::manager
