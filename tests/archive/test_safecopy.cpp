// The copy routines of copy trees on their own: what a finished copy tells
// its caller about the source, so the caller needs no second stat.
#include "archive/safecopy.h"
#include "support/installation.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

// The value is 1500000000 seconds plus 987654321 nanoseconds. Because the nanoseconds are nonzero,
// any step that rounds to seconds or microseconds fails the comparison.
constexpr qint64 kMtimeNs = 1500000000LL * 1000000000LL + 987654321;

void setMtimeNs(const QString& native, qint64 ns)
{
    // The first timespec is the access time, which UTIME_OMIT leaves alone. kMtimeNs splits into
    // {1500000000, 987654321}.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(native).constData(), times, 0), 0);
}

// The function returns -1 when stat fails, so a missing target never matches kMtimeNs.
qint64 mtimeNs(const QString& native)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(native).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace

// Both the plain and the encrypted copy must report the source's size and nanosecond mtime, and
// must stamp the target with that same mtime. A missing source must give Failed, ENOENT and a size
// of -1.
TEST(CopyTree, OutcomeNamesTheSourceAsCopied)
{
    cvtest::Sandbox box;
    const QByteArray content(70000, 'k');
    const QString src = box.writeFile(u"s/a.bin"_s, content);
    setMtimeNs(src, kMtimeNs);
    const QString plain = box.path(u"t/a.bin"_s);
    const QString encrypted = box.path(u"t/a.bin.pca"_s);
    ASSERT_TRUE(QDir().mkpath(box.path(u"t"_s)));

    const struct
    {
        const char* what;
        std::function<TCopyOutcome()> copy;
        QString target;
    } cases[] = {
        {"plain", [&] { return CopyFileSafely(src, plain, nullptr); }, plain},
        {"encrypted",
         [&] { return EncryptFileSafely(src, encrypted, FileCipherConstant(), u"pw"_s, nullptr); },
         encrypted},
    };
    for (const auto& c : cases) {
        const TCopyOutcome out = c.copy();
        ASSERT_EQ(out.result, TCopyResult::Ok) << c.what;
        EXPECT_EQ(out.sourceSize, content.size()) << c.what;
        EXPECT_EQ(out.sourceMtimeNs, kMtimeNs) << c.what;
        EXPECT_EQ(mtimeNs(c.target), kMtimeNs) << c.what;
    }

    // A failed copy names nothing.
    const TCopyOutcome missing =
        CopyFileSafely(box.path(u"s/none.bin"_s), box.path(u"t/none.bin"_s), nullptr);
    EXPECT_EQ(missing.result, TCopyResult::Failed);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.sourceSize, -1);
}
