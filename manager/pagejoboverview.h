#pragma once

#include "manager/page.h"

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace cv::manager {

class TOverviewListModel;

// The save dialog of the exports: returns the chosen native path, empty
// when cancelled. Replaceable for tests.
using TSaveFileAsker = std::function<QString(QWidget* parent, const QString& caption,
                                             const QString& proposedNativePath, const QString& filter)>;
void SetSaveFileAsker(TSaveFileAsker asker);

// "Übersicht": the job's options (name, category, switches; save, import,
// desktop launcher) and the files it saves or leaves out, in pages of 1000.
// Objects of the options: edName, cbCategory, chIgnoreAdvisor,
// chIgnoreExclusions, chNoFileReport, lnSaveOptions, lnImport, lnLauncher.
class TPageJobOverview final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageJobOverview(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;
    bool PageKey(QKeyEvent& key) override;

    // Lists the files to save (false) or the exclusions (true).
    void List(bool exclusions);
    TOverviewListModel& Model() const { return *m_model; }
    // "Einstellungen speichern" of the options; false when nothing was saved.
    bool SaveOptions();
    // "Desktop-Startverknüpfung".
    void CreateLauncher();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPages();
    void showCount();
    void showMenu(const QPoint& at);
    QStringList selectedFiles() const;
    void afterExclusion(bool ok, const QString& message);
    void exportList(bool html);
    void deleteSelected();
    QLayout* buildOptions();
    void loadOptions();

    TOverviewListModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QPushButton* m_show = nullptr;
    QComboBox* m_page = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_count = nullptr;
    qint64 m_total = 0;
    bool m_ctrlClick = false;
    QLineEdit* m_name = nullptr;
    QComboBox* m_category = nullptr;
    QCheckBox* m_ignoreAdvisor = nullptr;
    QCheckBox* m_ignoreExclusions = nullptr;
    QCheckBox* m_noFileReport = nullptr;
    QString m_optionsJob; // the job whose options are shown
    int m_categoryOnOpening = 0;
    bool m_loadingOptions = false;
};

} // namespace cv::manager
