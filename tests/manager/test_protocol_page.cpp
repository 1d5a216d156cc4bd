// The protocol page in the real window: filters, the job menu, drawing,
// notices, the row popup and the HTML export, on a small day file.
#include "../ui/screenshots.h"
#include "manager/mainform.h"
#include "manager/model/protocolexport.h"
#include "manager/pageprotocol.h"
#include "manager/protocoldelegate.h"
#include "platform/clock.h"
#include "records/protocolformat.h"
#include "testsupport/managerharness.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// The fake clock stands at 15:00 on this day, so the page opens on it.
const QDate kToday(2013, 5, 2);
const QDateTime kNoon(kToday, QTime(12, 0, 0));

// Lines for another day need that day passed in, so they carry its date.
QByteArray line(int second, TProtocolLevel level, const QString& text, const QDate& day = kToday)
{
    return FormatProtocolLine(QDateTime(day, QTime(12, 0, 0)).addSecs(second), level, text);
}

class ProtocolPage : public ::testing::Test
{
protected:
    ProtocolPage() : clock(QDateTime(kToday, QTime(15, 0, 0)))
    {
        platform::Clock::setCurrent(&clock);
        h.skipWelcome();
        // Written as Beta before Alpha, so the Alpha, Beta order of the job menu cannot come from
        // creation order.
        for (const QString& job : {u"Beta"_s, u"Alpha"_s}) {
            QFile f(h.sandbox.jobFile(job));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[General]\r\n");
        }
    }
    ~ProtocolPage() override
    {
        h.stop();
        platform::Clock::setCurrent(nullptr);
    }
    QString dayFile(const QDate& day) const
    {
        return h.sandbox.dataDir() + u"/Log/SysLog/"_s + ProtocolDayFileName(day);
    }
    // The log folder is created first, because QFile does not create missing folders.
    void writeDay(const QDate& day, const QByteArray& content)
    {
        QDir().mkpath(h.sandbox.dataDir() + u"/Log/SysLog"_s);
        QFile f(dayFile(day));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void startShowLog()
    {
        // "/SHOWLOG" starts the form directly on the protocol page.
        h.start({u"/SHOWLOG"_s}, TPageRegistry::Product());
        ASSERT_TRUE(h.awaitPage(TPageId::Protocol));
    }
    TPageProtocol& page() { return *static_cast<TPageProtocol*>(h.form().Page(TPageId::Protocol)); }
    QListView* list() { return h.find<QListView>(u"lvProtocol"_s); }
    // Row texts as the list shows them, as "hh:mm:ss text".
    QStringList shown()
    {
        QStringList texts;
        const QAbstractItemModel* m = list()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            texts.append(m->index(r, 0).data().toString());
        return texts;
    }
    QString count() { return h.find<QLabel>(u"lbCount"_s)->text(); }
    // isHidden reflects the indicator's own show or hide state, even while a parent is not
    // visible.
    bool errorsLit() { return !h.find<QLabel>(u"igProErrors"_s)->isHidden(); }
    // Clicks only when the box differs, so the page reacts as to a user's click. Asking for the
    // current state does nothing.
    void check(const QString& box, bool on)
    {
        auto* b = h.find<QCheckBox>(box);
        if (b->isChecked() != on)
            b->click();
        h.pump(5);
    }

    platform::FakeClock clock;
    cvtest::ManagerHarness h;
};

QByteArray fixture()
{
    // The job begin and end lines are never shown, whatever the filters.
    return line(0, TProtocolLevel::System, u"Programmstart"_s) +
           line(1, TProtocolLevel::Error, u"Fehler draußen"_s) +
           line(2, TProtocolLevel::JobBegin, u"Alpha"_s) +
           line(3, TProtocolLevel::System, u"Alpha beginnt"_s) +
           line(4, TProtocolLevel::History, u"Gesichert:\u00A0C:\\home\\anna\\brief.txt"_s) +
           line(5, TProtocolLevel::JobEnd, QString()) + line(6, TProtocolLevel::JobBegin, u"Beta"_s) +
           line(7, TProtocolLevel::Error, u"Beta kaputt"_s) + line(8, TProtocolLevel::JobEnd, QString()) +
           line(9, TProtocolLevel::RestoreDone, u"C:\\home\\anna\\a<b>&c.txt wiederhergestellt"_s);
}

TEST_F(ProtocolPage, DayWithoutFileIsEmpty)
{
    startShowLog();
    EXPECT_EQ(h.find<QDateEdit>(u"dtpProtocol"_s)->date(), kToday) << "today on opening";
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(count(), u"0 Element(e)"_s);
    EXPECT_FALSE(errorsLit());
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u'\n').toStdString();
    saveScreenshot(h.form(), u"protocol-empty"_s);
}

