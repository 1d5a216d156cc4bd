// Rules of the sources pages, the overview and the storage estimate.
#include "jobmodel/filecollection.h"
#include "jobmodel/inifile.h"
#include "manager/model/estimate.h"
#include "manager/model/extensionchooser.h"
#include "manager/model/maskhistory.h"
#include "manager/model/overview.h"
#include "manager/model/sources.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <gtest/gtest.h>


using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// The whole file is read. A file that cannot be opened yields an empty array, so a missing file
// and an empty one look the same to callers.
QByteArray readBytes(const QString& nativePath)
{
    QFile f(nativePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes are decoded as UTF-16LE, and a leading U+FEFF is dropped if the decoder kept it, so
// comparisons see only the text.
QString utf16File(const QString& nativePath)
{
    const QByteArray bytes = readBytes(nativePath);
    // A missing byte order mark is recorded as a failure, but the bytes are still decoded.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << nativePath.toStdString();
    QStringDecoder decode(QStringDecoder::Utf16LE);
    QString text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Each test gets drives C and D mapped to folders in its sandbox and a job whose [Files] lists
// C:\old.txt. The job also has an Executed key in [Target 1], which tests use to see that other
// sections survive a save.
struct JobFixture : ::testing::Test
{
    cvtest::Sandbox sandbox;
    QString job;
    void SetUp() override
    {
        sandbox.setDrives(u"C=%R/C;D=%R/D"_s);
        sandbox.makeDir(u"C"_s);
        sandbox.makeDir(u"D"_s);
        job = sandbox.writeFile(u"jobs/Daten.cvj"_s,
                                "[General]\r\nCategory=1\r\n[Files]\r\nC:\\old.txt=1\r\n[Target 1]\r\nExecuted=1\r\n");
    }
    // Renders one job section as key=value lines joined by newlines, in the order
    // ReadSectionValues returns them, so a whole section compares as one string.
    QString section(const QString& name) const
    {
        QStringList lines;
        for (const auto& [k, v] : TIniFile(job).ReadSectionValues(name))
            lines.append(k + u'=' + v);
        return lines.join(u'\n');
    }
};

TEST_F(JobFixture, FilesAreOneEntryPerPathIgnoringCaseAndPickedNamesStayWhole)
{
    TSourceList list(job, TSourceSection::Files);
    // Load reads the single existing entry, C:\old.txt.
    list.Load();
    ASSERT_EQ(list.Entries().size(), 1);
    // Typed text splits as written; the same file in other case is listed once.
    EXPECT_EQ(list.AddFiles(SplitTypedPaths(u" C:\\a.txt | C:\\A.TXT ||C:\\OLD.txt"_s)), QStringList{u"C:\\a.txt"_s});
    // A Linux name may hold "|": a picked path is added whole.
    EXPECT_EQ(list.AddFiles({u"C:\\x|y.txt"_s}), QStringList{u"C:\\x|y.txt"_s});
    // IndexOf finds old.txt despite the different case. Marking it excluded turns its value into 0
    // on save.
    list.Entries()[list.IndexOf(u"c:\\old.TXT"_s)].excluded = true;
    list.Sort();
    ASSERT_EQ(list.Save(), TSourceList::TSaveResult::Saved);
    // The sorted section has value 1 for included and 0 for excluded. Keys keep the case they were
    // first listed with, so the stored key stays "C:\old.txt" rather than the typed "c:\old.TXT".
    EXPECT_EQ(section(u"Files"_s), u"C:\\a.txt=1\nC:\\old.txt=0\nC:\\x|y.txt=1"_s);
    // Saving [Files] leaves the [Target 1] key as it was.
    EXPECT_EQ(TIniFile(job).ReadString(u"Target 1"_s, u"Executed"_s), u"1"_s);
}

TEST_F(JobFixture, SectionValuesFollowTheFlagsOfEachPage)
{
    struct Case
    {
        TSourceSection section;
        TSourceEntry entry;
        QString expected;
    };
    // The values follow one pattern. A folder or drive gains a trailing backslash ("D:" becomes
    // "D:\"), then comes the extension list, ";" and a flag. The flag is 1 when the first bool is
    // false, 2 when it is true, and 0 when the second bool is set.
    const QList<Case> cases = {
        {TSourceSection::FileTypes, {u"C:\\Data"_s, u"DOC,XLS"_s, false, false}, u"C:\\Data\\=DOC,XLS;1"_s},
        {TSourceSection::FileTypes, {u"C:\\Data"_s, u"DOC"_s, true, false}, u"C:\\Data\\=DOC;2"_s},
        {TSourceSection::Folder, {u"C:\\Data"_s, {}, false, false}, u"C:\\Data\\=;1"_s},
        {TSourceSection::Folder, {u"C:\\Data"_s, u"TMP"_s, true, false}, u"C:\\Data\\=TMP;2"_s},
        // Excluding keeps the extension list.
        {TSourceSection::Folder, {u"C:\\Data"_s, u"TMP,EXE"_s, true, true}, u"C:\\Data\\=TMP,EXE;0"_s},
        {TSourceSection::Drives, {u"D:"_s, u"TMP"_s, true, false}, u"D:\\=TMP;2"_s},
    };
    for (const Case& c : cases) {
        TSourceList list(job, c.section);
        list.Load();
        // Clearing what Load read makes the case entry the only one, so the saved section holds
        // exactly one line.
        list.Entries().clear();
        list.Put(c.entry);
        ASSERT_EQ(list.Save(), TSourceList::TSaveResult::Saved);
        EXPECT_EQ(section(SourceSectionName(c.section)), c.expected);
        // Read back, the entry is the same.
        TSourceList again(job, c.section);
        again.Load();
        ASSERT_EQ(again.Entries().size(), 1);
        EXPECT_EQ(again.Entries().first(), c.entry) << c.expected.toStdString();
    }
}

// Between Load and Save, a change to other sections is kept and does not block the save. A change
// to the list's own section makes Save refuse and write nothing.
TEST_F(JobFixture, AnotherProgramsChangeOfTheSectionWinsButARunDoesNot)
{
    TSourceList list(job, TSourceSection::Files);
    list.Load();
    list.AddFiles({u"C:\\mine.txt"_s});

    // An executor run meanwhile writes run-state keys only: saving works.
    {
        // A separate TIniFile writes and updates the file between this list's Load and its Save.
        TIniFile other(job);
        other.WriteString(u"Target 1"_s, u"ExecCounter"_s, u"7"_s);
        ASSERT_TRUE(other.UpdateFile());
    }
    ASSERT_EQ(list.Save(), TSourceList::TSaveResult::Saved);
    // The key written by the other TIniFile survives, so the save keeps keys it did not load.
    EXPECT_EQ(TIniFile(job).ReadString(u"Target 1"_s, u"ExecCounter"_s), u"7"_s);

    // Another program edits [Files]: nothing of ours is written.
    list.AddFiles({u"C:\\second.txt"_s});
    {
        TIniFile other(job);
        other.WriteInteger(u"Files"_s, u"C:\\theirs.txt"_s, 1);
        ASSERT_TRUE(other.UpdateFile());
    }
    // The bytes are taken before the refused save. Comparing them afterwards proves the file was
    // not touched at all.
    const QByteArray before = readBytes(job);
    QString message;
    EXPECT_EQ(list.Save(&message), TSourceList::TSaveResult::ChangedElsewhere);
    EXPECT_EQ(message, ChangedElsewhereText());
    EXPECT_EQ(readBytes(job), before);
    // Reloading shows the other program's entry, and the unsaved C:\second.txt is gone.
    list.Load();
    EXPECT_GE(list.IndexOf(u"C:\\theirs.txt"_s), 0);
    EXPECT_LT(list.IndexOf(u"C:\\second.txt"_s), 0);
}

TEST_F(JobFixture, AFailedSaveSaysSoAndWritesNothing)
{
    TSourceList list(job, TSourceSection::Files);
    list.Load();
    list.AddFiles({u"C:\\new.txt"_s});
    // The job was deleted meanwhile: no new file with only this section.
    ASSERT_TRUE(QFile::remove(job));
    QString message;
    // Failed comes with a non-empty message, and the next check shows the save does not recreate
    // the file.
    EXPECT_EQ(list.Save(&message), TSourceList::TSaveResult::Failed);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(QFile::exists(job));
    // A key that cannot be written is refused before anything is written.
    QFile::copy(u"/dev/null"_s, job);
    list.Load();
    // A newline inside the name makes the key unwritable. The save refuses it, and the file stays
    // empty.
    list.AddFiles({u"C:\\a\nb.txt"_s});
    EXPECT_EQ(list.Save(&message), TSourceList::TSaveResult::Failed);
    EXPECT_EQ(readBytes(job), QByteArray());
}

TEST(SourcesMask, TypedMasksAreNormalisedAndSemicolonsRefused)
{
    struct Case
    {
        QString typed;
        std::optional<QString> expected;
    };
    // " tmp, doc ," becomes "TMP,DOC": parts are trimmed and upper-cased, and empty parts are
    // dropped. "TMP,,tmp" becomes "TMP", since repeats are dropped regardless of case. Text
    // containing ";" or "|" gives nullopt.
    const QList<Case> cases = {
        {u" tmp, doc ,"_s, u"TMP,DOC"_s}, {u"TMP,,tmp"_s, u"TMP"_s}, {u""_s, u""_s},
        {u"TMP;2"_s, std::nullopt},       {u"A|B"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(NormalisedMask(c.typed, &why), c.expected) << c.typed.toStdString();
        // A reason is set exactly when the mask is refused.
        EXPECT_EQ(why.isEmpty(), c.expected.has_value());
    }
}

TEST(SourcesExtensions, ScanGroupsFoundTypesAndLeavesOutWhatNoListCanHold)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"D=%R/D"_s);
    // TXT appears twice in different case, DOC sits in a subfolder, three names carry ";", "," or
    // "~" in their extension, and one file has no extension.
    for (const char* name : {"D/Docs/a.txt", "D/Docs/b.TXT", "D/Docs/Sub/c.doc", "D/Docs/Sub/d.x;y", "D/Docs/e.a,b",
                             "D/Docs/f.~tm", "D/Docs/noext"})
        sandbox.writeFile(QString::fromLatin1(name), "x");
    // DOC is found on disk and is also registered. ZZQ is registered only.
    const TRegisteredTypes registered = {{u"DOC"_s, u"Word"_s}, {u"ZZQ"_s, u"Zett"_s}};

    // Each item is printed as extension/group followed by + or -. The groups are 0 for found only,
    // 1 for found and registered, and 2 for registered only. Found types start checked and a
    // registered-only type does not. TXT is listed once for both cases, and the three unlistable
    // extensions and the file with no extension are left out.
    const TExtensionScan scan = FindExtensions(u"D:\\Docs\\"_s, {}, true, registered);
    QStringList seen;
    for (const TExtensionItem& item : scan.items)
        seen.append(item.extension + u'/' + QString::number(int(item.group)) + (item.checked ? u"+"_s : u"-"_s));
    EXPECT_EQ(seen, (QStringList{u"TXT/0+"_s, u"DOC/1+"_s, u"ZZQ/2-"_s}));
    // The mask lists the checked items in item order.
    EXPECT_EQ(MaskOfCheckedItems(scan.items), u"TXT,DOC"_s);

    // A current mask decides the checks, a registered type included.
    const TExtensionScan masked = FindExtensions(u"D:\\Docs\\"_s, u"doc,zzq"_s, true, registered);
    // The lower-case mask "doc,zzq" checks DOC and ZZQ and leaves TXT unchecked.
    EXPECT_EQ(MaskOfCheckedItems(masked.items), u"DOC,ZZQ"_s);

    // A drive root is never scanned: only the registered types.
    const TExtensionScan root = FindExtensions(u"D:\\"_s, {}, false, registered);
    ASSERT_EQ(root.items.size(), 2);
    // With no scan, the items are only the registered ones, the first of them in the Registered
    // group.
    EXPECT_EQ(root.items.at(0).group, TExtensionGroup::Registered);

    // Typing checks exactly the named items, unless the text ends with ",".
    QList<TExtensionItem> items = scan.items;
    // "zzq" alone leaves ZZQ as the only checked item and clears TXT and DOC.
    CheckItemsOfMask(items, u"zzq"_s);
    EXPECT_EQ(MaskOfCheckedItems(items), u"ZZQ"_s);
    CheckItemsOfMask(items, u"TXT,"_s);
    // "TXT," ends with ",", so nothing changes and ZZQ stays the only checked item.
    EXPECT_EQ(MaskOfCheckedItems(items), u"ZZQ"_s);

    // The cancel flag is already set when the call starts, so the scan reports cancelled.
    std::atomic_bool cancel{true};
    EXPECT_TRUE(FindExtensions(u"D:\\Docs\\"_s, {}, true, registered, &cancel).cancelled);
}

TEST(SourcesExtensions, RegisteredTypesFileRoundTripsAndDescriptionsFallBack)
{
    cvtest::Sandbox sandbox;
    const TRegisteredTypes built = BuildRegisteredTypes();
    // Every built entry must have a listable extension and a non-empty description before the file
    // round trip is checked.
    for (const auto& [ext, description] : built) {
        ASSERT_TRUE(IsListableExtension(ext)) << ext.toStdString();
        ASSERT_FALSE(description.isEmpty());
    }
    const QString path = sandbox.root() + u"/LocalFileTypes.tmp"_s;
    ASSERT_TRUE(SaveRegisteredTypes(path, built));
    EXPECT_EQ(LoadRegisteredTypes(path), built);
    EXPECT_EQ(RegisteredTypesFingerprint(built), RegisteredTypesFingerprint(LoadRegisteredTypes(path)));
    // An extension with no registration gets its upper-case name plus "-Datei".
    EXPECT_EQ(ExtensionDescription(u"QQXZ"_s), u"QQXZ-Datei"_s);
}

// Add refuses a mask already present regardless of case, so "abc" returns false after "ABC". Save
// writes UTF-16 with CRLF lines in sorted order, and Remove also ignores case.
TEST(SourcesHistory, MasksAreSortedUtf16AndSurviveAReload)
{
    cvtest::Sandbox sandbox;
    const QString path = sandbox.root() + u"/TypePreset.dat"_s;
    TMaskHistory history(path);
    EXPECT_TRUE(history.Add(u"TXT,DOC"_s));
    EXPECT_TRUE(history.Add(u"ABC"_s));
    EXPECT_FALSE(history.Add(u"abc"_s));
    ASSERT_TRUE(history.Save());
    EXPECT_EQ(utf16File(path), u"ABC\r\nTXT,DOC\r\n"_s);
    TMaskHistory again(path);
    again.Load();
    EXPECT_EQ(again.Masks(), (QStringList{u"ABC"_s, u"TXT,DOC"_s}));
    again.Remove(u"abc"_s);
    EXPECT_EQ(again.Masks(), QStringList{u"TXT,DOC"_s});
    QString error;
    // The "missing" folder is never created, so Save fails and fills the error text.
    TMaskHistory nowhere(sandbox.root() + u"/missing/TypePreset.dat"_s);
    nowhere.Add(u"X"_s);
    EXPECT_FALSE(nowhere.Save(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Overview, PagesOfAThousand)
{
    struct Case
    {
        qsizetype count;
        int pages;
        int page;
        qsizetype first;
        qsizetype end;
    };
    // The cases fit a page count of count/1000 + 1: 0 gives 1, 999 gives 1, 1000 gives 2 and 2500
    // gives 3. A page covers first = page*1000 up to end = min(first + 1000, count), so 1000 files
    // yield an empty second page [1000, 1000).
    const QList<Case> cases = {
        {0, 1, 0, 0, 0},           {999, 1, 0, 0, 999},          {1000, 2, 1, 1000, 1000},
        {2500, 3, 1, 1000, 2000},  {2500, 3, 2, 2000, 2500},     {1001, 2, 1, 1000, 1001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverviewPageCount(c.count), c.pages) << c.count;
        EXPECT_EQ(OverviewPageRange(c.page, c.count), std::make_pair(c.first, c.end)) << c.count;
    }
}

TEST(Overview, PageRowsAreGroupedByDescriptionAndSortedInTheGroup)
{
    TFileList files;
    for (const auto& [path, size] : QList<std::pair<QString, qint64>>{
             {u"C:\\b.qqa"_s, 5}, {u"C:\\a.qqb"_s, 1}, {u"C:\\c.qqa"_s, 2}, {u"C:\\a.qqa"_s, 9}})
        files.append(TFileEntry{path, qint32(size), size, 0});
    // With no descriptions supplied, headings fall back to the upper-case extension plus "-Datei".
    QHash<QString, QString> descriptions;
    // Rows are grouped by description, then sorted by size with true giving ascending order. The
    // QQA sizes 5, 2 and 9 come out as c (2), b (5), a (9).
    const QList<TOverviewRow> rows = OverviewPageRows(files, 0, TOverviewColumn::Size, true, descriptions);
    QStringList shown;
    for (const TOverviewRow& row : rows)
        shown.append(row.file < 0 ? row.heading : files.at(row.file).path);
    EXPECT_EQ(shown, (QStringList{u"QQA-Datei"_s, u"C:\\c.qqa"_s, u"C:\\b.qqa"_s, u"C:\\a.qqa"_s, u"QQB-Datei"_s,
                                  u"C:\\a.qqb"_s}));
    // A file in a drive root keeps the backslash on its folder. A deeper folder has none.
    EXPECT_EQ(OverviewFolder(u"C:\\a.txt"_s), u"C:\\"_s);
    EXPECT_EQ(OverviewFolder(u"C:\\x\\a.txt"_s), u"C:\\x"_s);
    EXPECT_EQ(OverviewSizeText(0), u"0 KB"_s);
    EXPECT_EQ(OverviewSizeText(1), u"1 KB"_s);
}

TEST_F(JobFixture, ExclusionsFromTheOverviewWriteTheJobAndTheGlobalList)
{
    struct Case
    {
        QString folderValue;
        QString expected;
    };
    const QList<Case> cases = {{u";2"_s, u"TMP;2"_s}, {u"DOC;2"_s, u"TMP,DOC;2"_s}, {u"TMP;2"_s, u"TMP;2"_s}};
    for (const Case& c : cases) {
        {
            TIniFile j(job);
            // The section is rebuilt from scratch each pass, so each case starts from its own
            // folder value.
            j.EraseSection(u"Folder"_s);
            j.WriteString(u"Folder"_s, u"C:\\Other\\"_s, u";2"_s);
            j.WriteString(u"Folder"_s, u"C:\\Data\\"_s, c.folderValue);
            j.WriteString(u"Folder"_s, u"C:\\Data\\Sub\\"_s, u";1"_s);
            ASSERT_TRUE(j.UpdateFile());
        }
        ASSERT_TRUE(ExcludeFileTypes(job, {u"C:\\Data\\Sub\\x.TMP"_s, u"C:\\Data\\noext"_s}));
        EXPECT_EQ(TIniFile(job).ReadString(u"Folder"_s, u"C:\\Data\\"_s), c.expected);
        EXPECT_EQ(TIniFile(job).ReadString(u"Folder"_s, u"C:\\Data\\Sub\\"_s), u";1"_s);
    }
    ASSERT_TRUE(ExcludeFileNames(job, {u"C:\\Data\\a.txt"_s}));
    ASSERT_TRUE(ExcludeParentFolders(job, {u"C:\\Data\\Sub\\a.txt"_s}));
    // ExcludeFileNames writes the file into [Files] with value 0. ExcludeParentFolders sets the
    // flag of the parent folder's entry to 0 and keeps its empty extension list.
    EXPECT_EQ(TIniFile(job).ReadString(u"Files"_s, u"C:\\Data\\a.txt"_s), u"0"_s);
    EXPECT_EQ(TIniFile(job).ReadString(u"Folder"_s, u"C:\\Data\\Sub\\"_s), u";0"_s);

    const QString folder = QFileInfo(job).path() + u'/';
    // Both kinds write into GlobalExclusion.dat in the job's folder, under [Setup] with value 0.
    // The type is stored with its dot in the case it was written (".Tmp"), and the parent as
    // "C:\Data\".
    ASSERT_TRUE(AddGlobalExclusions(folder, TGlobalExclusionKind::FileType, {u"C:\\Data\\a.Tmp"_s}));
    ASSERT_TRUE(AddGlobalExclusions(folder, TGlobalExclusionKind::ParentFolder, {u"C:\\Data\\a.Tmp"_s}));
    const TIniFile global(folder + u"GlobalExclusion.dat"_s);
    EXPECT_EQ(global.ReadString(u"Setup"_s, u".Tmp"_s), u"0"_s);
    EXPECT_EQ(global.ReadString(u"Setup"_s, u"C:\\Data\\"_s), u"0"_s);
}

TEST(Overview, ExportsEscapeNamesAndReportWriteFailures)
{
    cvtest::Sandbox sandbox;
    TFileList files = {TFileEntry{u"C:\\x\\b<&>\".txt"_s, 0, 0, 0}, TFileEntry{u"C:\\a.txt"_s, 0, 0, 0},
                       TFileEntry{u"C:\\x\\a.txt"_s, 0, 0, 0}};
    const QString text = sandbox.root() + u"/list.txt"_s;
    ASSERT_TRUE(ExportTextList(text, files));
    // The text export keeps the given order, writes one unescaped path per line with CRLF, and
    // uses UTF-16 with a byte order mark.
    EXPECT_EQ(utf16File(text), u"C:\\x\\b<&>\".txt\r\nC:\\a.txt\r\nC:\\x\\a.txt\r\n"_s);

    const QString html = sandbox.root() + u"/list.html"_s;
    ASSERT_TRUE(ExportHtmlList(html, u"A & <B>"_s, files));
    EXPECT_EQ(utf16File(html),
              u"<HTML><HEAD><TITLE>A &amp; &lt;B&gt;</TITLE></HEAD>\r\n"
              "<BODY topmargin=\"24\" leftmargin=\"24\">\r\n"
              "<span style=\"font-family:Segoe UI,Arial;font-size:9pt\">\r\n"
              "<h3>A &amp; &lt;B&gt;</h3>\r\n"
              "<b>C:\\</b><p>\r\n<ul>\r\n<li>a.txt</li>\r\n</ul>\r\n"
              "<b>C:\\x</b><p>\r\n<ul>\r\n<li>a.txt</li>\r\n<li>b&lt;&amp;&gt;&quot;.txt</li>\r\n</ul>\r\n"
              "</span>\r\n</BODY></HTML>\r\n"_s);
    QString error;
    // A folder that does not exist makes each export return false. The text export also fills the
    // error.
    EXPECT_FALSE(ExportTextList(sandbox.root() + u"/no/such/list.txt"_s, files, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ExportHtmlList(sandbox.root() + u"/no/such/list.html"_s, u"x"_s, files));
    // The file name picks its words from the first bool and its extension from the last: false
    // with true gives the watched-items name with ".html".
    EXPECT_EQ(ExportFileName(false, u"Daten"_s, true), u"Überwachte Elemente 'Daten'.html"_s);
    EXPECT_EQ(ExportFileName(true, u"Daten"_s, false), u"Resultierende Ausschlüsse 'Daten'.txt"_s);
}

TEST(Estimate, OneBitmapAndTheMediaCounts)
{
    // The German locale makes EstimateSizeText use a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TStorageEstimate e = EstimateStorage({TFileEntry{u"C:\\a.bmp"_s, 26000, 26000, 0}});
    // The 34 bytes of overhead are the path length times 4 plus 2: "C:\a.bmp" has 8 characters,
    // giving 32 + 2.
    EXPECT_EQ(e.total, 26034);
    // The bitmap counts as 10000 compressed bytes plus the same 34 bytes of overhead.
    EXPECT_EQ(e.compressed, 10034);
    EXPECT_EQ(e.totalMedia.cds, 1);
    EXPECT_EQ(e.totalMedia.dvds, 1);
    EXPECT_EQ(e.totalMedia.bluRays, 1);
    // Stored types count whole.
    EXPECT_EQ(EstimateStorage({TFileEntry{u"C:\\a.ZIP"_s, 26000, 26000, 0}}).compressed, 26034);
    EXPECT_EQ(DvdBytes, std::llround(1073741824.0 * 4.377216101));
    EXPECT_EQ(BluRayBytes, std::llround(1073741824.0 * 23.28306437));
    // The media counts behave like size divided by capacity plus one: one byte below CdBytes needs
    // 1 CD, and exactly CdBytes needs 2.
    EXPECT_EQ(MediaCountsFor(CdBytes - 1).cds, 1);
    EXPECT_EQ(MediaCountsFor(CdBytes).cds, 2);
    EXPECT_EQ(MediaCountsFor(DvdBytes).dvds, 2);
    // 26034 / 1024 is 25.42 when shown with two decimals.
    EXPECT_EQ(EstimateSizeText(26034), u"ca. 25,42 KB"_s);
}

TEST(Estimate, ASparseFiveGibibyteFileCountsWhole)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=%R/C"_s);
    const QString big = sandbox.makeDir(u"C/Data"_s) + u"/big.vhd"_s;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives the file a length of 5 GiB without writing data. The LL keeps the shift
        // in 64 bits.
        ASSERT_TRUE(f.resize(5LL << 30));
    }
    const QString job = sandbox.writeFile(u"jobs/Gross.cvj"_s, "[Folder]\r\nC:\\Data\\=;2\r\n");
    TCollectResult result;
    ASSERT_TRUE(CollectFiles(job, cmStorageNeed, result));
    const TStorageEstimate e = EstimateStorage(result.files);
    // "C:\Data\big.vhd" has 15 characters, so the overhead is 15 * 4 + 2 = 62.
    const qint64 overhead = qint64(QStringLiteral("C:\\Data\\big.vhd").size()) * 4 + 2;
    EXPECT_EQ(e.total, (5LL << 30) + overhead);
    // 5 GiB plus 62 bytes needs 2 DVDs.
    EXPECT_EQ(e.totalMedia.dvds, 2);
}

TEST(Collection, ACallsOwnCancelStopsOnlyThatCall)
{
    cvtest::Sandbox sandbox;
    sandbox.setDrives(u"C=%R/C"_s);
    for (int i = 0; i < 20; ++i)
        sandbox.writeFile(u"C/Data/f%1.txt"_s.arg(i), "x");
    const QString job = sandbox.writeFile(u"jobs/J.cvj"_s, "[Folder]\r\nC:\\Data\\=;2\r\n");
    std::atomic_bool cancel{false};
    TCollectHooks hooks;
    hooks.cancel = &cancel;
    hooks.progress = [&](qint64, const QString&) { cancel = true; };
    // The flag is set before the call, so the first collection stops at once. The progress hook
    // would also set it during a run.
    cancel = true;
    TCollectResult result;
    EXPECT_FALSE(CollectFiles(job, cmOverview, result, {}, hooks));
    EXPECT_TRUE(result.cancelled);
    // Only this call's result is marked cancelled. FileCollectionCancelled stays false.
    EXPECT_FALSE(FileCollectionCancelled());
    cancel = false;
    // Removing the hook keeps it from setting cancel again, so the second call can collect all 20
    // files with the same hooks.
    hooks.progress = nullptr;
    ASSERT_TRUE(CollectFiles(job, cmOverview, result, {}, hooks));
    EXPECT_EQ(result.files.size(), 20);
}

} // namespace
