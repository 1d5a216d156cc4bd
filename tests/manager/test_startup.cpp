/*
 * Exercises the management program's startup against a sandbox, with checks on three things. The
 * first is the one-time settings migration, run through a parameter table. The second is what
 * RunStartup leaves behind: the job folder, the exclusions, the autostart entry, the started
 * monitor program, the MIME packages and the program path value. The third is the autostart
 * entry's quoting and first-run detection. Each fixture builds a fresh sandbox holding a recorded
 * cvtray program, points the program folder at it and configures a TFoundation. Tests then open
 * that TFoundation and inspect the settings database, the files on disk and the recorder.
 */
#include "jobmodel/exclusions.h"
#include "jobmodel/launch.h"
#include "manager/model/firstrun.h"
#include "manager/model/jobmonitor.h"
#include "manager/model/migration.h"
#include "manager/model/startup.h"
#include "platform/paths.h"
#include "support/foundation.h"
#include "support/settingsdb.h"
#include "testsupport/programrecorder.h"
#include "testsupport/sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// The key MigrateEarlierSettings copies from; kNew is the key it copies into.
const QString kOld = u"Software\\KAVRENT\\Corvane Backup v4"_s;
const QString kNew = u"Software\\KAVRENT\\Corvane Backup v5"_s;

class StartupTest : public ::testing::Test
{
protected:
    // ProgramRecorder uses the sandbox path, which works because sandbox is declared first and so
    // is built before programs.
    StartupTest() : programs(sandbox.path(u"prog"_s))
    {
        programs.add(u"cvtray"_s);
        // Startup then looks for cvtray in the recorder's folder. The destructor clears the
        // override so that no later test inherits it.
        SetProgramFolderOverride(programs.folder());
        configure(core);
    }
    ~StartupTest() override { SetProgramFolderOverride(QString()); }

    static void configure(TFoundation& c)
    {
        c.SetAppSuiteName(u"Corvane Backup v5"_s);
        c.SetAppShortName(u"corvane"_s);
        c.SetAppUID(kProductAppUID);
    }
    // A value written as another program would, beside the management program.
    void putValue(const QString& key, const QString& name, const QString& value)
    {
        SettingsDb db(sandbox.hkcuPath());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.setValue(key, SettingsValue::fromText(name, value)));
    }
    // Returns a null QString when the value is absent. It uses EXPECT, not ASSERT, because a
    // helper that returns a value cannot use ASSERT.
    QString valueOf(const QString& key, const QString& name)
    {
        SettingsDb db(sandbox.hkcuPath());
        EXPECT_TRUE(db.open());
        const auto v = db.value(key, name);
        return v ? v->text() : QString();
    }

    cvtest::Sandbox sandbox;
    cvtest::ProgramRecorder programs;
    TFoundation core;
};

// One migration row: which keys hold values beforehand, the expected result, and the media type
// that should be left in the new key.
struct MigrationCase
{
    const char* name;
    bool oldHasValues;
    bool newHasValues;
    TMigration expected;
    const char* expectedMediaType; // MediaSet\1\Type afterwards
};

// Lets googletest print a case by its name rather than its bytes.
void PrintTo(const MigrationCase& c, std::ostream* os)
{
    *os << c.name;
}

class MigrationTable : public StartupTest, public ::testing::WithParamInterface<MigrationCase>
{
};

