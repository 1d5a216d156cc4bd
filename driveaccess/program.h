#pragma once

namespace cv::driveaccess {

// The QKDAccess program: "-install", "-remove", "-debug [-pipe PATH] [-allow DIR]",
// or the service itself when started by systemd.
int runProgram(int argc, char** argv);

} // namespace cv::driveaccess
