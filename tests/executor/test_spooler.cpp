// The spooler run in-process, with the target run replaced by a script:
// passes, target choice, prompts, results, progress codes, the version
// store, the finish sound, priorities and the exit actions.
#include "executor/reports/runreport.h"
#include "executor/run/executor.h"
#include "executor/run/exitaction.h"
#include "executor/run/priority.h"
#include "executor/run/progress.h"
#include "executor/run/sound.h"
#include "executor/spooler/spooler.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/power.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "support/quickdatabase.h"
#include "support/settingsdb.h"
#include "testsupport/engine.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

// Keeps every notification code in arrival order, so tests can count one code such as ncEntryDone
// or ncTargetFailed and also read the sequence of progress values.
class RecordingNotifier final : public TNotifier
{
public:
    // Every code is appended, but a value is kept only for ncProgress, so percents stays empty
    // when a run sends no progress code at all.
    void Notify(int code, int value) override
    {
        codes.append(code);
        if (code == ncProgress)
            percents.append(value);
    }
    QList<int> codes;
    QList<int> percents;
};

// The spooler owns its services; these write into the fixture, which
// outlives the run.
class RecordingReport final : public TRunReportSender
{
public:
    // Copies the executor's runReport lines at the moment a report is sent, so the list holds one
    // entry per report and its size is the number of reports.
    explicit RecordingReport(QList<QStringList>* reports) : m_reports(reports) {}
    void SendRunReport(TExecutor& e) override { m_reports->append(e.State().runReport); }

private:
    QList<QStringList>* m_reports;
};

// Appends "raise " and "restore" to one shared string, so a run that raises and then restores
// leaves exactly "raise restore", and a run that never touches priority leaves it empty.
class RecordingPriority final : public TPriorityControl
{
public:
    explicit RecordingPriority(QString* calls) : m_calls(calls) {}
    // Always reports success, so the spooler's handling of a failed raise is never reached here.
    bool Raise() override
    {
        *m_calls += u"raise "_s;
        return true;
    }
    void Restore() override { *m_calls += u"restore"_s; }

private:
    QString* m_calls;
};

class RecordingSound final : public TSoundPlayer
{
public:
    explicit RecordingSound(QStringList* played) : m_played(played) {}
    // Keeps the names in call order; FinishSoundAndPriority expects at most the single name
    // WAVE_FINISH.
    void PlaySound(const QString& name) override { m_played->append(name); }

private:
    QStringList* m_played;
};

// The dry run, with hibernation and standby forbidden when asked.
class PickyPower final : public platform::PowerControl
{
public:
    // Every call goes to a DryRunPowerControl that writes its output into the given log, which
    // tests search for lines such as "POWER: poweroff".
    explicit PickyPower(QByteArray* log) : m_dry([log](const QByteArray& b) { *log += b; }) {}
    void acquireInhibitors(const QString& why) override { m_dry.acquireInhibitors(why); }
    void releaseInhibitors() override { m_dry.releaseInhibitors(); }
    bool inhibitorsRequested() const override { return m_dry.inhibitorsRequested(); }
    void setSessionEndHandler(std::function<void()> h) override { m_dry.setSessionEndHandler(std::move(h)); }
    // Only this answer differs from the dry run: with allowSleep false, Hibernate and Suspend are
    // refused and every other action is still allowed.
    bool canPerform(platform::PowerAction a) override
    {
        return allowSleep || (a != platform::PowerAction::Hibernate && a != platform::PowerAction::Suspend);
    }
    bool perform(platform::PowerAction a) override { return m_dry.perform(a); }
    bool allowSleep = true;

private:
    platform::DryRunPowerControl m_dry;
};

// One record per target run, filled in before the scripted result is computed, so a target that
// fails or throws is still listed.
struct TargetCall
{
    QString job;
    int target;
    QDateTime jobStart;
    QStringList files; // the job's selected files
};

