#include "platform/paths.h"
#include "testsupport/sandbox.h"

#include <gtest/gtest.h>

using namespace cv::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

class Paths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // %R in the table stands for the sandbox root, as the expectations built from r show.
        sandbox.setDrives(u"C=/;T=%R/T;U=%R/T/u,removable;O=stdio:%R/disc.img,optical,700M"_s);
        r = sandbox.root();
    }
    cvtest::Sandbox sandbox;
    QString r;
};

} // namespace

TEST_F(Paths, WindowsToNative)
{
    // A bare drive letter maps to the drive's root without a trailing slash, while a trailing
    // separator is kept. UNC paths, relative paths and letters absent from the table give an empty
    // string.
    const QList<QPair<QString, QString>> cases = {
        {u"C:\\home\\anna\\a.txt"_s, u"/home/anna/a.txt"_s},
        {u"c:\\x"_s, u"/x"_s},
        {u"C:\\"_s, u"/"_s},
        {u"C:"_s, u"/"_s},
        {u"T:\\a\\b\\"_s, r + u"/T/a/b/"_s},
        {u"T:\\"_s, r + u"/T/"_s},
        {u"T:"_s, r + u"/T"_s},
        {u"U:\\f.txt"_s, r + u"/T/u/f.txt"_s},
        {u"\\\\?\\T:\\long\\p"_s, r + u"/T/long/p"_s},
        {u"C:/zip/entry.txt"_s, u"/zip/entry.txt"_s},
        {u"T:\\\\a/b\\c"_s, r + u"/T/a/b/c"_s}, // mixed and doubled separators
        {u"t:/\\x\\"_s, r + u"/T/x/"_s},
        {u"C:/"_s, u"/"_s},
        {u"T:/"_s, r + u"/T/"_s},
        {u"Q:\\x"_s, QString()}, // no such drive
        {u"O:\\x"_s, QString()}, // a writer without a readable root
        {u"relative\\x"_s, QString()},
        {u"\\\\server\\share\\x"_s, QString()},
        {u"\\\\?\\UNC\\server\\share"_s, QString()},
        {QString(), QString()},
    };
    for (const auto& [windows, native] : cases)
        EXPECT_EQ(toNativePath(windows), native) << windows.toStdString();
}

TEST_F(Paths, NativeToWindowsLongestRootWins)
{
    // U's root lies inside T's, so r/T/u goes to U, while r/T/ub shares only a text prefix with it
    // and stays on T. Dot and doubled-slash segments are dropped before matching.
    const QList<QPair<QString, QString>> cases = {
        {u"/home/anna/a.txt"_s, u"C:\\home\\anna\\a.txt"_s},
        {u"/"_s, u"C:\\"_s},
        {r + u"/T/a"_s, u"T:\\a"_s},
        {r + u"/T/a/"_s, u"T:\\a\\"_s},
        {r + u"/T"_s, u"T:\\"_s},
        {r + u"/T/"_s, u"T:\\"_s},
        {r + u"/T/u/f.txt"_s, u"U:\\f.txt"_s},
        {r + u"/T/u"_s, u"U:\\"_s},
        {r + u"/T/ub"_s, u"T:\\ub"_s}, // a root matches only whole names
        {r + u"//T/./a//b"_s, u"T:\\a\\b"_s},
        {u"relative/x"_s, QString()},
        {QString(), QString()},
    };
    for (const auto& [native, windows] : cases)
        EXPECT_EQ(toWindowsPath(native), windows) << native.toStdString();
}

TEST_F(Paths, RoundTrip)
{
    for (const QString& native :
         {u"/etc/hosts"_s, r + u"/T/x/y.txt"_s, r + u"/T/u/z/"_s, r + u"/T/ä ö/€.txt"_s})
        EXPECT_EQ(toNativePath(toWindowsPath(native)), native) << native.toStdString();
}

TEST_F(Paths, UnexpressibleNamesAreNeverConverted)
{
    // Any path holding a backslash, a greater-than sign or a control character in a name converts
    // to an empty string rather than to an altered name.
    for (const QString& native :
         {u"/tmp/a\\b"_s, u"/tmp/a>b/c"_s, u"/tmp/line\nbreak"_s, r + u"/T/tab\tname"_s})
        EXPECT_TRUE(toWindowsPath(native).isEmpty()) << native.toStdString();
}

TEST_F(Paths, NoDriveHoldsThePath)
{
    // With only T in the table, paths outside its root and the now unmapped C have no counterpart.
    sandbox.setDrives(u"T=%R/T"_s);
    EXPECT_TRUE(toWindowsPath(u"/etc/hosts"_s).isEmpty());
    EXPECT_TRUE(toNativePath(u"C:\\etc"_s).isEmpty());
    EXPECT_EQ(toWindowsPath(r + u"/T/x"_s), u"T:\\x"_s);
}

TEST(ExpressibleName, Table)
{
    // Only controls below 0x20, the backslash and '>' are refused. DEL and characters such as ':',
    // '*', '?' and '|' pass, and an empty name fails.
    const QList<QPair<QString, bool>> cases = {
        {u"a.txt"_s, true},
        {u"a b"_s, true},
        {u"äöü€"_s, true},
        {u"a:b*?\"<|"_s, true},
        {QString(), false},
        {u"a\\b"_s, false},
        {u"a>b"_s, false},
        {u"a\tb"_s, false},
        {u"a"_s + QChar(0x1F), false},
        {QString(QChar(0)), false},
        {u"a"_s + QChar(0x7F), true},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(isExpressibleName(name), ok) << name.toStdString();
}
