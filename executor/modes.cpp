/*
 * Builds the table of mode routines the executor dispatches to: a spooler, an advisor, a catch-up
 * routine, the test-mail sender and a restore-point routine, each newly made and owned through its
 * unique pointer.
 */
#include "executor/modes.h"

#include "executor/advisor.h"
#include "executor/catchup.h"
#include "executor/emailreport.h"
#include "executor/restorepoint.h"
#include "executor/spooler.h"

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