// A fresh sandbox, settings store and set of recorders per instance. Members are built in
// declaration order, so the sandbox exists before core and is destroyed after it.
struct Fixture
{
    // Media sets 1 to 3 set up and enabled, 4 set up but switched off.
    Fixture()
    {
        ConfigureFoundation(core);
        core.Open();
        // Caption n-1 belongs to media set n. The protocol expectations rely on this: target 1
        // appears as "Platte", 2 as "Stick", 3 as "Netz".
        const char* captions[] = {"Platte", "Stick", "Netz", "Brenner"};
        for (int n = 1; n <= 4; ++n) {
            core.WriteBool(MediaSetSection(n), u"SetupDone"_s, true);
            core.WriteBool(MediaSetSection(n), u"MediaEnabled"_s, n != 4);
            core.WriteString(MediaSetSection(n), u"Caption"_s, QString::fromLatin1(captions[n - 1]));
        }
        // Zero means no finish sound, as the {0, 30, ...} case of FinishSoundAndPriority shows, so
        // only tests that set the option expect one.
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
        // The single file that writeJob lists unless withFiles is false.
        sandbox.writeFile(u"src/a.txt"_s, "a");
    }
    QString jobFolder() const { return sandbox.dataDir() + u"/Config/"_s; }
    // A job saving src/a.txt with the given targets switched on; `extra`
    // adds keys as "Target#n/Key=Value".
    void writeJob(const QString& name, const QList<int>& targets, const QStringList& extra = {},
                  bool withFiles = true)
    {
        QDir().mkpath(jobFolder());
        const QString path = jobFolder() + name + u".cvj"_s;
        // The old file is removed first, so a job written again under the same name keeps no keys
        // from its earlier version.
        QFile::remove(path);
        TIniFile job(path);
        job.WriteInteger(u"General"_s, u"Category"_s, 4);
        if (withFiles)
            job.WriteString(u"Files"_s, u"C:"_s + sandbox.path(u"src/a.txt"_s).replace(u'/', u'\\'), u"1"_s);
        for (int t : targets)
            job.WriteBool(TargetSection(t), u"Enabled"_s, true);
        // For example "Target#1/UserPrompt=1" gives section "Target#1", key "UserPrompt" and value
        // "1". The key ends at the first '=', so a key must not contain one.
        for (const QString& kv : extra) {
            const QString section = kv.section(u'/', 0, 0);
            const QString key = kv.section(u'/', 1).section(u'=', 0, 0);
            job.WriteString(section, key, kv.section(u'=', 1));
        }
        // ASSERT_TRUE inside a void helper only leaves writeJob; the calling test goes on after
        // recording the failure.
        ASSERT_TRUE(job.UpdateFile());
    }
    void queue(const QString& job, const QString& mask = u"11111"_s, int trigger = stCatchUp)
    {
        // Each entry gets the current time. The default mask "11111" lets all five targets
        // through, and the default trigger is stCatchUp.
        ASSERT_TRUE(AddSpoolerEntry(core, job, trigger, mask, QDateTime::currentDateTime()));
    }
    // Builds new services on each call. Without a script every target run succeeds; with one, its
    // result becomes the target run's result and any exception it throws passes to the spooler.
    int run(std::function<bool(TExecutor&, const QString&, int)> target = {})
    {
        TSpoolerServices services;
        services.runTarget = [this, target](TExecutor& e, const QString& jobFile, int t, const QDateTime& jobStart) {
            QStringList files;
            // Only the paths are kept, taken from selectedFiles as they are when the target
            // starts.
            for (const TListedFile& f : std::as_const(e.State().selectedFiles))
                files.append(f.path);
            calls.append({JobNameFromPath(jobFile), t, jobStart, files});
            return target ? target(e, jobFile, t) : true;
        };
        services.runReport = std::make_unique<RecordingReport>(&reports);
        services.priority = std::make_unique<RecordingPriority>(&priorityCalls);
        // Counts requests to start the job monitor and always reports success.
        services.startJobMonitor = [this] {
            ++monitorStarts;
            return true;
        };
        // Zero pause, so a run that plays the finish sound does not wait afterwards.
        services.finishSoundPauseMs = 0;
        TModeRoutines routines;
        routines.spooler = std::make_unique<TSpooler>(std::move(services));
        TExecutorServices es;
        es.notifier = &notifier;
        es.power = &power;
        es.progress = &progress;
        es.messages = &messages;
        TExecutor exec(std::move(es), std::move(routines));
        // The executor gets the single argument "/11"; tests compare the returned code with 0.
        const int rc = exec.Run({u"/11"_s});
        return rc;
    }
    QString protocolText() const { return sandbox.protocolText(); }
    // Reads the spooler entries afresh from the store, so it shows what a run left queued.
    QStringList queuedJobs()
    {
        QStringList names;
        for (const TSpoolerEntry& e : ReadSpoolerEntries(core))
            names.append(e.jobName);
        return names;
    }
    // Joins the calls as "job:target", for example "Fotos:1 Mails:2", and gives an empty string
    // when no target ran.
    QString calledTargets() const
    {
        QStringList parts;
        for (const TargetCall& c : calls)
            parts.append(c.job + u':' + QString::number(c.target));
        return parts.join(u' ');
    }

    cvtest::Sandbox sandbox;
    TFoundation core;
    RecordingNotifier notifier;
    QByteArray powerLog;
    PickyPower power{&powerLog};
    QByteArray progressLog;
    THeadlessProgress progress{[this](const QByteArray& b) { progressLog += b; }, false};
    QByteArray messageLog;
    // Starts with no prepared answers; TargetChoice replaces it with a display whose answers are
    // parsed from its case.
    TAnsweredMessageDisplay messages{{}, [this](const QByteArray& b) { messageLog += b; }};
    QList<TargetCall> calls;
    QList<QStringList> reports;
    QString priorityCalls;
    int monitorStarts = 0;
};

} // namespace

