// The overview and the storage estimate driven through the real window.
#include "jobmodel/inifile.h"
#include "manager/overviewlistmodel.h"
#include "test_sources_shared.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QStringDecoder>
#include <QTest>
#include <QTreeView>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

class Overview : public cvtest::SourcesTest
{
protected:
    // `count` empty files data/f00000.txt ... and a job saving the folder.
    void files(int count)
    {
        const QString folder = h.sandbox.makeDir(u"data"_s);
        for (int i = 0; i < count; ++i)
            QFile(folder + u"/f%1.txt"_s.arg(i, 5, 10, QChar(u'0'))).open(QIODevice::WriteOnly);
        // A job with a single Folder entry for data, written with a trailing backslash and the
        // value ";2".
        writeJob("[Folder]\r\n" + windows(u"data"_s).toUtf8() + "\\=;2\r\n");
    }
    TPageJobOverview& page() { return *static_cast<TPageJobOverview*>(h.form().Page(TPageId::JobOverview)); }
    QComboBox* pages() { return h.find<QComboBox>(u"cbPage"_s); }
    // The first and last file index shown on the open page.
    std::pair<qsizetype, qsizetype> shownRange()
    {
        // Rows whose FileAt is negative are not files and are skipped. A lo of -1 means "none
        // yet", so a page with no file rows yields (-1, -1).
        const TOverviewListModel& m = page().Model();
        qsizetype lo = -1, hi = -1;
        for (int r = 0; r < m.rowCount(); ++r) {
            const qsizetype f = m.FileAt(r);
            if (f < 0)
                continue;
            lo = lo < 0 ? f : std::min(lo, f);
            hi = std::max(hi, f);
        }
        return {lo, hi};
    }
    void selectFile(const QString& name)
    {
        auto* view = h.find<QTreeView>(u"lvOverview"_s);
        const TOverviewListModel& m = page().Model();
        for (int r = 0; r < m.rowCount(); ++r) {
            // The first row whose file path ends with the name wins.
            if (m.FileAt(r) >= 0 && m.Files().at(m.FileAt(r)).path.endsWith(name)) {
                view->setFocus();
                view->setCurrentIndex(m.index(r, 0));
                // ClearAndSelect on whole rows leaves this one row as the only selection the
                // context menu acts on.
                view->selectionModel()->select(m.index(r, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
        }
        ADD_FAILURE() << "not listed: " << name.toStdString();
    }
    void menu(const QStringList& path)
    {
        // The menu choice is queued before the menu opens. The signal is emitted directly at (4,
        // 4) instead of a real right click, and the pump lets the chosen action run.
        cvtest::ChooseInNextMenu(path);
        Q_EMIT h.find<QTreeView>(u"lvOverview"_s)->customContextMenuRequested(QPoint(4, 4));
        h.pump(20);
    }
};

TEST_F(Overview, PagesOfAThousandAndTheSecondPageOfExactlyAThousandIsEmpty)
{
    // 2500 files make pages of 1000, 1000 and 500, hence three combo items.
    files(2500);
    open(TPageId::JobOverview);
    page().List(false);
    ASSERT_EQ(page().Model().Files().size(), 2500);
    ASSERT_EQ(pages()->count(), 3);
    EXPECT_EQ(pages()->itemText(2), u"Seite 3"_s);
    // The count uses a dot as the thousands separator, and the files are empty, so the size is 0
    // Byte.
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"2.500 Element(e), 0 Byte"_s);
    h.click(u"btPageNext"_s);
    EXPECT_EQ(pages()->currentText(), u"Seite 2"_s);
    // Page 2 shows file indices 1000 to 1999.
    EXPECT_EQ(shownRange(), std::make_pair(qsizetype(1000), qsizetype(1999)));
    saveScreenshot(h.form(), u"joboverview-page2"_s);

    // Removing 1000 to 2499 leaves exactly 1000 files, a full first page.
    for (int i = 1000; i < 2500; ++i)
        QFile::remove(h.sandbox.path(u"data/f%1.txt"_s.arg(i, 5, 10, QChar(u'0'))));
    h.key(Qt::Key_F5);
    h.pump(20);
    ASSERT_EQ(page().Model().Files().size(), 1000);
    // With exactly 1000 files the combo still offers two pages, and the second one shows no rows.
    ASSERT_EQ(pages()->count(), 2);
    h.click(u"btPageNext"_s);
    EXPECT_EQ(page().Model().rowCount(), 0);
}

TEST_F(Overview, EscStopsTheListingWithItsMessageAndTheNextListingWorks)
{
    files(3000);
    open(TPageId::JobOverview);
    h.onBox = [](QDialog& box) { saveScreenshot(box, u"joboverview-cancelled"_s); };
    // Esc arrives while the collection pumps events.
    QTimer::singleShot(0, [this] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(h.find<QTreeView>(u"lvOverview"_s), &esc);
    });
    page().List(false);
    h.onBox = nullptr;
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(h.boxTexts[0], u"Die Auflistung der Elemente wurde abgebrochen."_s);
    // A cancelled listing leaves no files and no rows, and the page stays open.
    EXPECT_EQ(page().Model().Files().size(), 0);
    EXPECT_EQ(page().Model().rowCount(), 0);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::JobOverview);

