#include "executor/catchup/catchup.h"

#include "executor/run/executor.h"
#include "executor/spooler/spooler.h"
#include "jobmodel/hexcodes.h"
#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/mediaset.h"
#include "jobmodel/spooler.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "support/comnutil.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

#include <QCollator>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

std::unique_ptr<TCatchUpDialog>& installedDialog()
{
    static std::unique_ptr<TCatchUpDialog> dialog;
    return dialog;
}

// The first character of the short date pattern that is no field letter.
QString dateSeparator(const QLocale& locale)
{
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    for (const QChar c : pattern) {
        if (!c.isLetter() && c != u'\'')
            return QString(c);
    }
    return u"."_s;
}

QString shortTime(const QTime& time, const QLocale& locale)
{
    // Hours and minutes, whatever the locale's short form adds.
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    if (pattern.contains(u's'))
        pattern = u"HH:mm"_s;
    return locale.toString(time, pattern);
}

// Answers given in advance (CORVANE_ANSWERS): "ok" confirms every row,
// "text:<job>/<n>;<job>/<n>" confirms with only those rows checked, anything
// else (and a used-up list) is "Abbrechen".
TCatchUpAnswer answerFromList(TMessageDisplay& messages, const QList<TCatchUpRow>& rows)
{
    QString prompt = u"Versäumte Datensicherungen"_s;
    for (const TCatchUpRow& row : rows)
        prompt += u'\n' + row.recordName + u" ("_s + row.mediaCaption + u", "_s +
                  CatchUpPlannedText(row.planned) + u')';
    QString entered;
    TCatchUpAnswer result;
    result.rows = rows;
    if (!messages.AskText(prompt, u"ok"_s, u"Corvane Backup v5"_s, false, entered))
        return result;
    result.confirmed = true;
    if (entered == u"ok"_s)
        return result;
    const QStringList names = entered.split(u';', Qt::SkipEmptyParts);
    const QSet<QString> chosen(names.cbegin(), names.cend());
    for (TCatchUpRow& row : result.rows)
        row.checked = chosen.contains(row.recordName);
    return result;
}

} // namespace

QString CatchUpDateTimeText(const QDateTime& time, const QLocale& locale)
{
    if (!time.isValid())
        return {};
    return locale.toString(time.date(), QLocale::ShortFormat) + u' ' + shortTime(time.time(), locale);
}

QString CatchUpPlannedText(const QDateTime& planned, const QLocale& locale)
{
    if (!planned.isValid())
        return {};
    if (planned.time().hour() != 0)
        return CatchUpDateTimeText(planned, locale);
    const QDate d = planned.date();
    return QString::number(d.day()).rightJustified(2, u'0') + dateSeparator(locale) + u' ' +
           locale.monthName(d.month(), QLocale::LongFormat) + u' ' +
           QString::number(d.year()).rightJustified(4, u'0');
}

TCatchUpRow ParseCatchUpRecord(const QString& valueName, const QString& value, const QString& jobFolder,
                               const TMediaTable& media)
{
    TCatchUpRow row;
    row.recordName = valueName;
    row.recordValue = value;
    const qsizetype slash = valueName.indexOf(u'/');
    row.jobName = slash < 0 ? valueName : valueName.left(slash);
    bool ok = false;
    const int target = slash < 0 ? 0 : valueName.mid(slash + 1).toInt(&ok);
    // A target outside 1 ... 5 would put its mark outside the five places
    // of the mask: such a row can be shown and dropped, never queued.
    row.target = ok && target >= 1 && target <= TargetCount ? target : 0;
    // A set that was never set up has a default caption of its type, which
    // would name a medium the user does not have.
    if (row.target != 0 && media[row.target].setupDone)
        row.mediaCaption = media[row.target].caption;
    const QStringList times = value.split(u'>');
    row.planned = DecodeHexTimeStamp(times.value(0));
    row.lastRun = DecodeHexTimeStamp(times.value(1));
    row.third = DecodeHexTimeStamp(times.value(2));
    // The name must stay a file of the job folder.
    if (!row.jobName.isEmpty() && !row.jobName.contains(u'\\'))
        row.jobFile = JobFilePath(jobFolder, row.jobName);
    return row;
}

void SortCatchUpRows(QList<TCatchUpRow>& rows)
{
    // Alphabetical as a reader expects it, also where the process runs with
    // the C locale (cron, systemd): German collation then.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::German, QLocale::Germany);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const TCatchUpRow& a, const TCatchUpRow& b) {
        const int c = collator.compare(a.jobName, b.jobName);
        if (c != 0)
            return c < 0;
        if (a.jobName != b.jobName)
            return a.jobName < b.jobName;
        return a.target < b.target;
    });
}

