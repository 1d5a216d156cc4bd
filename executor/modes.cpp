#include "executor/modes.h"

#include "executor/emailreport.h"
#include "executor/restorepoint.h"
#include "executor/spooler.h"

namespace cv {

TModeRoutines MakeModeRoutines()
{
    // Each stage that delivers a routine adds it here.
    TModeRoutines routines;
    routines.spooler = std::make_unique<TSpooler>();
    routines.testMail = MakeTestMailRoutine();
    routines.restorePoint = std::make_unique<TRestorePoint>();
    return routines;
}

} // namespace cv
