/*
 * Checks the one-time import of earlier-generation .crv job files into the current job folder.
 * RunEarlierJobImport finds the old folder through the BackupData entry in the stored Shell
 * Folders settings and converts each .crv file. It records imported, skipped and failed paths in
 * TJobImportResult. The ImportDone flag in the Info section is set after a run with no failures
 * and stays clear after a failed write; once it is set, the import returns false and does nothing.
 * The conversion helpers rewrite the trailing ;n flag of folder and file-type values.
 */
#include "jobmodel/jobfile.h"
#include "jobmodel/jobimport.h"

#include "support/foundation.h"
#include "support/settingsdb.h"
#include "testsupport/sandbox.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace cv;

TEST(JobImport, ValueConversions)
{
    cvtest::Sandbox box;
    // The exact 66-character extension list that a folder value may start with; the size check
    // guards the literal itself.
    const QString list = u"EXE,DLL,COM,CPL,BIN,SCR,TMP,INF,PNF,CMD,JSE,JS,WSC,WSF,WSH,VBS,VBE"_s;
    ASSERT_EQ(list.size(), 66);
    struct Case
    {
        QString from, to;
    };
    // For folders, flag 1 becomes 2 and 0 stays 0, but a bare * or empty pattern with 0 becomes an
    // empty pattern with 1. The list is removed only as a whole leading match: before ,LOG it goes
    // together with its comma, while listX ends in VBEX, which does not match, so nothing is
    // removed. Removal does not raise a 0 flag, so list;0 gives ;0.
    const Case folders[] = {
        {u"*;0"_s, u";1"_s},
        {u";0"_s, u";1"_s},
        {u"ABC;1"_s, u"ABC;2"_s},
        {u"ABC;0"_s, u"ABC;0"_s}, // an excluded folder stays excluded
        {list + u";1"_s, u";2"_s},
        {list + u";0"_s, u";0"_s},
        {list + u",LOG;1"_s, u"LOG;2"_s}, // no empty item left in front
        {list + u"X,LOG;1"_s, list + u"X,LOG;2"_s},
        {u""_s, u""_s},
    };
    for (const Case& c : folders)
        EXPECT_EQ(ConvertEarlierFolderValue(c.from), c.to) << qPrintable(c.from);
    // File-type flags go from 0 to 1 and from 1 to 2; 2 stays 2, and an empty value stays empty.
    const Case types[] = {{u"JPG;0"_s, u"JPG;1"_s}, {u"JPG;1"_s, u"JPG;2"_s}, {u"JPG;2"_s, u"JPG;2"_s}, {u""_s, u""_s}};
    for (const Case& c : types)
        EXPECT_EQ(ConvertEarlierFileTypeValue(c.from), c.to) << qPrintable(c.from);
}

