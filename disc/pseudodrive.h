#pragma once

#include <QString>

namespace cv::disc {

// libburn pseudo-drives ("stdio:/path") stand in for a writer: the "disc" is
// an image file. Disc n of a run (n >= 2) goes to a fresh file beside the
// first: "stdio:/tmp/disc.iso" -> "/tmp/disc-2.iso", "/tmp/disc-3.iso" ...
bool isPseudoAddress(const QString& address);
// The image file of a pseudo address; empty for anything else.
QString pseudoImagePath(const QString& address);
// The address of disc `number` (1 = the address itself).
QString addressForDisc(const QString& baseAddress, int number);

} // namespace cv::disc
