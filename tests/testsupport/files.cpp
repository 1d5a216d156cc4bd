/*
 * Reads the whole file, giving empty bytes when it cannot be opened.
 */
#include "testsupport/files.h"

#include <QFile>

namespace cvtest {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace cvtest
