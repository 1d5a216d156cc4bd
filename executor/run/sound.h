#pragma once

#include <QLatin1StringView>
#include <QString>

#include <memory>

namespace cv {

// The product's own short sounds, played by resource name ("WAVE_FINISH",
// "WAVE_MESSAGE"). The window layer installs a player that uses the audio
// device; without one (headless, tests) nothing is played.
class TSoundPlayer
{
public:
    virtual ~TSoundPlayer() = default;
    // Returns at once; a missing device or resource is not an error.
    virtual void PlaySound(const QString& resourceName) = 0;
};

inline constexpr QLatin1StringView FinishSoundName{"WAVE_FINISH"};

// The process-wide player: the installed one, else a silent one.
TSoundPlayer& SoundPlayer();
// Installs a player for the process (nullptr: back to silence).
void InstallSoundPlayer(std::unique_ptr<TSoundPlayer> player);

} // namespace cv
