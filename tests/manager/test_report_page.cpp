// The report, its details and the job statistics in the real window, on a
// small index and version store.
#include "../ui/screenshots.h"
#include "manager/mainform.h"
#include "manager/model/reportsearch.h"
#include "manager/pagehistory.h"
#include "manager/pagereport.h"
#include "manager/pagereportdetails.h"
#include "manager/pagerestore.h"
#include "platform/clock.h"
#include "support/foundation.h"
#include "test_report_fixture.h"
#include "testsupport/managerharness.h"
#include "testsupport/world.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeWidget>
#include <sys/stat.h>
#include <utime.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// The FakeClock fixes the present, so each archive's age group is stable: kToday falls under
// "Heute", kMonday two days earlier under "Montag", and kLastMonth under "Letzten Monat".
const QDateTime kNow(QDate(2026, 5, 6), QTime(15, 0)); // a Wednesday
const QDateTime kToday(QDate(2026, 5, 6), QTime(9, 0));
const QDateTime kMonday(QDate(2026, 5, 4), QTime(9, 0));
const QDateTime kLastMonth(QDate(2026, 4, 2), QTime(9, 0));
// brief.txt gets this time on disk and in its Texte record, so the details page finds that version
// identical to the current file.
const QDateTime kFileTime(QDate(2026, 5, 1), QTime(8, 30, 15));

// utime sets access and modification time together, in whole seconds; a failure stops only this
// helper.
void setModified(const QString& native, const QDateTime& t)
{
    struct utimbuf times
    {
        time_t(t.toSecsSinceEpoch()), time_t(t.toSecsSinceEpoch())
    };
    ASSERT_EQ(::utime(QFile::encodeName(native).constData(), &times), 0);
}

class ReportPage : public ::testing::Test
{
protected:
    // clock is declared before h, so it exists and is made current before the harness starts
    // anything. The destructor stops the harness before clearing the clock, so no page reads the
    // clock after it is gone.
    ReportPage() : clock(kNow)
    {
        platform::Clock::setCurrent(&clock);
        h.skipWelcome();
        h.sandbox.makeDir(u"b/Backups/AB-Fotos"_s);
        h.sandbox.makeDir(u"b/Backups/Texte"_s);
        // AB-Fotos is written as a full run on kLastMonth with 4 << 20 bytes and 12 files, then an
        // update on kMonday with half of each: 2 << 20 bytes and 6 files, both taking 45000 ms.
        // The chart test reads these numbers back.
        fotos = world.addArchive(
            {u"B:\\Backups\\AB-Fotos\\"_s, u"AB-Fotos"_s, 1, kMonday, kLastMonth, 12, 4 << 20, 45000});
        // Texte has only a full run, on kToday: 3 files, 70000 bytes, 350 ms; it has no update
        // entry.
        texte = world.addArchive({u"B:\\Backups\\Texte\\"_s, u"Texte"_s, 1, kToday, {}, 3, 70000, 350});
        gone = world.addArchive({u"B:\\Backups\\Gone\\"_s, u"AB-Gone"_s, 1, kToday});
        // Disc uses media type 2 on O:, a drive the sandbox does not map, yet its rows still
        // appear.
        disc =
            world.addArchive({u"O:\\Backups\\Disc\\"_s, u"Disc"_s, 2, kLastMonth, {}, 99, 9 << 20, 9000000});
        // The current files: brief.txt as saved in "Texte", urlaub.jpg changed since.
        brief = h.sandbox.writeFile(u"src/brief.txt"_s, QByteArray(50, 'b'));
        setModified(brief, kFileTime);
        urlaub = h.sandbox.writeFile(u"src/urlaub.jpg"_s, QByteArray(99, 'u'));
        // weg.txt is recorded in Texte but never written to disk, so it stands for a file that is
        // gone.
        world.writeStore({
            {win(urlaub),
             {{fotos, kFileTime, 1000}, {gone, kFileTime, 1100}, {disc, kFileTime.addDays(-20), 1200}}},
            {win(brief), {{texte, kFileTime, 50}, {fotos, kFileTime.addDays(-3), 40}}},
            {win(h.sandbox.path(u"src/weg.txt"_s)), {{texte, kFileTime, 5}}},
        });
    }
    ~ReportPage() override
    {
        h.stop();
        platform::Clock::setCurrent(nullptr);
    }
    static QString win(const QString& native) { return cvtest::windowsForm(native); }
    // The page is reached through the menu, as a user would open it.
    void openReport()
    {
        h.start({}, TPageRegistry::Product());
        ASSERT_TRUE(h.awaitPage(TPageId::Menu));
        h.form().OpenPage(TPageId::Report);
        ASSERT_TRUE(h.awaitPage(TPageId::Report));
    }
    // Page() returns the base page, and the cast assumes the Report page is a TPageReport.
    TPageReport& page() { return *static_cast<TPageReport*>(h.form().Page(TPageId::Report)); }
    // The edit text is cleared first, so each search sees only the new text; Return starts the
    // search.
    void search(const QString& text)
    {
        auto* combo = h.find<QComboBox>(u"cobReport"_s);
        combo->setEditText(QString());
        h.type(u"cobReport"_s, text);
        h.key(Qt::Key_Return);
    }
    QStringList rows()
    {
        QStringList out;
        for (const TReportRow& r : page().Rows())
            out.append(r.name() + u'@' + r.jobName);
        return out;
    }
    QString label(const QString& name) { return h.find<QLabel>(name)->text(); }
    // Archives the restore pages were asked to open (the fixture's have no
    // backup in them, so each open ends with the core's message).
    int restoreOpens()
    {
        // Page() may give no page when the restore page was never made, and the count is then 0.
        auto* restore = static_cast<TPageRestore*>(h.form().Page(TPageId::Restore));
        return restore ? restore->OpenCount() : 0;
    }

