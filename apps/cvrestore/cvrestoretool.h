#pragma once

#include <QStringList>

namespace cvrestore {

// Exit codes.
enum : int {
    ExitOk = 0,
    ExitFaults = 1,    // a file failed, or verification found damaged or missing files
    ExitUsage = 2,     // wrong arguments
    ExitNoArchive = 3, // archive not opened, wrong password, cancelled
    ExitStore = 4,     // the settings store cannot be opened or is damaged
};

// The whole program; arguments without the program name.
int run(const QStringList& arguments);

} // namespace cvrestore
