// The entry list of a ZIP backup as the restore sees it: files only, names
// read from the archive's own directory, the shown path of a foreign
// archive moved below this user's folders.
#include "archive/zipreader.h"
#include "restore/restoreentries.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

constexpr time_t kMtime = 1600000000; // a whole even second: DOS times have two-second steps

// Entries in this order; a name ending in a separator is a folder.
const char* const kNames[] = {"C:\\Users\\anna\\", "C:/Users/anna/Docs/", "C:/Users/anna/Docs/Größe.txt",
                              "C:\\Users\\anna\\b.txt", "C:/../x.txt"};

// Builds x.zip in the sandbox with one entry per name in kNames, in that order, each stamped with
// kMtime; returns the archive path, or an empty string if libzip fails to open, add, stamp or
// close, which SetUp asserts against.
QString writeArchive(const cvtest::Sandbox& box)
{
    const QString archive = box.path(u"x.zip"_s);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &err);
    if (!za)
        return {};
    for (const char* name : kNames) {
        const size_t n = strlen(name);
        // Every name in kNames is non-empty, so n - 1 is a valid index; either separator marks a
        // folder, as in the first entry, which ends in a backslash.
        const bool folder = name[n - 1] == '/' || name[n - 1] == '\\';
        // Added as a file: zip_dir_add would append "/" to the backslash.
        zip_source_t* s = zip_source_buffer(za, name, folder ? 0 : zip_uint64_t(n), 0);
        // The UTF-8 flag keeps the umlaut name readable as UTF-8; the returned index is needed to
        // set that entry's time.
        const zip_int64_t at = zip_file_add(za, name, s, ZIP_FL_ENC_UTF_8);
        if (at < 0 || zip_file_set_mtime(za, zip_uint64_t(at), kMtime, 0) != 0)
            return {};
    }
    // The archive is written to disk only by zip_close, so a failure there also yields an empty
    // path.
    return zip_close(za) == 0 ? archive : QString();
}

} // namespace

// The archive above, opened.
class ZipEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        archive = writeArchive(box);
        ASSERT_FALSE(archive.isEmpty());
        // Every test starts from an archive that is already open.
        ASSERT_EQ(zip.Open(archive), TZipStatus::Ok);
    }

    cvtest::Sandbox box;
    QString archive;
    TZipReader zip;
};

TEST_F(ZipEntries, ReaderNamesFoldersAndTable)
{
    // The count includes the two folder entries.
    ASSERT_EQ(zip.Count(), 5);
    const struct
    {
        QString name;
        bool folder;
    } expected[] = {{u"C:/Users/anna/"_s, true},
                    {u"C:/Users/anna/Docs/"_s, true},
                    {u"C:/Users/anna/Docs/Größe.txt"_s, false},
                    {u"C:/Users/anna/b.txt"_s, false},
                    {u"C:/../x.txt"_s, false}};
    const QList<TZipEntryInfo> table = zip.Entries();
    ASSERT_EQ(table.size(), 5);
    // The reader reports backslash names with forward slashes, so the first entry reads back as a
    // folder even though it was stored with backslashes.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(zip.Name(i), expected[i].name);
        EXPECT_EQ(zip.IsDirectory(i), expected[i].folder);
        EXPECT_EQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].directory, expected[i].folder);
        // This is an exact comparison, which holds only because kMtime survives the DOS rounding
        // unchanged.
        EXPECT_EQ(table[i].lastWrite, QDateTime::fromSecsSinceEpoch(kMtime));
        EXPECT_NE(table[i].dosDateTime, 0u);
    }
    EXPECT_EQ(table[2].size, qint64(strlen(kNames[2])));
    // A name given with backslashes still finds entry 3, whose name was stored with backslashes.
    EXPECT_EQ(zip.IndexOf(u"C:\\Users\\anna\\b.txt"_s), 3);
    // -1 and 5 lie just outside the valid range 0..4; these return empty values rather than
    // failing.
    for (const int outside : {-1, 5}) {
        EXPECT_TRUE(zip.Name(outside).isEmpty());
        EXPECT_FALSE(zip.IsDirectory(outside));
        EXPECT_TRUE(zip.Entry(outside).name.isEmpty());
    }

    // An extracted file gets the entry's time.
    const QString target = box.path(u"out/b.txt"_s);
    ASSERT_EQ(zip.Extract(3, target, {}), TZipStatus::Ok);
    EXPECT_EQ(QFileInfo(target).lastModified(), QDateTime::fromSecsSinceEpoch(kMtime));
}

TEST_F(ZipEntries, RestoreEntriesOwnAndForeign)
{
    const TUserFolders saver{u"C:\\Users\\anna\\"_s, u"C:\\Users\\anna\\AppData\\Roaming\\"_s,
                             u"C:\\Users\\anna\\AppData\\Local\\"_s};
    const TUserFolders mine{u"C:\\home\\jörg\\"_s, u"C:\\home\\jörg\\.config\\"_s, u"C:\\home\\jörg\\.local\\"_s};
    const struct
    {
        const char* what;
        const TUserFolders* foreign;
        QStringList shown;
    } cases[] = {
        {"own archive", nullptr,
         {u"C:\\Users\\anna\\Docs\\Größe.txt"_s, u"C:\\Users\\anna\\b.txt"_s, u"C:\\..\\x.txt"_s}},
        {"foreign archive", &saver,
         {u"C:\\home\\jörg\\Docs\\Größe.txt"_s, u"C:\\home\\jörg\\b.txt"_s, u"C:\\..\\x.txt"_s}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // A null foreign pointer means the archive is this user's own, so the shown path is the
        // source path. With saver given, the saver's profile prefix is replaced by the profile in
        // mine, while the path containing ".." lies below no profile and is shown unchanged.
        const QList<TRestoreEntry> entries = ZipRestoreEntries(zip, tc.foreign, mine);
        ASSERT_EQ(entries.size(), 3); // the folders are left out
        const QStringList sources = {u"C:\\Users\\anna\\Docs\\Größe.txt"_s, u"C:\\Users\\anna\\b.txt"_s,
                                     u"C:\\..\\x.txt"_s};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // The two folders take indexes 0 and 1, so file i sits at zip index i + 2.
            EXPECT_EQ(entries[i].zipIndex, i + 2);
            EXPECT_EQ(entries[i].source, sources[i]);
            EXPECT_EQ(entries[i].displayPath, tc.shown[i]);
            // Only the entry whose path climbs with ".." carries a refusal.
            EXPECT_EQ(entries[i].refusal.isEmpty(), i != 2);
        }
    }
}
