#pragma once

#include "manager/page.h"
#include "restore/archivelist.h"
#include "restore/restoresession.h"

#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace cv::manager {

// The archive choice: the archive index, the archives holding one file, or
// the headers found on a medium; "Weiter" opens the chosen archive. The
// page owns the restore session that the selection, start and report pages
// work on.
class TPageRestore final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageRestore(TfCVUI5& form);
    ~TPageRestore() override;

    // The restore page of the window, made when needed: the entry of the
    // report page's restore command.
    static TPageRestore* Of(TfCVUI5& form);

    // Opens an archive folder (Windows form, "X:\...\" or "@:\server\...\").
    // Without a file: the selection page; with one (single mode): the start
    // page. False when nothing was opened: the core showed why, or another
    // open is running (a beep).
    bool OpenArchive(const QString& folder, const QString& singleFile = {});

    // The open archive; nullptr before the first open.
    TRestoreSession* Session() const { return m_session.get(); }
    // The same for the window's restore page, for the pages that follow it.
    static TRestoreSession* SessionOf(TfCVUI5& form);
    // "Archiv: " + ArchiveName while an archive is open, else `otherwise`.
    static QString ArchiveTitle(TfCVUI5& form, const QString& otherwise);
    // Counts sessions made, so the selection page knows when to rebuild.
    int OpenCount() const { return m_openCount; }

    // The rows the list shows, newest group first.
    const QList<TArchiveRow>& Rows() const { return m_rows; }

    void PageShown() override;
    bool TakeDrop(const QStringList& paths) override;
    bool PageKey(QKeyEvent& key) override;

    // The restore environment of this computer and user, as the settings are now.
    TRestoreEnvironment Environment() const;

private:
    enum class TSource { Index, FileArchives, Headers };
    void buildMenus();
    void listIndex();
    void listFileArchives();
    void listHeaders(const QList<TArchiveRow>& rows);
    void showRows();
    void openChosen();
    void searchMedium(const QString& medium, const QString& folder);
    void pickHeader();
    void pickFile();
    void deleteRow();
    void setFilter(bool job, const QString& text);
    void sortBy(int column);
    const TArchiveRow* currentRow() const;
    void addToRecentFiles(const QString& path);
    bool singleMode() const;

    QRadioButton* m_all = nullptr;
    QRadioButton* m_single = nullptr;
    QComboBox* m_file = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_medium = nullptr;
    QMenu* m_mediumMenu = nullptr;
    QMenu* m_popup = nullptr;
    QMenu* m_jobMenu = nullptr;
    QMenu* m_mediaFilterMenu = nullptr;
    QAction* m_delete = nullptr;

    TSource m_source = TSource::Index;
    TArchiveFilter m_filter;
    QList<TArchiveRow> m_found; // header rows before the filter
    QList<TArchiveRow> m_rows;  // shown
    int m_sortColumn = 2;
    bool m_ascending = false;
    bool m_opening = false;
    bool m_keepList = false;
    int m_openCount = 0;
    std::unique_ptr<TRestoreSession> m_session;
};

} // namespace cv::manager
