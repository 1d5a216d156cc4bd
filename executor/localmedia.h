#pragma once

#include <QString>

#include <functional>

namespace cv {

class TExecutor;
struct TMediaSet;

// Readiness of the directly written media: hard disk (1), removable (3) and
// network drives (4).

// A test folder "<letter>:\$<unique id>\" is created, the drive must have
// more than 1024 bytes free and a file "<unique id>.~" must be creatable in
// it; the folder is removed again.
bool PrepareMedium(const TMediaSet& mediaSet);

// The question asked while a medium is not ready.
QString MediumNotReadyQuestion(const TMediaSet& mediaSet, bool restrictedAccount);

// Checks until the medium is ready; asks (timed yes/no) after every failed
// check. "Nein" or the time-out gives false. There is no system dialog to
// connect a network drive on Linux: the user connects it and answers "Ja".
// `pause` waits between checks (default: 1 s with events running).
bool WaitForMedium(TExecutor& executor, const TMediaSet& mediaSet,
                   const std::function<void(int ms)>& pause = {});

} // namespace cv
