// Catch-up of missed executions: the records, the column texts, and the
// real cvexec "/16" answered from a list, headless, or with a spooler
// already running.
#include "executor/catchup/catchup.h"
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "jobmodel/hexcodes.h"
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
#include "testsupport/engine.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

using cvtest::RecordingNotifier;

// Key path that record() hands to cvreg set as the place where each catch-up record is written.
const QString kCatchUpKey = u"Software\\KAVRENT\\Corvane Backup v5\\CatchUp"_s;

// A sandbox with set 1 "Platte" (copy tree on the bound folder B:) and set
// 2 "Weg" (a letter no drive has), and jobs saving src/<job>/.
struct World
{
    World()
    {
        // Only C, T and B are mapped, so set 2's letter Q names no drive and set 2 stays the
        // medium that cannot be reached.
        sandbox.setDrives(u"C=/;T=%R/T;B=%R/B"_s);
        // The folder behind B: must exist before set 1 is bound there; backedUp() lists what the
        // runs leave in it.
        sandbox.makeDir(u"B"_s);
        ConfigureFoundation(core);
        // A fatal gtest assertion cannot be used in a constructor, so a failed open is only
        // reported and the test goes on.
        EXPECT_TRUE(core.Open());
        cvtest::writeMediaSet(core, 1, {.caption = u"Platte"_s, .letter = u"B"_s});
        cvtest::writeMediaSet(core, 2, {.caption = u"Weg"_s, .letter = u"Q"_s});
        core.WriteInteger(u"Options"_s, u"FinishSound"_s, 0);
    }
    QString jobPath(const QString& name) const { return sandbox.jobFile(name); }
    // Each entry of targets enables that TargetSection in the job file; for example {1, 2} gives
    // one job with two targets, which the spooler test expects to become two queue entries.
    void writeJob(const QString& name, const QList<int>& targets)
    {
        // The source folder gets one file, so the job has something to save.
        sandbox.writeFile(u"src/"_s + name + u"/eins.txt"_s, "eins " + name.toUtf8());
        TIniFile job(jobPath(name));
        job.WriteString(u"Folder"_s, cvtest::windowsForm(sandbox.path(u"src/"_s + name)) + u'\\', u";2"_s);
        for (int t : targets)
            job.WriteBool(TargetSection(t), u"Enabled"_s, true);
        // A fatal failure here returns from writeJob only, not from the calling test.
        ASSERT_TRUE(job.UpdateFile());
    }
    // The record as the job monitor writes it, through cvreg.
    void record(const QString& name, const QString& data)
    {
        // The record is written by a separate cvreg process rather than through core, the way the
        // job monitor writes it.
        const auto r =
            cvtest::runProgram(cvtest::programPath(u"cvreg"_s), {u"set"_s, kCatchUpKey, name, data});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    cvtest::ProgramResult run(const QString& answers)
    {
        // isNull, not isEmpty: a null string unsets CORVANE_ANSWERS and gives the headless path,
        // while an empty but non-null string still sets the variable, to an empty value.
        if (answers.isNull())
            qunsetenv("CORVANE_ANSWERS");
        else
            qputenv("CORVANE_ANSWERS", answers.toUtf8());
        auto r = cvtest::runProgram(cvtest::programPath(u"cvexec"_s), {u"/16"_s}, {}, 60000);
        // Cleared again at once, so the answers of one run never reach a later run in the same
        // test process, as in the per-case loops.
        qunsetenv("CORVANE_ANSWERS");
        return r;
    }
    // Jobs whose backup lies below B:.
    QStringList backedUp() const { return cvtest::archiveFolders(sandbox.path(u"B"_s)); }
    QStringList queued() { return cvtest::queuedEntries(core); }
    // Names in CatchUpSection; the cvexec tests expect it empty after every "/16" run, whatever
    // the answer.
    QStringList records()
    {
        QStringList names;
        core.ReadSection(CatchUpSection, names);
        return names;
    }
    QString protocolText() const { return sandbox.protocolText(); }

    cvtest::Sandbox sandbox;
    TFoundation core;
};

QString stamp(const QDateTime& t)
{
    // Encodes with EncodeHexTimeStamp8; in the record values, several such stamps are joined by
    // '>'.
    return EncodeHexTimeStamp8(t);
}

} // namespace

