/*
 * Checks how the executor, the spooler, external programs, desktop launchers and documents are
 * started. The fixture points the program folder at a sandbox directory of recorder programs. Each
 * start can then be checked afterwards by reading the arguments the recorder wrote. Tests cover
 * the exit action StartSpooler stores, the words given to the executor, the splitting of
 * Windows-form command lines, the field codes and quoting of a launcher's Exec line, and opening a
 * document through xdg-open found on PATH.
 */
#include "jobmodel/launch.h"
#include "jobmodel/spooler.h"
#include "support/foundation.h"
#include "testsupport/programrecorder.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <gtest/gtest.h>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace cv;

namespace {

// A fake program folder whose programs write their arguments, one a line,
// into "<name>.args" beside them, so a detached start can be checked.
class LaunchTest : public ::testing::Test
{
protected:
    LaunchTest()
    {
        core.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
        core.SetAppShortName(QStringLiteral("corvane"));
        core.SetAppUID(kProductAppUID);
        EXPECT_TRUE(core.Open());
        folder = sandbox.makeDir(QStringLiteral("T/prog"));
        // The recorder is built only once the folder exists, which is why it is held in an
        // optional.
        recorder.emplace(folder);
        makeRecorder(QStringLiteral("cvexec"));
        // From here on, programs looked up by the code under test, the executor included, resolve
        // inside the sandbox folder.
        SetProgramFolderOverride(folder);
    }
    ~LaunchTest() override
    {
        // Clears the override so later tests find programs normally. PATH is restored only when a
        // test changed it, which a non-null savedPath marks.
        SetProgramFolderOverride(QString());
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
    }

    QString makeRecorder(const QString& name) { return recorder->add(name); }
    std::optional<QStringList> recorded(const QString& name) { return recorder->recorded(name); }

    // Puts the fake program folder first in PATH for this test.
    void prependFolderToPath()
    {
        savedPath = qgetenv("PATH");
        // ':' is the POSIX PATH separator; the recorder folder goes first so that its xdg-open is
        // found before any real one.
        qputenv("PATH", folder.toUtf8() + ':' + savedPath);
    }

