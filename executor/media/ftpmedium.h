#pragma once

#include "executor/media/mediumhandler.h"
#include "net/ftpclient.h"

#include <functional>
#include <memory>

namespace cv {

class TExecutor;
struct TMediaSet;

// FTP media (type 5): the run writes into a media pool, which is uploaded
// at the end (folders first, then files, each under a temporary name that
// is renamed when complete). The medium's root is the log-in folder; the
// backups lie below the set's FTP path.
class TFtpMediumHandler final : public TMediumHandler
{
public:
    explicit TFtpMediumHandler(TExecutor& executor);
    ~TFtpMediumHandler() override;

    // Connects and logs in, "Verbindungstest FTP-Medium erfolgreich
    // durchgeführt", disconnects.
    bool PrepareMedium(TTargetContext& context) override;
    // Pool folder; mediaBase := pool + FTP path; finalRoot := "@:\<server>\".
    bool SetUp(TTargetContext& context) override;
    // Names that have no UTF-8 form cannot be sent.
    bool AcceptsPath(TTargetContext& context, const QString& source, const QString& target) override;
    // The pool starts empty each run: earlier backups are looked up on the
    // server (MDTM), over a connection kept until Release.
    std::optional<QDateTime> EarlierBackupTime(TTargetContext& context, const QString& physicalPath) override;
    // UploadPool when at least one file was saved.
    bool Deliver(TTargetContext& context) override;
    // Closes the connection of the upload.
    void Release(TTargetContext& context) override;

private:
    bool uploadPool(TTargetContext& context);
    std::unique_ptr<TFtpClient> connectedClient(TTargetContext& context);

    TExecutor& m_executor;
    std::unique_ptr<TFtpClient> m_client;
    bool m_connected = false;
    std::unique_ptr<TFtpClient> m_queryClient;
    bool m_queryFailed = false; // one failed log-in is enough for a run
};

// Test seam: called during every upload of a pool file (relative path with
// "/", bytes done, total); returning false cancels that transfer. Empty:
// none.
using TFtpUploadHook = std::function<bool(const QString& remotePath, qint64 done, qint64 total)>;
void SetFtpUploadHook(TFtpUploadHook hook);

} // namespace cv