TEST(Spooler, PassesRepeatWhileEntriesArrive)
{
    Fixture f;
    f.writeJob(u"Fotos"_s, {1});
    f.writeJob(u"Mails"_s, {2});
    f.writeJob(u"Spaet"_s, {3});
    f.queue(u"Fotos"_s);
    f.queue(u"Mails"_s);
    // The expected call order shows the duplicate running in the second pass, after both
    // first-pass entries.
    f.queue(u"Fotos"_s);   // same job and mask: waits for the next pass
    f.queue(u"Fehlt"_s);   // no job file: deleted unrun
    // Written straight into the spooler section instead of through AddSpoolerEntry, so the key
    // names can be malformed; queuedJobs being empty afterwards shows they are removed as well.
    f.core.WriteString(SpoolerSection, u"kaputt-1-11111"_s, u"Fotos"_s); // three fields
    f.core.WriteString(SpoolerSection, u"A-0-01111-x"_s, u"Fotos"_s);    // trigger no number
    f.core.WriteString(SpoolerSection, u"B-0-11111-4"_s, u"..\\Mails"_s); // outside the job folder

    bool added = false;
    // The guard adds Spaet only once, while the Mails target runs. It is picked up by a second
    // pass together with the waiting Fotos duplicate.
    EXPECT_EQ(f.run([&](TExecutor&, const QString& jobFile, int) {
                  // Queued by someone else while the first pass runs.
                  if (!added && JobNameFromPath(jobFile) == u"Mails"_s)
                      added = AddSpoolerEntry(f.core, u"Spaet"_s, stUser, u"11111"_s, QDateTime::currentDateTime());
                  return true;
              }),
              0);
    EXPECT_EQ(f.calledTargets(), u"Fotos:1 Mails:2 Fotos:1 Spaet:3"_s);
    EXPECT_TRUE(f.queuedJobs().isEmpty());
    // 22 between entries of a pass: 6 entries in pass 1, 2 in pass 2.
    EXPECT_EQ(f.notifier.codes.count(ncEntryDone), 5 + 1);
    // Set only after a run that was not stopped; in SigtermStopsTheRunAndKeepsWaitingEntries it
    // stays empty.
    EXPECT_FALSE(f.core.ReadString(InfoSection, u"LastBackupTime"_s, {}).isEmpty());
    EXPECT_FALSE(SpoolerPresent(f.core));

    const QString p = f.protocolText();
    EXPECT_TRUE(p.contains(u"4Anstehende Aufträge werden ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(u"5Spooler Version: "_s));
    EXPECT_TRUE(p.contains(u"5Freier Speicherplatz für temporäre Speicheroperationen: "_s));
    // Two runs of Fotos give two lines; each expected protocol line starts with a digit before its
    // text.
    EXPECT_EQ(p.count(u"6Fotos\r\n"_s), 2);
    EXPECT_TRUE(p.contains(u"5Ausführung des Auftrages \"Mails\" wird vorbereitet\r\n"_s));
    EXPECT_TRUE(p.contains(u"4Auftrag \"Mails\" wird auf Medium \"Stick\" ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(u"5Auftrag \"Mails\" wurde auf Medium \"Stick\" ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(u"1Backup-Auftrag \"Spaet\" wurde ausgeführt\r\n"_s));
    // Four "7%" lines, as many as there are target calls in this run.
    EXPECT_EQ(p.count(u"7%\r\n"_s), 4);
    EXPECT_FALSE(p.contains(u"Fehlt"_s));
}

TEST(Spooler, TargetChoice)
{
    // Each case gets a fresh Fixture, so no entries, files or logs carry over between cases.
    struct Case
    {
        const char* name;
        QString mask;
        int trigger;
        QList<int> switchedOn;
        QStringList extra;
        QString answers; // CORVANE_ANSWERS-style answers to the prompts
        QString expected;
    };
    // The mask character at index n-1 gates target n. For example "01100" with targets 1 to 3
    // switched on lets only 2 and 3 run, and "00100" allows only target 3, which this job does not
    // switch on, so nothing runs.
    const Case cases[] = {
        {"mask picks", u"01100"_s, stUser, {1, 2, 3}, {}, {}, u"J:2 J:3"_s},
        {"media set 4 switched off, 5 not set up", u"11111"_s, stUser, {1, 4, 5}, {}, {}, u"J:1"_s},
        {"advisor skips IgnoreAdvisor", u"11111"_s, stAdvisor, {1, 2}, {u"Target#1/IgnoreAdvisor=1"_s}, {}, u"J:2"_s},
        {"user request keeps IgnoreAdvisor", u"11111"_s, stUser, {1, 2}, {u"Target#1/IgnoreAdvisor=1"_s}, {},
         u"J:1 J:2"_s},
        {"prompt answered Ja", u"11111"_s, stUser, {1, 2}, {u"Target#1/UserPrompt=1"_s}, u"ja"_s, u"J:1 J:2"_s},
        {"prompt answered Nein", u"11111"_s, stUser, {1, 2}, {u"Target#1/UserPrompt=1"_s}, u"nein"_s, u"J:2"_s},
        {"prompt timed out", u"11111"_s, stUser, {1, 2}, {u"Target#2/UserPrompt=1"_s}, u"timeout"_s, u"J:1"_s},
        {"disabled target 3 with mask 00100", u"00100"_s, stUser, {1}, {}, {}, QString()},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.writeJob(u"J"_s, c.switchedOn, c.extra);
        f.queue(u"J"_s, c.mask, c.trigger);
        // Replaced after the job is written and queued but before the run. The sink captures f by
        // reference, so prompts still land in f.messageLog.
        f.messages = TAnsweredMessageDisplay(TAnsweredMessageDisplay::parseAnswers(c.answers),
                                             [&f](const QByteArray& b) { f.messageLog += b; });
        // Stays -1 when no target runs; it is only checked when a call is expected.
        int planned = -1;
        f.run([&](TExecutor& e, const QString&, int) {
            planned = e.State().targetsPlanned;
            return true;
        });
        EXPECT_EQ(f.calledTargets(), c.expected) << c.name;
        EXPECT_TRUE(f.queuedJobs().isEmpty()) << c.name;
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(f.messageLog.contains(
                "MESSAGE: Für den Auftrag \"J\" ist momentan kein gültiges Sicherungsziel angegeben.\n"))
                << c.name;
            EXPECT_FALSE(f.protocolText().contains(u"6J\r\n"_s)) << c.name << ": nothing protocolled";
        } else {
            // A declined prompt takes its target out of the plan.
            EXPECT_EQ(planned, c.expected.count(u':')) << c.name;
        }
        // In the timeout case the prompt for target 2, "Stick", is still shown, even though that
        // target is then left out.
        if (c.answers == u"timeout"_s) {
            EXPECT_TRUE(f.messageLog.contains("MESSAGE: Soll der Backup-Auftrag \"J\" jetzt eine Datensicherung auf "
                                              "dem Medium \"Stick\" erstellen?\n"))
                << c.name;
        }
    }
}

TEST(Spooler, FailedAndThrowingTargetsAndTheRunReport)
{
    Fixture f;
    f.core.WriteBool(u"Options"_s, u"EmailReport"_s, true);
    f.core.WriteInteger(u"EmailReport"_s, u"Level"_s, 1);
    f.writeJob(u"J"_s, {1, 2, 3});
    f.queue(u"J"_s);
    // Target 2 reports failure and target 3 throws. Target 3 still being called after target 2
    // failed, and the job's closing line, show that neither case stops the job.
    f.run([](TExecutor&, const QString&, int t) {
        if (t == 2)
            return false;
        if (t == 3)
            throw std::runtime_error("disk on fire");
        return true;
    });
    EXPECT_EQ(f.calledTargets(), u"J:1 J:2 J:3"_s);
    EXPECT_EQ(f.notifier.codes.count(ncTargetFailed), 1) << "only the escaped error; a failing run sends its own";
    const QString p = f.protocolText();
    EXPECT_TRUE(p.contains(u"5Auftrag \"J\" wurde auf Medium \"Platte\" ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(u"2Auftrag \"J\" wurde auf Medium \"Stick\" fehlerhaft oder unvollständig ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(u"2Auftrag \"J\" wurde auf Medium \"Netz\" fehlerhaft oder unvollständig ausgeführt\r\n"_s));
    EXPECT_TRUE(p.contains(u"1Backup-Auftrag \"J\" wurde ausgeführt\r\n"_s));
    // With level 1, one failed target is enough for a report.
    ASSERT_EQ(f.reports.size(), 1) << "level 1 and a failed target";
    const QStringList report = f.reports.first();
    ASSERT_EQ(report.size(), 7);
    EXPECT_TRUE(report[0].startsWith(u"Datensicherung gestartet: "_s));
    EXPECT_EQ(report[1], QString());
    EXPECT_EQ(report[2], u"Auftrag \"J\" wurde auf Medium \"Platte\" ausgeführt"_s);
    EXPECT_EQ(report[5], QString());
    EXPECT_TRUE(report[6].startsWith(u"Datensicherung beendet: "_s));

    // Level 1 with every target successful: no report; level 0: always.
    for (const auto& [level, reports] : {std::pair{1, 0}, std::pair{0, 1}}) {
        Fixture g;
        g.core.WriteBool(u"Options"_s, u"EmailReport"_s, true);
        g.core.WriteInteger(u"EmailReport"_s, u"Level"_s, level);
        g.writeJob(u"J"_s, {1});
        g.queue(u"J"_s);
        g.run();
        EXPECT_EQ(g.reports.size(), reports) << "level " << level;
    }
}

// The first job's files are collected while the version store is read, and
// the job takes that collection: the same files in folder order, the names
// that cannot be taken in the protocol after the job's first lines, and a
// job start from before the collection. The second job collects its own.
TEST(Spooler, FirstJobTakesTheCollectionMadeWhileTheStoreIsRead)
{
    Fixture f;
    f.sandbox.writeFile(u"src/sub/c.txt"_s, "c");
    f.sandbox.writeFile(u"src/b.txt"_s, "b");
    // A name with a backslash in it. The collected paths use backslash as the separator, so this
    // file is missing from the expected list and is named in the protocol as one that cannot be
    // taken.
    f.sandbox.writeFile(u"src/back\\slash.txt"_s, "x");
    // The source ends in a backslash because "src/" keeps its slash, so the expected names are
    // formed by appending, such as src + "a.txt".
    const QString src = u"C:"_s + f.sandbox.path(u"src/"_s).replace(u'/', u'\\');
    // withFiles is false, so the job's only element is the folder key with the value ";2".
    f.writeJob(u"Erst"_s, {1}, {u"Folder/"_s + src + u"=;2"_s}, false);
    f.writeJob(u"Zweit"_s, {1}, {u"Folder/"_s + src + u"=;2"_s}, false);
    f.queue(u"Erst"_s);
    f.queue(u"Zweit"_s);
    // One second of slack on both sides allows for timestamps rounded to whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    f.run();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    ASSERT_EQ(f.calledTargets(), u"Erst:1 Zweit:1"_s);
    const QStringList expected{src + u"a.txt"_s, src + u"b.txt"_s, src + u"sub\\c.txt"_s};
    for (const TargetCall& c : std::as_const(f.calls)) {
        EXPECT_EQ(c.files, expected) << c.job.toStdString();
        EXPECT_TRUE(c.jobStart >= before && c.jobStart <= after) << c.job.toStdString();
    }
    EXPECT_LE(f.calls[0].jobStart, f.calls[1].jobStart);
    const QString protocol = f.protocolText();
    const QString skipped = u"Dateiname kann nicht übernommen werden:"_s;
    const qsizetype first = protocol.indexOf(u"Ausführung des Auftrages \"Erst\" wird vorbereitet"_s);
    const qsizetype second = protocol.indexOf(u"Ausführung des Auftrages \"Zweit\" wird vorbereitet"_s);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    // The skipped-name line must appear once between the two "wird vorbereitet" lines, for the
    // first job, and again after the second one, for the second job's own collection.
    EXPECT_GT(protocol.indexOf(skipped, first), first);
    EXPECT_LT(protocol.indexOf(skipped, first), second) << protocol.toStdString();
    EXPECT_GT(protocol.indexOf(skipped, second), second);
}

TEST(Spooler, JobWithoutElements)
{
    Fixture f;
    // Neither files nor extra keys, so the job has no active elements and no target is called.
    f.writeJob(u"Leer"_s, {1}, {}, false);
    f.queue(u"Leer"_s);
    f.run();
    EXPECT_TRUE(f.calls.isEmpty());
    EXPECT_TRUE(f.protocolText().contains(u"2Der Auftrag \"Leer\" enthält keine aktiven Elemente\r\n"_s));
    EXPECT_TRUE(f.messageLog.contains("MESSAGE: Der Auftrag \"Leer\" enthält keine aktiven Elemente.\n"));
}

TEST(Spooler, OverallProgress)
{
    struct Case
    {
        int planned, done, percent, overall, doneAfter;
    };
    // Values are planned, done, current percent, expected overall and done afterwards. For example
    // {3, 1, 50}: each target is worth 33, so 33 plus half of 33 gives 49. An overall value of -1
    // means nothing is shown.
    const Case cases[] = {
        {0, 0, 50, -1, 0},     // nothing planned: nothing shown
        {1, 0, 100, -1, 0},    // one target at 100 %: the pass's end shows it
        {1, 0, 55, 55, 0},
        {2, 0, 50, 25, 0},
        {2, 1, 100, 100, 1},
        {3, 1, 50, 49, 1},     // shares of 33
        {2, 5, 0, 100, 2},     // done is lowered to planned
    };
    for (const Case& c : cases) {
        // OverallPercent takes done by reference and may lower it, as in {2, 5, 0}, where done
        // becomes 2.
        int done = c.done;
        EXPECT_EQ(OverallPercent(c.planned, done, c.percent), c.overall) << c.planned << "/" << c.done << "/" << c.percent;
        EXPECT_EQ(done, c.doneAfter);
    }

    // Two targets: code 23 for each new multiple of 10; none in shutdown runs.
    for (const int exitAction : {0, 6}) {
        Fixture f;
        f.core.WriteInteger(InfoSection, u"SpoolerExitAction"_s, exitAction);
        f.writeJob(u"J"_s, {1, 2});
        f.queue(u"J"_s);
        f.run([](TExecutor& e, const QString&, int) {
            // Each target reports 10, 20, 50 and 100 percent of its own share.
            for (int p : {10, 20, 50, 100})
                SetTotalProgress(e, p);
            return true;
        });
        EXPECT_EQ(f.notifier.percents, exitAction ? QList<int>{} : (QList<int>{10, 50, 60, 100}))
            << "exit action " << exitAction;
        // The headless progress text quotes with single quotes, unlike the double quotes in the
        // protocol.
        EXPECT_TRUE(f.progressLog.contains("Auftrag 'J' wird auf Medium 'Stick' ausgeführt"));
    }
}

TEST(Spooler, VersionStoreThatCannotBeOpened)
{
    Fixture f;
    f.core.WriteInteger(InfoSection, u"SpoolerExitAction"_s, 6);
    // A file where the store's folder should be: nothing can be kept.
    f.sandbox.writeFile(u"home/.local/share/KAVRENT/Corvane Backup/Log/Archives"_s, "x");
    f.writeJob(u"J"_s, {1});
    f.queue(u"J"_s);
    // The run still returns 0, even though nothing ran and the queue is kept.
    EXPECT_EQ(f.run(), 0);
    EXPECT_TRUE(f.calls.isEmpty());
    EXPECT_EQ(f.queuedJobs(), QStringList{u"J"_s}) << "the list stays as it is";
    const QString p = f.protocolText();
    EXPECT_TRUE(p.contains(u"2Beim Lesen der Protokolldaten ist ein Fehler aufgetreten (6)\r\n"_s));
    EXPECT_TRUE(p.contains(u"2Ausführung anstehender Aufträge abgebrochen\r\n"_s));
    EXPECT_TRUE(f.messageLog.contains("MESSAGE: Beim Lesen der Protokolldaten ist ein Fehler aufgetreten (6).\n"));
    EXPECT_FALSE(f.powerLog.contains("POWER: poweroff")) << "a cancelled run carries out no exit action";
    EXPECT_EQ(f.monitorStarts, 1) << "cancelled shutdown run";
    // The exit action is reset to 0 even though the run was cancelled and no action was carried
    // out.
    EXPECT_EQ(f.core.ReadInteger(InfoSection, u"SpoolerExitAction"_s, -1), 0);
    EXPECT_FALSE(SpoolerPresent(f.core));
}

// Store files that cannot be read (nor their copies) do not stop the
// backups: a new store is started, with errors in the protocol, and every
// job is forced to a full run. Here the new store cannot replace a folder
// either, so the final save fails and the run counts as cancelled.
TEST(Spooler, UnreadableVersionStoreIsStartedAgain)
{
    Fixture f;
    f.core.WriteInteger(InfoSection, u"SpoolerExitAction"_s, 6);
    // A folder where a store file would be, so reading fails and the replacement store cannot be
    // written over it.
    f.sandbox.makeDir(u"home/.local/share/KAVRENT/Corvane Backup/Log/Archives/Storage.key"_s);
    f.writeJob(u"J"_s, {1});
    f.queue(u"J"_s);
    EXPECT_EQ(f.run([](TExecutor& e, const QString&, int) {
        // The target succeeds only when a store is present and Put returns a value that is not
        // negative.
        return e.State().versionStore && e.State().versionStore->Put(u"C:\\x\\a.txt"_s, u"V"_s) >= 0;
    }),
              0);
    EXPECT_TRUE(f.queuedJobs().isEmpty()) << "the job ran";
    // The full run is recorded in the job file as ForceExecution under Target#1.
    EXPECT_TRUE(TIniFile(f.sandbox.jobFile(u"J"_s)).ReadBool(u"Target#1"_s, u"ForceExecution"_s, false));
    const QString p = f.protocolText();
    EXPECT_TRUE(p.contains(u"2Beim Lesen der Protokolldaten ist ein Fehler aufgetreten (2)\r\n"_s));
    EXPECT_TRUE(p.contains(u"2Protokolldaten werden neu angelegt\r\n"_s));
    EXPECT_TRUE(p.contains(u"2Alle Aufträge werden vollständig gesichert\r\n"_s));
    EXPECT_FALSE(p.contains(u"Ausführung anstehender Aufträge abgebrochen"_s));
    EXPECT_TRUE(f.messageLog.contains("MESSAGE: Beim Schreiben der Protokolldaten ist ein Fehler aufgetreten (4).\n"));
    EXPECT_FALSE(f.powerLog.contains("POWER: poweroff")) << "a cancelled run carries out no exit action";
    EXPECT_FALSE(SpoolerPresent(f.core));
}

TEST(Spooler, VersionStoreReceivesTheTargetRunsEntriesAndIsSaved)
{
    Fixture f;
    f.writeJob(u"J"_s, {1});
    f.queue(u"J"_s);
    f.run([](TExecutor& e, const QString&, int) {
        EXPECT_NE(e.State().versionStore, nullptr);
        return e.State().versionStore && e.State().versionStore->Put(u"C:\\x\\a.txt"_s, u"V"_s) >= 0;
    });
    // Opens the store on its own after the run, with exact-case collation, to show that the Put
    // made during the target run was saved to disk.
    TQuickDatabase store(TQDBCollation::ExactCase);
    store.SetDatabaseDir(f.sandbox.dataDir() + u"/Log/Archives"_s);
    store.SetDatabaseName(u"Storage"_s);
    ASSERT_TRUE(store.Open());
    EXPECT_EQ(store.Get(u"C:\\x\\a.txt"_s), u"V"_s);
}

TEST(Spooler, SigtermStopsTheRunAndKeepsWaitingEntries)
{
    Fixture f;
    f.core.WriteInteger(u"Options"_s, u"FinishSound"_s, 1);
    f.writeJob(u"Erst"_s, {1, 2});
    f.writeJob(u"Dann"_s, {1});
    f.queue(u"Erst"_s);
    f.queue(u"Dann"_s);
    // raise() runs the handler before it returns, so the flag read right after it already reflects
    // the signal.
    f.run([](TExecutor& e, const QString&, int) {
        ::raise(SIGTERM);
        // A target run stopped half-way reports failure.
        return !e.State().abortRequested.load();
    });
    EXPECT_EQ(f.calledTargets(), u"Erst:1"_s) << "the next target and job do not start";
    EXPECT_EQ(f.queuedJobs(), QStringList{u"Dann"_s});
    EXPECT_TRUE(f.core.ReadString(InfoSection, u"LastBackupTime"_s, {}).isEmpty());
    const QString p = f.protocolText();
    EXPECT_TRUE(p.contains(u"2Auftrag \"Erst\" wurde auf Medium \"Platte\" fehlerhaft oder unvollständig ausgeführt\r\n"_s));
    EXPECT_FALSE(p.contains(u"1Backup-Auftrag"_s));
    EXPECT_TRUE(p.contains(u"4Ausführung durch SIGTERM beendet\r\n"_s));
    EXPECT_FALSE(SpoolerPresent(f.core));
}

TEST(Spooler, ExitActions)
{
    struct Case
    {
        int action;
        const char* rebootForced; // nullptr: value absent
        bool allowSleep;
        const char* line;         // History line, nullptr: none
        const char* operation;    // dry-run output, nullptr: none
    };
    const Case cases[] = {
        {0, nullptr, true, nullptr, nullptr},
        {6, nullptr, true, "Computer wird heruntergefahren", "poweroff"},
        {7, nullptr, true, "Computer wird neu gestartet", "reboot"},
        {8, nullptr, true, "Benutzerabmeldung wird durchgeführt", "logoff"},
        {9, nullptr, true, "Ruhezustand wird aktiviert", "hibernate"},
        {9, nullptr, false, "Ruhezustand wird aktiviert", nullptr},
        {10, nullptr, true, "Standby wird aktiviert", "suspend"},
        {10, nullptr, false, "Standby wird aktiviert", nullptr},
        {11, nullptr, true, "Computer wird heruntergefahren", "poweroff"},
        {12, nullptr, true, "Computer wird neu gestartet", "reboot"},
        {13, nullptr, true, "Benutzerabmeldung wird durchgeführt", "logoff"},
        {5, nullptr, true, nullptr, nullptr},
        {6, "1", true, "Computer wird neu gestartet", "reboot"},
        {11, "1", true, "Computer wird neu gestartet", "reboot"},
        {6, "0", true, "Computer wird heruntergefahren", "poweroff"},
        {8, "1", true, "Benutzerabmeldung wird durchgeführt", "logoff"},
        {9, "1", true, "Ruhezustand wird aktiviert", "hibernate"},
    };
    const QString commonKey = u"Software\\KAVRENT\\Common"_s;
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.action) + "/" + (c.rebootForced ? c.rebootForced : "-") + "/"
            + (c.allowSleep ? "sleep allowed" : "no sleep");
        Fixture f;
        f.power.allowSleep = c.allowSleep;
        f.core.WriteInteger(InfoSection, u"SpoolerExitAction"_s, c.action);
        // Opened on the same store the spooler uses. The value is deleted by every run, even in
        // cases where it was never set.
        SettingsDb db(f.core.StorePath());
        if (c.rebootForced)
            db.setValue(commonKey, SettingsValue::fromText(u"ASRebootForced"_s, QString::fromLatin1(c.rebootForced)));
        f.writeJob(u"J"_s, {1});
        f.queue(u"J"_s);
        EXPECT_EQ(f.run(), 0) << name;

        const QString p = f.protocolText();
        // Each of the five lines must appear exactly when it is the case's line, for example only
        // "Standby wird aktiviert" for action 10.
        for (const char* line : {"Computer wird heruntergefahren", "Computer wird neu gestartet",
                                 "Benutzerabmeldung wird durchgeführt", "Ruhezustand wird aktiviert",
                                 "Standby wird aktiviert"}) {
            const bool wanted = c.line && qstrcmp(line, c.line) == 0;
            EXPECT_EQ(p.contains(u'4' + QString::fromUtf8(line) + u"\r\n"_s), wanted) << name << ": " << line;
        }
        const QByteArray log = f.powerLog;
        // The last release is compared with the operation, so the operation must come after every
        // release of the inhibitors.
        const qsizetype release = log.lastIndexOf("POWER: release inhibitors");
        if (c.operation) {
            const qsizetype op = log.indexOf("POWER: " + QByteArray(c.operation) + "\n");
            EXPECT_GE(op, 0) << name;
            EXPECT_LT(release, op) << name << ": inhibitors are released first";
        }
        // Every operation other than the case's own must be absent, including in the cases with no
        // operation.
        for (const char* op : {"poweroff\n", "reboot\n", "logoff\n", "hibernate\n", "suspend\n"}) {
            if (!c.operation || qstrcmp(op, (QByteArray(c.operation) + "\n").constData()) != 0) {
                EXPECT_FALSE(log.contains("POWER: " + QByteArray(op))) << name << ": " << op;
            }
        }
        EXPECT_FALSE(db.value(commonKey, u"ASRebootForced"_s).has_value()) << name << ": the value is deleted";
        EXPECT_EQ(f.core.ReadInteger(InfoSection, u"SpoolerExitAction"_s, -1), 0) << name;
        // No case here is cancelled, so the job monitor is never started.
        EXPECT_EQ(f.monitorStarts, 0) << name;
    }
}

