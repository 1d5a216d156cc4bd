#pragma once

#include <atomic>

namespace cv::platform {

// Waits the given time while pending Qt events of this thread keep running
// (once before the wait and throughout it). Returns false as soon as *cancel
// becomes true (checked every few milliseconds), true when the time is up.
// Without an event loop in this thread it simply sleeps.
bool pumpWait(int milliseconds, const std::atomic_bool* cancel = nullptr);

} // namespace cv::platform
