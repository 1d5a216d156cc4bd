// The emergency plan page in the real window: scenarios by mouse and keys,
// the password question, the plan and the data card printed into PDF
// files through the print seam, and the encryption page's offer.
#include "../ui/screenshots.h"
#include "jobmodel/hexcodes.h"
#include "manager/application.h"
#include "manager/emergencyprint.h"
#include "manager/mainform.h"
#include "manager/model/emergencycard.h"
#include "manager/model/emergencyplan.h"
#include "manager/model/worstcase.h"
#include "manager/pageregistry.h"
#include "manager/pageworstcase.h"
#include "manager/printpreview.h"
#include "support/foundation.h"
#include "tests/manager/test_emergency_pdf.h"
#include "testsupport/managerharness.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Stands for the preview and the system print dialog: prints into a PDF
// file with the chosen copies, or cancels; can picture a real preview.
class AnsweringPreview final : public TPrintPreview
{
public:
    // When set, PreviewAndPrint returns false before any file is written.
    bool cancel = false;
    // Passed to the printer's copy count, as a system dialog would.
    int copies = 1;
    QString file;
    QString picture; // screenshot name of a real preview of the pages
    // Every requested title is recorded, including cancelled ones, so tests can count print
    // attempts.
    QStringList titles;

    // With a picture name, a real preview is painted by the same callback, pumped for 100 ms and
    // captured first. Then it cancels, or prints A4 at high resolution with zero margins to the
    // file and returns paint's result.
    bool PreviewAndPrint(QWidget* parent, const QString& title, const Paint& paint) override
    {
        titles.append(title);
        if (!picture.isEmpty()) {
            QPrinter screen;
            QPrintPreviewDialog preview(&screen, parent);
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                             [&](QPrinter* target) { paint(*target); });
            preview.resize(1024, 768);
            preview.show();
            cvtest::ManagerHarness::pump(100);
            saveScreenshot(preview, picture);
            preview.close();
        }
        if (cancel)
            return false;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        printer.setCopyCount(copies);
        return paint(printer);
    }
};

using emergencytest::readPdf;

// A box shows CR LF as one line break.
QString shown(const QString& text)
{
    // The copy is needed because replace works in place and the argument is const.
    return QString(text).replace(u"\r\n"_s, u"\n"_s);
}

// The constructor installs the fake preview and a hook that records each authorisation delay in
// milliseconds. The destructor removes both, so later tests never reach a deleted fake. fake keeps
// a raw pointer after ownership moves to the installer.
class WorstCaseTest : public ::testing::Test
{
protected:
    WorstCaseTest()
    {
        auto preview = std::make_unique<AnsweringPreview>();
        fake = preview.get();
        fake->file = dir.filePath(u"plan.pdf"_s);
        InstallPrintPreview(std::move(preview));
        InstallAuthorisationWait([this](int ms) { waits.append(ms); });
    }
    ~WorstCaseTest() override
    {
        InstallPrintPreview(nullptr);
        InstallAuthorisationWait({});
    }
    // Writes the card keys through a separately opened core before the window starts. An empty
    // password or FTP password leaves that key unwritten, which gives the no-question and
    // writing-line cases.
    void store(const QString& password, const QString& ftpPassword = {}, const QString& path = u"/backup"_s)
    {
        TFoundation core;
        ConfigureCore(core);
        core.Open();
        const QString s = u"EmergencyCard"_s;
        if (!password.isEmpty())
            core.WriteSecureString(s, u"EC2"_s, password);
        core.WriteSecureString(s, u"EC3"_s, u"ftp.example.org"_s);
        core.WriteSecureString(s, u"EC4"_s, u"anna"_s);
        if (!ftpPassword.isEmpty())
            core.WriteSecureString(s, u"EC5"_s, ftpPassword);
        core.WriteSecureString(s, u"EC6"_s, path);
    }
    // The E key opens the worst-case page from the menu; the short pump lets the layout settle
    // before clicks and screenshots.
    void openPage()
    {
        h.skipWelcome();
        h.start({}, TPageRegistry::Product());
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        h.form().resize(1024, 768);
        h.key(Qt::Key_E, Qt::NoModifier, u"e"_s);
        ASSERT_TRUE(h.awaitPage(TPageId::WorstCase));
        h.pump(20);
    }
    // The next password question is answered with `text`.
    void answerPassword(const QString& text, const QString& picture = {})
    {
        // Only boxes holding an edText field are handled: the handler records the title, checks
        // that input is hidden, fills the field and may picture the box. The appended "ok" then
        // confirms it.
        h.onBox = [this, text, picture](QDialog& box) {
            if (auto* edit = box.findChild<QLineEdit*>(u"edText"_s)) {
                questions.append(box.windowTitle());
                EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
                edit->setText(text);
                if (!picture.isEmpty())
                    saveScreenshot(box, picture);
            }
        };
        h.answers.append(u"ok"_s);
    }
    // Read back as a hex time stamp of the last printout; empty when nothing was printed.
    QString ec0() { return h.form().Core().ReadString(u"EmergencyCard"_s, u"EC0"_s, {}); }
    QString pdfText(const QString& path) { return readPdf(path).layout; }