    // A second listing after the cancel collects all 3000 files and shows no further box.
    page().List(false);
    EXPECT_EQ(page().Model().Files().size(), 3000);
    EXPECT_EQ(h.boxTexts.size(), 1);
}

TEST_F(Overview, ExportsWriteTheListAndEscapeTheHtml)
{
    h.sandbox.writeFile(u"data/a&b.txt"_s, "1");
    // Names with "&", "<" and a double quote exercise the HTML escaping.
    h.sandbox.writeFile(u"data/sub/<c\"d.txt"_s, "22"); // ">" is no Windows name
    writeJob("[Folder]\r\n" + windows(u"data"_s).toUtf8() + "\\=;2\r\n");
    open(TPageId::JobOverview);
    page().List(false);
    ASSERT_EQ(page().Model().Files().size(), 2);
    QStringList proposed;
    const QString out = h.sandbox.makeDir(u"out"_s);
    QString answer = out + u"/liste.txt"_s;
    // The asker records the proposed file name and returns answer. Because answer is captured by
    // reference, each menu call below can get a different target.
    SetSaveFileAsker([&](QWidget*, const QString&, const QString& p, const QString&) {
        proposed.append(QFileInfo(p).fileName());
        return answer;
    });
    menu({u"Liste exportieren"_s, u"Textformat"_s});
    answer = out + u"/liste.html"_s;
    menu({u"Liste exportieren"_s, u"HTML-Dokument"_s});
    // A folder that does not exist makes this third export fail.
    answer = out + u"/gone/liste.html"_s;
    menu({u"Liste exportieren"_s, u"HTML-Dokument"_s});
    SetSaveFileAsker(nullptr);
    EXPECT_EQ(proposed.value(0), u"Überwachte Elemente 'Daten'.txt"_s);
    EXPECT_EQ(proposed.value(1), u"Überwachte Elemente 'Daten'.html"_s);

    const QString data = windows(u"data"_s);
    QFile text(out + u"/liste.txt"_s);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // The text export is UTF-16, with one full Windows path per line and CRLF line ends.
    EXPECT_EQ(QStringDecoder(QStringDecoder::Utf16)(text.readAll()),
              data + u"\\a&b.txt\r\n"_s + data + u"\\sub\\<c\"d.txt\r\n"_s);
    QFile html(out + u"/liste.html"_s);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QStringDecoder(QStringDecoder::Utf16)(html.readAll());
    // The HTML list holds only file names, with &, < and " escaped.
    EXPECT_TRUE(page.contains(u"<li>a&amp;b.txt</li>"_s));
    EXPECT_TRUE(page.contains(u"<li>&lt;c&quot;d.txt</li>"_s));
    EXPECT_TRUE(page.startsWith(u"<HTML><HEAD><TITLE>liste</TITLE></HEAD>"_s));
    // After the successful HTML export the file is opened; the failed one produces only a message,
    // so exactly one open action is recorded.
    EXPECT_TRUE(h.services.actions.contains(u"open:"_s + windows(u"out/liste.html"_s)));
    // The failed write is said, and nothing is opened.
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_TRUE(h.boxTexts[0].startsWith(u"Die Liste konnte nicht nach "_s));
    EXPECT_EQ(h.services.actions.filter(u"open:"_s).size(), 1);
}

