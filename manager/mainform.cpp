/*
 * Implements the main window: a header bar over a stack of pages that the page registry makes on
 * first use and that are then cached by id. All navigation ends in showPage, which records the
 * return path, sends a pending jobs-changed notice, refreshes the header and focuses the first
 * field; Back, OpenPage and OpenMenuCommand feed it. An application-wide event filter routes key
 * presses and the mouse back button into the same Back and page-key handling, while a nested busy
 * counter blocks input and shows a wait cursor.
 */
#include "manager/mainform.h"

#include "jobmodel/jobimport.h"
#include "manager/headerbar.h"
#include "manager/model/firstrun.h"
#include "manager/page.h"
#include "manager/services.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/wait.h"
#include "support/apppaths.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {
// Sent once per batch of job changes, at the next page switch or at close.
constexpr int kJobsChangedCode = 12;
// The menu fade takes 6 steps of 25 ms, about 150 ms, before the fixed 300 ms command delay.
constexpr int kFadeSteps = 6;
constexpr int kFadeStepMs = 25;
constexpr int kCommandDelayMs = 300;
constexpr int kWelcomeDelayMs = 1000;
// The first widget of the page that Tab would reach; the page itself when none.
void focusFirstField(QWidget& page)
{
    // Walks the focus chain from the page and stops when it wraps back to the page or leaves its
    // subtree, so focus never lands in the header or another page; hidden, disabled and click-only
    // widgets are skipped.
    for (QWidget* w = page.nextInFocusChain(); w && w != &page && page.isAncestorOf(w);
         w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&page) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    page.setFocus(Qt::OtherFocusReason);
}

} // namespace

QString UnsavedChangesQuestion()
{
    return u"Möchten Sie die aktuelle Dialogseite wirklich verlassen, ohne die geänderten Daten bzw. "
           "Einstellungen vorher zu speichern?"_s;
}

QString WelcomeText()
{
    return u"Herzlich willkommen...\r\n\r\nAls ersten Schritt wählen Sie jetzt bitte die gewünschten "
           "Programmoptionen aus. Richten Sie daran anschließend bitte nacheinander die von Ihnen genutzten "
           "Backup-Medien ein."_s;
}

TfCVUI5::TBusy::TBusy(TfCVUI5& form) : m_form(form)
{
    // Only the outermost busy scope resets the cancel flag and sets the wait cursor; nested scopes
    // only count, so the cursor is restored once, when the depth returns to zero.
    if (m_form.m_busyDepth++ == 0) {
        m_form.m_cancel = false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

TfCVUI5::TBusy::~TBusy()
{
    if (--m_form.m_busyDepth == 0)
        QApplication::restoreOverrideCursor();
}

TfCVUI5::TfCVUI5(TManagerEnvironment environment, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment))
{
    setObjectName(u"TfCVUI5"_s);
    setWindowTitle(u"Corvane Backup v5"_s);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new THeaderBar;
    m_stack = new QStackedWidget;
    m_stack->setObjectName(u"pnPages"_s);
    layout->addWidget(m_header);
    layout->addWidget(m_stack, 1);
    connect(m_header, &THeaderBar::BackClicked, this,
            [this] { Back(QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)); });
    connect(m_header, &THeaderBar::StepClicked, this, [this](int direction) {
        // Arrow clicks are ignored while busy; the current page decides what a step does.
        if (!IsBusy())
            if (TManagerPage* page = Page(m_current))
                page->Step(direction);
    });
    resize(1024, 768);
    // An application-level filter sees key and mouse events of every child before delivery;
    // eventFilter itself checks that the target belongs to this window.
    qApp->installEventFilter(this);
}

TfCVUI5::~TfCVUI5()
{
    // Removed here so the application no longer calls the filter of a destroyed form.
    qApp->removeEventFilter(this);
}

TManagerPage* TfCVUI5::ensurePage(TPageId id)
{
    if (TManagerPage* page = m_pages.value(id))
        return page;
    // A null result means the registry cannot build this id; callers fall back or give up.
    std::unique_ptr<TManagerPage> made = m_env.registry.Make(id, *this);
    if (!made)
        return nullptr;
    TManagerPage* page = made.release();
    m_stack->addWidget(page); // the stack owns it
    m_pages.insert(id, page);
    // Pages made after the first menu showing get click sounds here; earlier pages get them in
    // firstMenuShowing.
    if (m_menuInitialised)
        AttachClickSounds(*page);
    return page;
}

void TfCVUI5::RefreshHeader()
{
    TManagerPage* page = Page(m_current);
    m_header->SetTitle(page ? page->Title() : QString());
    m_header->SetBackVisible(m_current != TPageId::Menu);
}

