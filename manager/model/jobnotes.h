#pragma once

#include <QString>

namespace cv::manager {

QString NotesWindowTitle();

// The hint of the notes picture: the note's first 255 characters ("..."
// after them when it has 256 or more), wrapped at 80 characters, at most
// four lines.
QString NotesHint(const QString& notes);

} // namespace cv::manager