TEST_F(Overview, ExcludingATypeFromTheListWritesTheFirstFolderEntry)
{
    struct Case
    {
        QByteArray value;
        QString expected;
    };
    // An empty type list becomes "TMP;2"; an existing list "DOC" gets TMP put in front of it.
    for (const Case& c : {Case{";2", u"TMP;2"_s}, Case{"DOC;2", u"TMP,DOC;2"_s}}) {
        h.sandbox.writeFile(u"Data/Sub/x.TMP"_s, "x");
        // The standard global list keeps ".tmp" out; this job ignores it.
        writeJob("[General]\r\nIgnoreExclusions=1\r\n[Folder]\r\n" + windows(u"Data"_s).toUtf8() + "\\=" + c.value +
                 "\r\n");
        open(TPageId::JobOverview);
        page().List(false);
        ASSERT_EQ(page().Model().Files().size(), 1);
        selectFile(u"x.TMP"_s);
        menu({u"Dateityp ausschließen"_s});
        // The entry is read under the folder key with its trailing backslash.
        EXPECT_EQ(TIniFile(jobNative).ReadString(u"Folder"_s, windows(u"Data"_s) + u"\\"_s), c.expected);
        // After the exclusion the page lists again, and x.TMP is no longer there.
        EXPECT_EQ(page().Model().Files().size(), 0); // listed again
        // Leaving the page lets the next pass write the job afresh and open the page again.
        h.form().Back();
    }
}

TEST_F(Overview, DeleteAsksAndARefusedTrashKeepsTheRow)
{
    h.sandbox.writeFile(u"data/a.txt"_s, "1");
    h.sandbox.writeFile(u"data/b.txt"_s, "1");
    writeJob("[Folder]\r\n" + windows(u"data"_s).toUtf8() + "\\=;2\r\n");
    open(TPageId::JobOverview);
    page().List(false);
    selectFile(u"a.txt"_s);
    // A trash service returning false stands for a refused move to the recycle bin.
    h.services.trash = [](const QString&) { return false; };
    h.answers = {u"ja"_s};
    h.onBox = [](QDialog& box) {
        // The static counter is shared by every call of this lambda, so only the first box, the
        // question, is saved as a picture.
        static int n = 0;
        if (n++ == 0)
            saveScreenshot(box, u"joboverview-delete-question"_s);
    };
    menu({u"Löschen"_s});
    h.onBox = nullptr;
    // The two boxes are the delete question and a message about the recycle bin; the row stays
    // listed.
    ASSERT_EQ(h.boxTexts.size(), 2);
    EXPECT_EQ(h.boxTexts[0], u"Sind Sie sicher, dass diese Datei gelöscht werden soll?"_s);
    EXPECT_TRUE(h.boxTexts[1].contains(u"Papierkorb"_s));
    EXPECT_EQ(page().Model().Files().size(), 2);

    // With no trash override the delete goes through. The two trash actions are the refused
    // attempt and this one.
    h.services.trash = nullptr;
    h.answers = {u"ja"_s};
    selectFile(u"a.txt"_s);
    menu({u"Löschen"_s});
    EXPECT_EQ(page().Model().Files().size(), 1);
    EXPECT_EQ(h.services.actions.filter(u"trash:"_s).size(), 2);
}

