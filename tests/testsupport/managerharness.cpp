/*
 * Drives a management program built in-process. Services record sounds, actions and dialog
 * captions and answer pickers from queues, while the message display answers each box from the
 * answers list. start installs that display before creating the program and waits for the first
 * page. stop closes the form, destroys the program and removes the display, and the destructor
 * also clears the program-folder override the constructor set. Input helpers send real key, mouse
 * and drop events and then pump the event loop, so handlers have run before the test checks
 * results.
 */
#include "testsupport/managerharness.h"

#include "jobmodel/launch.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "manager/pageabout.h"
#include "manager/pagemenu.h"
#include "manager/standinpage.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"
#include "ui/messdisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace cv::manager;

namespace cvtest {

// Each picker records its caption and consumes one queued answer; an empty queue gives an empty
// result, which stands for a cancelled dialog.
QString RecordingServices::PickFolder(QWidget*, const QString& caption, const QString&)
{
    pickerCaptions.append(caption);
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

QStringList RecordingServices::PickFiles(QWidget*, const QString& caption, const QString&)
{
    pickerCaptions.append(caption);
    // One queued list per call, so a single answer can carry several files.
    return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
}

TPageRegistry StandInRegistry()
{
    TPageRegistry registry;
    for (const TPageInfo& info : AllPages()) {
        const TPageId id = info.id;
        if (id == TPageId::Menu)
            registry.Register(id, [](TfCVUI5& f) { return std::make_unique<TPageMenu>(f); });
        else if (id == TPageId::About)
            registry.Register(id, [](TfCVUI5& f) { return std::make_unique<TPageAbout>(f); });
        else if (id == TPageId::JobFiles)
            registry.Register(
                id,
                [](TfCVUI5& f) {
                    auto page = std::make_unique<TStandInPage>(f, TPageId::JobFiles);
                    page->SetDropRule(TStandInPage::TDropRule::FilesOnly);
                    return page;
                },
                true);
        else
            registry.Register(id, [id](TfCVUI5& f) { return std::make_unique<TStandInPage>(f, id); });
    }
    return registry;
}

// programs is built from the sandbox member, so sandbox must stay declared before programs in the
// class.
ManagerHarness::ManagerHarness() : programs(sandbox.path(QStringLiteral("prog")))
{
    programs.add(QStringLiteral("cvexec"));
    programs.add(QStringLiteral("cvtray"));
    cv::SetProgramFolderOverride(programs.folder());
}

ManagerHarness::~ManagerHarness()
{
    stop();
    cv::SetProgramFolderOverride(QString());
}

void ManagerHarness::skipWelcome()
{
    // Uses a separate foundation opened only to write the flag; it has to run before start for the
    // program to see it.
    cv::TFoundation core;
    cv::manager::ConfigureCore(core);
    core.Open();
    core.WriteString(QStringLiteral("Info"), QStringLiteral("FirstRunDone"), QStringLiteral("6A000000"));
}

void ManagerHarness::start(const QStringList& arguments, TPageRegistry registry)
{
    // The box's sound callback feeds services.sounds, the same list PlaySound fills.
    auto box = std::make_unique<cv::ui::TfMessDisplay>(
        [this](const QString& sound) { services.sounds.append(sound); });
    box->SetShownHook([this](QDialog& dialog) {
        const auto* text = dialog.findChild<QLabel*>(QStringLiteral("lbText"));
        boxTexts.append(text ? text->text() : QString());
        if (onBox)
            onBox(dialog);
        // Matching is case-insensitive. "ja" clicks btYes; anything else, an empty queue included,
        // clicks btNo when the box has one and btOk otherwise. Example: answers {"Ja"} on a yes/no
        // box clicks btYes, and the next box, with nothing left, clicks btNo.
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst().toLower();
        QString button = answer == QStringLiteral("ja") ? QStringLiteral("btYes") : QStringLiteral("btOk");
        if (answer != QStringLiteral("ja") && dialog.findChild<QAbstractButton*>(QStringLiteral("btNo")))
            button = QStringLiteral("btNo");
        // A box with neither button is rejected so it still closes.
        if (auto* b = dialog.findChild<QAbstractButton*>(button))
            b->click();
        else
            dialog.reject();
    });
    // The reference is taken before ownership moves into InstallMessageDisplay, so the parent
    // window can be set once the form exists.
    cv::ui::TfMessDisplay& messages = *box;
    cv::InstallMessageDisplay(std::move(box));
    // The display is already installed here, so any box shown while the program is built goes
    // through the hook.
    m_program = std::make_unique<TManagerProgram>(services, arguments, std::move(registry));
    messages.SetParentWindow(&form());
    form().show();
    form().activateWindow();
    // Best effort: a window manager may keep the focus elsewhere; the pump
    // below waits for what the tests need.
    (void)QTest::qWaitForWindowActive(&form(), 2000);
    QElapsedTimer t;
    t.start();
    // Waits up to 5 s for the current page to exist, then pumps 20 ms more for its pending events.
    while (!form().Page(form().CurrentPage()) && t.elapsed() < 5000)
        pump(10);
    pump(20);
}

TfCVUI5& ManagerHarness::form()
{
    return m_program->Form();
}

QWidget& ManagerHarness::windowWidget()
{
    return form();
}

void ManagerHarness::stop()
{
    // Calling stop twice, or before start, does nothing.
    if (!m_program)
        return;
    form().close();
    m_program.reset();
    cv::InstallMessageDisplay(nullptr);
}

void ManagerHarness::click(const QString& objectName)
{
    if (auto* b = find<QAbstractButton>(objectName))
        b->click();
    pump(10);
}

void ManagerHarness::type(const QString& objectName, const QString& text)
{
    QWidget* w = find<QWidget>(objectName);
    if (!w)
        return;
    // Activates the window and focuses the widget, then pumps so focus events are handled before
    // the keys arrive.
    form().activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    pump(5);
    QTest::keyClicks(w, text);
    pump(5);
}

void ManagerHarness::key(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // The focused widget gets the key only when it belongs to this form; otherwise the form itself
    // does.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &form())
        target = &form();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
    pump(10);
}

void ManagerHarness::mouseBack()
{
    QWidget* page = form().Page(form().CurrentPage());
    QWidget* target = page ? page : &form();
    // Presses the back button 5,5 px into the open page, or into the form when no page exists; no
    // release event is sent.
    const QPointF pos(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), Qt::BackButton, Qt::BackButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    pump(10);
}

void ManagerHarness::drop(const QStringList& nativePaths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : nativePaths)
        urls.append(QUrl::fromLocalFile(p));
    data.setUrls(urls);
    // Both events go to the form's centre, the enter event first so the drag can be accepted
    // before the drop.
    const QPointF pos(form().width() / 2.0, form().height() / 2.0);
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form(), &enter);
    QDropEvent dropEvent(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form(), &dropEvent);
    pump(10);
}

