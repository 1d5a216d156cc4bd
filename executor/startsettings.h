#pragma once

#include "executor/runstate.h"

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

// The login name: $LOGNAME, else $USER, else the password database entry of
// the real user id (the name a login shell and sudo set up).
QString LoginName();
// The host name up to its first dot.
QString ComputerName();
// 8 upper-case hex digits for this installation's system volume: the first
// 8 hex digits of the root file system's UUID (the serial number itself on
// FAT volumes), else of /etc/machine-id, else "00000000".
QString SystemId();
// The first 8 hex digits of a UUID or serial text, upper case; empty when it
// has fewer.
QString SystemIdFromText(const QString& uuid);
// The version of this build ("5.0.0").
QString ProgramVersion();

// Key material kept for the encrypted copies of the target run; held
// enciphered in the program.
QString FileCipherConstant();

} // namespace cv

namespace cv {
// Suite name, short name and AppUID of the executor's settings component.
void ConfigureFoundation(TFoundation& settings);
} // namespace cv
