// Pictures of the job list, the new job page, the job page, the notes
// window and their questions, at 100 % and (QT_SCALE_FACTOR=2) at 200 %.
#include "../ui/screenshots.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "manager/mainform.h"
#include "manager/notesform.h"
#include "manager/pageeditjob.h"
#include "manager/pagejoblist.h"
#include "manager/pagenewjob.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/managerharness.h"
#include "testsupport/world.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// The minimum size hint must fit a 1024×768 screen. The current page number is attached to
// failures so the failing page is known.
void expectFits(TfCVUI5& form)
{
    const QSize need = form.minimumSizeHint();
    EXPECT_LE(need.width(), 1024) << int(form.CurrentPage());
    EXPECT_LE(need.height(), 768) << int(form.CurrentPage());
}

TEST(JobGallery, JobPagesAndQuestions)
{
    // German locale for the pictured texts. It is process-wide and is reset to C at the end of the
    // test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    cvtest::ManagerHarness h;
    {
        TFoundation core;
        ConfigureFoundation(core);
        ASSERT_TRUE(core.Open());
        cvtest::writeMediaSet(core, 1, {.caption = u"Externe Festplatte"_s, .letter = u"T"_s});
        cvtest::writeMediaSet(core, 2, {.caption = u"USB-Stick"_s, .letter = u"U"_s});
        cvtest::writeMediaSet(core, 5, {.caption = u"FTP-Server im Büro"_s, .letter = u"@"_s});
    }
    // Writes the header first, then the keys, as the job list tests do. An ASSERT failure returns
    // only from the lambda.
    const auto write = [&h](const QString& name, const QList<std::array<QString, 3>>& entries) {
        QFile f(h.sandbox.jobFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\n");
        f.close();
        ASSERT_TRUE(cvtest::writeJobKeys(h.sandbox.jobFile(name), entries));
    };
    // The four jobs give the list a run job with notes, a job with errors, an imported one and an
    // empty one.
    write(u"Fotos der Familie"_s, {{u"General"_s, u"Category"_s, u"0"_s},
                                   {u"General"_s, u"Executed"_s, EncodeHexTimeStamp(QDateTime(QDate(2026, 12, 1), QTime(18, 30)))},
                                   {u"General"_s, u"FileCount"_s, u"23456"_s},
                                   {u"Folder"_s, u"C:\\home\\anna\\Bilder\\"_s, u";2"_s},
                                   {u"Target#1"_s, u"Enabled"_s, u"1"_s},
                                   {u"Target#1"_s, u"Executed"_s, EncodeHexTimeStamp(QDateTime(QDate(2026, 12, 1), QTime(18, 30)))}});
    write(u"Steuer 2026"_s, {{u"General"_s, u"Category"_s, u"3"_s},
                             {u"General"_s, u"Executed"_s, u"6A000000"_s},
                             {u"General"_s, u"FileCount"_s, u"1"_s},
                             {u"General"_s, u"ErrorCount"_s, u"2"_s}});
    write(u"Altes Projekt"_s, {{u"General"_s, u"Category"_s, u"6"_s}, {u"General"_s, u"CheckImport"_s, u"1"_s}});
    write(u"Neu"_s, {});
    ASSERT_TRUE(WriteJobNotes(cvtest::windowsForm(h.sandbox.jobFile(u"Fotos der Familie"_s)),
                              u"Vor dem Urlaub einmal auf den USB-Stick sichern und danach den Stick im Schrank "
                              "verwahren. Die Bilder vom Sommer liegen noch auf der Kamera."_s));

    QString boxName;
    // The hook sees every dialog but pictures it only while boxName is set. Each name is set just
    // before the action that raises its dialog.
    h.onBox = [&boxName](QDialog& box) {
        if (!boxName.isEmpty())
            saveScreenshot(box, boxName);
    };
    TPageRegistry registry = cvtest::StandInRegistry();
    registry.Register(TPageId::JobList, [](TfCVUI5& f) { return std::make_unique<TPageJobList>(f); });
    registry.Register(TPageId::NewJob, [](TfCVUI5& f) { return std::make_unique<TPageNewJob>(f); });
    registry.Register(TPageId::EditJob, [](TfCVUI5& f) { return std::make_unique<TPageEditJob>(f); });
    h.skipWelcome();
    h.start({}, std::move(registry));
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    h.form().resize(1024, 768);
    // Menu command 12 must lead to the job list, as the next check asserts.
    ASSERT_TRUE(h.form().OpenMenuCommand(12));
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    h.pump(50);
    expectFits(h.form());
    saveScreenshot(h.form(), u"joblist-default"_s);

    auto* list = h.find<QListWidget>(u"lvJobs"_s);
    // Ctrl+C on the selected row raises the copy question and then leads to the job page. Escape
    // goes back.
    list->setCurrentRow(1);
    list->setFocus();
    boxName = u"joblist-copy-question"_s;
    h.key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    h.pump(50);
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    list->setCurrentRow(0);
    list->setFocus();
    boxName = u"joblist-delete-question"_s;
    // The answer "nein" keeps the job from being deleted, so the later steps still find every job.
    h.answers = {u"nein"_s};
    h.key(Qt::Key_Delete);

    // "xyz" matches no job, which yields the empty-list picture.
    h.type(u"edSearch"_s, u"xyz"_s);
    h.key(Qt::Key_Return);
    saveScreenshot(h.form(), u"joblist-empty"_s);
    h.key(Qt::Key_Escape);

    // New job: template chosen, where to search.
    h.click(u"lnNewJob"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::NewJob));
    h.pump(50);
    expectFits(h.form());
    saveScreenshot(h.form(), u"newjob-default"_s);
    h.find<QListWidget>(u"lvTemplates"_s)->setCurrentRow(9);
    h.pump(20);
    saveScreenshot(h.form(), u"newjob-template"_s);
    // Row 4 is used to make the search find nothing, which raises the "nothing found" box.
    h.find<QListWidget>(u"lvTemplates"_s)->setCurrentRow(4);
    boxName = u"newjob-nothing-found"_s;
    h.click(u"btCreate"_s);
    // "Neu" already exists as a job, so the next click asks whether to replace it, and the answer
    // is "nein".
    h.find<QLineEdit>(u"edName"_s)->setText(u"Neu"_s);
    boxName = u"newjob-replace-question"_s;
    h.answers = {u"nein"_s};
    h.click(u"btCreate"_s);

    // The job page and its notes.
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    // The loop selects and activates the "Fotos der Familie" row wherever it sorts.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(u"Fotos"_s)) {
            list->setCurrentRow(i);
            Q_EMIT list->itemActivated(list->item(i));
        }
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    h.pump(50);
    expectFits(h.form());
    saveScreenshot(h.form(), u"editjob-default"_s);
    // The notes window is opened through the page directly, not through its control.
    auto* page = dynamic_cast<TPageEditJob*>(h.form().Page(TPageId::EditJob));
    page->OpenNotes();
    h.pump(50);
    // The notes window is found by its object name among the form's children.
    auto* notes = h.form().findChild<TfNotes*>(u"TfNotes"_s);
    ASSERT_NE(notes, nullptr);
    saveScreenshot(*notes, u"editjob-notes"_s);
    // Rejecting the window closes it without keeping any change.
    notes->reject();
    h.pump(20);
    // The harness is stopped before the default locale is reset, so no page redraws with the C
    // locale.
    h.stop();
    QLocale::setDefault(QLocale::c());
}

} // namespace