    cvtest::Sandbox sandbox;
    TFoundation core;
    QString folder;
    std::optional<cvtest::ProgramRecorder> recorder;
    QByteArray savedPath;
};

TEST_F(LaunchTest, StartSpoolerStoresOnlyRealExitActions)
{
    // Actions 0, 4 and 5 are stored as 0, 6 and 13 as given, and 128 + 7 as 7, so the high bit is
    // dropped before storing.
    const struct
    {
        int exitAction;
        int stored;
    } cases[] = {{0, 0}, {4, 0}, {5, 0}, {6, 6}, {13, 13}, {128 + 7, 7}};
    for (const auto& c : cases) {
        // Reset before each case so the stored value reflects only this call.
        core.WriteInteger(InfoSection, info::SpoolerExitAction, 0);
        EXPECT_TRUE(StartSpooler(core, c.exitAction));
        EXPECT_EQ(SpoolerExitAction(core), c.stored) << c.exitAction;
        const auto args = recorded(QStringLiteral("cvexec"));
        ASSERT_TRUE(args.has_value()) << "executor not started for " << c.exitAction;
        // Whatever the action, the executor is started with the single word /11.
        EXPECT_EQ(*args, QStringList{QStringLiteral("/11")});
    }
}

TEST_F(LaunchTest, ExecutorGetsTheParameterWords)
{
    // The override makes the executor path the fake folder followed by /cvexec.
    EXPECT_EQ(ExecutorPath(), folder + QStringLiteral("/cvexec"));
    const QString token = MakeUniqueId();
    ASSERT_TRUE(LaunchExecutor(AdvisorQueryParameters(token, -1)));
    const auto args = recorded(QStringLiteral("cvexec"));
    ASSERT_TRUE(args.has_value());
    // The query becomes three words: /17, the token, and -1 as text.
    EXPECT_EQ(*args, (QStringList{QStringLiteral("/17"), token, QStringLiteral("-1")}));
}

TEST_F(LaunchTest, MissingExecutorIsReported)
{
    QFile::remove(folder + QStringLiteral("/cvexec"));
    EXPECT_FALSE(LaunchExecutor(QStringLiteral("/18")));
    // The start fails without cvexec, yet action 6 has already been stored.
    EXPECT_FALSE(StartSpooler(core, 6));
    EXPECT_EQ(SpoolerExitAction(core), 6) << "the exit action is stored before the start, as before";
}

TEST_F(LaunchTest, ProgramByWindowsFormPath)
{
    makeRecorder(QStringLiteral("tool"));
    // drive T: of the sandbox
    ASSERT_TRUE(LaunchProgram(QStringLiteral("T:\\prog\\tool"), QStringLiteral("a \"b c\" d")));
    const auto args = recorded(QStringLiteral("tool"));
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, (QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")}));
    // An unknown drive and a missing file both make the call fail without starting anything.
    EXPECT_FALSE(LaunchProgram(QStringLiteral("Q:\\nowhere\\tool")));
    EXPECT_FALSE(LaunchProgram(folder + QStringLiteral("/missing")));
}

TEST_F(LaunchTest, DesktopLauncherRunsItsExecLine)
{
    const QString tool = makeRecorder(QStringLiteral("tool"));
    const struct
    {
        const char* exec;
        QStringList parameters;
        QStringList expected;
    } cases[] = {
        {"%1 /EXECJOB \"Mein  Job\"", {}, {QStringLiteral("/EXECJOB"), QStringLiteral("Mein  Job")}},
        {"%1 --open %f --x",
         {QStringLiteral("f1"), QStringLiteral("f2")},
         {QStringLiteral("--open"), QStringLiteral("f1"), QStringLiteral("--x")}},
        {"%1 %U", {QStringLiteral("f1"), QStringLiteral("f2")}, {QStringLiteral("f1"), QStringLiteral("f2")}},
        {R"(%1 50%% %i "a \"q\" \\\\ b")",
         {QStringLiteral("p")},
         {QStringLiteral("50%"), QStringLiteral("a \"q\" \\ b"), QStringLiteral("p")}},
        // A literal percent inside quotes is doubled as everywhere else.
        {"%1 \"100%% sicher\"", {}, {QStringLiteral("100% sicher")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        // arg fills %1 with the recorder's path and leaves %% and the field codes for the launcher
        // code.
        const QString exec = QString::fromUtf8(c.exec).arg(tool);
        // The second group has its own Exec, to check that only the Desktop Entry group's line
        // runs.
        const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Test\nExec=") + exec +
                             QStringLiteral("\n\n[Desktop Action Other]\nExec=/bin/false\n");
        const QString launcher =
            sandbox.writeFile(QStringLiteral("home/Desktop/test.desktop"), text.toUtf8());
        ASSERT_TRUE(LaunchProgram(launcher, c.parameters));
        const auto args = recorded(QStringLiteral("tool"));
        ASSERT_TRUE(args.has_value());
        EXPECT_EQ(*args, c.expected);
    }
}

TEST_F(LaunchTest, BrokenDesktopLaunchersAreRefused)
{
    // Each one is refused: an unclosed quote, no Exec, a type other than Application, no Desktop
    // Entry group, and an Exec program that cannot be found.
    const char* const texts[] = {
        "[Desktop Entry]\nType=Application\nExec=\"/bin/true\n", // open quote
        "[Desktop Entry]\nType=Application\n",                   // no Exec
        "[Desktop Entry]\nType=Directory\nExec=/bin/true\n",
        "[Other]\nType=Application\nExec=/bin/true\n",
        "[Desktop Entry]\nType=Application\nExec=no-such-program-here\n",
    };
    for (const char* text : texts) {
        const QString launcher =
            sandbox.writeFile(QStringLiteral("home/Desktop/bad.desktop"), QByteArray(text));
        EXPECT_FALSE(LaunchProgram(launcher)) << text;
    }
}

TEST_F(LaunchTest, DocumentsOpenWithTheRegisteredProgram)
{
    makeRecorder(QStringLiteral("xdg-open"));
    prependFolderToPath();
    const QString doc = sandbox.writeFile(QStringLiteral("T/Bericht.html"), "<html></html>");
    ASSERT_TRUE(LaunchProgram(doc, QStringLiteral("ignored")));
    const auto args = recorded(QStringLiteral("xdg-open"));
    ASSERT_TRUE(args.has_value());
    // The document is not run itself but handed to xdg-open, with its path as the only argument;
    // the extra parameter text is dropped.
    EXPECT_EQ(*args, QStringList{doc});
}

} // namespace
