#pragma once

#include "manager/model/protocolview.h"
#include "manager/page.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

namespace cv::manager {

class TProtocolListModel;

// "Systemprotokoll": one protocol day with category, job and search
// filters, and its HTML export.
//
// Objects: dtpProtocol, btPrevDay, btNextDay, cbProSystem, cbProError,
// cbProDuplication, cbProHistory, cbProOther, btProJobs (menu mnProJobs),
// edSearch, igProErrors, lvProtocol, lbCount, hlExportProtocol; row popup
// mnProtocol with acCopyText, acCopyName, acOpenFolder, acProperties.
class TPageProtocol final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageProtocol(TfCVUI5& form);

    void PageShown() override;
    void Notice(int code) override;
    bool PageKey(QKeyEvent& key) override;

    QDate Day() const;
    void SetDay(const QDate& day);
    // Reads the day file when it changed and applies the filters.
    void Rebuild();
    // The job filter; empty = all jobs.
    QString JobFilter() const { return m_filter.job; }
    void SetJobFilter(const QString& job);
    // The popup of a shown row (tests open it without a mouse).
    QMenu& RowMenu(int row);
    // "Ansicht exportieren".
    void Export();

private:
    void applyFilter();
    // Today at its last row, other days at their first.
    void scrollForDay();
    void fillJobMenu();
    void showRowMenu(const QPoint& viewportPos);

    QDateEdit* m_date = nullptr;
    QCheckBox* m_system = nullptr;
    QCheckBox* m_error = nullptr;
    QCheckBox* m_duplication = nullptr;
    QCheckBox* m_history = nullptr;
    QCheckBox* m_other = nullptr;
    QPushButton* m_jobs = nullptr;
    QMenu* m_jobMenu = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_errors = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_count = nullptr;
    QMenu* m_rowMenu = nullptr;
    TProtocolListModel* m_model = nullptr;
    TProtocolDay m_day;
    TProtocolFilter m_filter;
    int m_menuRow = -1;
    bool m_building = false;
};

} // namespace cv::manager
