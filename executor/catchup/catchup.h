#pragma once

#include "executor/run/modes.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QLocale>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace cv {

class TExecutor;
class TFoundation;
class TMediaTable;

// Run mode "/16": the missed executions the job monitor recorded in the
// settings key "CatchUp" (value name "<job>/<target>", data
// "<planned>><last run>><third>", 8-digit hex time stamps) are shown to the
// user, who confirms, drops or cancels them singly. docs/catchup-advisor.md.

inline constexpr QLatin1StringView CatchUpSection{"CatchUp"};

// One missed execution, one row of the dialog.
struct TCatchUpRow
{
    QString recordName;  // the value name as read
    QString recordValue; // the data as read
    QString jobName;
    int target = 0; // 1 ... 5; 0 when the record names no target
    QString mediaCaption;
    QDateTime planned; // invalid: no date
    QDateTime lastRun;
    QDateTime third; // kept with the row, never shown
    // Windows form; empty when the job name cannot name a file of the job
    // folder (it holds "\" or is empty): such a row is shown, never queued.
    QString jobFile;
    bool checked = true;
};

// Column "Geplante Ausführung": short date and short time, or for a time at
// hour 0 the day (two digits), the date separator, a blank, the month name
// and the four-digit year ("01. Dezember 2026"). Empty for no date.
QString CatchUpPlannedText(const QDateTime& planned, const QLocale& locale = QLocale());
// Column "Zuletzt ausgeführt" (and the hidden third time): short date, a
// blank and the short time. Empty for no date.
QString CatchUpDateTimeText(const QDateTime& time, const QLocale& locale = QLocale());

TCatchUpRow ParseCatchUpRecord(const QString& valueName, const QString& value, const QString& jobFolder,
                               const TMediaTable& media);
// By job name (locale order, then exact), rows of one job by target.
void SortCatchUpRows(QList<TCatchUpRow>& rows);
// "00100" for target 3; empty for a row without a valid target.
QString CatchUpTargetMask(int target);

// What the user decided.
struct TCatchUpAnswer
{
    bool confirmed = false;
    // Confirmed because nobody answered within the idle time.
    bool timedOut = false;
    // Closed unanswered because the run was stopped (SIGTERM, SIGINT).
    bool stopped = false;
    // The rows still in the list, with their check marks.
    QList<TCatchUpRow> rows;
};

// The dialog "Versäumte Datensicherungen" as the engine sees it; the window
// layer installs the real one. `annulate` does the engine's part of a
// single cancellation (job file, notification); the dialog does the rest.
// `idleTimeoutMs` > 0: without any input for that long the dialog closes as
// confirmed with the rows as they are (nobody is there to answer). When
// `*stop` becomes true the dialog closes unanswered (`stopped`).
class TCatchUpDialog
{
public:
    using Annulate = std::function<void(const TCatchUpRow& row)>;
    virtual ~TCatchUpDialog() = default;
    virtual TCatchUpAnswer Ask(const QList<TCatchUpRow>& rows, const Annulate& annulate, int idleTimeoutMs,
                               const std::atomic_bool* stop) = 0;
};

// The installed dialog, or nullptr (no display: the headless rule applies).
TCatchUpDialog* InstalledCatchUpDialog();
void InstallCatchUpDialog(std::unique_ptr<TCatchUpDialog> dialog);

// The routine of "/16".
class TCatchUp final : public TCatchUpRoutine
{
public:
    // `spooler`: runs the queued rows when no spooler is present; default
    // the program's own spooler run.
    explicit TCatchUp(std::unique_ptr<TSpoolerRoutine> spooler = nullptr);
    ~TCatchUp() override;

    void CatchUp(TExecutor& executor) override;

    // The engine's part of "Versäumte Ausführung stornieren": NextExecDate
    // of the row's target emptied when the job file exists, code 27.
    static void AnnulateRow(TExecutor& executor, const TCatchUpRow& row);

private:
    TCatchUpAnswer answer(TExecutor& executor, const QList<TCatchUpRow>& rows);

    std::unique_ptr<TSpoolerRoutine> m_spooler;
};

} // namespace cv
