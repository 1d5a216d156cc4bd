// What the restore knows of an archive's files from this computer's version
// store: the records of that archive only, and of the paths it expects.
#include "platform/paths.h"
#include "records/archiveindex.h"
#include "records/versionrecord.h"
#include "records/versionstore.h"
#include "restore/restoreenvironment.h"
#include "restore/savedversions.h"
#include "support/quickdatabase.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

struct World
{
    World()
    {
        box.setDrives(u"C=/"_s);
        // The restore environment takes the data path in Windows form with a trailing backslash.
        env.dataPath = platform::toWindowsPath(box.makeDir(u"data"_s)) + u'\\';
        const QString index = box.path(u"data/Log/Archives/Index.dat"_s);
        // The Log/Archives folder must exist before the index can be written.
        QDir().mkpath(QFileInfo(index).path());
        for (const QString& folder : {u"B:\\Neu\\"_s, u"B:\\Alt\\"_s}) {
            TArchiveStats st;
            st.archiveId = GetArchiveId(index, folder);
            st.jobStart = QDateTime(QDate(2026, 5, 2), QTime(10, 0));
            st.jobName = u"Job"_s;
            st.format = 2;
            EXPECT_TRUE(bool(WriteArchiveIndexEntry(index, st)));
            ids.append(st.archiveId);
        }
    }

    // Source path -> chain, in the order of the store's lines.
    void store(const QList<std::pair<QString, QString>>& lines) const
    {
        // Lines added between BeginUpdate and EndUpdate reach the store only if EndUpdate
        // succeeds.
        auto db = NewVersionStore(box.path(u"data/Log/Archives"_s));
        ASSERT_TRUE(db->Open());
        db->BeginUpdate();
        for (const auto& [path, chain] : lines)
            db->Put(path, chain);
        ASSERT_TRUE(db->EndUpdate());
    }

    QString entry(int archive, qint64 size) const
    {
        // One chain element is "#", an archive id and an encoded record with a fixed time and the
        // given size; a chain is such elements joined in a row.
        return u"#"_s + ids.at(archive) + EncodeVersionRecord(133000000000000000ULL, size);
    }

    cvtest::Sandbox box;
    TRestoreEnvironment env;
    QStringList ids; // of the folders Neu and Alt

};

// Yields the record's size, or nullopt when the archive has no record for the path.
std::optional<qint64> sizeOf(TSavedVersions& v, const QString& path)
{
    const std::optional<TVersionRecord> r = v.of(path);
    return r ? std::optional<qint64>(r->size) : std::nullopt;
}

} // namespace

TEST(SavedVersions, RecordsOfTheArchiveOnly)
{
    World w;
    // a.txt has records in both archives, and Neu sees its own size 5, not Alt's 7. kaputt.txt
    // carries Neu's id followed by text that is not a record.
    w.store({{u"C:\\a.txt"_s, w.entry(1, 7) + w.entry(0, 5)},
             {u"C:\\b.txt"_s, w.entry(1, 9)},
             {u"C:\\c.txt"_s, w.entry(0, 11)},
             {u"C:\\kaputt.txt"_s, u"#"_s + w.ids.at(0) + u"XYZ"_s}});
    const struct
    {
        const char* what;
        QStringList expected;
        std::optional<qint64> a, b, c, kaputt;
    } cases[] = {
        {"every record of the archive", {}, 5, std::nullopt, 11, std::nullopt},
        {"expected paths only", {u"C:\\a.txt"_s, u"C:\\b.txt"_s}, 5, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        TSavedVersions v(w.env, u"B:\\Neu\\"_s);
        for (const QString& p : tc.expected)
            v.Expect(p);
        EXPECT_EQ(sizeOf(v, u"C:\\a.txt"_s), tc.a);
        EXPECT_EQ(sizeOf(v, u"C:\\b.txt"_s), tc.b);
        EXPECT_EQ(sizeOf(v, u"C:\\c.txt"_s), tc.c);
        EXPECT_EQ(sizeOf(v, u"C:\\kaputt.txt"_s), tc.kaputt);
        EXPECT_EQ(sizeOf(v, u"C:\\A.TXT"_s), std::nullopt); // exact case
    }
    TSavedVersions other(w.env, u"B:\\Alt\\"_s);
    EXPECT_EQ(sizeOf(other, u"C:\\b.txt"_s), 9);
    // A folder missing from the index has no id, so no record matches.
    TSavedVersions unknown(w.env, u"B:\\Fremd\\"_s);
    EXPECT_EQ(sizeOf(unknown, u"C:\\a.txt"_s), std::nullopt);
}

// A store whose files cannot be read tells nothing, not a part of it.
TEST(SavedVersions, UnreadableStoreKnowsNothing)
{
    World w;
    w.store({{u"C:\\a.txt"_s, w.entry(0, 5)}});
    const QString data = w.box.path(u"data/Log/Archives/Storage.dat"_s);
    ASSERT_TRUE(QFile::remove(data));
    // A folder in the place of Storage.dat makes reading that file fail.
    ASSERT_TRUE(QDir().mkpath(data)); // unreadable, and no copy to stand in
    TSavedVersions v(w.env, u"B:\\Neu\\"_s);
    EXPECT_EQ(sizeOf(v, u"C:\\a.txt"_s), std::nullopt);
}
