#pragma once

#include "executor/media/mediumhandler.h"

#include <QString>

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

// Hard disk, removable and network drives: written directly, the medium's
// root is the drive root.
class TLocalMediumHandler final : public TMediumHandler
{
public:
    bool PrepareMedium(TTargetContext& context) override;
    // The free-space line; the roots are the drive root.
    bool SetUp(TTargetContext& context) override;
};

} // namespace cv
