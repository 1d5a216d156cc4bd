#pragma once

#include "executor/run/modes.h"

namespace cv {

// The routines built into cvexec: the top of the engine, which wires the
// spooler, catch-up, advisor, test mail and restore point into the modes.
TModeRoutines MakeModeRoutines();

} // namespace cv
