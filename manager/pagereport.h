#pragma once

#include "manager/model/reportsearch.h"
#include "manager/page.h"

#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace cv::manager {

// "Backup-Report": every saved version of the files whose path matches the
// search text, grouped by the age of their archive, with details, desktop
// commands and restore.
//
// Objects: cobReport, btChoose, btShowReport, lbBusy, lvReport, lbCount,
// hlJobHistory, buttons btReportDetails, btOpenCurrent, btOpenFolder,
// btProperties, btReportRestore; popup mnReport with acDetails,
// acOpenCurrent, acOpenFolder, acProperties, acRestore.
class TPageReport final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageReport(TfCVUI5& form);
    ~TPageReport() override;

    void PageShown() override;
    void Notice(int code) override;
    bool TakeDrop(const QStringList& paths) override;
    bool PageKey(QKeyEvent& key) override;

    // Runs the search for the text (as typed into cobReport).
    void Search(const QString& text);
    // The rows in the order shown; the current one (-1 for none).
    const QList<TReportRow>& Rows() const { return m_rows; }
    int Current() const;
    void SetCurrent(int row);
    // Sorts by a column (0 ... 4), ascending or descending.
    void SortBy(int column, Qt::SortOrder order);

    // Restores the current row's version through the restore pages.
    void RestoreCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void updateCommands();
    void openDetails();
    void removeHistoryEntry(int index, bool all);
    void loadHistory();
    void showMenu(const QPoint& globalPos);
    const TReportRow* currentRow() const;

    QComboBox* m_text = nullptr;
    QLabel* m_busy = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QMenu* m_menu = nullptr;
    QList<QPushButton*> m_rowButtons;
    QList<QAction*> m_rowActions;
    std::unique_ptr<TReportSearch> m_search;
    QList<TReportRow> m_rows;
    QList<QTreeWidgetItem*> m_items; // per row, in m_rows order
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_returningFromDetails = false;
};

} // namespace cv::manager