TEST(JobImport, ImportsEarlierJobFilesOnce)
{
    cvtest::Sandbox box;
    box.makeDir(u"T/Config"_s);
    // The earlier generation wrote 8-bit files.
    box.writeFile(u"T/Old/Fotos.crv"_s, "[General]\r\n03=other\r\n[Files]\r\nC:\\B\xFC" "cher\\a.txt=1\r\nC:\\x.txt=0\r\n"
                                        "[File Types]\r\nC:\\Bilder\\=JPG,PNG;1\r\n"
                                        "[Folders]\r\nC:\\Daten\\=*;0\r\nC:\\Temp\\=ABC;0\r\n");
    // Own and Empty differ from Fotos only in their General 03 value; both end up skipped, with no
    // job written.
    box.writeFile(u"T/Old/Own.crv"_s, "[General]\r\n03={98D1DBA4-55BB-49C3-81AF-E697939DC3EB}x\r\n[Files]\r\nC:\\a=1\r\n");
    box.writeFile(u"T/Old/Empty.crv"_s, "[General]\r\n03=\r\n[Other]\r\nK=1\r\n");
    box.writeFile(u"T/Old/Taken.crv"_s, "[Files]\r\nC:\\a=1\r\n");
    box.writeFile(u"T/Old/notes.txt"_s, "[Files]\r\nC:\\a=1\r\n");
    const QByteArray taken = "[General]\r\nCategory=2\r\n";
    box.writeFile(u"T/Config/Taken.cvj"_s, taken);

    TFoundation core;
    ASSERT_TRUE(core.Open());
    // No folder named: nothing runs and the flag stays clear.
    EXPECT_FALSE(RunEarlierJobImport(core, u"T:\\Config\\"_s));
    EXPECT_FALSE(core.ReadBool(u"Info"_s, u"ImportDone"_s, false));

    SettingsDb db(core.StorePath());
    // Registers the old folder as the BackupData shell folder, where the import looks for .crv
    // files. It is given without a trailing backslash here and with one in the next test.
    ASSERT_TRUE(db.setValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"_s,
                            SettingsValue::fromText(u"BackupData"_s, u"T:\\Old"_s)));
    TJobImportResult r;
    ASSERT_TRUE(RunEarlierJobImport(core, u"T:\\Config\\"_s, &r));
    EXPECT_TRUE(core.ReadBool(u"Info"_s, u"ImportDone"_s, false));
    EXPECT_EQ(r.imported, QStringList{u"T:\\Config\\Fotos.cvj"_s});
    // Own, Empty and Taken are skipped. notes.txt is not counted, since it does not end in .crv.
    EXPECT_EQ(r.skipped.size(), 3);
    EXPECT_TRUE(r.failed.isEmpty());

    EXPECT_FALSE(QFileInfo::exists(box.path(u"T/Config/Own.cvj"_s)));
    EXPECT_FALSE(QFileInfo::exists(box.path(u"T/Config/Empty.cvj"_s)));
    // A job file that already exists keeps its bytes exactly, and is not overwritten.
    QFile t(box.path(u"T/Config/Taken.cvj"_s));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), taken);

    const TIniFile job(u"T:\\Config\\Fotos.cvj"_s);
    // Sections are renamed: File Types becomes FileTypes and Folders becomes Folder. General holds
    // only Category 4 and CheckImport, and the old 03 key is not carried over.
    EXPECT_EQ(job.ReadSections(), (QStringList{u"General"_s, u"Files"_s, u"FileTypes"_s, u"Folder"_s}));
    EXPECT_EQ(job.ReadSection(jobsec::General), (QStringList{u"Category"_s, u"CheckImport"_s}));
    EXPECT_EQ(job.ReadInteger(jobsec::General, jobkey::Category, -1), 4);
    EXPECT_TRUE(job.ReadBool(jobsec::General, jobkey::CheckImport, false));
    // The 8-bit byte in the old key comes back as ü.
    EXPECT_EQ(job.ReadString(jobsec::Files, u"C:\\Bücher\\a.txt"), u"1"_s);
    EXPECT_EQ(job.ReadString(jobsec::Files, u"C:\\x.txt"), u"0"_s);
    EXPECT_EQ(job.ReadString(jobsec::FileTypes, u"C:\\Bilder\\"), u"JPG,PNG;2"_s);
    EXPECT_EQ(job.ReadString(jobsec::Folder, u"C:\\Daten\\"), u";1"_s);
    EXPECT_EQ(job.ReadString(jobsec::Folder, u"C:\\Temp\\"), u"ABC;0"_s);

    // Once done, it does not run again.
    QFile::remove(box.path(u"T/Config/Fotos.cvj"_s));
    EXPECT_FALSE(RunEarlierJobImport(core, u"T:\\Config\\"_s));
    // The deleted Fotos.cvj is not recreated, which shows no second import took place.
    EXPECT_FALSE(QFileInfo::exists(box.path(u"T/Config/Fotos.cvj"_s)));
}

TEST(JobImport, FailedWriteLeavesTheFlagClear)
{
    cvtest::Sandbox box;
    box.writeFile(u"T/Old/A.crv"_s, "[Files]\r\nC:\\a=1\r\n");
    TFoundation core;
    ASSERT_TRUE(core.Open());
    SettingsDb db(core.StorePath());
    ASSERT_TRUE(db.setValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"_s,
                            SettingsValue::fromText(u"BackupData"_s, u"T:\\Old\\"_s)));
    TJobImportResult r;
    // The target folder does not exist, so writing A fails. The call still returns true because an
    // import ran, and the failure is listed in r.failed.
    ASSERT_TRUE(RunEarlierJobImport(core, u"T:\\NoSuchFolder\\"_s, &r));
    EXPECT_EQ(r.failed.size(), 1);
    // With a failed file the flag stays clear, so a later call runs the import again.
    EXPECT_FALSE(core.ReadBool(u"Info"_s, u"ImportDone"_s, false));
}