void TfCVUI5::showPage(TPageId id)
{
    TManagerPage* page = ensurePage(id);
    // A page that cannot be built falls back to the menu; if even the menu cannot be made, nothing
    // changes.
    if (!page) {
        id = TPageId::Menu;
        page = ensurePage(id);
        if (!page)
            return;
    }
    // Leaving a page: the executor and the job monitor re-read the jobs.
    if (m_jobsChanged) {
        m_env.notifier.Notify(kJobsChangedCode, 0);
        m_jobsChanged = false;
    }
    m_current = id;
    m_anyPageShown = true;
    m_returnPath.Shown(id);
    // Reset before PageShown runs, so the previous page's arrows never carry over and the new page
    // can still turn them on.
    m_header->SetArrows(false);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect()))
        effect->setOpacity(1.0);
    m_stack->setCurrentWidget(page);
    page->show();
    RefreshHeader();
    page->PageShown();
    focusFirstField(*page);
    Q_EMIT PageChanged(id);
    if (id == TPageId::Menu && !m_menuInitialised)
        QTimer::singleShot(0, this, &TfCVUI5::firstMenuShowing);
}

void TfCVUI5::firstMenuShowing()
{
    // The timer can be queued twice if the menu is shown again before it fires; the flag makes the
    // setup run once.
    if (m_menuInitialised)
        return;
    m_menuInitialised = true;
    m_media.Load(m_env.core, TMediaTableUser::Management);
    for (TManagerPage* page : std::as_const(m_pages))
        AttachClickSounds(*page);
    // Earlier jobs are imported only when a job folder is set and startup reported no error for
    // it.
    if (!m_env.startup.jobFolder.isEmpty() && m_env.startup.jobFolderError.isEmpty())
        RunEarlierJobImport(m_env.core, m_env.startup.jobFolder);
    if (!m_env.startup.firstRun)
        return;
    // Marked done before the welcome, so this first-run sequence does not repeat.
    MarkFirstRunDone(m_env.core, QDateTime::currentDateTime());
    {
        TBusy busy(*this);
        platform::pumpWait(kWelcomeDelayMs);
    }
    MessageDisplay().ShowMessageBox(WelcomeText());
    // Opens command 31 through the normal path, which does nothing if its page cannot be built.
    OpenMenuCommand(31);
}

void TfCVUI5::ReloadMediaTable()
{
    m_media.Load(m_env.core, TMediaTableUser::Management);
}

void TfCVUI5::AttachClickSounds(QWidget& root)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        // Only hot-label buttons get a sound; the cvSoundAttached property stops a second
        // connection when the same tree is scanned again.
        if (!button->property("cvHotLabel").toBool() || button->property("cvSoundAttached").toBool())
            continue;
        button->setProperty("cvSoundAttached", true);
        connect(button, &QAbstractButton::clicked, this, [this] { PlaySound(u"BUTTON"_s); });
    }
}

void TfCVUI5::OpenPage(TPageId id)
{
    if (!PageAvailable(id))
        return;
    m_returnPath.Opening(m_current);
    showPage(id);
}

bool TfCVUI5::OpenMenuCommand(int number)
{
    const TMenuCommand* command = FindMenuCommand(number);
    // Refused while busy, which also keeps a second click from starting another fade.
    if (!command || !PageAvailable(command->page) || IsBusy())
        return false;
    PlaySound(u"RUN"_s);
    {
        TBusy busy(*this);
        // The fade runs only when the visible page is the menu: opacity goes 5/6, 4/6 ... 0, then
        // the menu is hidden and setGraphicsEffect(nullptr) deletes the effect.
        if (TManagerPage* menu = Page(TPageId::Menu); menu && m_current == TPageId::Menu) {
            auto* effect = new QGraphicsOpacityEffect(menu);
            menu->setGraphicsEffect(effect);
            for (int step = kFadeSteps - 1; step >= 0; --step) {
                effect->setOpacity(double(step) / kFadeSteps);
                platform::pumpWait(kFadeStepMs);
            }
            menu->hide();
            menu->setGraphicsEffect(nullptr);
        }
        platform::pumpWait(kCommandDelayMs);
    }
    // A menu command starts fresh navigation, so earlier return targets are dropped.
    m_returnPath.ClearAll();
    showPage(command->page);
    return true;
}

bool TfCVUI5::Back(bool clearPath)
{
    if (IsBusy() || m_current == TPageId::Menu)
        return false;
    // Only editor pages with unsaved changes ask; answering No keeps the page and the dirty flag.
    if (PageInfo(m_current).editor && m_dirty) {
        if (!MessageDisplay().AskYesNo(UnsavedChangesQuestion()))
            return false;
        m_dirty = false;
    }
    PlaySound(u"BACK"_s);
    // PageLeaving runs after the question, so a cancelled Back never reaches the page.
    if (TManagerPage* page = Page(m_current))
        page->PageLeaving();
    if (clearPath)
        m_returnPath.ClearAll();
    TPageId target = m_returnPath.BackTarget(m_current);
    if (!PageAvailable(target))
        target = TPageId::Menu;
    showPage(target);
    return true;
}

bool TfCVUI5::SaveAndBack(const std::function<bool()>& save)
{
    if (IsBusy())
        return false;
    if (!save())
        return false; // the page showed why; its changes and the flag stay
    // Cleared before Back so it does not ask about changes that were just saved.
    m_dirty = false;
    return Back();
}