    QTemporaryDir dir;
    cvtest::ManagerHarness h;
    AnsweringPreview* fake = nullptr;
    QList<int> waits;
    QStringList questions;
};

TEST_F(WorstCaseTest, ScenariosByMouseAndKeys)
{
    openPage();
    // Scenario 1 is selected when the page opens.
    auto& page = *qobject_cast<TPageWorstCase*>(h.form().Page(TPageId::WorstCase));
    EXPECT_EQ(page.SelectedScenario(), 1);
    EXPECT_EQ(h.find<QLabel>(u"lbQuestion"_s)->text(),
              u"Zu welchem Notfall-Szenario möchten Sie jetzt eine Anleitung erhalten?"_s);
    EXPECT_EQ(h.find<QProgressBar>(u"gaLikelihood"_s)->maximum(), 10);
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u'\n').toStdString();
    // Clicking each cell must select and check it and show a non-empty icon. It must also fill the
    // description, the likelihood bar and the HTML-escaped tips and steps.
    for (const TWorstCase& scenario : WorstCases()) {
        h.click(u"cell"_s + QString::number(scenario.number));
        EXPECT_EQ(page.SelectedScenario(), scenario.number);
        EXPECT_TRUE(h.find<QToolButton>(u"cell"_s + QString::number(scenario.number))->isChecked());
        EXPECT_FALSE(
            h.find<QToolButton>(u"cell"_s + QString::number(scenario.number))->icon().pixmap(32).isNull());
        EXPECT_EQ(h.find<QLabel>(u"lbDescription"_s)->text(), scenario.description);
        EXPECT_EQ(h.find<QProgressBar>(u"gaLikelihood"_s)->value(), scenario.likelihood);
        const QString tips = h.find<QLabel>(u"lbTips"_s)->text();
        for (const QString& tip : WorstCaseLines(scenario.tips))
            EXPECT_TRUE(tips.contains(tip.toHtmlEscaped())) << tip.toStdString();
        const QString steps = h.find<QLabel>(u"lbSteps"_s)->text();
        for (const QString& step : WorstCaseLines(scenario.steps))
            EXPECT_TRUE(steps.contains(step.toHtmlEscaped())) << step.toStdString();
        saveScreenshot(h.form(), u"worstcase-scenario%1"_s.arg(scenario.number));
    }
    // Arrows move between the cells: 6 -> right wraps to 1, down to 4, left to 3, up stays.
    h.find<QToolButton>(u"cell6"_s)->setFocus();
    const struct
    {
        int key;
        int expected;
    } moves[] = {
        {Qt::Key_Right, 1}, {Qt::Key_Down, 4}, {Qt::Key_Left, 3}, {Qt::Key_Up, 3}, {Qt::Key_Left, 2}};
    // Focus follows the selection, so each key moves on from the cell the previous key reached.
    for (const auto& move : moves) {
        h.key(move.key);
        EXPECT_EQ(page.SelectedScenario(), move.expected) << move.key;
        EXPECT_EQ(h.form().focusWidget(), h.find<QToolButton>(u"cell"_s + QString::number(move.expected)));
    }
}