TEST_F(ProtocolPage, CategoriesJobFilterAndSearch)
{
    writeDay(kToday, fixture());
    startShowLog();
    // The defaults show the four system and error lines, including those outside any job.
    EXPECT_EQ(shown(), (QStringList{u"12:00:00 Programmstart"_s, u"12:00:01 Fehler draußen"_s,
                                    u"12:00:03 Alpha beginnt"_s, u"12:00:07 Beta kaputt"_s}));
    EXPECT_EQ(count(), u"4 Element(e)"_s);
    EXPECT_TRUE(errorsLit());
    saveScreenshot(h.form(), u"protocol-defaults"_s);

    // A level-8 line only with "Sonstige".
    EXPECT_FALSE(shown().join(u'|').contains(u"wiederhergestellt"_s));
    check(u"cbProOther"_s, true);
    check(u"cbProHistory"_s, true);
    // The history line at 12:00:04 and the restore line at 12:00:09 join, giving 6.
    EXPECT_EQ(shown().size(), 6);
    EXPECT_TRUE(shown().last().endsWith(u"wiederhergestellt"_s));
    saveScreenshot(h.form(), u"protocol-all-categories"_s);

    // With a job filter: lines outside any job are hidden, only that job's errors count.
    page().SetJobFilter(u"Alpha"_s);
    h.pump(5);
    EXPECT_EQ(shown(), (QStringList{u"12:00:03 Alpha beginnt"_s,
                                    u"12:00:04 Gesichert:\u00A0C:\\home\\anna\\brief.txt"_s}));
    EXPECT_FALSE(errorsLit());
    page().SetJobFilter(u"Beta"_s);
    h.pump(5);
    EXPECT_TRUE(errorsLit());
    saveScreenshot(h.form(), u"protocol-job-filter"_s);
    // Cleared so the menu and search checks below see all lines again.
    page().SetJobFilter({});

    // The job menu: "Alle Aufträge", a line, the job files.
    QMenu* jobs = h.form().findChild<QMenu*>(u"mnProJobs"_s);
    ASSERT_NE(jobs, nullptr);
    // Emitting aboutToShow fills the menu without popping it up.
    Q_EMIT jobs->aboutToShow();
    QStringList entries;
    for (QAction* a : jobs->actions())
        entries.append(a->isSeparator() ? u"-"_s : a->text());
    EXPECT_EQ(entries, (QStringList{u"Alle Aufträge"_s, u"-"_s, u"Alpha"_s, u"Beta"_s}));

    // Search over the time and the text.
    h.type(u"edSearch"_s, u"12:00:07"_s);
    h.key(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList{u"12:00:07 Beta kaputt"_s});
    saveScreenshot(h.form(), u"protocol-search"_s);
    h.key(Qt::Key_Escape);
    // Escape drops the search, and the filters from before are back.
    EXPECT_EQ(shown().size(), 6);
}

