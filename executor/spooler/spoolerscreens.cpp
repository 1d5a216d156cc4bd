/*
 * Holds one process-wide shutdown screen that the window layer may install. Until one is
 * installed, or after a null one, ShutdownScreen hands out a static screen whose calls do nothing
 * and that never reports itself shown.
 */
#include "executor/spooler/spoolerscreens.h"

namespace cv {

namespace {

class TNoShutdownScreen final : public TShutdownScreen
{
public:
    void MinimiseAllWindows() override {}
    void ShowShutdownScreen() override {}
    bool IsShutdownScreenShown() const override { return false; }
    void FadeOutShutdownScreen() override {}
};

// A function-local static, so the slot is constructed on first use, whichever of install and
// lookup comes first.
std::unique_ptr<TShutdownScreen>& installedScreen()
{
    static std::unique_ptr<TShutdownScreen> screen;
    return screen;
}

} // namespace

TShutdownScreen& ShutdownScreen()
{
    static TNoShutdownScreen none;
    const auto& s = installedScreen();
    return s ? *s : static_cast<TShutdownScreen&>(none);
}

void InstallShutdownScreen(std::unique_ptr<TShutdownScreen> screen)
{
    installedScreen() = std::move(screen);
}

} // namespace cv