// ParseCatchUpRecord splits the record name into job and target, looks up the caption in the media
// table and reads up to three '>'-separated stamps from the value; each case states which parts
// come out valid.
TEST(CatchUpRecords, Parsing)
{
    cvtest::Sandbox box;
    TFoundation core;
    ConfigureFoundation(core);
    ASSERT_TRUE(core.Open());
    // Only set 3 is configured here, so the row for Daten/1 gets an empty caption while Daten/3
    // gets "Stick".
    core.WriteBool(MediaSetSection(3), u"SetupDone"_s, true);
    core.WriteString(MediaSetSection(3), u"Caption"_s, u"Stick"_s);
    TMediaTable media;
    media.Load(core, TMediaTableUser::Executor);

    const QDateTime planned(QDate(2026, 12, 1), QTime(8, 15));
    const QDateTime last(QDate(2026, 11, 30), QTime(20, 0));
    struct Case
    {
        QString name;
        QString value;
        QString job;
        int target;
        QString caption;
        bool hasPlanned, hasLast, hasThird;
        bool hasJobFile;
    };
    // Worked case: "Daten/2/9" splits at the first '/' into job "Daten" and target text "2/9",
    // which is not a number, so the target is 0, just as for "Daten/7", which lies outside 1 to 5.
    const Case cases[] = {
        {u"Daten/3"_s, stamp(planned) + u'>' + stamp(last) + u'>' + stamp(last), u"Daten"_s, 3, u"Stick"_s,
         true, true, true, true},
        {u"Daten/3"_s, stamp(planned), u"Daten"_s, 3, u"Stick"_s, true, false, false, true},
        {u"Daten/3"_s, u"0>00000000>"_s, u"Daten"_s, 3, u"Stick"_s, false, false, false, true},
        {u"Daten/1"_s, QString(), u"Daten"_s, 1, QString(), false, false, false,
         true}, // set 1 not configured
        // A number outside the five targets, or none at all.
        {u"Daten/7"_s, stamp(planned), u"Daten"_s, 0, QString(), true, false, false, true},
        {u"Daten"_s, stamp(planned), u"Daten"_s, 0, QString(), true, false, false, true},
        {u"Daten/x"_s, stamp(planned), u"Daten"_s, 0, QString(), true, false, false, true},
        // Split at the first "/" only.
        {u"Daten/2/9"_s, stamp(planned), u"Daten"_s, 0, QString(), true, false, false, true},
        // A name that would leave the job folder names no job file.
        {u"..\\Fremd/3"_s, stamp(planned), u"..\\Fremd"_s, 3, u"Stick"_s, true, false, false, false},
        {u"/3"_s, stamp(planned), QString(), 3, u"Stick"_s, true, false, false, false},
    };
    for (const Case& c : cases) {
        // The job file is this folder followed by the job name and ".cvj", unless the name could
        // leave the folder or is empty, as "..\\Fremd" and "" show.
        const TCatchUpRow row = ParseCatchUpRecord(c.name, c.value, u"T:\\Data\\Config\\"_s, media);
        const std::string label = (c.name + u" = "_s + c.value).toStdString();
        EXPECT_EQ(row.recordName, c.name) << label;
        EXPECT_EQ(row.jobName, c.job) << label;
        EXPECT_EQ(row.target, c.target) << label;
        EXPECT_EQ(row.mediaCaption, c.caption) << label;
        EXPECT_EQ(row.planned.isValid(), c.hasPlanned) << label;
        EXPECT_EQ(row.lastRun.isValid(), c.hasLast) << label;
        EXPECT_EQ(row.third.isValid(), c.hasThird) << label;
        EXPECT_EQ(!row.jobFile.isEmpty(), c.hasJobFile) << label;
        // Every parsed row starts out checked, whatever its value.
        EXPECT_TRUE(row.checked) << label;
        if (c.hasPlanned) {
            EXPECT_EQ(row.planned, planned) << label;
        }
        if (c.hasJobFile) {
            EXPECT_EQ(row.jobFile, u"T:\\Data\\Config\\"_s + c.job + u".cvj"_s) << label;
        }
    }
}

