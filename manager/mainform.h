#pragma once

#include "jobmodel/mediaset.h"
#include "manager/model/pages.h"
#include "manager/model/returnpath.h"
#include "manager/model/startup.h"
#include "manager/model/tempfolders.h"
#include "manager/pageregistry.h"

#include <QHash>
#include <QWidget>
#include <atomic>
#include <functional>

class QStackedWidget;

namespace cv {
class TFoundation;
class TNotifier;
class TNoticeListener;
} // namespace cv

namespace cv::manager {

class TManagerPage;
class TManagerServices;
class THeaderBar;

QString UnsavedChangesQuestion();
QString WelcomeText();

// What the main form works with; everything outlives the form.
struct TManagerEnvironment
{
    TFoundation& core;
    TManagerServices& services;
    TNotifier& notifier;        // while the window runs: never waits
    TNotifier& closingNotifier; // at close: waits until the bus has it
    TStartupState startup;
    TPageRegistry registry;
};

// The main window: header, one visible page, the rules of Back, keys,
// drops, busy state and notices.
class TfCVUI5 final : public QWidget
{
    Q_OBJECT
public:
    explicit TfCVUI5(TManagerEnvironment environment, QWidget* parent = nullptr);
    ~TfCVUI5() override;

    TFoundation& Core() const { return m_env.core; }
    // Broadcasts of the running window (never waits for the bus).
    TNotifier& Notifier() const { return m_env.notifier; }
    TManagerServices& Services() const { return m_env.services; }
    const TStartupState& Startup() const { return m_env.startup; }
    const TMediaTable& MediaTable() const { return m_media; }
    THeaderBar& Header() const { return *m_header; }

    // Navigation.
    TPageId CurrentPage() const { return m_current; }
    TManagerPage* Page(TPageId id) const { return m_pages.value(id); }
    // The page, made when it does not exist yet (nullptr when not built).
    TManagerPage* EnsurePage(TPageId id) { return ensurePage(id); }
    bool PageAvailable(TPageId id) const { return m_env.registry.Has(id); }
    // Opens a page from the open one (which leaves its return flag).
    void OpenPage(TPageId id);
    // "RUN", fade, 300 ms, the command's page. False when its page is not built.
    bool OpenMenuCommand(int number);
    // Back with the rules of the frame; `clearPath` is Ctrl held. True when a page was left.
    bool Back(bool clearPath = false);
    // A save link: saves, and goes Back only when the save worked; a
    // failed save keeps the page, its changes and the dirty flag.
    bool SaveAndBack(const std::function<bool()>& save);
    TReturnPath& ReturnPath() { return m_returnPath; }
    void RefreshHeader();

    // The job that the job page and its element and target pages show: the
    // job file's path as the job list has it; empty while none is open.
    void SetOpenJob(const QString& jobPath) { m_openJob = jobPath; }
    const QString& OpenJob() const { return m_openJob; }

    // The media set (1 ... 5) that the media pages edit.
    void SetOpenMediaSet(int number) { m_openMediaSet = number; }
    int OpenMediaSet() const { return m_openMediaSet; }
    // Loads the media table again (after a media page saved).
    void ReloadMediaTable();

    // The general settings were saved: sounds and the data and job folders
    // follow at once, without a restart.
    void SettingsSaved(bool playSounds, const QString& dataPath, const QString& jobFolder);

    // Unsaved changes of the open editor page.
    void SetDirty(bool dirty) { m_dirty = dirty; }
    bool IsDirty() const { return m_dirty; }
    // A job's targets, schedule or options were saved: code 12 at the next
    // page change or at close.
    void SetJobsChanged() { m_jobsChanged = true; }
    bool JobsChanged() const { return m_jobsChanged; }

    // Busy: wait cursor, keys and Back do nothing; Esc sets the cancel flag.
    class TBusy
    {
    public:
        explicit TBusy(TfCVUI5& form);
        ~TBusy();
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;
        const std::atomic_bool& Cancel() const { return m_form.m_cancel; }

    private:
        TfCVUI5& m_form;
    };
    bool IsBusy() const { return m_busyDepth > 0; }

    // Plays "WAVE_" + name while Options\PlaySounds is 1.
    void PlaySound(const QString& name);
    // Local files dropped on the window (native paths): to the open page when
    // it takes drops, else a beep.
    void DropFiles(const QStringList& nativePaths);
    // Folders made below the temporary path, deleted at close.
    TTempFolders& TempFolders() { return m_tempFolders; }
    // The programs' notification arrived.
    void HandleNotice(int code);
    // Attaches "BUTTON" to every button of `root` marked as hot label
    // (property "cvHotLabel").
    void AttachClickSounds(QWidget& root);

Q_SIGNALS:
    void PageChanged(cv::manager::TPageId page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TManagerPage* ensurePage(TPageId id);
    void showPage(TPageId id);
    void firstMenuShowing();
    bool handleKey(QKeyEvent& key);
    bool textFieldHasFocus() const;

    TManagerEnvironment m_env;
    THeaderBar* m_header = nullptr;
    QStackedWidget* m_stack = nullptr;
    QHash<TPageId, TManagerPage*> m_pages;
    TPageId m_current = TPageId::Menu;
    bool m_anyPageShown = false;
    TReturnPath m_returnPath;
    TMediaTable m_media;
    TTempFolders m_tempFolders;
    QString m_openJob;
    int m_openMediaSet = 1;
    bool m_dirty = false;
    bool m_jobsChanged = false;
    int m_busyDepth = 0;
    std::atomic_bool m_cancel{false};
    bool m_initialPageScheduled = false;
    bool m_menuInitialised = false;
};

} // namespace cv::manager
