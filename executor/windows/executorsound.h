#pragma once

#include "executor/run/sound.h"

namespace cv {

// The engine's sound interface on the product's embedded WAVs.
class TDeviceSoundPlayer final : public TSoundPlayer
{
public:
    void PlaySound(const QString& resourceName) override;
};

} // namespace cv
