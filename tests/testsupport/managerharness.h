#pragma once

#include "manager/model/pages.h"
#include "manager/pageregistry.h"
#include "manager/services.h"
#include "testsupport/programrecorder.h"
#include "testsupport/sandbox.h"

#include <QStringList>
#include <QWidget>

class QDialog;
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace cv::manager {
class TManagerProgram;
class TfCVUI5;
} // namespace cv::manager

namespace cvtest {

// Services that record instead of acting; pickers answer from queues.
class RecordingServices final : public cv::manager::TManagerServices
{
public:
    void PlaySound(const QString& resourceName) override { sounds.append(resourceName); }
    void Beep() override { ++beeps; }
    QString PickFolder(QWidget*, const QString& caption, const QString&) override;
    QStringList PickFiles(QWidget*, const QString& caption, const QString&) override;
    bool OpenDocument(const QString& path) override { return act(QStringLiteral("open:") + path); }
    bool ShowItem(const QString& path) override { return act(QStringLiteral("show:") + path); }
    bool ShowProperties(const QString& path) override { return act(QStringLiteral("properties:") + path); }
    bool EditText(const QString& path) override { return act(QStringLiteral("edit:") + path); }
    bool MoveToTrash(const QString& path) override
    {
        act(QStringLiteral("trash:") + path);
        return trash ? trash(path) : true;
    }

    QStringList sounds; // "WAVE_RUN", ...; message boxes add "WAVE_MESSAGE"
    int beeps = 0;
    QStringList actions;        // "open:<path>", "show:", "properties:", "edit:", "trash:"
    QStringList pickerCaptions; // captions of every picker shown
    QStringList folderAnswers;  // next folder picks (Windows form); empty: cancelled
    QList<QStringList> fileAnswers;
    // What "trash:" does besides recording (Windows form in); unset: nothing moves.
    std::function<bool(const QString& path)> trash;
    // Save dialogs: "caption|proposed path|filter" of each, and the next answers (empty: cancelled).
    QStringList saveDialogs;
    QStringList saveAnswers;
    QString PickSaveFile(QWidget*, const QString& caption, const QString& proposedPath, const QString& filter) override
    {
        saveDialogs.append(caption + u'|' + proposedPath + u'|' + filter);
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    // Open dialogs: "caption|start folder|file name|filter|sidebar folders joined by ';'"
    // of each; answered from fileAnswers (first file; none left: cancelled).
    QStringList openDialogs;
    QString PickOpenFile(QWidget*, const TOpenFileOptions& options) override
    {
        pickerCaptions.append(options.caption);
        openDialogs.append(QStringList{options.caption, options.startFolder, options.fileName, options.filter,
                                       options.sidebar.join(u';')}
                               .join(u'|'));
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst().value(0);
    }

private:
    bool act(const QString& what)
    {
        actions.append(what);
        return true;
    }
};

// Menu and program information as built, every other page a stand-in;
// the job files page takes dropped files (not folders).
cv::manager::TPageRegistry StandInRegistry();

// A sandboxed management program, built as main() builds it, without its
// event loop and single-instance claim. The program folder is a recorder
// with cvexec and cvtray. Message boxes answer from `answers` ("ja",
// "nein", "ok"; when none is left: "Nein" or "OK") and record their texts.
class ManagerHarness
{
public:
    ManagerHarness();
    ~ManagerHarness();
    ManagerHarness(const ManagerHarness&) = delete;
    ManagerHarness& operator=(const ManagerHarness&) = delete;

    Sandbox sandbox;
    ProgramRecorder programs;
    RecordingServices services;
    QStringList answers;  // consumed by the message boxes
    QStringList boxTexts; // every box's text, in order
    // Runs with each box before it is answered (screenshots).
    std::function<void(QDialog&)> onBox;
    // Info\FirstRunDone set before start, so no welcome interferes.
    void skipWelcome();

    // Builds and shows the window and waits for its first page.
    void start(const QStringList& arguments = {}, cv::manager::TPageRegistry registry = StandInRegistry());
    bool started() const { return m_program != nullptr; }
    cv::manager::TManagerProgram& program() { return *m_program; }
    cv::manager::TfCVUI5& form();
    // Closes the window (close event included) and destroys the program.
    void stop();

    // Widgets of the window by object name; fails the test when missing.
    template <class W = QWidget> W* find(const QString& objectName)
    {
        W* w = findIn<W>(objectName);
        EXPECT_NE(w, nullptr) << "no widget " << objectName.toStdString();
        return w;
    }
    void click(const QString& objectName);
    // Focuses the field and types the text key by key.
    void type(const QString& objectName, const QString& text);
    // A key to the focused widget of the window (or the window itself).
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
    // The mouse's back button on the open page.
    void mouseBack();
    // A real drop event of local files (native paths) on the window.
    void drop(const QStringList& nativePaths);
    // Waits (events running) until `page` is the open page.
    bool awaitPage(cv::manager::TPageId page, int timeoutMs = 5000);
    // Lets pending events run for a while.
    static void pump(int milliseconds);

    // Every focusable widget of the open page has an accessible name (own,
    // text or buddy label) and is reached by Tab; the failures in words.
    QStringList accessibilityFaults();

private:
    template <class W> W* findIn(const QString& objectName);
    QWidget& windowWidget();
    std::unique_ptr<cv::manager::TManagerProgram> m_program;
};

template <class W> W* ManagerHarness::findIn(const QString& objectName)
{
    QWidget& window = windowWidget();
    if (window.objectName() == objectName)
        return qobject_cast<W*>(&window);
    const auto all = window.findChildren<W*>(objectName);
    for (W* w : all)
        if (w->isVisible())
            return w;
    return all.isEmpty() ? nullptr : all.first();
}

} // namespace cvtest
