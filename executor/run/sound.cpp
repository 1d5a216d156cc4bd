/*
 * Holds the process-wide sound player in a function-local static and hands out a silent fallback
 * when none is installed, so callers need no null check.
 */
#include "executor/run/sound.h"

namespace cv {

namespace {

class TSilentPlayer final : public TSoundPlayer
{
public:
    void PlaySound(const QString&) override {}
};

std::unique_ptr<TSoundPlayer>& installedPlayer()
{
    static std::unique_ptr<TSoundPlayer> player;
    return player;
}

} // namespace

TSoundPlayer& SoundPlayer()
{
    static TSilentPlayer silent;
    const auto& p = installedPlayer();
    return p ? *p : static_cast<TSoundPlayer&>(silent);
}

void InstallSoundPlayer(std::unique_ptr<TSoundPlayer> player)
{
    installedPlayer() = std::move(player);
}

} // namespace cv
