#include "executor/modes.h"

namespace cv {

TModeRoutines MakeModeRoutines()
{
    // Each stage that delivers a routine adds it here.
    return {};
}

} // namespace cv
