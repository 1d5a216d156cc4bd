#pragma once

#include <QString>
#include <QTemporaryDir>

namespace cvtest {

// A private world for one test: its own home, XDG folders, settings store,
// drive table and power dry-run. Nothing of the real user is touched.
// The environment is restored when the sandbox goes away.
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Native path of the sandbox root, without trailing slash.
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const;
    // Creates (with parents) a folder below the sandbox and returns its native path.
    QString makeDir(const QString& relative) const;
    // Writes a file below the sandbox (creating folders) and returns its native path.
    QString writeFile(const QString& relative, const QByteArray& content) const;

    QString hkcuPath() const;
    // The product's data folder below the sandbox's home.
    QString dataDir() const;
    // A job file's native path in the data folder; its folder is created.
    QString jobFile(const QString& name) const;
    // Every day protocol of the data folder, in file-name order.
    QString protocolText() const;
    // Replaces the drive table, e.g. "C=/;T=<root>/T". "%R" is replaced by root().
    void setDrives(const QString& spec) const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
    void setEnv(const char* name, const QString& value);
};

} // namespace cvtest
