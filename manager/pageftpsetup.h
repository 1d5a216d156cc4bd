#pragma once

#include "manager/settingspage.h"
#include "net/ftpclient.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;

namespace cv::manager {

class TMediaCells;

// "Medien-Setup: " + caption for an FTP medium: the account, passive mode,
// format and mode, and the connection test.
class TPageFtpSetup final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageFtpSetup(TfCVUI5& form);

    QString Title() const override;
    bool Save() override;
    // "Verbindungstest durchführen": the typed values, never the stored ones.
    void TestConnection();
    // The page's own client for the test (its time-outs; tests shorten them).
    TFtpClient& Client() { return m_client; }

protected:
    void Load() override;

private:
    QLineEdit* addField(const QString& label, const QString& name, const QString& accessible);

    QLineEdit* m_address = nullptr;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_passive = nullptr;
    TMediaCells* m_formats = nullptr;
    TMediaCells* m_modes = nullptr;
    QFormLayout* m_fields = nullptr;
    TFtpClient m_client;
};

} // namespace cv::manager
