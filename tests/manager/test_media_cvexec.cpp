// End to end: two media sets configured only through the pages (a hard
// disk on a test letter and an FTP server) serve a real "cvexec /EXECJOB"
// run, so the executor reads exactly what the pages stored.
#include "jobmodel/mediaset.h"
#include "platform/paths.h"
#include "test_settings_support.h"
#include "testsupport/ftpserver.h"
#include "testsupport/programs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Collects the full paths of all regular files below folder, in subfolders too. A missing folder
// gives an empty list.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

class MediaEndToEndTest : public settingstest::SettingsPageTest
{
protected:
    // Opens the options page with the o key unless it is already showing, then clicks the link
    // named link plus n, for example "lnType" and 1 give lnType1.
    void openFromBox(const QString& link, int n, TPageId page)
    {
        if (h.form().CurrentPage() != TPageId::Options) {
            h.key(Qt::Key_O, Qt::NoModifier, u"o"_s);
            ASSERT_TRUE(h.awaitPage(TPageId::Options));
        }
        h.click(link + QString::number(n));
        ASSERT_TRUE(h.awaitPage(page));
    }
    void choose(const QString& cell) { h.find<QAbstractButton>(cell)->click(); }
    // Prints the box texts when the wait fails, so a question that stopped the save shows in the
    // output.
    void saveTo(TPageId page)
    {
        h.click(u"lnSave"_s);
        ASSERT_TRUE(h.awaitPage(page)) << h.boxTexts.join(u'\n').toStdString();
    }
};

TEST_F(MediaEndToEndTest, PagesConfigureTheMediaTheExecutorWritesTo)
{
    cvtest::FtpServer server(h.sandbox.makeDir(u"ftphome"_s), h.sandbox.makeDir(u"ftpwork"_s));
    ASSERT_TRUE(server.isRunning()) << server.startError().toStdString();
    h.sandbox.writeFile(u"src/J/Brief.txt"_s, "Hallo Welt");
    startAtMenu();
    h.form().Core().WriteInteger(u"Options"_s, u"FinishSound"_s, 0);

    // Set 1: hard disk on T:, a copy tree in "Ziel", full mode.
    openFromBox(u"lnType"_s, 1, TPageId::MediaType);
    // Set 1 is given its folder on the media type page and saved. Its setup page then picks letter
    // T, format 2 and mode 2.
    h.find<QLineEdit>(u"edFolder"_s)->setText(u"Ziel"_s);
    saveTo(TPageId::Menu);
    openFromBox(u"lnSetup"_s, 1, TPageId::MediaSetupA);
    choose(u"ceLetterT"_s);
    choose(u"ceFormat2"_s);
    choose(u"ceMode2"_s);
    saveTo(TPageId::Menu);

    // Set 5: the FTP server, active mode, a path below the home folder.
    openFromBox(u"lnSetup"_s, 5, TPageId::MediaSetupB);
    // The server is addressed as host:port on the loopback interface.
    h.type(u"edAddress"_s, u"127.0.0.1:"_s + QString::number(server.port()));
    h.type(u"edPath"_s, u"/fern/ab"_s);
    h.type(u"edUser"_s, server.options().user);
    h.type(u"edPassword"_s, server.options().password);
    // Passive mode starts checked, so this click switches set 5 to active mode. The command checks
    // at the end then test it.
    h.find<QCheckBox>(u"cbPassive"_s)->click();
    choose(u"ceFormat2"_s);
    choose(u"ceMode2"_s);
    h.answers = {u"ja"_s}; // no encrypted format
    saveTo(TPageId::Menu);

    h.key(Qt::Key_O, Qt::NoModifier, u"o"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Options));
    // Both boxes are clicked on. Staying on the options page shows that neither set was taken for
    // unset, which would open its setup page.
    for (const char* box : {"cbMedia1", "cbMedia5"})
        h.find<QCheckBox>(QString::fromLatin1(box))->click();
    h.pump(500);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Options) << "both sets were set up";
    ASSERT_TRUE(h.form().MediaTable()[1].enabled);
    ASSERT_TRUE(h.form().MediaTable()[5].enabled);

    // Job J is written straight to its file: category 4, the source folder as a Windows path with
    // trailing backslash and value ";2", and targets 1 and 5 enabled. UpdateFile writes it to
    // disk.
    TIniFile job(h.sandbox.jobFile(u"J"_s));
    job.WriteInteger(u"General"_s, u"Category"_s, 4);
    job.WriteString(u"Folder"_s, platform::toWindowsPath(h.sandbox.path(u"src/J"_s)) + u'\\', u";2"_s);
    job.WriteBool(TargetSection(1), u"Enabled"_s, true);
    job.WriteBool(TargetSection(5), u"Enabled"_s, true);
    ASSERT_TRUE(job.UpdateFile());

    // Clears the server log so the command checks see only this run.
    server.clearLog();
    const cvtest::ProgramResult r =
        cvtest::runProgram(cvtest::programPath(u"cvexec"_s), {u"/EXECJOB"_s, u"J"_s}, {}, 120000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // "/EXECJOB" queues the job and starts the spooler, which runs on its own.
    TFoundation& core = h.form().Core();
    QElapsedTimer waited;
    waited.start();
    // Pumps events for at most 120 s while the queue still holds entries or a spooler is present.
    while (waited.elapsed() < 120000 && (!ReadSpoolerEntries(core).isEmpty() || SpoolerPresent(core)))
        h.pump(100);
    ASSERT_TRUE(ReadSpoolerEntries(core).isEmpty() && !SpoolerPresent(core))
        << h.sandbox.protocolText().toStdString();

    const auto holds = [](const QStringList& files) {
        return std::any_of(files.cbegin(), files.cend(),
                           [](const QString& f) { return f.endsWith(u"/Brief.txt"_s); });
    };
    // Brief.txt must arrive both below T:\Ziel and below the FTP home's fern/ab/Backups.
    EXPECT_TRUE(holds(filesBelow(h.sandbox.path(u"T/Ziel"_s)))) << h.sandbox.protocolText().toStdString();
    EXPECT_TRUE(holds(filesBelow(server.home() + u"/fern/ab/Backups"_s)))
        << h.sandbox.protocolText().toStdString();
    // Active mode means at least one EPRT or PORT command, and neither PASV nor EPSV.
    EXPECT_FALSE(server.commands(u"EPRT"_s).isEmpty() && server.commands(u"PORT"_s).isEmpty())
        << "active mode as the page stored it";
    EXPECT_TRUE(server.commands(u"PASV"_s).isEmpty() && server.commands(u"EPSV"_s).isEmpty());
}

} // namespace
