// Archive name suffixes, rotation choice, folders and the execution code.
#include "executor/target/targetnaming.h"
#include "jobmodel/jobenums.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

TEST(TargetNaming, Suffixes)
{
    // A fixed start time and a German locale make every date-based suffix predictable.
    const QDateTime start(QDate(2013, 5, 2), QTime(10, 0, 0)); // a Thursday, ISO week 18
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case { int extension; int counter; int generation; QString suffix; };
    // The extension number picks the suffix. 0 and 15 give none; 1 gives date and time; 2 gives
    // the counter; 3 the weekday; 4 the month; 5 the ISO week; 6 the date; 7 and 14 give the
    // generation after '#'.
    const Case cases[] = {
        {0, 0, 0, QString()},
        {1, 0, 0, u" (2013-05-02 10-00-00)"_s},
        {2, 7, 0, u" (7)"_s},
        {3, 0, 0, u" (Donnerstag)"_s},
        {4, 0, 0, u" (Mai)"_s},
        {5, 0, 0, u" (Woche 18)"_s},
        {6, 0, 0, u" (2013-05-02)"_s},
        {7, 0, 2, u" (#2)"_s},
        {14, 0, 75, u" (#75)"_s},
        {15, 0, 1, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameSuffix(c.extension, start, c.counter, c.generation, de), c.suffix) << c.extension;
    // The weekday name comes from the locale that is passed in; English gives Thursday.
    EXPECT_EQ(NameSuffix(3, start, 0, 0, QLocale(QLocale::English)), u" (Thursday)"_s);
    const int generations[] = {2, 3, 4, 5, 10, 25, 50, 75};
    // Extensions 7 to 14 map to 2, 3, 4, 5, 10, 25, 50 and 75 generations, indexed by e - 7. For
    // example, 9 gives 4, the count that RotationOverFourGenerations relies on.
    for (int e = 7; e <= 14; ++e)
        EXPECT_EQ(RotationGenerations(e), generations[e - 7]);
    // 6 is a date suffix, not a rotation, so it has no generations.
    EXPECT_EQ(RotationGenerations(6), 0);
}

TEST(TargetNaming, RotationChoice)
{
    const QDateTime t(QDate(2024, 3, 1), QTime(12, 0, 0));
    using Times = QList<std::optional<QDateTime>>;
    struct Case { const char* name; Times times; int chosen; };
    // The lookup index k is 1-based. A missing generation is taken first; otherwise the oldest
    // wins. Times less than 2 s apart count as equal, and then the lower number wins: t+1 s
    // against t picks 1, t+2 s against t picks 2.
    const Case cases[] = {
        {"first missing", {t, t, std::nullopt, t}, 3},
        {"none present", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 1},
        {"oldest wins", {t, t.addSecs(-60), t.addSecs(-30), t}, 2},
        {"1 s apart is the same DOS time: the lower number", {t.addSecs(1), t, t.addSecs(10), t.addSecs(10)}, 1},
        {"2 s apart counts", {t.addSecs(2), t, t.addSecs(10), t.addSecs(10)}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseRotationGeneration(4, [&](int k) { return c.times.at(k - 1); }), c.chosen) << c.name;
}

TEST(TargetNaming, FoldersAndExecutionCode)
{
    // The parts are joined with backslashes, each ending in exactly one; a part that already ends
    // in one does not get a second.
    EXPECT_EQ(RelativeTargetFolder(u"Backups"_s, u"anna\\"_s, u"Dokumente"_s, false, QString()),
              u"Backups\\anna\\Dokumente\\"_s);
    EXPECT_EQ(RelativeTargetFolder(u"Backups\\"_s, QString(), QString(), false, QString()), u"Backups\\"_s);
    // With the flag set, the empty last argument replaces the whole folder.
    EXPECT_EQ(RelativeTargetFolder(u"Backups"_s, u"anna\\"_s, QString(), true, QString()), QString())
        << "an empty alternate path puts the archive in the drive root";
    EXPECT_EQ(RelativeTargetFolder(QString(), QString(), QString(), false, QString()), QString());
    // Drops the drive and the file name and keeps the folder with its trailing backslash; a file
    // in the root gives an empty string.
    EXPECT_EQ(FolderWithoutDrive(u"C:\\home\\a\\x.txt"_s), u"home\\a\\"_s);
    EXPECT_EQ(FolderWithoutDrive(u"C:\\x.txt"_s), QString());
    // Fields a to d are padded to two digits, while e is written as it is: 1250 stays 1250 and 7
    // stays 7.
    EXPECT_EQ(ExecutionCodeText(1, 2, 1, 0, 1250), u"Execution Code: ax01-bx02-cx01-dx00-ex1250"_s);
    EXPECT_EQ(ExecutionCodeText(4, 3, 5, 12, 7), u"Execution Code: ax04-bx03-cx05-dx12-ex7"_s);
}
