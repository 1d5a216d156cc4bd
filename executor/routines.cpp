/*
 * Builds the table of mode routines the executor dispatches to, making each of the five routines
 * anew: spooler, advisor, catch-up, test-mail sender and restore point. The caller owns them
 * through the unique pointers.
 */
#include "executor/routines.h"

#include "executor/catchup/advisor.h"
#include "executor/catchup/catchup.h"
#include "executor/reports/emailreport.h"
#include "executor/run/restorepoint.h"
#include "executor/spooler/spooler.h"

namespace cv {

TModeRoutines MakeModeRoutines()
{
    // Each stage that delivers a routine adds it here.
    TModeRoutines routines;
    routines.spooler = std::make_unique<TSpooler>();
    routines.advisor = std::make_unique<TAdvisor>();
    routines.catchUp = std::make_unique<TCatchUp>();
    routines.testMail = MakeTestMailRoutine();
    routines.restorePoint = std::make_unique<TRestorePoint>();
    return routines;
}

} // namespace cv
