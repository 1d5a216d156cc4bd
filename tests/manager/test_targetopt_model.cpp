// Target options: extension cells per medium and mode, the keys a save
// writes, the alternate path check.
#include "jobmodel/inifile.h"
#include "jobmodel/mediaset.h"
#include "manager/model/targetoptions.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Each (type, mode) row must list exactly the extensions ExtensionAllowed accepts, in ascending
// order.
TEST(TargetOptions, ExtensionCells)
{
    EXPECT_EQ(ExtensionCellCount(mtFtp), 7);
    EXPECT_EQ(ExtensionCellCount(mtOptical), 7);
    EXPECT_EQ(ExtensionCellCount(mtHardDisk), 15);
    EXPECT_EQ(ExtensionCellCount(mtNetwork), 15);

    struct Case
    {
        int mediaType;
        int mode;
        QList<int> allowed;
    };
    const QList<Case> cases{
        {mtFtp, 1, {1, 2}},
        {mtFtp, 2, {0, 1, 2, 3, 4, 5, 6}},
        {mtFtp, 3, {2}},
        {mtOptical, 1, {1, 2}},
        {mtHardDisk, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {mtHardDisk, 3, {2}},
        {mtRemovable, 3, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(u"type %1 mode %2"_s).arg(c.mediaType).arg(c.mode).toStdString());
        QList<int> allowed;
        // The scan runs one past each end of the widest table, so -1 and 15 are shown to be
        // refused as well.
        for (int e = -1; e <= 15; ++e)
            if (ExtensionAllowed(c.mediaType, c.mode, e))
                allowed.append(e);
        EXPECT_EQ(allowed, c.allowed);
    }
    // FittingExtension keeps an allowed extension and otherwise picks another: FTP mode 3 allows
    // only 2, so 0 becomes 2; FTP mode 1 allows 1 and 2, so 5 becomes 1 while 2 stays.
    EXPECT_EQ(FittingExtension(mtFtp, 3, 0), 2);
    EXPECT_EQ(FittingExtension(mtFtp, 1, 5), 1);
    EXPECT_EQ(FittingExtension(mtFtp, 1, 2), 2);
    EXPECT_EQ(FittingExtension(mtHardDisk, 2, 12), 12);
}

// The sandbox file does not exist yet, so the first block reads defaults: format, mode and
// compression come from the media set and the extension is 0.
TEST(TargetOptions, SaveAndReadBack)
{
    cvtest::Sandbox sandbox;
    const QString path = sandbox.path(u"job.cvj"_s);
    TMediaSet set;
    set.mediaType = mtFtp;
    set.format = 5;
    set.mode = 2;
    set.compression = 3;
    {
        const TIniFile job(path);
        const TTargetFormat f = ReadTargetFormat(job, 2, set);
        EXPECT_EQ(f.format, 5);
        EXPECT_EQ(f.mode, 2);
        EXPECT_EQ(f.extension, 0);
        EXPECT_EQ(ReadTargetExtras(job, 2, set).compression, 3);
    }
    {
        TIniFile job(path);
        // The initialisers are positional; the read-back shows format 2, mode 3, extension 2, then
        // compression 1, the three flags and the alternate path.
        WriteTargetFormat(job, 2, {2, 3, 2});
        WriteTargetExtras(job, 2, {1, true, true, true, u"Sicherung\\Neu"_s});
        ASSERT_TRUE(job.UpdateFile());
    }
    const TIniFile job(path);
    // Saving the extras writes ForceExecution both to the target's own section and to General.
    EXPECT_EQ(job.ReadString(u"Target#2"_s, u"ForceExecution"_s), u"1"_s);
    EXPECT_EQ(job.ReadString(u"General"_s, u"ForceExecution"_s), u"1"_s);
    const TTargetFormat f = ReadTargetFormat(job, 2, set);
    EXPECT_EQ(f.format, 2);
    EXPECT_EQ(f.mode, 3);
    EXPECT_EQ(f.extension, 2);
    const TTargetExtras e = ReadTargetExtras(job, 2, set);
    EXPECT_EQ(e.compression, 1);
    EXPECT_TRUE(e.ignoreAdvisor && e.userPrompt && e.forceAlternatePath);
    EXPECT_EQ(e.alternatePath, u"Sicherung\\Neu"_s);
    EXPECT_TRUE(NeedsUnencryptedQuestion(set, 3));
    EXPECT_FALSE(NeedsUnencryptedQuestion(set, 4));

    // An extension beyond the medium's cells falls back to date and time.
    TIniFile wide(path);
    // FTP has 7 extension cells, so 12 reads back as 1; a hard disk has 15, so 12 is kept.
    wide.WriteInteger(u"Target#2"_s, u"Extension"_s, 12);
    EXPECT_EQ(ReadTargetFormat(wide, 2, set).extension, 1);
    set.mediaType = mtHardDisk;
    EXPECT_EQ(ReadTargetFormat(wide, 2, set).extension, 12);
    wide.Clear();
}

// Paths are relative and backslash-separated. Leading and trailing backslashes are accepted. Empty
// or blank text, . or .. segments, doubled separators, a drive prefix, forward slashes, tabs and
// wildcard or redirection characters are refused.
TEST(TargetOptions, AlternatePaths)
{
    for (const QString& good : {u"Sicherung"_s, u"a\\b c\\d"_s, u"\\lead\\"_s, u"Ordner.1"_s})
        EXPECT_TRUE(IsValidAlternatePath(good)) << good.toStdString();
    for (const QString& bad :
         {u""_s, u"\\"_s, u"."_s, u".."_s, u"a\\..\\b"_s, u"a\\.\\b"_s, u"a\\\\b"_s, u"C:\\x"_s, u"a*"_s,
          u"a?"_s, u"a\"b"_s, u"a<b"_s, u"a>b"_s, u"a|b"_s, u"a\tb"_s, u"a/b"_s, u"  "_s})
        EXPECT_FALSE(IsValidAlternatePath(bad)) << bad.toStdString();
}

} // namespace