TEST_F(ProtocolPage, LevelEightRowIsDrawnInItsColours)
{
    writeDay(kToday, fixture());
    startShowLog();
    check(u"cbProOther"_s, true);
    QListView* view = list();
    // With Other on, the last row is the 12:00:09 restore line.
    const int row = view->model()->rowCount() - 1;
    view->scrollToBottom();
    h.pump(10);
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    ASSERT_TRUE(rect.isValid());
    const QPixmap grabbed = view->viewport()->grab();
    const QImage image = grabbed.toImage();
    // The grab is in device pixels, so logical coordinates are scaled by the pixel ratio.
    const qreal ratio = grabbed.devicePixelRatio();
    const auto pixel = [&](int x, int y) {
        return QColor(image.pixel(int(x * ratio), int(y * ratio))).name();
    };
    // The text box starts after the time column. One pixel inside the column's right edge lies on
    // the frame line.
    const int timeWidth = TProtocolDelegate::TimeWidth(view->font());
    EXPECT_EQ(pixel(rect.left() + 1, rect.top() + 1), u"#ebe8f0"_s) << "time box";
    EXPECT_EQ(pixel(rect.left() + timeWidth + 2, rect.top() + 1), u"#ebe8f0"_s) << "text box";
    EXPECT_EQ(pixel(rect.left() + timeWidth - 1, rect.top() + 2), u"#d6cde0"_s) << "frame line";
    // A system row above it in its own colours.
    const QRect first = view->visualRect(view->model()->index(row - 1, 0));
    EXPECT_NE(pixel(first.left() + 1, first.top() + 1), u"#ebe8f0"_s);
}

TEST_F(ProtocolPage, NoticeRebuildsOnlyTodayAndDaysStep)
{
    writeDay(kToday, line(0, TProtocolLevel::System, u"eins"_s));
    const QDate yesterday = kToday.addDays(-1);
    writeDay(yesterday, line(0, TProtocolLevel::System, u"gestern"_s, yesterday));
    startShowLog();
    EXPECT_EQ(shown(), QStringList{u"12:00:00 eins"_s});
    ASSERT_TRUE(AppendProtocolFile(dayFile(kToday), line(1, TProtocolLevel::System, u"zwei"_s)));
    // The notice rebuilds the list while today is the day shown.
    h.form().HandleNotice(25);
    EXPECT_EQ(shown().size(), 2);

    h.click(u"btPrevDay"_s);
    EXPECT_EQ(h.find<QDateEdit>(u"dtpProtocol"_s)->date(), yesterday);
    EXPECT_EQ(shown(), QStringList{u"12:00:00 gestern"_s});
    ASSERT_TRUE(
        AppendProtocolFile(dayFile(yesterday), line(1, TProtocolLevel::System, u"später"_s, yesterday)));
    h.form().HandleNotice(25);
    // Yesterday's appended line stays unseen until F5.
    EXPECT_EQ(shown().size(), 1) << "another day is not rebuilt by the notice";
    h.key(Qt::Key_F5);
    EXPECT_EQ(shown().size(), 2) << "F5 rebuilds it";
    h.click(u"btNextDay"_s);
    // Today already held two lines from the earlier notice.
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(ProtocolPage, PopupCopiesAndOpens)
{
    writeDay(kToday, fixture());
    startShowLog();
    check(u"cbProHistory"_s, true);
    check(u"cbProOther"_s, true);
    const QStringList rows = shown();
    const int named = int(rows.indexOf(u"12:00:04 Gesichert:\u00A0C:\\home\\anna\\brief.txt"_s));
    ASSERT_GE(named, 0);
    // Row named is the history line. Its file name follows the no-break space.
    QMenu& menu = page().RowMenu(named);
    Q_EMIT menu.aboutToShow();
    const auto action = [&menu](const char* name) {
        return menu.findChild<QAction*>(QLatin1StringView(name));
    };
    ASSERT_NE(action("acCopyText"), nullptr);
    EXPECT_TRUE(action("acCopyText")->isVisible());
    EXPECT_TRUE(action("acProperties")->isEnabled());
    action("acCopyText")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), u"Gesichert:\u00A0C:\\home\\anna\\brief.txt"_s);
    action("acCopyName")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), u"C:\\home\\anna\\brief.txt"_s);
    action("acOpenFolder")->trigger();
    action("acProperties")->trigger();
    // The fake services record each shell request instead of carrying it out: the folder to show,
    // then the file for properties.
    EXPECT_EQ(h.services.actions,
              (QStringList{u"show:C:\\home\\anna"_s, u"properties:C:\\home\\anna\\brief.txt"_s}));
    // A line without a file name: only the description can be copied.
    QMenu& plain = page().RowMenu(0);
    Q_EMIT plain.aboutToShow();
    EXPECT_TRUE(action("acCopyText")->isVisible());
    EXPECT_FALSE(action("acCopyName")->isEnabled());
    EXPECT_FALSE(action("acOpenFolder")->isEnabled());
    EXPECT_FALSE(action("acProperties")->isEnabled());
    // Popup on screen for the gallery.
    menu.popup(list()->viewport()->mapToGlobal(QPoint(20, 20)));
    h.pump(20);
    saveScreenshot(menu, u"protocol-popup"_s);
    menu.close();
}

