#pragma once

// A sandbox in which the real cvexec backs up job "J" and the restore
// tests bring it back with cvrestore or the restore core.

#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "platform/paths.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"
#include "testsupport/world.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace cvtest {

// The time every source file carries, to be found again after a restore.
constexpr qint64 kSourceTime = 1700000000;

// Bytes that do not compress.
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = char(seed >> 24);
    }
    return b;
}

inline void setFileTime(const QString& native, qint64 secs = kSourceTime)
{
    const struct timespec times[2] = {{time_t(secs), 0}, {time_t(secs), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0);
}

class BackupWorld : public ::testing::Test
{
protected:
    BackupWorld()
    {
        cv::ConfigureFoundation(core);
        EXPECT_TRUE(core.Open());
        core.WriteInteger(QStringLiteral("Options"), QStringLiteral("FinishSound"), 0);
        core.WriteBool(QStringLiteral("Options"), QStringLiteral("UserGrouping"), false);
        core.WriteBool(QStringLiteral("Options"), QStringLiteral("CategoryGrouping"), false);
    }
    ~BackupWorld() override { qunsetenv("CORVANE_ANSWERS"); }

    // A source file below the sandbox with the source time.
    void addSource(const QString& relative, const QByteArray& data)
    {
        files.append({relative, data});
        setFileTime(sandbox.writeFile(relative, data));
    }
    // Job "J" with the usual sources: a tree below src/J (with an empty
    // file and one that does not compress) and a file in the profile.
    void addSampleJob()
    {
        addSource(QStringLiteral("src/J/a.txt"), "alpha\r\n");
        addSource(QStringLiteral("src/J/sub/b.bin"), noise(150000, 7));
        addSource(QStringLiteral("src/J/sub/deep/c.txt"), QByteArray(3000, 'c'));
        addSource(QStringLiteral("src/J/leer.txt"), QByteArray());
        addSource(QStringLiteral("home/Dokumente/p.txt"), "profile file");
        writeJob({QStringLiteral("src/J"), QStringLiteral("home/Dokumente")});
    }
    // Media set 1 with the given format; compression 2; formats 4-6 with the
    // archive password "geheim".
    void useMediaSet(MediaSetKeys keys, int format)
    {
        keys.format = format;
        writeMediaSet(core, 1, keys);
        core.WriteInteger(cv::MediaSetSection(1), QStringLiteral("Compression"), 2);
        if (format >= 4) {
            ASSERT_TRUE(core.WriteSecureString(QStringLiteral("Options"), QStringLiteral("Encryption"),
                                               QStringLiteral("geheim")));
        }
    }
    // Job "J" (category 4) saving the given sandbox folders on target 1.
    void writeJob(const QStringList& folders)
    {
        cv::TIniFile job(sandbox.jobFile(QStringLiteral("J")));
        job.WriteInteger(QStringLiteral("General"), QStringLiteral("Category"), 4);
        for (const QString& folder : folders)
            job.WriteString(QStringLiteral("Folder"), win(sandbox.path(folder)) + u'\\', QStringLiteral(";2"));
        job.WriteBool(cv::TargetSection(1), QStringLiteral("Enabled"), true);
        ASSERT_TRUE(job.UpdateFile());
    }
    // Queues "J" as the management program does and runs the spooler
    // "cvexec /11" to its end (a spooler started in the background could
    // still be writing when the test reads). False after a reported failure.
    bool runJob(int timeoutMs = 120000)
    {
        if (!cv::AddSpoolerEntry(core, QStringLiteral("J"), 4, QStringLiteral("11111"), QDateTime::currentDateTime()))
            return false;
        const ProgramResult r = runProgram(programPath(QStringLiteral("cvexec")), {QStringLiteral("/11")}, {}, timeoutMs);
        if (!r.finished || r.exitCode != 0 || !cv::ReadSpoolerEntries(core).isEmpty() || cv::SpoolerPresent(core)) {
            ADD_FAILURE() << "cvexec /11: " << r.exitCode << " " << r.err.constData() << "\nprotocol:\n"
                          << protocol().toStdString();
            return false;
        }
        return true;
    }
    // cvrestore with the answers its questions take.
    ProgramResult cvrestore(const QStringList& args, const QString& answers = {})
    {
        qputenv("CORVANE_ANSWERS", answers.toUtf8());
        ProgramResult r = runProgram(programPath(QStringLiteral("cvrestore")), args, {}, 120000);
        qunsetenv("CORVANE_ANSWERS");
        return r;
    }
    // Every source file restored below `root` (the path without its drive)
    // with its content and, within `timeSlack` seconds, its time.
    void expectAllRestored(const QString& root, int timeSlack) const
    {
        for (const auto& [rel, data] : std::as_const(files)) {
            const QString restored = root + sandbox.path(rel);
            EXPECT_EQ(readFile(restored), data) << qPrintable(restored);
            const qint64 t = QFileInfo(restored).lastModified().toSecsSinceEpoch();
            EXPECT_LE(qAbs(t - kSourceTime), timeSlack) << qPrintable(restored);
        }
    }
    QString protocol() const { return sandbox.protocolText(); }
    static QString win(const QString& native) { return cv::platform::toWindowsPath(native); }

    Sandbox sandbox;
    cv::TFoundation core;
    QList<std::pair<QString, QByteArray>> files;
};

} // namespace cvtest