TEST_F(Overview, CtrlShowOpensTheJobFileAndExclusionsAreListedStruckThrough)
{
    h.sandbox.writeFile(u"data/a.txt"_s, "1");
    h.sandbox.writeFile(u"data/b.tmp"_s, "1");
    writeJob("[Folder]\r\n" + windows(u"data"_s).toUtf8() + "\\=TMP;2\r\n");
    open(TPageId::JobOverview);
    // A Ctrl+click on btShow opens the job file itself for editing, recorded as an "edit:" action.
    QTest::mouseClick(h.find<QWidget>(u"btShow"_s), Qt::LeftButton, Qt::ControlModifier);
    h.pump(10);
    EXPECT_TRUE(h.services.actions.contains(u"edit:"_s + job));

    // Showing exclusions lists only what the TMP type keeps out, here b.tmp, and the count has no
    // byte size.
    page().findChild<QAction*>(u"actShowExcluded"_s)->trigger();
    h.pump(10);
    ASSERT_EQ(page().Model().Files().size(), 1);
    EXPECT_TRUE(page().Model().Files().at(0).path.endsWith(u"b.tmp"_s));
    EXPECT_EQ(h.find<QLabel>(u"lbCount"_s)->text(), u"1 Element(e)"_s);
    saveScreenshot(h.form(), u"joboverview-exclusions"_s);
}

TEST_F(Overview, EstimateOfOneBitmapAndOfASparseFiveGibibyteFile)
{
    // Drive C: is the sandbox root; "C:\a.bmp" is its file a.bmp.
    h.sandbox.writeFile(u"a.bmp"_s, QByteArray(26000, 'x'));
    writeJob("[Files]\r\nC:\\a.bmp=1\r\n");
    open(TPageId::JobOverview);
    h.click(u"lnEstimate"_s);
    ASSERT_EQ(h.form().CurrentPage(), TPageId::SpaceOverview);
    // 26.034 bytes / 1024 = 25,42 KB; on the next line, 10.034 / 1024 = 9,80 KB.
    EXPECT_EQ(h.find<QLabel>(u"lbTotal"_s)->text(), u"ca. 25,42 KB"_s);      // 26.034 Byte
    EXPECT_EQ(h.find<QLabel>(u"lbCompressed"_s)->text(), u"ca. 9,80 KB"_s); // 10.034 Byte
    for (const QString& name : {u"lbCdTotal"_s, u"lbDvdTotal"_s, u"lbBluRayTotal"_s, u"lbCdCompressed"_s,
                                u"lbDvdCompressed"_s, u"lbBluRayCompressed"_s})
        EXPECT_EQ(h.find<QLabel>(name)->text(), u"1 x"_s) << name.toStdString();
    saveScreenshot(h.form(), u"spaceoverview-estimate"_s);

    {
        QFile big(h.sandbox.path(u"big.vhd"_s));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Resizing to 5 << 30 bytes (5 GiB) makes a large file without writing its contents.
        ASSERT_TRUE(big.resize(5LL << 30));
    }
    writeJob("[Files]\r\nC:\\big.vhd=1\r\n");
    // Going back and clicking again estimates the job written just now.
    h.form().Back();
    h.click(u"lnEstimate"_s);
    // 5 << 30 bytes shown as 5,00 GB means GB here is 1024^3 bytes.
    EXPECT_EQ(h.find<QLabel>(u"lbTotal"_s)->text(), u"ca. 5,00 GB"_s);
    EXPECT_EQ(h.find<QLabel>(u"lbDvdTotal"_s)->text(), u"2 x"_s);
    EXPECT_EQ(h.find<QLabel>(u"lbCdTotal"_s)->text(), u"8 x"_s);
}

} // namespace