TEST(CatchUpRecords, ColumnTexts)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    struct Case
    {
        QDateTime time;
        QLocale locale;
        QString planned;
        QString dateTime;
    };
    // A time within hour zero gives the planned column only the long date (01 Dec, 00:30 gives
    // "01. Dezember 2026"); any later hour gives short date and time. Seconds are dropped
    // (23:59:59 shows 23:59), and an invalid time gives empty texts.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 1), QTime(0, 30)), de, u"01. Dezember 2026"_s, u"01.12.26 00:30"_s},
        {QDateTime(QDate(2026, 12, 1), QTime(10, 30)), de, u"01.12.26 10:30"_s, u"01.12.26 10:30"_s},
        {QDateTime(QDate(2026, 3, 9), QTime(0, 0)), de, u"09. März 2026"_s, u"09.03.26 00:00"_s},
        {QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)), de, u"09.03.26 23:59"_s, u"09.03.26 23:59"_s},
        // The separator is the locale's.
        {QDateTime(QDate(2026, 3, 9), QTime(0, 5)), us, u"09/ March 2026"_s,
         us.toString(QDate(2026, 3, 9), QLocale::ShortFormat) + u' ' +
             us.toString(QTime(0, 5), QLocale::ShortFormat)},
        {QDateTime(), de, QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CatchUpPlannedText(c.time, c.locale), c.planned) << c.time.toString().toStdString();
        EXPECT_EQ(CatchUpDateTimeText(c.time, c.locale), c.dateTime) << c.time.toString().toStdString();
    }
}

TEST(CatchUpRecords, MasksAndOrder)
{
    // Five characters, with a 1 at the target's position: target 3 gives "00100"; 0 and 6 give an
    // empty mask.
    EXPECT_EQ(CatchUpTargetMask(1), u"10000"_s);
    EXPECT_EQ(CatchUpTargetMask(3), u"00100"_s);
    EXPECT_EQ(CatchUpTargetMask(5), u"00001"_s);
    EXPECT_EQ(CatchUpTargetMask(0), QString());
    EXPECT_EQ(CatchUpTargetMask(6), QString());

    QList<TCatchUpRow> rows;
    for (const auto& [job, target] : {std::pair{u"Zeta"_s, 1},
                                      {u"beta"_s, 4},
                                      {u"Ärger"_s, 2},
                                      {u"Alpha"_s, 5},
                                      {u"beta"_s, 2},
                                      {u"Beta"_s, 1}}) {
        TCatchUpRow r;
        r.jobName = job;
        r.target = target;
        rows.append(r);
    }
    // Rows of one job with different case, such as "beta" and "Beta", end up sorted among
    // themselves by target.
    SortCatchUpRows(rows);
    QStringList order;
    for (const TCatchUpRow& r : rows)
        order.append(r.jobName + u'/' + QString::number(r.target));
    // Alphabetical without regard to case, umlauts in their place; rows of
    // one job by target.
    EXPECT_EQ(order,
              (QStringList{u"Alpha/5"_s, u"Ärger/2"_s, u"Beta/1"_s, u"beta/2"_s, u"beta/4"_s, u"Zeta/1"_s}));
}

TEST(CatchUpRecords, AnnulatingARowWhoseJobIsGone)
{
    cvtest::Sandbox box;
    RecordingNotifier notifier;
    TExecutorServices services;
    services.notifier = &notifier;
    // notifier is declared before exec, so it outlives the executor that holds its address.
    TExecutor exec(std::move(services), {});
    TCatchUpRow row;
    row.jobName = u"Weg"_s;
    row.target = 2;
    // A Windows form of a sandbox path where no file exists, so the row's job is gone.
    row.jobFile = u"C:"_s + box.path(u"Weg.cvj"_s).replace(u'/', u'\\');
    TCatchUp::AnnulateRow(exec, row);
    // Annulating a row whose job file is missing sends notifier code 27 once.
    EXPECT_EQ(notifier.codes, QList<int>{27});
    EXPECT_FALSE(QFileInfo::exists(box.path(u"Weg.cvj"_s))) << "no job file is made up";
}

