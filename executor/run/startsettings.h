#pragma once

#include "executor/run/runstate.h"

#include <QString>

namespace cv {

class TFoundation;

// The options of section "Options" (and the Info flag) read at start, in
// the order the executor reads them, with their treatments: the prompt
// time-out in ms and at least 15 s, clean-up and e-mail levels -1 when
// switched off, MaxErrorFiles -101 ... -2 replaced by 50.
TExecOptions ReadExecOptions(TFoundation& settings);

inline constexpr int MinUserPromptTimeOutMs = 15000;
int UserPromptTimeOutMs(int storedMinutes);
int MaxErrorFilesFromStored(int stored);

// The user-grouping folder level: the name without / * ? " < > |, followed
// by "\"; empty when nothing remains.
QString UserFolderFromName(const QString& userName);

} // namespace cv
