#pragma once

#include "manager/settingspage.h"

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;

namespace cv {
class TIniFile;
}

namespace cv::manager {

// A bold question heading inside a page's content.
QLabel* MakeQuestionLabel(const QString& text);
// A check box with its object name.
QCheckBox* MakeCheckBox(const QString& text, const QString& name, bool checked = false);
// A list of choice cells (one row each); `name` is its object name.
QListWidget* MakeCellList(const QString& name, const QString& accessibleName, const QStringList& cells);

// A save link of a job's page: `write` puts the page's keys into the open
// job, which is written at once; a failure is shown and keeps the page. Sets
// the jobs-changed flag.
bool SaveToOpenJob(TfCVUI5& form, const std::function<void(TIniFile&)>& write);

// "Optionen": format, mode and name suffix of target n of the open job.
// Objects: lvFormats, lvModes, lvExtensions (7 cells on optical and FTP
// sets, else 15; cells that the mode does not allow are disabled),
// lbExtensionHint, lnMore ("Weitere Optionen"), lnSave.
class TPageTargetOptions final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageTargetOptions(TfCVUI5& form);

    QString Title() const override;
    bool Save() override;

protected:
    void Load() override;

private:
    void formatOrModeChanged();
    void updateExtensions();

    int m_target = 1;
    int m_mediaType = 0;
    QListWidget* m_formats = nullptr;
    QListWidget* m_modes = nullptr;
    QListWidget* m_extensions = nullptr;
    QLabel* m_extensionHint = nullptr;
};

} // namespace cv::manager