QString CatchUpTargetMask(int target)
{
    if (target < 1 || target > TargetMaskLength)
        return {};
    QString mask(TargetMaskLength, u'0');
    mask[target - 1] = u'1';
    return mask;
}

TCatchUpDialog* InstalledCatchUpDialog()
{
    return installedDialog().get();
}

void InstallCatchUpDialog(std::unique_ptr<TCatchUpDialog> dialog)
{
    installedDialog() = std::move(dialog);
}

TCatchUp::TCatchUp(std::unique_ptr<TSpoolerRoutine> spooler) : m_spooler(std::move(spooler))
{
    if (!m_spooler)
        m_spooler = std::make_unique<TSpooler>();
}

TCatchUp::~TCatchUp() = default;

void TCatchUp::AnnulateRow(TExecutor& e, const TCatchUpRow& row)
{
    if (!row.jobFile.isEmpty() && row.target != 0 && platform::isExistingFile(row.jobFile)) {
        TIniFile job(row.jobFile);
        job.WriteString(TargetSection(row.target), jobkey::NextExecDate, QString());
        job.UpdateFile();
    }
    e.Notify(ncCatchUpCancelled);
}

TCatchUpAnswer TCatchUp::answer(TExecutor& e, const QList<TCatchUpRow>& rows)
{
    // Answers given in advance win over a window, as with every message.
    if (!qEnvironmentVariableIsEmpty("CORVANE_ANSWERS"))
        return answerFromList(e.Messages(), rows);
    if (TCatchUpDialog* dialog = InstalledCatchUpDialog()) {
        TCatchUpAnswer a = dialog->Ask(
            rows, [&e](const TCatchUpRow& row) { AnnulateRow(e, row); }, e.State().options.userPromptTimeOut,
            &e.State().abortRequested);
        if (a.timedOut)
            e.AddProtocolLine(
                TProtocolLevel::History,
                u"Keine Antwort auf die Rückfrage zu versäumten Datensicherungen, die markierten "
                u"Aufträge werden ausgeführt"_s);
        return a;
    }
    // Nobody could see a window: the missed backups run rather than being
    // dropped unseen.
    TCatchUpAnswer a;
    a.confirmed = true;
    a.rows = rows;
    if (!rows.isEmpty())
        e.AddProtocolLine(
            TProtocolLevel::History,
            u"Keine Anzeige vorhanden, versäumte Datensicherungen werden ohne Rückfrage ausgeführt"_s);
    return a;
}

void TCatchUp::CatchUp(TExecutor& e)
{
    TRunState& s = e.State();
    TFoundation& settings = e.Settings();

    // 2-3
    QStringList names;
    settings.ReadSection(CatchUpSection, names);
    QList<TCatchUpRow> rows;
    for (const QString& name : std::as_const(names)) {
        TCatchUpRow row = ParseCatchUpRecord(name, settings.ReadString(CatchUpSection, name, QString()),
                                             s.jobFolder, s.mediaTable);
        e.AddProtocolLine(TProtocolLevel::Other, u"Wiedervorlage für versäumten Auftrag "_s +
                                                     Quoted(row.jobName) + u" auf Medium "_s +
                                                     Quoted(row.mediaCaption));
        rows.append(std::move(row));
    }
    SortCatchUpRows(rows);

    // 4: consumed from here on, whatever the answer.
    settings.EraseSection(CatchUpSection);
    e.FlushProtocol();

    // 5-8
    const TCatchUpAnswer a = answer(e, rows);
    if (a.stopped) {
        // Nobody decided: the records the dialog still held come back for
        // the next catch-up instead of being dropped unseen.
        for (const TCatchUpRow& row : a.rows)
            settings.WriteString(CatchUpSection, row.recordName, row.recordValue);
        e.AddProtocolLine(TProtocolLevel::History,
                          u"Versäumte Datensicherungen bleiben für die nächste Rückfrage vorgemerkt"_s);
        return;
    }
    if (!a.confirmed)
        return;
    bool added = false;
    const QDateTime now = platform::Clock::current().now();
    for (const TCatchUpRow& row : a.rows) {
        const QString mask = CatchUpTargetMask(row.target);
        if (!row.checked || mask.isEmpty() || row.jobFile.isEmpty())
            continue;
        if (AddSpoolerEntry(settings, row.jobFile, stCatchUp, mask, now))
            added = true;
    }
    if (added && !SpoolerPresent(settings))
        m_spooler->SpoolerRun(e);
}

} // namespace cv
