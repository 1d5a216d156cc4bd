// The new job page in the real window: names, templates, the replace
// question, the location question.
#include "jobpages.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "manager/mainform.h"
#include "manager/model/jobcreation.h"
#include "manager/pageeditjob.h"
#include "manager/pagejoblist.h"
#include "manager/pagenewjob.h"
#include "testsupport/files.h"
#include "testsupport/managerharness.h"
#include "testsupport/world.h"

#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

class NewJobTest : public ::testing::Test
{
protected:
    void openNewJob()
    {
        h.sandbox.setDrives(u"C=/;T=%R/T;D=%R/d"_s);
        h.sandbox.makeDir(u"d"_s);
        h.skipWelcome();
        h.start({}, cvtest::JobPagesRegistry());
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        ASSERT_TRUE(h.form().OpenMenuCommand(11));
        ASSERT_TRUE(h.awaitPage(TPageId::NewJob));
    }
    void chooseTemplate(int number)
    {
        // Templates are numbered from 1 in the test and rows from 0, so template 1 is row 0; the
        // pump lets the page fill in the name, check the template answer and change the category
        // before the test looks.
        h.find<QListWidget>(u"lvTemplates"_s)->setCurrentRow(number - 1);
        h.pump(10);
    }
    void name(const QString& text)
    {
        auto* edit = h.find<QLineEdit>(u"edName"_s);
        // Selecting everything first makes the typed text replace whatever name a template put in,
        // wherever the cursor was.
        edit->selectAll();
        h.type(u"edName"_s, text);
    }
    // The job file's path on the sandbox disk, for reading and writing its bytes directly.
    QString native(const QString& job) { return h.sandbox.jobFile(job); }
    // The path as the form itself builds it, from its job folder, the name and ".cvj", so it can
    // be compared with OpenJob() and opened as an ini file.
    QString jobPath(const QString& job) { return h.form().Startup().jobFolder + job + u".cvj"_s; }
    int category() { return h.find<QListWidget>(u"lvCategory"_s)->currentRow(); }

    cvtest::ManagerHarness h;
};

TEST_F(NewJobTest, FotosWithTheFirstTemplate)
{
    h.sandbox.makeDir(u"home/Pictures"_s);
    openNewJob();
    // Before any template is picked, the page comes up with category row 4; picking template 1
    // below moves it to row 0.
    EXPECT_EQ(category(), 4) << "from the menu: Dokumente";
    EXPECT_EQ(h.find<QLineEdit>(u"edName"_s)->maxLength(), 32);
    chooseTemplate(1);
    EXPECT_EQ(h.find<QLineEdit>(u"edName"_s)->text(), u"Eigene Bilder"_s);
    EXPECT_EQ(h.find<QLineEdit>(u"edName"_s)->selectedText(), u"Eigene Bilder"_s);
    EXPECT_TRUE(h.find<QRadioButton>(u"rbTemplate"_s)->isChecked());
    EXPECT_EQ(category(), 0);
    name(u"Fotos"_s);
    h.key(Qt::Key_Return);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    EXPECT_EQ(h.form().OpenJob(), jobPath(u"Fotos"_s));
    const TIniFile job(jobPath(u"Fotos"_s));
    EXPECT_EQ(job.ReadString(u"General"_s, u"Category"_s), u"0"_s);
    // The template writes exactly one Folder entry: the pictures folder made above, in Windows
    // form with a trailing backslash, with the value ";2".
    EXPECT_EQ(job.ReadSectionValues(u"Folder"_s),
              (QList<std::pair<QString, QString>>{{cvtest::windowsForm(h.sandbox.path(u"home/Pictures"_s)) + u'\\', u";2"_s}}));
}