bool ManagerHarness::awaitPage(TPageId page, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Success needs the page open and the form not busy. After the time-out only the page is
    // checked, so a page still busy then counts as reached.
    while (t.elapsed() < timeoutMs) {
        if (form().CurrentPage() == page && !form().IsBusy())
            return true;
        pump(10);
    }
    return form().CurrentPage() == page;
}

void ManagerHarness::pump(int milliseconds)
{
    QElapsedTimer t;
    t.start();
    // The do-while processes events at least once even for 0 ms, each pass limited to 5 ms.
    do
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < milliseconds);
}

QStringList ManagerHarness::accessibilityFaults()
{
    QStringList faults;
    QWidget* page = form().Page(form().CurrentPage());
    if (!page)
        return {QStringLiteral("no open page")};
    QList<QWidget*> focusable;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&form()) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        focusable.append(w);
        QString name = w->accessibleName();
        // Name sources in order: accessibleName, then a button's text, then the text of any label
        // in the form whose buddy is this widget. When several labels match, the last one wins.
        if (const auto* b = qobject_cast<QAbstractButton*>(w); name.isEmpty() && b)
            name = b->text();
        if (name.isEmpty())
            for (const QLabel* label : form().findChildren<QLabel*>())
                if (label->buddy() == w)
                    name = label->text();
        if (name.isEmpty())
            faults.append(w->objectName() + QStringLiteral(": no accessible name"));
    }
    // Tab, pressed as a user would, from the page's first widget.
    QSet<QWidget*> reached;
    form().activateWindow();
    if (!focusable.isEmpty()) {
        focusable.first()->setFocus(Qt::TabFocusReason);
        // The loop is bounded at 2n+8 presses: with 5 focusable widgets that is 18, enough to pass
        // each widget twice plus eight spare.
        for (int i = 0; i < 2 * focusable.size() + 8; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (!now)
                break;
            reached.insert(now);
            QTest::keyClick(now, Qt::Key_Tab);
        }
    }
    // Only widgets that actually held focus during the Tab walk count as reached.
    for (QWidget* f : std::as_const(focusable))
        if (!reached.contains(f))
            faults.append(f->objectName() + QStringLiteral(": not reached by Tab"));
    return faults;
}

} // namespace cvtest
