// The report search without a window: texts, the job prefix, the
// existence rule, the row limit, the history, and the one opener of the
// version store that the search shares with the restore.
#include "manager/model/reportsearch.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "test_report_fixture.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Three archive dates a day apart. The cases expect rows with the newest archive first, so kDay3
// comes before kDay2, and kDay2 before kDay1.
const QDateTime kDay1(QDate(2026, 5, 1), QTime(9, 0));
const QDateTime kDay2(QDate(2026, 5, 2), QTime(9, 0));
const QDateTime kDay3(QDate(2026, 5, 3), QTime(9, 0));

class ReportSearchTest : public ::testing::Test
{
protected:
    ReportSearchTest()
    {
        // Only the AB-Fotos and Texte folders exist. The Gone archive's folder is never made,
        // while the Disc archive (media type 2, on O:) has no folder at all.
        box.makeDir(u"b/Backups/AB-Fotos"_s);
        box.makeDir(u"b/Backups/Texte"_s);
        // addArchive hands out ids in call order as hex from 0x60000000 + 1, so fotos, texte, gone
        // and disc are "60000001" to "60000004".
        fotos = world.addArchive({u"B:\\Backups\\AB-Fotos\\"_s, u"AB-Fotos"_s, 1, kDay1});
        texte = world.addArchive({u"B:\\Backups\\Texte\\"_s, u"Texte"_s, 1, kDay2});
        gone = world.addArchive({u"B:\\Backups\\Gone\\"_s, u"AB-Gone"_s, 1, kDay3});
        disc = world.addArchive({u"O:\\Backups\\Disc\\"_s, u"Disc"_s, 2, kDay3});
        // urlaub.jpg is recorded in three archives and brief.txt in two. orphan.txt names id
        // "0000ABCD", which the index does not hold.
        world.writeStore({
            {u"C:\\home\\anna\\Bilder\\urlaub.jpg"_s,
             {{fotos, kDay1, 1000}, {gone, kDay3, 1100}, {disc, kDay3, 1200}}},
            {u"C:\\home\\anna\\Texte\\brief.txt"_s, {{texte, kDay2, 50}, {fotos, kDay1, 40}}},
            {u"C:\\home\\anna\\Texte\\orphan.txt"_s, {{u"0000ABCD"_s, kDay2, 5}}},
        });
    }
    // Builds a new TReportSearch for each text, so every case opens the store afresh and sees
    // everything writeStore wrote; rows are returned as "name@job".
    QStringList found(const QString& text)
    {
        TReportSearch search(world.archivesFolder(), world.indexPath());
        const TReportResult r = search.Search(text);
        QStringList out;
        for (const TReportRow& row : r.rows)
            out.append(row.name() + u'@' + row.jobName);
        return out;
    }

    cvtest::Sandbox box;
    cvtest::ReportWorld world{box};
    QString fotos, texte, gone, disc;
};

// "  URL*AUB  " must give the same rows as "urlaub", so surrounding spaces, letter case and the
// star do not change the match. "job:" matches the start of the job name, with or without a space
// after the colon.
TEST_F(ReportSearchTest, TextsFindTheVersionsTheyShould)
{
    const struct
    {
        QString text;
        QStringList rows; // newest archive first
    } cases[] = {
        // the removed hard-disk folder gives no row, the optical row stays
        {u"urlaub"_s, {u"urlaub.jpg@Disc"_s, u"urlaub.jpg@AB-Fotos"_s}},
        {u"  URL*AUB  "_s, {u"urlaub.jpg@Disc"_s, u"urlaub.jpg@AB-Fotos"_s}},
        {u"job:ab"_s, {u"urlaub.jpg@AB-Fotos"_s, u"brief.txt@AB-Fotos"_s}},
        {u"JOB: tex"_s, {u"brief.txt@Texte"_s}},
        {u"anna\\texte"_s,
         {u"brief.txt@Texte"_s, u"brief.txt@AB-Fotos"_s}}, // an archive not in the index: no row
        {u"nichts da"_s, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c.text), c.rows) << c.text.toStdString();
}

// "abc" and "  jpg " (three characters once trimmed) and the empty text all stop at TooShort,
// while the five characters of "datei" search. IsOpen() stays false because a too-short text
// returns before the store is opened.
TEST_F(ReportSearchTest, ShortTextsSearchNothing)
{
    TReportSearch search(world.archivesFolder(), world.indexPath());
    for (const QString& text : {u"abc"_s, u"  jpg "_s, QString()}) {
        const TReportResult r = search.Search(text);
        EXPECT_EQ(r.status, TReportStatus::TooShort) << text.toStdString();
        EXPECT_TRUE(r.rows.isEmpty());
    }
    EXPECT_FALSE(search.IsOpen()) << "nothing was searched";
}

