#pragma once

#include <QString>

namespace cv::platform {

// True when a display server answers: the Wayland socket named by
// WAYLAND_DISPLAY, or the X server named by DISPLAY (its local socket, or
// TCP port 6000 + n for "host:n"). A window program checks this before Qt
// would end the process on a display that does not answer.
bool DisplayServerAnswers();

// The X server's local socket path for a DISPLAY text (":0", "unix:1.0");
// empty when it names a remote host or cannot be read.
QString X11SocketPath(const QString& display);

} // namespace cv::platform
