// Common utilities: number and size texts in two locales, waiting, path
// helpers and the file and drive tests.
#include "support/comnutil.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::Literals::StringLiterals;

// Google Test finds PrintTo through argument-dependent lookup, so it has to live in the namespace
// QString belongs to. Failing checks then print texts in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Fixed locales keep the expected texts independent of the machine's own settings. German groups
// thousands with '.' and uses ',' for decimals; US does it the other way round.
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

} // namespace

// Units step by 1024 and stop at GB. Below 1024 the byte count is shown whole with grouping, and
// above it with two decimals. Example: 1536 / 1024 = 1.5 gives "1.50 KB". 1048575 / 1024 =
// 1023.999 rounds to "1,024.00 KB" yet stays in KB. The smallest qint64, -2^63, is -2^33 GB.
TEST(ComnUtil, FormatSizeInGermanAndUsFormat)
{
    const struct
    {
        qint64 size;
        QString german;
        QString us;
    } cases[] = {
        {0, u"0 Byte"_s, u"0 Byte"_s},
        {1023, u"1.023 Byte"_s, u"1,023 Byte"_s},
        {-1023, u"-1.023 Byte"_s, u"-1,023 Byte"_s},
        {1024, u"1,00 KB"_s, u"1.00 KB"_s},
        {1536, u"1,50 KB"_s, u"1.50 KB"_s},
        {-2048, u"-2,00 KB"_s, u"-2.00 KB"_s},
        {1048575, u"1.024,00 KB"_s, u"1,024.00 KB"_s},
        {1048576, u"1,00 MB"_s, u"1.00 MB"_s},
        {5LL * 1073741824 + 536870912, u"5,50 GB"_s, u"5.50 GB"_s},
        {1LL << 40, u"1.024,00 GB"_s, u"1,024.00 GB"_s},
        {std::numeric_limits<qint64>::min(), u"-8.589.934.592,00 GB"_s, u"-8,589,934,592.00 GB"_s},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(FormatSize(tc.size, kGerman), tc.german) << tc.size;
        EXPECT_EQ(FormatSize(tc.size, kUs), tc.us) << tc.size;
    }
}

// A list of only three units, or a second argument of 2, gives an empty result. With four units, 3
// and zero decimals, 1536 bytes (1.5 KB) rounds to "2 KB".
TEST(ComnUtil, FormatSizeNeedsFourUnits)
{
    const QStringList units = {u"Byte"_s, u"KB"_s, u"MB"_s, u"GB"_s};
    EXPECT_TRUE(FormatSize(units, 2, 2, 1536, kUs).isEmpty());
    EXPECT_TRUE(FormatSize(units.mid(0, 3), 3, 2, 1536, kUs).isEmpty());
    EXPECT_EQ(FormatSize(units, 3, 0, 1536, kUs), u"2 KB");
}

// Without a locale argument FormatSize follows QLocale's default. The previous default is put back
// before the checks, so a failing check cannot leave later tests formatting in German or US style.
TEST(ComnUtil, DefaultLocaleIsTheUsersFormat)
{
    const QLocale before;
    QLocale::setDefault(kGerman);
    const QString german = FormatSize(1536);
    QLocale::setDefault(kUs);
    const QString us = FormatSize(1536);
    QLocale::setDefault(before);
    EXPECT_EQ(german, u"1,50 KB");
    EXPECT_EQ(us, u"1.50 KB");
}

// The second argument is the decimal count and the third the value, which is rounded to that count
// and grouped by the locale. NaN, infinity and a negative count give an empty text instead of a
// number.
TEST(ComnUtil, FormatNumber)
{
    EXPECT_EQ(FormatNumber(8, 2, 1234567.891, kGerman), u"1.234.567,89");
    EXPECT_EQ(FormatNumber(20, 0, 5, kUs), u"5");
    EXPECT_EQ(FormatNumber(1, 3, -0.5, kUs), u"-0.500");
    EXPECT_TRUE(FormatNumber(8, 2, std::nan(""), kUs).isEmpty());
    EXPECT_TRUE(FormatNumber(8, 2, HUGE_VAL, kUs).isEmpty());
    EXPECT_TRUE(FormatNumber(8, -1, 1, kUs).isEmpty());
}

// Each case bounds how long Delay takes. A 150 ms request must take at least 150 and under 600 ms.
// A 1500 ms request must end between 1000 and 1450 ms, so long requests are expected to be
// shortened. The 20 ms single-shot timer only fires if Delay keeps processing events while it
// waits.
TEST(ComnUtil, DelayWaitsAndKeepsEventsRunning)
{
    const struct
    {
        unsigned request;
        qint64 atLeast;
        qint64 below;
    } cases[] = {{150, 150, 600}, {1500, 1000, 1450}};
    for (const auto& tc : cases) {
        bool fired = false;
        QTimer::singleShot(20, [&] { fired = true; });
        QElapsedTimer t;
        t.start();
        Delay(tc.request);
        const qint64 took = t.elapsed();
        EXPECT_GE(took, tc.atLeast) << tc.request;
        EXPECT_LT(took, tc.below) << tc.request;
        EXPECT_TRUE(fired) << tc.request;
    }
}