// Row 0 is the Texte version because its archive (kDay2) is newer than AB-Fotos (kDay1). sizeHex
// is 50 = 0x32 padded to 16 hex digits. archiveDate is kDay2 because addArchive without fullDate
// stamps the run with date.
TEST_F(ReportSearchTest, RowsCarryTheRecordAndTheArchive)
{
    TReportSearch search(world.archivesFolder(), world.indexPath());
    const TReportResult r = search.Search(u"brief.txt"_s);
    ASSERT_EQ(r.rows.size(), 2);
    const TReportRow& row = r.rows[0];
    EXPECT_EQ(row.sourcePath, u"C:\\home\\anna\\Texte\\brief.txt"_s);
    EXPECT_EQ(row.folder(), u"C:\\home\\anna\\Texte"_s);
    EXPECT_EQ(row.size, 50);
    EXPECT_EQ(row.sizeHex, u"0000000000000032"_s);
    EXPECT_EQ(row.modified, kDay2);
    EXPECT_EQ(row.archiveDate, kDay2);
    EXPECT_EQ(row.archiveFolder, u"B:\\Backups\\Texte\\"_s);
    EXPECT_EQ(row.archiveId, texte);
}

// The first search opens the store and leaves it open; only Reopen() makes the entry written
// afterwards visible.
TEST_F(ReportSearchTest, StoreStaysOpenUntilReopened)
{
    TReportSearch search(world.archivesFolder(), world.indexPath());
    EXPECT_EQ(search.Search(u"neu.txt"_s).rows.size(), 0);
    EXPECT_TRUE(search.IsOpen());
    world.writeStore({{u"C:\\home\\anna\\neu.txt"_s, {{texte, kDay2, 7}}}});
    EXPECT_EQ(search.Search(u"neu.txt"_s).rows.size(), 0) << "keys are read once per opening";
    search.Reopen();
    EXPECT_EQ(search.Search(u"neu.txt"_s).rows.size(), 1);
}

// ReportRowLimit + 1 files all match "datei". The progress callback gets row counts in steps of
// 100, and limit / 100 - 1 calls (99 for 10,000) means no call at the limit itself. A callback
// answering false at the first call, at 100 rows, ends with those 100 rows and Cancelled.
TEST(ReportSearchLimit, StopsAtTenThousandRows)
{
    cvtest::Sandbox box;
    cvtest::ReportWorld world(box);
    const QString id = world.addArchive({u"O:\\Disc\\"_s, u"Viele"_s, 2, kDay1});
    QList<QPair<QString, QList<cvtest::ReportWorld::Version>>> files;
    for (int i = 0; i < ReportRowLimit + 1; ++i)
        files.append({u"C:\\viele\\datei%1.txt"_s.arg(i), {{id, kDay1, i}}});
    world.writeStore(files);
    TReportSearch search(world.archivesFolder(), world.indexPath());
    int calls = 0;
    const TReportResult r = search.Search(u"datei"_s, [&calls](int rows) {
        EXPECT_EQ(rows % 100, 0);
        ++calls;
        return true;
    });
    EXPECT_EQ(r.status, TReportStatus::Limit);
    EXPECT_EQ(r.rows.size(), ReportRowLimit);
    EXPECT_EQ(calls, ReportRowLimit / 100 - 1);
    EXPECT_EQ(
        ReportLimitText(),
        u"Die Abfrage ergab mehr als 10.000 Übereinstimmungen.\r\nBitte präzisieren Sie den Suchbegriff."_s);
    // The progress can cancel.
    TReportSearch cancelled(world.archivesFolder(), world.indexPath());
    const TReportResult c = cancelled.Search(u"datei"_s, [](int) { return false; });
    EXPECT_EQ(c.status, TReportStatus::Cancelled);
    EXPECT_EQ(c.rows.size(), 100);
}

// A folder that does not exist gives Done with no rows and is left uncreated. status starts as
// Opened, so the Missing check proves OpenVersionStoreForReading wrote it.
TEST(ReportSearchStore, MissingStoreGivesNoRowsAndCreatesNothing)
{
    cvtest::Sandbox box;
    const QString folder = box.path(u"data/none"_s);
    TReportSearch search(folder, folder + u"/Index.dat"_s);
    const TReportResult r = search.Search(u"irgendwas"_s);
    EXPECT_EQ(r.status, TReportStatus::Done);
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a reader never creates the store";

    TVersionStoreRead status = TVersionStoreRead::Opened;
    EXPECT_FALSE(OpenVersionStoreForReading(folder, &status));
    EXPECT_EQ(status, TVersionStoreRead::Missing);
    // Unreadable files are told apart from missing ones.
    box.writeFile(u"bad/Storage.key"_s, "a\r\nb\r\n");
    box.writeFile(u"bad/Storage.dat"_s, "x\r\n");
    OpenVersionStoreForReading(box.path(u"bad"_s), &status);
    EXPECT_NE(status, TVersionStoreRead::Missing);
}

// AddToReportHistory returns true for a new text and false for a repeated one. Reading gives the
// texts sorted, and WriteReportHistory replaces the whole list.
TEST(ReportHistory, SortedAddedOnceAndStored)
{
    cvtest::Sandbox box;
    TFoundation core;
    ConfigureFoundation(core);
    ASSERT_TRUE(core.Open());
    EXPECT_TRUE(ReadReportHistory(core).isEmpty());
    EXPECT_TRUE(AddToReportHistory(core, u"zebra"_s));
    EXPECT_TRUE(AddToReportHistory(core, u"Affe"_s));
    EXPECT_FALSE(AddToReportHistory(core, u"zebra"_s));
    EXPECT_EQ(ReadReportHistory(core), (QStringList{u"Affe"_s, u"zebra"_s}));
    WriteReportHistory(core, {u"b"_s});
    EXPECT_EQ(ReadReportHistory(core), QStringList{u"b"_s});
}

} // namespace