TEST(Spooler, CancelledShutdownRunRestartsTheJobMonitor)
{
    struct Case
    {
        int action;
        bool monitor;
        bool instabilityMessage;
    };
    // Cancelled runs with 11, 13 and 6 restart the monitor, and only 11 and 13 also warn that the
    // system may be unstable; 9 and 0 do neither.
    const Case cases[] = {{11, true, true}, {13, true, true}, {6, true, false}, {9, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        Fixture f;
        f.core.WriteInteger(InfoSection, u"SpoolerExitAction"_s, c.action);
        f.writeJob(u"J"_s, {1});
        f.queue(u"J"_s);
        f.run([](TExecutor& e, const QString&, int) {
            e.State().abortRequested = true; // the cancel button
            return false;
        });
        EXPECT_EQ(f.monitorStarts, c.monitor ? 1 : 0) << c.action;
        EXPECT_EQ(f.messageLog.contains("MESSAGE: Das System ist zu diesem Zeitpunkt eventuell instabil"),
                  c.instabilityMessage)
            << c.action;
        for (const char* op : {"poweroff", "reboot", "logoff", "hibernate", "suspend"})
            EXPECT_FALSE(f.powerLog.contains("POWER: " + QByteArray(op))) << c.action;
    }
}

TEST(Spooler, FinishSoundAndPriority)
{
    struct Case
    {
        int finishSound;
        int runMinutes;
        bool highPrio;
        bool played;
    };
    // The sound plays only when the run lasts at least the wanted minutes: 9 of 10 gives no sound,
    // 10 of 10 does, and 0 never plays.
    const Case cases[] = {{10, 9, true, false}, {10, 10, false, true}, {0, 30, true, false}, {1, 1, true, true}};
    for (const Case& c : cases) {
        Fixture f;
        QStringList played;
        // The sound player and clock are process-wide, so both are reset after the run and before
        // any expectation is checked.
        InstallSoundPlayer(std::make_unique<RecordingSound>(&played));
        platform::FakeClock clock(QDateTime::currentDateTime());
        platform::Clock::setCurrent(&clock);
        f.core.WriteInteger(u"Options"_s, u"FinishSound"_s, c.finishSound);
        f.core.WriteBool(u"Options"_s, u"HighPrio"_s, c.highPrio);
        f.writeJob(u"J"_s, {1});
        f.queue(u"J"_s);
        f.run([&](TExecutor&, const QString&, int) {
            // The fake clock moves forward inside the target run, so the run's measured length is
            // exactly runMinutes.
            clock.advanceSecs(c.runMinutes * 60);
            return true;
        });
        platform::Clock::setCurrent(nullptr);
        InstallSoundPlayer(nullptr);
        EXPECT_EQ(played, c.played ? QStringList{u"WAVE_FINISH"_s} : QStringList{})
            << c.finishSound << " min wanted, " << c.runMinutes << " min run";
        EXPECT_EQ(f.priorityCalls, c.highPrio ? u"raise restore"_s : QString());
    }
}

TEST(Spooler, NicePriorityIsRaisedAndRestored)
{
    // getpriority may return -1 as a real value, so errno is cleared first to tell a real -1 from
    // an error.
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, 0);
    TNicePriority prio;
    const bool raised = prio.Raise();
    const int during = getpriority(PRIO_PROCESS, 0);
    // Without the privilege nothing changes and nothing fails.
    EXPECT_EQ(during, raised ? std::max(-20, before - TNicePriority::kRaiseSteps) : before);
    prio.Restore();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}
