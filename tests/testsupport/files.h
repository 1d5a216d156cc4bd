#pragma once

#include <QByteArray>
#include <QString>

namespace cvtest {

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace cvtest
