#pragma once

#include "net/ftpclient.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace cv {

// Connection data of the FTP browsing operations, passed by value.
struct TFtpClientData
{
    // A client the caller keeps across operations (not owned); nullptr:
    // every operation makes its own and frees it at its end.
    TFtpClient* connection = nullptr;
    QString host;
    QString userName;
    QString password;
    bool passive = true;
    quint16 port = 21; // 0 is taken as 21
    bool disconnectAfter = true;
    TFtpProxy proxy;
    // Called when a connection of an operation logged in unencrypted.
    std::function<void()> plainLoginNotice;
};

// "host:2121" gives host and port 2121; anything after ":" that is not a
// port number (letters, nothing, more than 65535) gives port 21, as does an
// address without ":".
TFtpClientData MakeFtpClientData(const QString& address, const QString& userName, const QString& password);

// The client settings of an FTP media set's account: the address split as
// above, passive mode as stored, explicit TLS when the server offers it.
TFtpSettings FtpAccountSettings(const QString& address, const QString& userName, const QString& password,
                                bool passive);

// Looks a key up in "proxy.ini": the value, or nullopt when the key is absent.
using TIniLookup = std::function<std::optional<QString>(QStringView section, QStringView key)>;

// The overrides of "proxy.ini": [FTP] Port, [Proxy] Type, Port, Host,
// Username, Password, each only when present. Numbers that do not parse
// fall back to the defaults (port 21, type 0). The caller owns the file
// (it lives in the data folder and is read with the INI accessor); this
// keeps the network library free of the job model.
void ApplyFtpProxyIni(TFtpClientData& data, const TIniLookup& lookup);

// True when the client is connected after connecting. A kept client that is
// still connected gives false (connecting fails when already connected).
bool FtpTestConnection(TFtpClientData data);
// True when the server accepts "CWD folder"; a kept connection returns to
// the folder it started in.
bool FtpDirectoryExists(TFtpClientData data, const QString& folder);
// Names of the files (not folders, links, "." or "..") in folder.
bool FtpListFiles(TFtpClientData data, const QString& folder, QStringList& list);
// True when the folder part of path lists the name part, compared without case.
bool FtpFileExists(TFtpClientData data, const QString& filePath);
// With resume, a partial local file is continued; otherwise it is replaced.
// A local file that the call created and that got no data is removed again.
bool FtpDownloadFile(TFtpClientData data, const QString& remoteFile, const QString& localFile, bool resume);

// The last reply of the last operation on this thread: code 0 when the
// server never answered; the text with every CR and LF removed.
int LastFtpReplyCode();
QString LastFtpReplyText();

} // namespace cv