TEST_F(NewJobTest, NamesThatBeepAndNamesThatWork)
{
    openNewJob();
    // Each bad name is rejected: empty, blanks only, a backslash, a slash, and a leading dot.
    for (const QString& bad : {u""_s, u"   "_s, u"\\"_s, u"/"_s, u".x"_s}) {
        // The beep count is reset on every pass, so each click must beep exactly once and leave
        // the page where it is.
        h.services.beeps = 0;
        h.find<QLineEdit>(u"edName"_s)->clear();
        h.type(u"edName"_s, bad);
        h.click(u"btCreate"_s);
        EXPECT_EQ(h.services.beeps, 1) << bad.toStdString();
        EXPECT_EQ(h.form().CurrentPage(), TPageId::NewJob);
    }
    EXPECT_TRUE(h.find<QLineEdit>(u"edName"_s)->hasFocus());
    // None of the rejected names may have left a job file behind.
    EXPECT_TRUE(QDir(h.sandbox.dataDir() + u"/Config"_s).entryList({u"*.cvj"_s}).isEmpty());

    // "Ja" without a template.
    h.find<QRadioButton>(u"rbTemplate"_s)->setChecked(true);
    // A dot inside the name is accepted, unlike a leading one. With the template answer checked
    // but no template chosen, the result is a message rather than a beep.
    name(u"a.b"_s);
    h.click(u"btCreate"_s);
    EXPECT_EQ(h.boxTexts, QStringList{u"Bitte wählen Sie die zu verwendene Vorlage aus."_s});

    h.find<QRadioButton>(u"rbOwnElements"_s)->setChecked(true);
    h.click(u"btCreate"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    // The file holds exactly the text "[General]", CRLF, "Category=4", CRLF, at two bytes per
    // character plus two more bytes. The category is the one the page opened with.
    EXPECT_EQ(cvtest::readFile(native(u"a.b"_s)).size(), 2 + 2 * int(QStringLiteral("[General]\r\nCategory=4\r\n").size()));
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    ASSERT_TRUE(h.form().OpenMenuCommand(12));
    ASSERT_TRUE(h.awaitPage(TPageId::JobList));
    // The new job is the first entry in the job list, and its item's first text line is the job's
    // name.
    EXPECT_EQ(h.find<QListWidget>(u"lvJobs"_s)->item(0)->text().section(u'\n', 0, 0), u"a.b"_s);
}

TEST_F(NewJobTest, AnExistingNameIsAskedAndNeverLost)
{
    openNewJob();
    // An existing job that has a Files entry, so any overwrite would show in its bytes.
    ASSERT_TRUE(cvtest::writeJobKeys(native(u"Alt"_s), {{u"General"_s, u"Category"_s, u"3"_s},
                                                        {u"Files"_s, u"C:\\wichtig.txt"_s, u"1"_s}}));
    const QByteArray before = cvtest::readFile(native(u"Alt"_s));

    name(u"Alt"_s);
    // "nein" to the replace question must leave the file byte for byte as it was.
    h.answers = {u"nein"_s};
    h.click(u"btCreate"_s);
    EXPECT_EQ(h.boxTexts.value(0),
              u"Ein Backup-Auftrag mit dieser Bezeichnung existiert bereits.\n\nMöchten Sie ihn jetzt ersetzen?"_s);
    EXPECT_EQ(cvtest::readFile(native(u"Alt"_s)), before);

    // "Ja", and the template finds nothing (no pictures folder): the old job stays.
    chooseTemplate(1);
    name(u"Alt"_s);
    h.boxTexts.clear();
    h.answers = {u"ja"_s};
    h.click(u"btCreate"_s);
    // Box 0 is the replace question again, answered "ja"; box 1 is the "nothing found" message,
    // and the old job must still be untouched.
    EXPECT_EQ(h.boxTexts.value(1),
              u"Es wurden keine der ausgewählten Vorlage entsprechenden Elemente auf Ihrem Computer gefunden."_s);
    EXPECT_EQ(cvtest::readFile(native(u"Alt"_s)), before);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::NewJob);
}

TEST_F(NewJobTest, WholeDriveSearchOnTheChosenDrive)
{
    // Two documents, one in a subfolder, to show that only one FileTypes entry is written for the
    // Docs folder.
    h.sandbox.writeFile(u"d/Docs/a.doc"_s, "x");
    h.sandbox.writeFile(u"d/Docs/Old/b.doc"_s, "x");
    openNewJob();
    chooseTemplate(7);
    EXPECT_TRUE(h.find<QRadioButton>(u"rbDocuments"_s)->isChecked()) << "the default answer";
    auto* drives = h.find<QComboBox>(u"cbDrive"_s);
    // Drive items carry their letter as item data, and the text ends in "(D:)".
    const int d = drives->findData(QChar(u'D'));
    ASSERT_GE(d, 0);
    EXPECT_TRUE(drives->itemText(d).endsWith(u"(D:)"_s)) << drives->itemText(d).toStdString();
    drives->setCurrentIndex(d);
    // QComboBox emits activated only on user interaction, so the test emits it itself after
    // setting the index.
    Q_EMIT drives->activated(d);
    EXPECT_TRUE(h.find<QRadioButton>(u"rbDrive"_s)->isChecked()) << "choosing a drive selects the second answer";
    h.click(u"btCreate"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::EditJob));
    const TIniFile job(jobPath(u"Word-Dokumente"_s));
    EXPECT_EQ(job.ReadSectionValues(u"FileTypes"_s),
              (QList<std::pair<QString, QString>>{{u"D:\\Docs\\"_s, u"doc,docx;2"_s}}));
    EXPECT_EQ(job.ReadString(u"General"_s, u"Category"_s), u"5"_s);

    // Outlook without outlook.pst: the message and no file.
    h.key(Qt::Key_Escape);
    // After Escape the form leaves the edit page, and the new job page is opened again directly
    // rather than through the menu.
    h.form().OpenPage(TPageId::NewJob);
    chooseTemplate(9);
    h.click(u"btCreate"_s);
    EXPECT_EQ(h.boxTexts.value(0),
              u"Es wurden keine der ausgewählten Vorlage entsprechenden Elemente auf Ihrem Computer gefunden."_s);
    // When the template finds nothing, no job file is created under the template's name.
    EXPECT_FALSE(QFileInfo::exists(native(u"Outlook-Dateien"_s)));
}

} // namespace
