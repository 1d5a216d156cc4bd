#include "executor/modes.h"

#include "executor/spooler.h"

namespace cv {

TModeRoutines MakeModeRoutines()
{
    // Each stage that delivers a routine adds it here.
    TModeRoutines routines;
    routines.spooler = std::make_unique<TSpooler>();
    return routines;
}

} // namespace cv