    platform::FakeClock clock;
    cvtest::ManagerHarness h;
    cvtest::ReportWorld world{h.sandbox};
    QString fotos, texte, gone, disc, brief, urlaub;
};

// "abc" is too short: it beeps once and its rows are not checked. "urlaub" lists AB-Fotos
// (kMonday) before Disc (kLastMonth) because newer archives come first; Gone's kToday row is
// missing with its folder.
TEST_F(ReportPage, SearchTextsGroupsAndHistory)
{
    openReport();
    EXPECT_EQ(label(u"lbCount"_s), u"0 Element(e)"_s);
    const struct
    {
        QString text;
        QStringList rows;
        int beeps;
    } cases[] = {
        {u"abc"_s, {}, 1},
        {u"urlaub"_s, {u"urlaub.jpg@AB-Fotos"_s, u"urlaub.jpg@Disc"_s}, 0}, // the missing folder gives no row
        // inside one archive date in the store's key order
        {u"job:ab"_s, {u"brief.txt@AB-Fotos"_s, u"urlaub.jpg@AB-Fotos"_s}, 0},
        {u"*src*"_s,
         {u"brief.txt@Texte"_s, u"weg.txt@Texte"_s, u"brief.txt@AB-Fotos"_s, u"urlaub.jpg@AB-Fotos"_s,
          u"urlaub.jpg@Disc"_s},
         0},
    };
    for (const auto& c : cases) {
        const int beeps = h.services.beeps;
        search(c.text);
        EXPECT_EQ(h.services.beeps - beeps, c.beeps) << c.text.toStdString();
        if (c.beeps == 0) {
            EXPECT_EQ(rows(), c.rows)
                << c.text.toStdString() << ": " << rows().join(u", "_s).toStdString() << " typed "
                << h.find<QComboBox>(u"cobReport"_s)->currentText().toStdString();
        }
    }
    // The label shows the count of the last search, "*src*", with its five rows.
    EXPECT_EQ(label(u"lbCount"_s), u"5 Element(e)"_s);
    // Groups by the archive's age, newest first.
    auto* list = h.find<QTreeWidget>(u"lvReport"_s);
    QStringList groups;
    for (int g = 0; g < list->topLevelItemCount(); ++g)
        groups.append(list->topLevelItem(g)->text(0));
    // The five rows fall into three age groups, as set by the fake clock.
    EXPECT_EQ(groups, (QStringList{u"Heute"_s, u"Montag"_s, u"Letzten Monat"_s}));
    EXPECT_EQ(page().Current(), 0) << "the first row is selected";
    saveScreenshot(h.form(), u"report-grouped"_s);

    // The history holds the texts that found rows, sorted, and "*" removed.
    auto* combo = h.find<QComboBox>(u"cobReport"_s);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    // "abc" found no rows and is not kept, "*src*" is kept as "src", and the list is sorted.
    EXPECT_EQ(items, (QStringList{u"job:ab"_s, u"src"_s, u"urlaub"_s}));
    TFoundation& core = h.form().Core();
    EXPECT_EQ(ReadReportHistory(core), items);
    // Delete on an entry of the open list removes it; with Shift all go.
    combo->showPopup();
    h.pump(20);
    // Row 1 of the popup is "src", so a plain Delete removes just that entry from the stored
    // history.
    combo->view()->setCurrentIndex(combo->model()->index(1, 0));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(combo->view(), &del);
    EXPECT_EQ(ReadReportHistory(core), (QStringList{u"job:ab"_s, u"urlaub"_s}));
    QKeyEvent delAll(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    // Shift+Delete clears both the stored history and the combo's items.
    QApplication::sendEvent(combo->view(), &delAll);
    EXPECT_TRUE(ReadReportHistory(core).isEmpty());
    EXPECT_EQ(combo->count(), 0);
    combo->hidePopup();

    // Leaving and opening again clears the list.
    h.click(u"btBack"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    h.form().OpenPage(TPageId::Report);
    EXPECT_TRUE(page().Rows().isEmpty());
    EXPECT_EQ(label(u"lbCount"_s), u"0 Element(e)"_s);
}

TEST_F(ReportPage, SortingByHeaderUsesTheRawFields)
{
    openReport();
    search(u"\\src\\"_s);
    // Column 2 sorts by the raw byte count, and the rows stay inside their age groups. In Heute,
    // for example, weg.txt (5) comes before brief.txt (50).
    page().SortBy(2, Qt::AscendingOrder);
    QList<qint64> sizes;
    for (const TReportRow& r : page().Rows())
        sizes.append(r.size);
    // Sorted inside each age group: Heute (5, 50), Montag (40, 1000), Letzten Monat (1200).
    EXPECT_EQ(sizes, (QList<qint64>{5, 50, 40, 1000, 1200}));
    // Sorting column 0 descending puts "weg.txt" first, ahead of "urlaub.jpg" and "brief.txt".
    page().SortBy(0, Qt::DescendingOrder);
    ASSERT_FALSE(page().Rows().isEmpty());
    EXPECT_EQ(page().Rows().first().name(), u"weg.txt"_s);
}

TEST_F(ReportPage, DropsAndDraggedRowsSearch)
{
    openReport();
    // Dropping a file searches for its path and finds both recorded versions of brief.txt.
    h.drop({brief});
    EXPECT_EQ(rows(), (QStringList{u"brief.txt@Texte"_s, u"brief.txt@AB-Fotos"_s}));
    // A report row dragged onto the search field searches its path.
    auto* combo = h.find<QComboBox>(u"cobReport"_s);
    QMimeData data;
    // The row format carries a Windows path as UTF-8. The drop must be accepted on drag-enter, and
    // the search field then takes the path as its text.
    data.setData(u"application/x-corvane-report-row"_s, win(urlaub).toUtf8());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(combo->lineEdit(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(combo->lineEdit(), &drop);
    // pump(10) lets the search started by the drop finish before the rows are read.
    h.pump(10);
    EXPECT_EQ(combo->currentText(), win(urlaub));
    EXPECT_EQ(rows(), (QStringList{u"urlaub.jpg@AB-Fotos"_s, u"urlaub.jpg@Disc"_s}));
}

TEST_F(ReportPage, RowCommandsAndRestoreRequest)
{
    openReport();
    search(u"brief.txt"_s);
    // The three commands go through the harness services, which record the file for open and
    // properties and the parent folder src for show.
    h.click(u"btOpenCurrent"_s);
    h.click(u"btOpenFolder"_s);
    h.click(u"btProperties"_s);
    EXPECT_EQ(h.services.actions,
              (QStringList{u"open:"_s + win(brief), u"show:"_s + win(h.sandbox.path(u"src"_s)),
                           u"properties:"_s + win(brief)}));
    h.click(u"btReportRestore"_s);
    // Restore is asked to open the row's archive once.
    EXPECT_EQ(restoreOpens(), 1) << "the restore pages were asked to open the row's archive";
    // A file that is gone: its commands are off.
    search(u"weg.txt"_s);
    // weg.txt does not exist, so opening it is off, while its folder src still exists and can be
    // shown.
    EXPECT_FALSE(h.find<QWidget>(u"btOpenCurrent"_s)->isEnabled());
    EXPECT_TRUE(h.find<QWidget>(u"btOpenFolder"_s)->isEnabled());
}

TEST_F(ReportPage, DetailsCompareStepAndAskBeforeRestoringAnIdenticalVersion)
{
    openReport();
    search(u"\\src\\"_s);
    page().SetCurrent(0);
    // Row 0 of the "\src\" search is brief.txt in Texte, the newest group.
    h.click(u"btReportDetails"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::ReportDetails));
    // Row 0: brief.txt in "Texte", as it is now.
    EXPECT_EQ(label(u"lbFileName"_s), u"brief.txt"_s);
    EXPECT_EQ(label(u"lbState"_s), u"identisch"_s);
    EXPECT_EQ(label(u"lbPosition"_s), u"1 von 5"_s);
    EXPECT_EQ(label(u"lbJobName"_s), u"Texte"_s);
    // The file count comes from the Texte archive's statistics (3 files), not from the search.
    EXPECT_EQ(label(u"lbFileCount"_s), u"3 Datei(en)"_s);
    EXPECT_TRUE(label(u"lbSavedSize"_s).endsWith(u" (50 Bytes)"_s)) << label(u"lbSavedSize"_s).toStdString();
    saveScreenshot(h.form(), u"report-details"_s);

    // Restoring an identical version asks first. "nein" leaves the restore pages unopened and "ja"
    // opens them once.
    h.answers = {u"nein"_s};
    h.click(u"hlReportRestore"_s);
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(h.boxTexts[0],
              u"Sind Sie sicher, dass Sie eine identische Dateiversion wiederherstellen möchten?"_s);
    EXPECT_EQ(restoreOpens(), 0) << "\"Nein\" restores nothing";
    h.answers = {u"ja"_s};
    h.click(u"hlReportRestore"_s);
    EXPECT_EQ(restoreOpens(), 1);

    // Row 1: a file that is gone.
    h.click(u"btNext"_s);
    EXPECT_EQ(label(u"lbPosition"_s), u"2 von 5"_s);
    EXPECT_EQ(label(u"lbFileName"_s), u"weg.txt"_s);
    // A missing file shows "-" for size and time and counts as different.
    EXPECT_EQ(label(u"lbCurrentSize"_s), u"-"_s);
    EXPECT_EQ(label(u"lbCurrentTime"_s), u"-"_s);
    EXPECT_EQ(label(u"lbState"_s), u"unterschiedlich"_s);
    // Row 2: the older version of brief.txt: restored without a question.
    h.key(Qt::Key_Down);
    EXPECT_EQ(label(u"lbFileName"_s), u"brief.txt"_s);
    EXPECT_EQ(label(u"lbJobName"_s), u"AB-Fotos"_s);
    // The AB-Fotos record says 40 bytes against 50 on disk, so it differs and restores without the
    // identical-version question.
    EXPECT_EQ(label(u"lbState"_s), u"unterschiedlich"_s);
    const int boxes = int(h.boxTexts.size());
    h.click(u"hlReportRestore"_s);
    EXPECT_EQ(restoreOpens(), 2);
    EXPECT_FALSE(h.boxTexts.mid(boxes).contains(
        u"Sind Sie sicher, dass Sie eine identische Dateiversion wiederherstellen möchten?"_s));
    // Key_Left steps back one row, from position 3 to 2.
    h.key(Qt::Key_Left);
    EXPECT_EQ(label(u"lbPosition"_s), u"2 von 5"_s);

    // Back returns to the report with its rows and the stepped-to row.
    h.click(u"btBack"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Report));
    EXPECT_EQ(page().Rows().size(), 5);
    // The report keeps its rows, and its current row follows where the details page stepped to
    // (row 1), not the row the details page was opened from.
    EXPECT_EQ(page().Current(), 1);
}

TEST_F(ReportPage, LimitStopsWithTheMessage)
{
    QList<QPair<QString, QList<cvtest::ReportWorld::Version>>> files;
    // ReportRowLimit + 1 files, all in the Disc archive, whose folder needs no check.
    for (int i = 0; i < ReportRowLimit + 1; ++i)
        files.append({u"C:\\viele\\datei%1.txt"_s.arg(i), {{disc, kFileTime, i}}});
    world.writeStore(files);
    openReport();
    search(u"viele"_s);
    EXPECT_EQ(page().Rows().size(), ReportRowLimit);
    // Exactly one message box comes up, and it holds the limit text with both of its sentences.
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(h.boxTexts[0].startsWith(u"Die Abfrage ergab mehr als 10.000 Übereinstimmungen."_s));
    EXPECT_TRUE(h.boxTexts[0].endsWith(u"Bitte präzisieren Sie den Suchbegriff."_s));
}

TEST_F(ReportPage, StatisticsWithChart)
{
    openReport();
    h.click(u"hlJobHistory"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::History));
    auto& history = *static_cast<TPageHistory*>(h.form().Page(TPageId::History));
    auto* list = h.find<QTreeWidget>(u"lvHistory"_s);
    QStringList groups;
    for (int g = 0; g < list->topLevelItemCount(); ++g)
        groups.append(list->topLevelItem(g)->text(0));
    // The history page groups by job name in alphabetical order, one group per archive.
    EXPECT_EQ(groups, (QStringList{u"AB-Fotos"_s, u"AB-Gone"_s, u"Disc"_s, u"Texte"_s}));
    EXPECT_EQ(label(u"lbCount"_s), u"4 Element(e)"_s);
    // "Texte" had only a full run: its update columns are empty.
    const QTreeWidgetItem* texteRow = list->topLevelItem(3)->child(0);
    // Texte had no update run, so columns 6 to 10 stay empty; column 5 shows its full run's 350
    // ms.
    for (int c = 6; c < 11; ++c)
        EXPECT_TRUE(texteRow->text(c).isEmpty()) << c;
    EXPECT_EQ(texteRow->text(5), u"350 ms"_s);
    const QTreeWidgetItem* fotosRow = list->topLevelItem(0)->child(0);
    // AB-Fotos's 45000 ms show as "45 sec" in column 10, with the update columns filled.
    EXPECT_EQ(fotosRow->text(10), u"45 sec"_s);
    EXPECT_FALSE(fotosRow->text(6).isEmpty());
    // The chart of the selected job holds the row's values.
    EXPECT_EQ(history.ChartJob(), u"AB-Fotos"_s);
    ASSERT_EQ(history.ChartBars().size(), 1);
    // The chart's values come from the two index entries of AB-Fotos: 4 << 20 bytes for the full
    // run and half of that, 2 << 20, for the update.
    EXPECT_EQ(history.ChartBars()[0].fullBytes, 4 << 20);
    EXPECT_EQ(history.ChartBars()[0].updateBytes, 2 << 20);
    saveScreenshot(h.form(), u"history-chart"_s);
    history.SelectJob(u"Disc"_s);
    // Selecting Disc redraws the chart with that job's single full run of 9 << 20 bytes.
    EXPECT_EQ(history.ChartBars()[0].fullBytes, 9 << 20);
    h.click(u"btBack"_s);
    EXPECT_TRUE(h.awaitPage(TPageId::Report));
}

} // namespace
