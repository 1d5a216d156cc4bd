// Real backups by cvexec seen through the management program: the report
// finds both versions of a changed file and brings the old one back through
// the restore pages; the protocol page shows the run; the real corvane
// started with "/SHOWLOG" opens on the protocol page.
#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/pageprotocol.h"
#include "manager/pagereport.h"
#include "platform/paths.h"
#include "records/protocolformat.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/files.h"
#include "testsupport/managerharness.h"
#include "testsupport/programs.h"
#include "testsupport/world.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QRadioButton>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// kNewTime lies 86400 seconds after kOldTime, so the two versions differ in modification time as
// well as in size, and the report test checks both.
constexpr qint64 kOldTime = 1700000000;
constexpr qint64 kNewTime = kOldTime + 86400;
// The two texts have different lengths, so a report row's size alone tells which run recorded it;
// the loop over the rows relies on that.
const QByteArray kOldText = "alte Fassung\r\n";
const QByteArray kNewText = "neue, längere Fassung des Briefes\r\n";

// Writes data to the native path, dropping any earlier content, and then sets both access and
// modification time to secs, so the backup records a fixed time rather than the moment of writing.
// An ASSERT inside this void helper returns only from the helper; the caller keeps running.
void writeSource(const QString& native, const QByteArray& data, qint64 secs)
{
    QFile f(native);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    // utimensat takes the access time first and the modification time second, both here in whole
    // seconds; flag 0 follows a symbolic link to its target.
    const struct timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0);
}

// Job "J" saves src/J fully on media set 1 (a copy tree on drive B:), each
// run into a folder of its own ("J (1)", "J (2)", ...).
class RealRuns : public ::testing::Test
{
protected:
    // Everything a run reads is written before any program starts: the drive map, the source
    // folder, the foundation options, media set 1 and the job file. cvexec and the manager read
    // these only when they start. B: is mapped into the sandbox, which is why the archive folders
    // are later listed under the sandbox's "B/Sicherung".
    RealRuns()
    {
        h.sandbox.setDrives(u"C=/;B=%R/B"_s);
        h.sandbox.makeDir(u"B"_s);
        h.sandbox.makeDir(u"src/J"_s);
        ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        // FinishSound and both grouping options go into the foundation before any program starts,
        // so cvexec and the manager read them at start.
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        core.WriteBool(u"Options"_s, u"UserGrouping"_s, false);
        core.WriteBool(u"Options"_s, u"CategoryGrouping"_s, false);
        cvtest::writeMediaSet(
            core, 1,
            {.caption = u"Platte"_s, .letter = u"B"_s, .format = 2, .mode = 2, .folder = u"Sicherung"_s});
        // The Enabled and Extension keys sit in the section named by TargetSection(1), which ties
        // job J to media set 1 written just above.
        const QString target = TargetSection(1);
        EXPECT_TRUE(cvtest::writeJobKeys(h.sandbox.jobFile(u"J"_s),
                                         {{u"General"_s, u"Category"_s, u"4"_s},
                                          {u"Folder"_s, win(h.sandbox.path(u"src/J"_s)) + u'\\', u";2"_s},
                                          {target, u"Enabled"_s, u"1"_s},
                                          {target, u"Extension"_s, u"2"_s}}));
        h.skipWelcome();
    }
    // h.stop() runs in the destructor body, before either member is destroyed (core first, then h,
    // in reverse order of declaration).
    ~RealRuns() override { h.stop(); }

    static QString win(const QString& native) { return platform::toWindowsPath(native); }
    QString brief() const { return h.sandbox.path(u"src/J/brief.txt"_s); }

    // Queues "J" as the job list does and runs the spooler to its end.
    void runJob()
    {
        // Each call queues J again and runs cvexec to its end within 120000 ms. A timeout or
        // nonzero exit fails with cvexec's stderr, and each successful run adds one folder "J
        // (n)".
        ASSERT_TRUE(AddSpoolerEntry(core, u"J"_s, 4, u"11111"_s, QDateTime::currentDateTime()));
        const auto r = cvtest::runProgram(cvtest::programPath(u"cvexec"_s), {u"/11"_s}, {}, 120000);
        ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    }
    // Starts the manager and waits for the menu only when it is not yet running, so a test may
    // call this more than once and reuse the same form.
    void openPage(TPageId id)
    {
        if (!h.started()) {
            h.start({}, TPageRegistry::Product());
            ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        }
        h.form().OpenPage(id);
        ASSERT_TRUE(h.awaitPage(id));
    }

