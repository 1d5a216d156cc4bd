#pragma once

#include "manager/model/runjob.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace cv::manager {

// "Kein Auftrag ausgewählt", "1 Auftrag ausgewählt", "n Aufträge ausgewählt".
QString SelectionCountText(int count);
QString CheckRunningText();

// "Markierte Aufträge ausführen": queues every job (trigger 4, all targets;
// a queued job is skipped), then starts the spooler like a single run: with
// `shutdownAfter` code 31, 1100 ms and exit action 6, else 4. `beforeStart`
// runs just before the spooler starts (the window hides there). Nothing
// happens without jobs. True when the spooler was started.
bool RunCheckedJobs(TFoundation& core, const QStringList& jobs, bool shutdownAfter,
                    const TRunJobServices& services, const std::function<void()>& beforeStart = {});

// "Empfohlene Aufträge": asks the executor ("/17 token category") which jobs
// need a backup. The answer counts once the executor sent code 26 (Answered)
// or once it could not start or ended without it (Finished): a missing or
// crashed executor must not lock the page for ever.
class TAdvisorCheck : public QObject
{
    Q_OBJECT
public:
    TAdvisorCheck(TFoundation& core, QObject* parent = nullptr);

    // Erases the section Advisor and starts the executor; false when it
    // could not be started (Finished is emitted all the same).
    bool Start(int category);
    bool Running() const { return m_running; }
    // Code 26 of the notification.
    void Answered();
    // The jobs whose value holds this check's token; erases the section.
    QStringList TakeRecommendedJobs();

Q_SIGNALS:
    void Finished();

private:
    void finish();

    TFoundation& m_core;
    QProcess m_process;
    QString m_token;
    bool m_running = false;
};

} // namespace cv::manager