TEST_F(ProtocolPage, ExportWritesTheShownRowsEscaped)
{
    writeDay(kToday, fixture());
    startShowLog();
    check(u"cbProOther"_s, true);
    const QString target = h.sandbox.path(u"export.html"_s);
    // The queued answer is what the save dialog returns. With no answer left, the second dialog
    // below is cancelled.
    h.services.saveAnswers = {target};
    h.click(u"hlExportProtocol"_s);
    ASSERT_EQ(h.services.saveDialogs.size(), 1);
    // Each recorded dialog is "default path|filter".
    EXPECT_TRUE(h.services.saveDialogs[0].endsWith(
        u"\\Corvane Backup Systemprotokoll.html|HTML-Dokumente (*.html)"_s))
        << h.services.saveDialogs[0].toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The export holds exactly the shown rows, each with its level.
    const QList<TExportRow> expected = {
        {u"12:00:00"_s, u"Programmstart"_s, 1},
        {u"12:00:01"_s, u"Fehler draußen"_s, 2},
        {u"12:00:03"_s, u"Alpha beginnt"_s, 1},
        {u"12:00:07"_s, u"Beta kaputt"_s, 2},
        {u"12:00:09"_s, u"C:\\home\\anna\\a<b>&c.txt wiederhergestellt"_s, 8},
    };
    EXPECT_EQ(bytes, ProtocolExportDocument(kToday, expected));
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains(u"a&lt;b&gt;&amp;c.txt wiederhergestellt"_s));
    EXPECT_FALSE(text.contains(u"a<b>"_s));

    // Cancelled: nothing written.
    QFile::remove(target);
    h.click(u"hlExportProtocol"_s);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ProtocolPage, KeysScrollTheList)
{
    QByteArray many;
    // 200 rows are more than the list can show, so the scrollbar has a range.
    for (int i = 0; i < 200; ++i)
        many += line(i, TProtocolLevel::System, u"Zeile %1"_s.arg(i));
    writeDay(kToday, many);
    startShowLog();
    QScrollBar* bar = list()->verticalScrollBar();
    // Today opens scrolled to the end.
    EXPECT_EQ(bar->value(), bar->maximum()) << "today opens at the last row";
    list()->setFocus();
    h.key(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    h.key(Qt::Key_Down);
    EXPECT_GT(bar->value(), 0);
    h.key(Qt::Key_Up);
    EXPECT_EQ(bar->value(), 0);
    h.key(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Another day opens at its first row.
    page().SetDay(kToday.addDays(-3));
    writeDay(kToday.addDays(-3), many);
    h.key(Qt::Key_F5);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
