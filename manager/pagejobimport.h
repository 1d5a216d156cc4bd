#pragma once

#include "manager/page.h"

#include <array>

class QCheckBox;
class QLabel;
class QListWidget;
class QRadioButton;

namespace cv::manager {

// "Konfiguration importieren": copies sections of another job into the
// open one. Objects: lvSource (the other jobs, item data = path), chFiles,
// chFileTypes, chFolders, chTarget1 ... chTarget5, rbExtend, rbReplace,
// lbModeHint, lbNote, lnImport.
class TPageJobImport final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageJobImport(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;
    // The link: beeps without a source job.
    void Import();

private:
    QListWidget* m_sources = nullptr;
    QCheckBox* m_files = nullptr;
    QCheckBox* m_fileTypes = nullptr;
    QCheckBox* m_folders = nullptr;
    std::array<QCheckBox*, 5> m_targets{};
    QRadioButton* m_extend = nullptr;
    QRadioButton* m_replace = nullptr;
    QLabel* m_modeHint = nullptr;
};

} // namespace cv::manager