    cvtest::ManagerHarness h;
    TFoundation core;
};

TEST_F(RealRuns, ReportBringsTheOldVersionBackThroughTheRestorePages)
{
    writeSource(brief(), kOldText, kOldTime);
    runJob();
    writeSource(brief(), kNewText, kNewTime);
    runJob();
    ASSERT_EQ(cvtest::archiveFolders(h.sandbox.path(u"B/Sicherung"_s)),
              (QStringList{u"J (1)"_s, u"J (2)"_s}));

    // The manager starts only now, after both runs, so the report reads an index and version store
    // that already hold both archives.
    openPage(TPageId::Report);
    // The edit text is cleared before typing, so the search text is exactly "brief.txt"; Return
    // starts the search.
    auto* text = h.find<QComboBox>(u"cobReport"_s);
    text->setEditText(QString());
    h.type(u"cobReport"_s, u"brief.txt"_s);
    h.key(Qt::Key_Return);
    // Page() returns the base page, and the cast assumes the Report page is a TPageReport.
    auto& report = *static_cast<TPageReport*>(h.form().Page(TPageId::Report));
    const QList<TReportRow>& rows = report.Rows();
    // One row per run: the same source path appears in "J (1)" with the old text and in "J (2)"
    // with the new one.
    ASSERT_EQ(rows.size(), 2);
    // The row order is not assumed. old is found by size, and 1 - old then picks the other of the
    // two rows (old 0 gives 1, old 1 gives 0).
    int old = -1;
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].sourcePath, win(brief()));
        if (rows[i].size == kOldText.size())
            old = i;
    }
    ASSERT_GE(old, 0) << "no row of the old version";
    EXPECT_EQ(rows[old].modified.toSecsSinceEpoch(), kOldTime);
    // archiveFolder is in Windows form and ends with a backslash; the old version must come from
    // the first run's folder.
    EXPECT_TRUE(rows[old].archiveFolder.endsWith(u"\\Sicherung\\J (1)\\"_s))
        << rows[old].archiveFolder.toStdString();
    EXPECT_EQ(rows[1 - old].size, kNewText.size());
    EXPECT_EQ(rows[1 - old].modified.toSecsSinceEpoch(), kNewTime);
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"2 Element(e)"_s);

    // "Wiederherstellen" opens the row's archive for this one file.
    report.SetCurrent(old);
    // The click uses the row made current just before, so the restore pages open the first run's
    // archive.
    h.click(u"btReportRestore"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::RestoreStart));
    EXPECT_EQ(h.find<QLabel>(u"lbRestoreAmount"_s)->text(), u"brief.txt"_s);
    // The restore start page comes up with its first option already chosen, so the test starts the
    // restore without touching the options.
    EXPECT_TRUE(h.find<QRadioButton>(u"rbRestoreOption1"_s)->isChecked()) << "replace the current file";
    h.click(u"hlRestoreStart"_s);
    // Success goes back as Back would: to the report it came from.
    ASSERT_TRUE(h.awaitPage(TPageId::Report));
    // Both the content and the modification time must equal the first run's, so the restore also
    // sets the file's time from the archive.
    EXPECT_EQ(cvtest::readFile(brief()), kOldText);
    EXPECT_EQ(QFileInfo(brief()).lastModified().toSecsSinceEpoch(), kOldTime);
}