// Copying happens only when the new key is empty. In all four cases the done flag is set and core
// stays open; a second call returns AlreadyDone.
TEST_P(MigrationTable, CopiesOnlyIntoAnEmptyKeyAndSetsTheFlag)
{
    const MigrationCase& c = GetParam();
    if (c.oldHasValues)
        putValue(kOld + u"\\MediaSet\\1"_s, u"Type"_s, u"old"_s);
    if (c.newHasValues) {
        // The executor or cvreg ran first: media set and queue exist.
        putValue(kNew + u"\\MediaSet\\1"_s, u"Type"_s, u"new"_s);
        putValue(kNew + u"\\Spooler"_s, u"Job-1-2-11111-4"_s, u"Job"_s);
    }
    ASSERT_TRUE(core.Open());
    EXPECT_EQ(MigrateEarlierSettings(core), c.expected) << c.name;
    // For "neither" the expected text is empty, and an absent value read as a null QString
    // compares equal to it.
    EXPECT_EQ(valueOf(kNew + u"\\MediaSet\\1"_s, u"Type"_s), QString::fromLatin1(c.expectedMediaType));
    if (c.newHasValues)
        EXPECT_EQ(valueOf(kNew + u"\\Spooler"_s, u"Job-1-2-11111-4"_s), u"Job"_s);
    EXPECT_TRUE(core.ReadBool(u"Info"_s, u"RegistryMigrationDone"_s, false));
    EXPECT_TRUE(core.IsOpen());
    // Once only.
    EXPECT_EQ(MigrateEarlierSettings(core), TMigration::AlreadyDone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationTable,
    ::testing::Values(MigrationCase{"old only", true, false, TMigration::Copied, "old"},
                      MigrationCase{"both", true, true, TMigration::KeptCurrent, "new"},
                      MigrationCase{"new only", false, true, TMigration::NothingToCopy, "new"},
                      MigrationCase{"neither", false, false, TMigration::NothingToCopy, ""}),
    [](const auto& info) {
        // Test names may not hold spaces, so "old only" becomes "old_only".
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(StartupTest, AnEmptySandboxGetsJobFolderExclusionsMonitorFileTypesAndProgramPath)
{
    ASSERT_TRUE(core.Open());
    bool migratedBeforeSubscription = false;
    // The callback runs while RunStartup is under way; reading the flag inside it shows that
    // migration already happened by then.
    const TStartupState state = RunStartup(core, {}, [&] {
        migratedBeforeSubscription = core.ReadBool(u"Info"_s, u"RegistryMigrationDone"_s, false);
    });
    EXPECT_TRUE(migratedBeforeSubscription);
    EXPECT_TRUE(state.jobFolderError.isEmpty()) << state.jobFolderError.toStdString();
    const QString jobs = platform::toNativePath(state.jobFolder);
    EXPECT_TRUE(QDir(jobs).exists()) << jobs.toStdString();
    EXPECT_FALSE(ReadExclusionEntries(state.jobFolder).isEmpty());
    EXPECT_TRUE(state.firstRun);
    EXPECT_FALSE(state.showLog);
    EXPECT_TRUE(state.playSounds);

    QFile entry(AutostartEntryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << AutostartEntryPath().toStdString();
    EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains(u" /STARTUP\n"_s));
    // The monitor is started, with no arguments.
    const auto monitorArgs = programs.recorded(u"cvtray"_s);
    ASSERT_TRUE(monitorArgs.has_value()) << "cvtray was not started";
    EXPECT_TRUE(monitorArgs->isEmpty());

    // MIME package files are written under the sandbox's home folder.
    const QString mime = sandbox.path(u"home/.local/share/mime/packages/"_s);
    EXPECT_TRUE(QFile::exists(mime + u"kavrent-corvane-egg.xml"_s));
    EXPECT_TRUE(QFile::exists(mime + u"kavrent-corvane-mrl.xml"_s));
    EXPECT_FALSE(valueOf(u"Software\\KAVRENT\\Common"_s, u"corvane"_s).isEmpty());
}

TEST_F(StartupTest, ExistingExclusionsAreKept)
{
    ASSERT_TRUE(core.Open());
    // The first RunStartup creates the job folder and its default exclusions. The list is then
    // replaced with a single entry, which the second run must not overwrite.
    const QString jobFolderWin = RunStartup(core, {}, {}).jobFolder;
    ASSERT_TRUE(bool(SaveExclusionList(jobFolderWin, {{u"mine"_s, 0}})));
    RunStartup(core, {}, {});
    EXPECT_EQ(ReadExclusionEntries(jobFolderWin), QStringList{u"mine"_s});
}

TEST_F(StartupTest, AutorunOffWritesNoEntryAndStartsNoMonitor)
{
    ASSERT_TRUE(core.Open());
    core.WriteBool(u"Options"_s, u"Autorun"_s, false);
    core.WriteBool(u"Options"_s, u"PlaySounds"_s, false);
    const TStartupState state = RunStartup(core, {u"/showlog"_s}, {});
    EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
    // Waits up to 300 for a start that must not happen.
    EXPECT_FALSE(programs.recorded(u"cvtray"_s, 300).has_value());
    EXPECT_TRUE(state.showLog);
    EXPECT_FALSE(state.playSounds);
}

TEST_F(StartupTest, AMissingMonitorIsSkippedSilently)
{
    ASSERT_TRUE(core.Open());
    QFile::remove(programs.folder() + u"/cvtray"_s);
    const TStartupState state = RunStartup(core, {}, {});
    EXPECT_TRUE(QFile::exists(AutostartEntryPath())); // TryExec lets the log-in skip it
    EXPECT_TRUE(state.jobFolderError.isEmpty());
}

TEST(AutostartEntry, QuotesTheProgramForTheExecLine)
{
    // In the Exec line the path is quoted, '"' and '$' each get two backslashes, and '%' is
    // doubled. For example, /opt/a b"c$%/ becomes "/opt/a b\\"c\\$%%/cvtray". TryExec keeps the
    // path as it is.
    const QString text = AutostartEntryText(u"/opt/a b\"c$%/"_s);
    EXPECT_TRUE(text.contains(u"\nExec=\"/opt/a b\\\\\"c\\\\$%%/cvtray\" /STARTUP\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nTryExec=/opt/a b\"c$%/cvtray\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s));
}

// First run holds only while both LastBackupTime and FirstRunDone are empty; setting either one
// ends it.
TEST_F(StartupTest, FirstRunNeedsBothValuesEmpty)
{
    ASSERT_TRUE(core.Open());
    EXPECT_TRUE(IsFirstRun(core));
    core.WriteString(u"Info"_s, u"LastBackupTime"_s, u"6500A1B2"_s);
    EXPECT_FALSE(IsFirstRun(core));
    core.DeleteValue(u"Info"_s, u"LastBackupTime"_s);
    MarkFirstRunDone(core, QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    EXPECT_FALSE(IsFirstRun(core));
    // MarkFirstRunDone stores an eight-character value.
    EXPECT_EQ(core.ReadString(u"Info"_s, u"FirstRunDone"_s, {}).size(), 8);
}

} // namespace
