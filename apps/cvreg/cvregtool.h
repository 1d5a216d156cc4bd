#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

namespace cvreg {

// Exit codes.
enum Exit { Ok = 0, NotFound = 1, Usage = 2, StoreFailed = 3 };

// Runs one command line (without the program name) on the store named by
// CORVANE_HKCU or the default path. Output is UTF-8.
int run(const QStringList& args, QIODevice& in, QIODevice& out, QIODevice& err);

// Field encoding of the output and of batch input: '%', TAB, CR, LF and the
// other control characters are written as %XX; everything else as it is.
QString escapeField(const QString& text);
// Inverse of escapeField; false when a '%' is not followed by two hex digits.
bool unescapeField(const QString& text, QString* result);

} // namespace cvreg
