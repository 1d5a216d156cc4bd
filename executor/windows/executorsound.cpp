/*
 * Plays an embedded sound by name through the shared default wave player.
 */
#include "executor/windows/executorsound.h"

#include "ui/waveplayer.h"

namespace cv {

void TDeviceSoundPlayer::PlaySound(const QString& resourceName)
{
    ui::DefaultWavePlayer().Play(resourceName);
}

} // namespace cv
