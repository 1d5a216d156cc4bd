// Run mode "/19": the question, the snapper snapshot, and the messages for
// success and for a failure with its number.
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/run/restorepoint.h"
#include "platform/notifier.h"
#include "platform/power.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "testsupport/engine.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::RecordingNotifier;

// Collects what one "/19" run returns and every message it showed.
struct Outcome
{
    int exitCode = -1;
    QString messages; // "MESSAGE: ..." lines
};

// Builds a fresh foundation and headless services, installs only the given restore point routine
// and runs mode "/19"; the answers are handed to the message box in order, and each shown message
// is appended to out.messages.
Outcome runRestorePoint(const QStringList& answers, std::unique_ptr<TRestorePoint> routine)
{
    TFoundation core;
    ConfigureFoundation(core);
    core.Open();
    RecordingNotifier notifier;
    platform::DryRunPowerControl power{[](const QByteArray&) {}};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    Outcome out;
    TAnsweredMessageDisplay messages{answers,
                                     [&](const QByteArray& b) { out.messages += QString::fromUtf8(b); }};
    TExecutorServices services{&notifier, &power, &progress, &messages};
    TModeRoutines routines;
    routines.restorePoint = std::move(routine);
    out.exitCode = TExecutor(std::move(services), std::move(routines)).Run({u"/19"_s});
    return out;
}

// A stand-in snapper that records its arguments and ends with `status`.
QString fakeSnapper(cvtest::Sandbox& box, int status)
{
    // The fake snapper is a shell script that writes each argument on its own line into
    // snapper-args and exits with the given status; the folder holding it is returned for use as
    // the search folder.
    const QString bin = box.makeDir(u"fakebin"_s);
    const QString script = u"#!/bin/sh\nprintf '%s\\n' \"$@\" > '"_s + box.path(u"snapper-args"_s) +
                           u"'\nexit "_s + QString::number(status) + u'\n';
    const QString path = box.writeFile(u"fakebin/snapper"_s, script.toUtf8());
    // Without the owner's execute bit the script could not be started.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bin;
}

const QString success = u"Der Wiederherstellungspunkt wurde erfolgreich erstellt."_s;

// The number appears in "(#n)", e.g. failure(5) ends in "(#5).".
QString failure(int number)
{
    return u"Beim Erstellen des Wiederherstellungspunktes ist ein Fehler aufgetreten (#"_s +
           QString::number(number) + u")."_s;
}

} // namespace

TEST(RestorePoint, QuestionThenResultMessage)
{
    struct Case
    {
        const char* name;
        QStringList answers;
        int makerResult;
        bool makerCalled;
        QString message; // empty: none after the question
    };
    // A "nein" and a missing answer both skip the maker and show nothing after the question; after
    // "ja" the maker's result 0 yields the success message and 5 yields failure(5).
    const Case cases[] = {
        {"nein", {u"nein"_s}, 0, false, QString()},
        {"no answer left", {}, 0, false, QString()},
        {"ja, success", {u"ja"_s}, 0, true, success},
        {"ja, failure 5", {u"ja"_s}, 5, true, failure(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cvtest::Sandbox box;
        QString description;
        bool called = false;
        // The stub records that it was called and with which description, and returns the case's
        // result instead of running snapper.
        const Outcome out = runRestorePoint(c.answers, std::make_unique<TRestorePoint>([&](const QString& d) {
                                                called = true;
                                                description = d;
                                                return c.makerResult;
                                            }));
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_EQ(called, c.makerCalled);
        QString question = RestorePointQuestion();
        // Line breaks in the question appear as a literal "\n" in the MESSAGE line, so they are
        // replaced before comparing.
        question.replace(u"\r\n"_s, u"\\n"_s);
        QString expected = u"MESSAGE: "_s + question + u'\n';
        if (!c.message.isEmpty())
            expected += u"MESSAGE: "_s + c.message + u'\n';
        // Exact equality also proves that no further message was shown.
        EXPECT_EQ(out.messages, expected);
        if (called) {
            EXPECT_EQ(description, u"Mein Wiederherstellungspunkt"_s);
        }
    }
}

TEST(RestorePoint, WithoutSnapperTheFailureIsReportedAndTheRunEndsCleanly)
{
    cvtest::Sandbox box;
    const QByteArray oldPath = qgetenv("PATH");
    // With PATH naming only an empty folder the default routine cannot find snapper; the old PATH
    // is restored before any check.
    qputenv("PATH", box.makeDir(u"emptybin"_s).toUtf8());
    const Outcome out = runRestorePoint({u"ja"_s}, std::make_unique<TRestorePoint>());
    qputenv("PATH", oldPath);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_TRUE(out.messages.endsWith(u"MESSAGE: "_s + failure(RestorePointToolMissing) + u'\n'))
        << qPrintable(out.messages);
}

TEST(RestorePoint, SnapperIsCalledWithTheDescription)
{
    struct Case
    {
        int status;
        int expected;
    };
    // Snapper's exit status is passed through unchanged as the result.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}}) {
        cvtest::Sandbox box;
        const QString bin = fakeSnapper(box, c.status);
        EXPECT_EQ(CreateSnapperSnapshot(u"Mein Wiederherstellungspunkt"_s, bin), c.expected);
        QFile args(box.path(u"snapper-args"_s));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        // The argument list, including its order, must match exactly.
        EXPECT_EQ(
            QString::fromUtf8(args.readAll()),
            u"create\n--type\nsingle\n--cleanup-algorithm\nnumber\n--description\nMein Wiederherstellungspunkt\n"_s);
    }
    cvtest::Sandbox box;
    // A folder without a snapper program gives RestorePointToolMissing rather than an exit status.
    EXPECT_EQ(CreateSnapperSnapshot(u"x"_s, box.makeDir(u"none"_s)), RestorePointToolMissing);
}

TEST(RestorePoint, HangingSnapperTimesOut)
{
    cvtest::Sandbox box;
    const QString bin = box.makeDir(u"fakebin"_s);
    // The script sleeps far longer than the limit given below.
    const QString path = box.writeFile(u"fakebin/snapper"_s, "#!/bin/sh\nexec sleep 30\n");
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The third argument limits the wait; because the script outlasts it, the result is
    // RestorePointTimedOut.
    EXPECT_EQ(CreateSnapperSnapshot(u"x"_s, bin, 300), RestorePointTimedOut);
}