// NormalizeFolder leaves an empty path empty and ends any other path in exactly one backslash,
// collapsing a doubled one. StripTrailingDelimiters removes all trailing backslashes, so even the
// drive root "C:\" becomes "C:".
TEST(ComnUtil, FolderPathHelpers)
{
    const struct
    {
        QString in;
        QString normalized;
        QString stripped;
    } cases[] = {
        {QString(), QString(), QString()},
        {u"C:\\Daten"_s, u"C:\\Daten\\"_s, u"C:\\Daten"_s},
        {u"C:\\Daten\\"_s, u"C:\\Daten\\"_s, u"C:\\Daten"_s},
        {u"C:\\Daten\\\\"_s, u"C:\\Daten\\"_s, u"C:\\Daten"_s},
        {u"C:\\"_s, u"C:\\"_s, u"C:"_s},
    };
    for (const auto& tc : cases) {
        QString n = tc.in;
        NormalizeFolder(n);
        EXPECT_EQ(n, tc.normalized) << tc.in.toStdString();
        QString s = tc.in;
        StripTrailingDelimiters(s);
        EXPECT_EQ(s, tc.stripped) << tc.in.toStdString();
    }
}

// The extension is the text after the last dot of the last path part, lower-cased. A dot in a
// folder name or at the very end gives none, while a leading dot counts. MakeNameSafe turns dots,
// colons and the other characters shown here into '-', keeping blanks and letters such as 'ä'.
TEST(ComnUtil, FileExtensionAndSafeNames)
{
    const std::pair<QString, QString> extensions[] = {
        {u"C:\\Bilder\\Urlaub.JPG"_s, u"jpg"_s},
        {u"archiv.tar.gz"_s, u"gz"_s},
        {u"C:\\ordner.neu\\datei"_s, QString()},
        {u"ohne"_s, QString()},
        {u"punkt."_s, QString()},
        {u".bashrc"_s, u"bashrc"_s},
    };
    for (const auto& [name, ext] : extensions)
        EXPECT_EQ(FileExtensionOf(name), ext) << name.toStdString();

    EXPECT_EQ(MakeNameSafe(u"12.06.2024 13:45:10"_s), u"12-06-2024 13-45-10");
    EXPECT_EQ(MakeNameSafe(u"a\"b*c/d<e>f?g\\h|i ä"_s), u"a-b-c-d-e-f-g-h-i ä");
}

// In the sandbox, drive T: resolves to its folder T and Q: to no drive at all. EnsureFolder
// creates every absent level. It fails where part of the path is a file, on an unknown drive and
// on an empty path. EnsureFolderLong must also create a path longer than 300 characters.
TEST(ComnUtil, EnsureFolder)
{
    cvtest::Sandbox sb;
    const QString t = sb.path(u"T"_s);
    sb.writeFile(u"T/afile"_s, "x");

    EXPECT_TRUE(EnsureFolder(u"T:\\"_s));
    EXPECT_TRUE(EnsureFolder(u"T:\\neu\\tief\\unten\\"_s));
    EXPECT_TRUE(QFileInfo(t + u"/neu/tief/unten"_s).isDir());
    EXPECT_FALSE(EnsureFolder(u"T:\\afile\\sub"_s));
    EXPECT_FALSE(EnsureFolder(u"Q:\\kein\\laufwerk"_s));
    EXPECT_FALSE(EnsureFolder(QString()));

    QString longPath = u"T:"_s;
    while (longPath.size() < 300)
        longPath += u"\\ein_recht_langer_ordnername"_s;
    EXPECT_TRUE(EnsureFolderLong(longPath));
    EXPECT_TRUE(QFileInfo(t + longPath.mid(2).replace(u'\\', u'/')).isDir());
}

// A file that does not exist counts neither as locked nor as not writable and has no valid change
// time. For an existing file, the change time comes back in local time and no more than one second
// before the modification time Qt reports.
TEST(ComnUtil, FileTests)
{
    cvtest::Sandbox sb;
    sb.writeFile(u"T/datei.txt"_s, "Inhalt");

    EXPECT_FALSE(FileLocked(u"T:\\fehlt.txt"_s));
    EXPECT_FALSE(FileNotWritable(u"T:\\fehlt.txt"_s));
    EXPECT_FALSE(FileChangeTime(u"T:\\fehlt.txt"_s).isValid());

    EXPECT_FALSE(FileLocked(u"T:\\datei.txt"_s));
    EXPECT_FALSE(FileNotWritable(u"T:\\datei.txt"_s));
    const QDateTime changed = FileChangeTime(u"T:\\datei.txt"_s);
    ASSERT_TRUE(changed.isValid());
    EXPECT_GE(changed, QFileInfo(sb.path(u"T/datei.txt"_s)).lastModified().addSecs(-1));
    EXPECT_EQ(changed.timeSpec(), Qt::LocalTime);
}

// Drive letters are taken case-insensitively. An unknown drive reports -1 free bytes and an empty
// file system name.
TEST(ComnUtil, DriveFacts)
{
    cvtest::Sandbox sb;
    EXPECT_GT(FreeDiskSpace(u't'), 0);
    EXPECT_EQ(FreeDiskSpace(u't') > 0, FreeDiskSpace(u'T') > 0);
    EXPECT_EQ(FreeDiskSpace(u'Q'), -1);
    EXPECT_FALSE(FileSystemName(u't').isEmpty());
    EXPECT_EQ(FileSystemName(u't'), FileSystemName(u'T'));
    EXPECT_TRUE(FileSystemName(u'Q').isEmpty());
}
