#pragma once

#include "manager/page.h"

#include <QList>
#include <memory>

class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace cv {
class TRestoreSession;
}

namespace cv::manager {

class TRestoreFolderIndex;

// The files of the opened archive: folder tree with tri-state checks, the
// indented folder list, the files of one folder grouped by type, and
// "Wiederherstellung starten". The selection lives in the session.
class TPageRestoreSelection final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageRestoreSelection(TfCVUI5& form);
    ~TPageRestoreSelection() override;

    QString Title() const override;
    void PageShown() override;

    // The index of the shown archive (tests and benchmarks look at it).
    const TRestoreFolderIndex* Index() const { return m_index.get(); }

private:
    TRestoreSession* session() const;
    void rebuild();
    void showFolder(int folder);
    void folderChecked(QTreeWidgetItem* item);
    void fileChecked(QTreeWidgetItem* item);
    void refreshChecks();
    void refreshStatus();
    void start();

    QTreeWidget* m_tree = nullptr;
    QComboBox* m_folders = nullptr;
    QTreeWidget* m_files = nullptr;
    QLabel* m_status = nullptr;
    std::unique_ptr<TRestoreFolderIndex> m_index;
    QList<QTreeWidgetItem*> m_items; // by folder index
    int m_shownOpen = -1;            // the open count the page was built for
    int m_folder = -1;
    bool m_updating = false;
};

} // namespace cv::manager
