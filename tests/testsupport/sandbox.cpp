/*
 * Gives each test a temporary folder tree and points home, the XDG folders, the temp folder and
 * the product's variables into it. setEnv remembers each prior value so the destructor can undo
 * the change. The other methods map relative names below the root and create folders or files
 * there.
 */
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace cvtest {

Sandbox::Sandbox()
{
    if (!m_dir.isValid())
        qFatal("sandbox: cannot create a temporary folder");
    const QString home = makeDir(QStringLiteral("home"));
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", makeDir(QStringLiteral("home/.config")));
    setEnv("XDG_DATA_HOME", makeDir(QStringLiteral("home/.local/share")));
    setEnv("XDG_STATE_HOME", makeDir(QStringLiteral("home/.local/state")));
    setEnv("XDG_CACHE_HOME", makeDir(QStringLiteral("home/.cache")));
    setEnv("TMPDIR", makeDir(QStringLiteral("tmp")));
    setEnv("CORVANE_HKCU", path(QStringLiteral("hkcu.sqlite")));
    setEnv("CORVANE_POWER", QStringLiteral("dryrun"));
    setEnv("CORVANE_DRIVES", QStringLiteral("C=/;T=") + makeDir(QStringLiteral("T")));
    // A null QString makes setEnv unset the variable.
    setEnv("CORVANE_ANSWERS", QString());
}

Sandbox::~Sandbox()
{
    // Restores the newest change first, so a variable set twice ends with the value it had before
    // the first change.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second.isNull())
            qunsetenv(it->first.constData());
        else
            qputenv(it->first.constData(), it->second);
    }
}

void Sandbox::setEnv(const char* name, const QString& value)
{
    // A null QByteArray marks a variable that was unset, which the destructor unsets again.
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

QString Sandbox::path(const QString& relative) const
{
    return m_dir.filePath(relative);
}

QString Sandbox::makeDir(const QString& relative) const
{
    const QString p = path(relative);
    QDir().mkpath(p);
    return p;
}

QString Sandbox::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // A short write is fatal too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("sandbox: cannot write %s", qPrintable(p));
    return p;
}

QString Sandbox::hkcuPath() const
{
    return path(QStringLiteral("hkcu.sqlite"));
}

QString Sandbox::dataDir() const
{
    return path(QStringLiteral("home/.local/share/KAVRENT/Corvane Backup"));
}

QString Sandbox::jobFile(const QString& name) const
{
    const QString config = dataDir() + QStringLiteral("/Config");
    QDir().mkpath(config);
    return config + u'/' + name + QStringLiteral(".cvj");
}

QString Sandbox::protocolText() const
{
    QString all;
    const QDir dir(dataDir() + QStringLiteral("/Log/SysLog"));
    // A missing folder gives an empty list and so an empty string. Files that cannot be opened are
    // skipped.
    for (const QString& name : dir.entryList({QStringLiteral("*.csl")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

void Sandbox::setDrives(const QString& spec) const
{
    QString s = spec;
    // "C=/;T=%R/T" becomes "C=/;T=<root>/T". The variable was saved in the constructor, so the
    // destructor still restores it.
    s.replace(QStringLiteral("%R"), root());
    qputenv("CORVANE_DRIVES", s.toUtf8());
}

} // namespace cvtest
