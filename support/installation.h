#pragma once

#include <QString>

namespace cv {

class TFoundation;

// Who and where this installation is: the names and ids that backups,
// restore headers and encrypted copies carry.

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

// Suite name, short name and AppUID of the executor's settings component,
// which cvrestore reads as well.
void ConfigureFoundation(TFoundation& settings);

} // namespace cv
