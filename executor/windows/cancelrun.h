#pragma once

#include <QString>

namespace cv {

class TExecutor;

// The question before a run is cancelled by the user.
QString CancelRunQuestion();

// The user's "Abbrechen": unless the run is already cancelled, asks first;
// on "Ja" sets AbortRequested (the spooler, the target run, the file search
// and the disc writer stop on it), hides the progress window, writes the
// History lines and empties the spooler list. True when it cancelled now.
bool CancelRun(TExecutor& executor);

} // namespace cv