TEST_F(RealRuns, ProtocolPageShowsTheRunOfToday)
{
    writeSource(brief(), kOldText, kOldTime);
    runJob();
    // The run happened today, so the protocol page's day file holds its lines.
    openPage(TPageId::Protocol);
    auto* list = h.find<QListView>(u"lvProtocol"_s);
    // Rebuilt on each call from the current model, so it reflects every change of checkbox or job
    // filter made in between.
    const auto shown = [&] {
        QStringList texts;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            texts.append(list->model()->index(r, 0).data().toString().mid(9)); // after "hh:nn:ss "
        return texts;
    };
    // Clicks only when the box differs from the wanted state, so calling it twice does nothing the
    // second time. pump(5) lets the page refill its list before shown() reads it.
    const auto check = [&](const QString& box, bool on) {
        auto* b = h.find<QCheckBox>(box);
        if (b->isChecked() != on)
            b->click();
        h.pump(5);
    };
    // The line for a saved file is expected to be exactly its Windows path once the time prefix is
    // cut off.
    const QString saved = win(brief());
    const QString archiveLine =
        u"Archiv \""_s + win(h.sandbox.path(u"B/Sicherung/J (1)"_s)) + u"\" wurde aktualisiert"_s;
    // The defaults (system and errors) hide the saved file and the summary.
    EXPECT_FALSE(shown().contains(saved));
    EXPECT_FALSE(shown().contains(archiveLine));
    // The count label has to match the rows shown, whatever the defaults let through.
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), QString::number(shown().size()) + u" Element(e)"_s);

    // Turning on cbProDuplication brings in the saved-file line; cbProHistory then brings in the
    // archive summary.
    check(u"cbProDuplication"_s, true);
    EXPECT_TRUE(shown().contains(saved)) << shown().join(u'\n').toStdString();
    check(u"cbProHistory"_s, true);
    EXPECT_TRUE(shown().contains(archiveLine)) << shown().join(u'\n').toStdString();
    // Both lie inside the job's begin and end.
    auto& protocol = *static_cast<TPageProtocol*>(h.form().Page(TPageId::Protocol));
    // Filtering to job J keeps both lines, so the filter works on the job's span and not on the
    // text of each line.
    protocol.SetJobFilter(u"J"_s);
    EXPECT_TRUE(shown().contains(saved));
    EXPECT_TRUE(shown().contains(archiveLine));
}

// The real program, started as the job monitor's protocol link starts it.
// The page says which day it opened with on its logging category.
TEST(ShowLogProgram, OpensOnTheProtocolPageOfToday)
{
    cvtest::Sandbox sandbox;
    TFoundation core;
    ConfigureFoundation(core);
    ASSERT_TRUE(core.Open());
    core.WriteString(u"Info"_s, u"FirstRunDone"_s, u"6A000000"_s);
    core.WriteInteger(u"Options"_s, u"Autorun"_s, 0); // no real job monitor
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // The day file is written where the program reads its system log, under a name from
    // ProtocolDayFileName(today), so the page opens on it.
    QDir().mkpath(sandbox.dataDir() + u"/Log/SysLog"_s);
    QFile day(sandbox.dataDir() + u"/Log/SysLog/"_s + ProtocolDayFileName(today));
    ASSERT_TRUE(day.open(QIODevice::WriteOnly));
    // All three lines are stamped 00:00:01 today, so they belong to today's file whenever the test
    // runs.
    const QDateTime early(today, QTime(0, 0, 1));
    // One System, one History and one Error line. The defaults show system and errors, hence the
    // expected "2 of 3 lines".
    day.write(FormatProtocolLine(early, TProtocolLevel::System, u"Programmstart"_s) +
              FormatProtocolLine(early, TProtocolLevel::History, u"Verlauf"_s) +
              FormatProtocolLine(early, TProtocolLevel::Error, u"Fehler"_s));
    day.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display. The logging rule turns on the info messages of
    // corvane.manager.protocol, and merged channels let readAll() return those messages together
    // with stdout.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QT_LOGGING_RULES"_s, u"corvane.manager.protocol.info=true"_s);
    QProcess corvane;
    corvane.setProcessEnvironment(env);
    corvane.setProcessChannelMode(QProcess::MergedChannels);
    corvane.start(cvtest::programPath(u"corvane"_s), {u"/SHOWLOG"_s});
    ASSERT_TRUE(corvane.waitForStarted(5000));
    // The program writes this text only when the page is shown with today's day and its count of
    // visible lines.
    const QString expected =
        u"corvane.manager.protocol: page shown: day "_s + ProtocolDayText(today) + u" with 2 of 3 lines"_s;
    QString output;
    QElapsedTimer t;
    t.start();
    // Stops as soon as the text is seen, when the program exits or after 30 seconds. Output is
    // appended across reads because the message may arrive in pieces.
    while (!output.contains(expected) && corvane.state() == QProcess::Running && t.elapsed() < 30000) {
        corvane.waitForReadyRead(100);
        output += QString::fromLocal8Bit(corvane.readAll());
    }
    // terminate() asks the program to quit and kill() follows if it has not ended within 5 s. The
    // last readAll() collects what was written before exit.
    corvane.terminate();
    if (!corvane.waitForFinished(5000))
        corvane.kill();
    corvane.waitForFinished(2000);
    output += QString::fromLocal8Bit(corvane.readAll());
    EXPECT_TRUE(output.contains(expected)) << output.toStdString();
}

} // namespace