TEST_F(WorstCaseTest, PlanWithPasswordAndAccessData)
{
    // With a stored encryption password, printing the plan asks exactly one password question,
    // with the checked title.
    store(u"geheim123"_s, u"ftpgeheim"_s);
    openPage();
    fake->picture = u"worstcase-plan-preview"_s;
    answerPassword(u"geheim123"_s, u"worstcase-authorisation"_s);
    h.click(u"lnPrintPlan"_s);
    EXPECT_EQ(questions, QStringList{u"Benutzer-Autorisation"_s});
    EXPECT_EQ(fake->titles, QStringList{u"Corvane Backup v5 - Notfallplan"_s});
    ASSERT_TRUE(QFile::exists(fake->file));
    // The written PDF must grant no read or write rights to group or others.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ((QFile(fake->file).permissions() & others).toInt(), 0);
    // Spacing as pdftotext reconstructs it may differ: compare with single blanks.
    const QString text = pdfText(fake->file).simplified();
    const QStringList inOrder{
        u"Corvane Backup v5 - Notfallplan"_s,
        u"Zugangsdaten für die Wiederherstellung von Daten"_s,
        u"Das verwendete Kennwort für die Datenverschlüsselung lautet:"_s,
        u"geheim123"_s,
        u"Weitere Zugangsdaten (Internet, FTP-Server usw.) für die Datenwiederherstellung:"_s,
        u"FTP-Server   : ftp.example.org"_s,
        u"Benutzer     : anna"_s,
        u"Passwort     : ftpgeheim"_s,
        u"Speicherpfad : /backup"_s,
        u"So verhalten Sie sich im Notfall"_s};
    // at only moves forward, so each part must follow the previous one. A missing part leaves at
    // unchanged, so the rest are still checked.
    qsizetype at = 0;
    for (const QString& part : inOrder) {
        const qsizetype found = text.indexOf(part.simplified(), at);
        EXPECT_GE(found, 0) << part.toStdString() << "\n" << text.toStdString();
        if (found >= 0)
            at = found;
    }
    // found > at requires each scenario title to lie strictly after the previous match.
    for (const TWorstCase& scenario : WorstCases()) {
        const qsizetype found = text.indexOf(scenario.title, at);
        EXPECT_GT(found, at) << scenario.title.toStdString();
        at = std::max(at, found);
    }
    EXPECT_TRUE(text.contains(u"Gedruckt am "_s));
    EXPECT_FALSE(text.contains(u"Page"_s));
    ASSERT_FALSE(h.boxTexts.isEmpty());
    EXPECT_EQ(shown(h.boxTexts.last()), shown(EmergencyPlanPrintedText()));
    EXPECT_FALSE(ec0().isEmpty());
    // EC0 must decode to a time within 5 seconds of now.
    EXPECT_LE(std::abs(DecodeHexTimeStamp(ec0()).secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(WorstCaseTest, NoStoredPasswordsNoQuestionAndAWritingLine)
{
    // With no encryption or FTP password stored, no question is asked and the only box is the
    // printed message.
    store({});
    openPage();
    h.answers.append(u"ok"_s);
    h.click(u"lnPrintPlan"_s);
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(h.boxTexts.size(), 1);
    const QString text = pdfText(fake->file);
    EXPECT_TRUE(text.contains(u"Das verwendete Kennwort für die Datenverschlüsselung lautet:"_s));
    const QStringList lines = text.split(u'\n');
    const auto passwordLine = std::find_if(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.trimmed().startsWith(u"Passwort"_s);
    });
    ASSERT_NE(passwordLine, lines.cend()) << text.toStdString();
    // The FTP password line ends at its colon, leaving room to write the password by hand.
    EXPECT_TRUE(passwordLine->trimmed().endsWith(u':')) << passwordLine->toStdString();
}

TEST_F(WorstCaseTest, WrongAnswersWaitLongerAndPrintNothing)
{
    // Only the FTP password is stored, yet the card still asks. Three wrong answers wait 1000,
    // 6000 and 11000 ms, each 5000 more than the last.
    store({}, u"ftpgeheim"_s);
    openPage();
    for (int i = 0; i < 3; ++i) {
        answerPassword(u"falsch"_s);
        h.answers.append(u"ok"_s);
        h.click(u"lnPrintCard"_s);
    }
    EXPECT_EQ(waits, (QList<int>{1000, 6000, 11000}));
    EXPECT_EQ(h.boxTexts.count(u"Das eingegebene Kennwort ist nicht korrekt."_s), 3);
    EXPECT_TRUE(fake->titles.isEmpty());
    EXPECT_FALSE(QFile::exists(fake->file));
    // Failed answers reach no preview, leave EC0 empty and do not leave the form busy.
    EXPECT_TRUE(ec0().isEmpty());
    EXPECT_FALSE(h.form().IsBusy());
}

TEST_F(WorstCaseTest, CancelPrintsNothingAndKeepsTheLastPrintout)
{
    // EC0 is preset so the test can show that cancelled prints leave it unchanged.
    store({});
    {
        TFoundation core;
        ConfigureCore(core);
        core.Open();
        core.WriteString(u"EmergencyCard"_s, u"EC0"_s, u"6A000000"_s);
    }
    openPage();
    fake->cancel = true;
    h.click(u"lnPrintPlan"_s);
    h.click(u"lnPrintCard"_s);
    EXPECT_EQ(fake->titles.size(), 2);
    EXPECT_FALSE(QFile::exists(fake->file));
    EXPECT_TRUE(h.boxTexts.isEmpty());
    EXPECT_EQ(ec0(), u"6A000000"_s);
}

TEST_F(WorstCaseTest, TwoCopiesReachTheJob)
{
    store({});
    openPage();
    // One "ok" per run confirms each printed message; the doubled page count shows the chosen
    // copies reach the print job.
    h.answers = {u"ok"_s, u"ok"_s};
    h.click(u"lnPrintPlan"_s);
    const int single = readPdf(fake->file).pages;
    ASSERT_GE(single, 1);
    fake->copies = 2;
    h.click(u"lnPrintPlan"_s);
    EXPECT_EQ(readPdf(fake->file).pages, 2 * single);
}

// Every word left of the card's right edge lies inside the card, also for
// values of 60 characters; the instructions stand beside it.
TEST_F(WorstCaseTest, CardValuesStayInsideTheFrame)
{
    // A 60-character password and a path cut to 60 characters are the long values the card must
    // hold.
    QString password;
    while (password.size() < 60)
        password += u"Xq7-Lm2_Pw9"_s;
    password.truncate(60);
    const QString path = u"/srv/sicherungen/rechner-buero/abteilung-buchhaltung/jahr2026"_s.left(60);
    ASSERT_EQ(password.size(), 60);
    store(password, {}, path);
    openPage();
    fake->picture = u"worstcase-card-preview"_s;
    answerPassword(password);
    h.answers.append(u"ok"_s);
    h.click(u"lnPrintCard"_s);
    EXPECT_EQ(fake->titles, QStringList{u"Notfall-Datenkarte"_s});
    ASSERT_TRUE(QFile::exists(fake->file));
    EXPECT_EQ(shown(h.boxTexts.last()), shown(EmergencyCardPrintedText()));
    EXPECT_EQ(readPdf(fake->file).pages, 1);

    const emergencytest::PdfText pdf = readPdf(fake->file);
    ASSERT_GT(pdf.pageWidth, 0);
    // The card fills the page's top-left region, width / 2.33 by height / 2.66. A word starting
    // left of its right edge must end inside it; the rest is the instructions beside it.
    const double cardWidth = pdf.pageWidth / 2.33;
    const double cardHeight = pdf.pageHeight / 2.66;
    QString onCard;
    QStringList beside;
    for (const emergencytest::PdfWord& w : pdf.words) {
        if (w.xMin < cardWidth) {
            EXPECT_LE(w.xMax, cardWidth) << w.text.toStdString();
            EXPECT_LE(w.yMax, cardHeight) << w.text.toStdString();
            // Words are joined without blanks, so the expected card texts below are written
            // without spaces.
            onCard += w.text;
        } else {
            beside.append(w.text);
        }
    }
    EXPECT_TRUE(onCard.contains(password)) << onCard.toStdString();
    EXPECT_TRUE(onCard.contains(u"Speicherpfad:"_s + path)) << onCard.toStdString();
    EXPECT_TRUE(onCard.contains(u"Stand:"_s + QDate::currentDate().toString(u"dd.MM.yyyy"_s)));
    EXPECT_TRUE(onCard.contains(u"DasKennwortfürverschlüsselteArchivelautet:"_s));
    const QString side = beside.join(u' ');
    EXPECT_TRUE(side.contains(u"Anleitung für die Notfall-Datenkarte"_s)) << side.toStdString();
    for (const QString& step : EmergencyCardInstructions())
        EXPECT_TRUE(side.contains(step)) << step.toStdString();
    // The card's picture: two header lines, then one line per image.
    const QString images = emergencytest::runTool(u"pdfimages"_s, {u"-list"_s, fake->file});
    // At least three lines means at least one image on the page.
    EXPECT_GE(images.split(u'\n', Qt::SkipEmptyParts).size(), 3) << images.toStdString();
    EXPECT_FALSE(ec0().isEmpty());
}

// The old password is stored both as the card password and as the encryption option, and EC0 is
// preset, so the plan printout counts as stale.
TEST_F(WorstCaseTest, PasswordChangeOffersANewPlan)
{
    store(u"altesKennwort"_s);
    {
        TFoundation core;
        ConfigureCore(core);
        core.Open();
        core.WriteSecureString(u"Options"_s, u"Encryption"_s, u"altesKennwort"_s);
        core.WriteString(u"EmergencyCard"_s, u"EC0"_s, u"6A000000"_s);
    }
    h.skipWelcome();
    h.start({}, TPageRegistry::Product());
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    // The O key opens the options page from the menu.
    h.key(Qt::Key_O, Qt::NoModifier, u"o"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Options));
    h.click(u"btBarEncryption"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Encryption));
    for (const QString& field : {u"edPassword"_s, u"edConfirm"_s}) {
        h.find<QLineEdit>(field)->clear();
        h.type(field, u"neuesKennwort"_s);
    }
    // Old password, then "Ja" to the offer, then the new password for the
    // printout and the printed message.
    int textBox = 0;
    // The first text box gets the old password and every later one the new. The answers confirm,
    // accept the offer, confirm the question and confirm the printed message.
    h.onBox = [&textBox](QDialog& box) {
        if (auto* edit = box.findChild<QLineEdit*>(u"edText"_s))
            edit->setText(textBox++ == 0 ? u"altesKennwort"_s : u"neuesKennwort"_s);
    };
    h.answers = {u"ok"_s, u"ja"_s, u"ok"_s, u"ok"_s};
    h.click(u"lnSave"_s);
    EXPECT_TRUE(h.boxTexts.contains(shown(
        u"Der letzte Ausdruck Ihres Notfallplanes ist mit dem geänderten Kennwort ungültig geworden.\r\n\r\n"
        "Möchten Sie jetzt eine aktuellen Notfallplan ausdrucken?"_s)))
        << h.boxTexts.join(u'|').toStdString();
    EXPECT_EQ(fake->titles, QStringList{u"Corvane Backup v5 - Notfallplan"_s});
    EXPECT_TRUE(pdfText(fake->file).contains(u"neuesKennwort"_s));
    // Printing the new plan replaces the preset EC0 value.
    EXPECT_NE(ec0(), u"6A000000"_s);
}

} // namespace
