/*
 * Makes fake programs that are shell scripts saving their arguments in <name>.args. Each script
 * writes a .tmp file first and then renames it, so a reader never sees half a record. recorded()
 * polls for that file and consumes it, while ran() only checks that it exists.
 */
#include "testsupport/programrecorder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace cvtest {

ProgramRecorder::ProgramRecorder(const QString& folder) : m_folder(folder)
{
    QDir().mkpath(folder);
}

QString ProgramRecorder::argsFile(const QString& name) const
{
    return m_folder + u'/' + name + QStringLiteral(".args");
}

QString ProgramRecorder::add(const QString& name) const
{
    const QString out = argsFile(name);
    const QString script =
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n").arg(out);
    const QString path = m_folder + u'/' + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(script.toUtf8());
        file.close();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

std::optional<QStringList> ProgramRecorder::recorded(const QString& name, int timeoutMs) const
{
    QFile f(argsFile(name));
    const QDeadlineTimer deadline(timeoutMs);
    // Polls every 10 ms. A negative timeout makes QDeadlineTimer never expire.
    while (!f.exists()) {
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(10);
    }
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    f.remove();
    if (text.endsWith(u'\n'))
        text.chop(1);
    // printf with no arguments still prints one newline, so the file holds "\n" and chops to
    // empty. A file holding "a\nb\n" gives ["a", "b"].
    if (text.isEmpty())
        return QStringList(); // no arguments (or one empty one)
    return text.split(u'\n');
}

bool ProgramRecorder::ran(const QString& name) const
{
    return QFile::exists(argsFile(name));
}

} // namespace cvtest
