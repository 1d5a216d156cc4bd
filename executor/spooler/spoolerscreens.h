#pragma once

#include <memory>

namespace cv {

// What a shutdown run shows instead of the extended progress window: the
// grey overlay with the shutdown picture. The window layer installs the real
// one; headless runs have nothing to show.
class TShutdownScreen
{
public:
    virtual ~TShutdownScreen() = default;
    // Minimises the desktop's windows before the screen is shown.
    virtual void MinimiseAllWindows() = 0;
    virtual void ShowShutdownScreen() = 0;
    virtual bool IsShutdownScreenShown() const = 0;
    virtual void FadeOutShutdownScreen() = 0;
};

// The installed screen, else one that shows nothing.
TShutdownScreen& ShutdownScreen();
void InstallShutdownScreen(std::unique_ptr<TShutdownScreen> screen);

} // namespace cv