TEST(CatchUpCvexec, AnswersDecideWhatRuns)
{
    struct Case
    {
        const char* name;
        QString answers; // null: headless without answers
        QStringList backedUp;
        bool headlessLine;
    };
    // "text:B/1" keeps only row B/1; "abbrechen" and "nein" run nothing; null answers run every
    // row without asking and write the headless protocol line.
    const Case cases[] = {
        {"ok", u"ok"_s, {u"A"_s, u"B"_s}, false},        {"some rows", u"text:B/1"_s, {u"B"_s}, false},
        {"abbrechen", u"abbrechen"_s, {}, false},        {"nein", u"nein"_s, {}, false},
        {"headless", QString(), {u"A"_s, u"B"_s}, true},
    };
    const QDateTime planned(QDate(2026, 12, 1), QTime(9, 0));
    for (const Case& c : cases) {
        // A fresh World per case, so records, backups and the queue never carry over between
        // cases.
        World w;
        w.writeJob(u"A"_s, {1});
        w.writeJob(u"B"_s, {1});
        // Three stamps: planned time, a run one day earlier, and a zero third field.
        w.record(u"B/1"_s, stamp(planned) + u'>' + stamp(planned.addDays(-1)) + u">00000000"_s);
        w.record(u"A/1"_s, stamp(planned) + u'>' + stamp(planned.addDays(-1)) + u">00000000"_s);
        const auto r = w.run(c.answers);
        ASSERT_TRUE(r.finished) << c.name;
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(w.backedUp(), c.backedUp) << c.name;
        EXPECT_TRUE(w.queued().isEmpty()) << c.name;
        EXPECT_TRUE(w.records().isEmpty()) << c.name << ": consumed whatever the answer";
        const QString p = w.protocolText();
        EXPECT_TRUE(p.contains(u"5Wiedervorlage für versäumten Auftrag \"A\" auf Medium \"Platte\"\r\n"_s))
            << c.name;
        EXPECT_TRUE(p.contains(u"5Wiedervorlage für versäumten Auftrag \"B\" auf Medium \"Platte\"\r\n"_s))
            << c.name;
        EXPECT_EQ(p.contains(u"4Keine Anzeige vorhanden, versäumte Datensicherungen werden ohne Rückfrage "
                             u"ausgeführt\r\n"_s),
                  c.headlessLine)
            << c.name;
        EXPECT_EQ(p.contains(u"Anstehende Aufträge werden ausgeführt"_s), !c.backedUp.isEmpty()) << c.name;
        // A/1 is listed first in the message although it was recorded after B/1, so the rows are
        // shown sorted; with null answers no MESSAGE line appears at all.
        EXPECT_EQ(r.err.contains("MESSAGE: Versäumte Datensicherungen\\nA/1 (Platte"), !c.answers.isNull())
            << c.name;
        EXPECT_FALSE(SpoolerPresent(w.core)) << c.name;
    }
}

TEST(CatchUpCvexec, WithASpoolerRunningOnlyQueuesOneEntryPerRow)
{
    World w;
    w.writeJob(u"A"_s, {1, 2});
    // A live spooler elsewhere: it picks the entries up.
    SetSpoolerPresent(w.core, true);
    WriteLastActivity(w.core, platform::Clock::current().now());
    const QString times = stamp(QDateTime(QDate(2026, 12, 1), QTime(0, 30))) + u">00000000>00000000"_s;
    w.record(u"A/2"_s, times);
    w.record(u"A/1"_s, times);
    // Target 9 parses to 0: no entry is queued, but the protocol still names the job, with an
    // empty medium caption.
    w.record(u"Nummer/9"_s, times);
    // This name gives no job file, so it is consumed without being queued.
    w.record(u"..\\Fremd/1"_s, times);
    const auto r = w.run(u"ok"_s);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // Two targets of one job: two entries, each with its own target; the
    // rows naming no target or no job of the folder are not queued.
    EXPECT_EQ(w.queued(), (QStringList{u"A 10000-5"_s, u"A 01000-5"_s}));
    EXPECT_TRUE(w.backedUp().isEmpty());
    EXPECT_TRUE(w.records().isEmpty());
    EXPECT_TRUE(SpoolerPresent(w.core)) << "the other spooler's flag stays";
    const QString p = w.protocolText();
    EXPECT_TRUE(p.contains(u"5Wiedervorlage für versäumten Auftrag \"Nummer\" auf Medium \"\"\r\n"_s));
    EXPECT_FALSE(p.contains(u"Anstehende Aufträge werden ausgeführt"_s));
}

TEST(CatchUpCvexec, NoRecords)
{
    // Records absent and answers null: the run must neither queue, back up nor write the spooler's
    // protocol line.
    World w;
    w.writeJob(u"A"_s, {1});
    const auto r = w.run(QString());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(w.queued().isEmpty());
    EXPECT_TRUE(w.backedUp().isEmpty());
    EXPECT_FALSE(w.protocolText().contains(u"Anstehende Aufträge werden ausgeführt"_s));
}