void TfCVUI5::SettingsSaved(bool playSounds, const QString& dataPath, const QString& jobFolder)
{
    m_env.startup.playSounds = playSounds;
    m_env.startup.dataPath = dataPath;
    m_env.startup.jobFolder = jobFolder;
    m_env.startup.jobFolderError.clear();
}

void TfCVUI5::PlaySound(const QString& name)
{
    // The name is upper-cased after the prefix, e.g. "back" plays WAVE_BACK; nothing plays while
    // sounds are off.
    if (m_env.startup.playSounds)
        m_env.services.PlaySound(u"WAVE_"_s + name.toUpper());
}

void TfCVUI5::HandleNotice(int code)
{
    // Only these two notices are passed on, and every page made so far gets them, not just the
    // visible one.
    if (code != ncRunEnded && code != ncAdvisorAnswer)
        return;
    for (TManagerPage* page : std::as_const(m_pages))
        page->Notice(code);
}

void TfCVUI5::DropFiles(const QStringList& nativePaths)
{
    QStringList paths;
    for (const QString& native : nativePaths) {
        // Paths with no Windows form are dropped; an empty result ends in a beep.
        const QString windows = platform::toWindowsPath(native);
        if (!windows.isEmpty())
            paths.append(windows);
    }
    TManagerPage* page = Page(m_current);
    // Short-circuiting means TakeDrop is asked only when not busy, with a page, with paths left
    // and a registry that lets this page take drops; any refusal beeps.
    const bool taken = !IsBusy() && page && !paths.isEmpty() && m_env.registry.TakesDrops(m_current) &&
                       page->TakeDrop(paths);
    if (!taken)
        m_env.services.Beep();
}

void TfCVUI5::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfCVUI5::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    event->acceptProposedAction();
    DropFiles(files);
}

bool TfCVUI5::textFieldHasFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // Only fields that take typed text count: an editable combo, a writable line or text edit, or
    // any spin box.
    if (const auto* combo = qobject_cast<const QComboBox*>(focus))
        return combo->isEditable();
    if (const auto* line = qobject_cast<const QLineEdit*>(focus))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

bool TfCVUI5::handleKey(QKeyEvent& key)
{
    // While busy every key is swallowed; Escape only raises the cancel flag.
    if (IsBusy()) {
        if (key.key() == Qt::Key_Escape)
            m_cancel = true; // stops a running listing at its next step
        return true;
    }
    if (key.key() == Qt::Key_Left && key.modifiers().testFlag(Qt::AltModifier)) {
        Back(key.modifiers().testFlag(Qt::ControlModifier));
        return true;
    }
    TManagerPage* page = Page(m_current);
    // These keys reach the page even while the user types; other keys go to the page only when no
    // text field has focus, so letters typed into a field are not taken as page shortcuts.
    const bool pageKeyWhileTyping = key.key() == Qt::Key_Escape || key.key() == Qt::Key_F3 ||
                                    key.key() == Qt::Key_F5 || key.key() == Qt::Key_Return ||
                                    key.key() == Qt::Key_Enter;
    if (page && (pageKeyWhileTyping || !textFieldHasFocus()) && page->PageKey(key))
        return true;
    // Escape that the page did not use acts as Back on every page but the menu.
    if (key.key() == Qt::Key_Escape && m_current != TPageId::Menu) {
        Back(key.modifiers().testFlag(Qt::ControlModifier));
        return true;
    }
    return false;
}

bool TfCVUI5::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for widgets of dialogs or other windows pass through untouched.
    if (!widget || widget->window() != this)
        return false;
    if (type == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::BackButton)
            return false;
        Back(QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        return true;
    }
    if (type == QEvent::ShortcutOverride)
        return false;
    // Key presses reach the frame before the focused widget; the first
    // delivery (to the focus widget) is the one that counts.
    if (widget != QApplication::focusWidget() && QApplication::focusWidget() &&
        QApplication::focusWidget()->window() == this)
        return false;
    return handleKey(*static_cast<QKeyEvent*>(event));
}

void TfCVUI5::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The start page is scheduled on the first show only; later shows keep the current page.
    if (m_initialPageScheduled)
        return;
    m_initialPageScheduled = true;
    // Once the window is on screen: the protocol for "/SHOWLOG", else the menu.
    QTimer::singleShot(0, this, [this] {
        if (m_env.startup.showLog && PageAvailable(TPageId::Protocol))
            showPage(TPageId::Protocol);
        else
            showPage(TPageId::Menu);
    });
}

void TfCVUI5::closeEvent(QCloseEvent* event)
{
    // Pending job changes go out on the closing notifier, not the running one, before the
    // temporary folders are removed.
    if (m_jobsChanged) {
        m_env.closingNotifier.Notify(kJobsChangedCode, 0);
        m_jobsChanged = false;
    }
    m_tempFolders.DeleteBelow(tempPath(m_env.core));
    QWidget::closeEvent(event);
}

} // namespace cv::manager
