#pragma once

#include "executor/run/modes.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace cv {

// Makes a system restore point with a description; 0 on success, else a
// failure number for the message.
using TRestorePointMaker = std::function<int(const QString& description)>;

// Failure numbers of the snapper maker besides snapper's own exit status.
inline constexpr int RestorePointToolMissing = 127; // no snapper in PATH
inline constexpr int RestorePointNoStart = 126;     // snapper could not be started
inline constexpr int RestorePointTimedOut = 124;    // snapper did not end in time

// A snapper snapshot of the default configuration ("snapper create
// --description <text> --cleanup-algorithm number"); snapper's exit status
// (1 for a missing configuration or missing rights), or the numbers above.
int CreateSnapperSnapshot(const QString& description, const QString& searchPath, int timeoutMs = 120000);

QString RestorePointQuestion();
inline constexpr QLatin1StringView RestorePointDescription{"Mein Wiederherstellungspunkt"};

// Run mode "/19": asks, makes the restore point and tells how it went.
class TRestorePoint final : public TRestorePointRoutine
{
public:
    // Default maker: CreateSnapperSnapshot with $PATH.
    explicit TRestorePoint(TRestorePointMaker maker = {});
    void CreateRestorePoint(TExecutor& executor) override;

private:
    TRestorePointMaker m_maker;
};

} // namespace cv
