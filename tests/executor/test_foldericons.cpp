// Folder icons: our own ICO per kind and category, folder.ico plus a
// .directory that points at it, an existing icon left alone, and the
// protocol line when a folder cannot be created.
#include "executor/run/executor.h"
#include "executor/run/progress.h"
#include "executor/target/foldericons.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "testsupport/engine.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as "<missing>", so an absent file fails the byte comparison
// visibly instead of passing as empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

using cvtest::RecordingNotifier;

// Runs `body` as the spooler of an executor in `sandbox`; returns the protocol.
QString runInExecutor(cvtest::Sandbox& sandbox, std::function<void(TExecutor&)> body)
{
    TFoundation core;
    ConfigureFoundation(core);
    core.Open();
    RecordingNotifier notifier;
    platform::DryRunPowerControl power{[](const QByteArray&) {}};
    THeadlessProgress progress{[](const QByteArray&) {}, false};
    TAnsweredMessageDisplay messages{{}, [](const QByteArray&) {}};
    TExecutorServices services{&notifier, &power, &progress, &messages};
    TModeRoutines routines;
    // The body runs as the spooler routine, so it sees a fully set-up executor and can write to
    // the protocol that is read afterwards.
    routines.spooler = std::make_unique<cvtest::SpoolerBody>(std::move(body));
    // A nonzero exit code from Run is reported, but the protocol is still returned for the
    // caller's own checks.
    EXPECT_EQ(TExecutor(std::move(services), std::move(routines)).Run({u"/11"_s}), 0);
    return sandbox.protocolText();
}

} // namespace

TEST(FolderIcons, IcoFilesAreWellFormedAndDistinct)
{
    QSet<QByteArray> seen;
    // Media, User and Archive come with category 0, and the loop below adds Category 0 to 10,
    // which makes 14 combinations in all.
    QList<QPair<TFolderIconKind, int>> kinds{
        {TFolderIconKind::Media, 0}, {TFolderIconKind::User, 0}, {TFolderIconKind::Archive, 0}};
    for (int c = 0; c <= 10; ++c)
        kinds.append({TFolderIconKind::Category, c});
    for (const auto& [kind, category] : kinds) {
        SCOPED_TRACE(category);
        const QByteArray ico = FolderIconData(kind, category);
        // The 6-byte ICO header plus three 16-byte directory entries make 54 bytes. These must be
        // present before any field below is read.
        ASSERT_GE(ico.size(), 6 + 3 * 16);
        // The ICO header holds reserved 0, type 1 (icon) and an image count, which must be exactly
        // 3 for the 16, 32 and 48 pixel entries.
        EXPECT_EQ(qFromLittleEndian<quint16>(ico.constData()), 0);
        EXPECT_EQ(qFromLittleEndian<quint16>(ico.constData() + 2), 1);
        ASSERT_EQ(qFromLittleEndian<quint16>(ico.constData() + 4), 3);
        const int sizes[] = {16, 32, 48};
        for (int i = 0; i < 3; ++i) {
            // Entry i starts at 6 + 16*i. Its first byte is the width, so for 48 pixels entry 2
            // starts at byte 38.
            const char* entry = ico.constData() + 6 + 16 * i;
            EXPECT_EQ(quint8(entry[0]), sizes[i]);
            EXPECT_EQ(qFromLittleEndian<quint16>(entry + 6), 32); // bits per pixel
            const quint32 bytes = qFromLittleEndian<quint32>(entry + 8);
            const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
            // This bounds check comes before `dib` is dereferenced, so a bad offset stops the case
            // instead of reading past the buffer.
            ASSERT_LE(qint64(offset) + bytes, ico.size());
            // DIB header: 40 bytes, double height, 32 bits
            const char* dib = ico.constData() + offset;
            EXPECT_EQ(qFromLittleEndian<quint32>(dib), 40u);
            // The bitmap height is doubled because the image covers both the colour pixels and the
            // AND mask below them.
            EXPECT_EQ(qFromLittleEndian<qint32>(dib + 8), sizes[i] * 2);
            // Mask rows are padded to 4-byte multiples. For 16 pixels the stride is 4, so the size
            // is 40 + 1024 + 64 = 1128. For 48 pixels the stride is 8, so the size is 40 + 9216 +
            // 384 = 9640.
            const int maskStride = ((sizes[i] + 31) / 32) * 4;
            EXPECT_EQ(bytes, quint32(40 + sizes[i] * sizes[i] * 4 + maskStride * sizes[i]));
        }
        seen.insert(ico);
    }
    // All 14 byte arrays must differ, including Category 0 against Media, User and Archive.
    EXPECT_EQ(seen.size(), kinds.size()); // every kind and category its own picture
    // Category 11 lies past the drawn range and yields the same bytes as category 0.
    EXPECT_EQ(FolderIconData(TFolderIconKind::Category, 11), FolderIconData(TFolderIconKind::Category, 0));
}

TEST(FolderIcons, WritesIconAndDirectoryFile)
{
    cvtest::Sandbox box;
    const QString folder = box.path(u"media/Corvane/anna"_s);
    // FolderIconData without a category must match what was written for a User folder.
    ASSERT_EQ(WriteFolderIcon(folder, TFolderIconKind::User), TFolderIconResult::Added);
    EXPECT_EQ(readAll(folder + u"/folder.ico"_s), FolderIconData(TFolderIconKind::User));
    EXPECT_EQ(readAll(folder + u"/.directory"_s), "[Desktop Entry]\nIcon=./folder.ico\n");
    // Nothing else appears, nothing is renamed.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{u".directory"_s, u"folder.ico"_s}));
}

TEST(FolderIcons, ExistingFilesAreRespected)
{
    struct Case
    {
        const char* name;
        // Empty fields mean that file is not written before the call.
        QByteArray icon;      // existing folder.ico, empty: none
        QByteArray directory; // existing .directory, empty: none
        TFolderIconResult result;
        QByteArray expectedDirectory;
    };
    // Case one: an existing folder.ico counts as AlreadyThere and leaves .directory untouched.
    // Case two: without an icon, another section is kept and the entry is appended after a blank
    // line. Case three: an old Icon key is replaced in place, keeping Name and later sections.
    const Case cases[] = {
        {"own icon stays", "MYICON", "[Desktop Entry]\nIcon=mine.png\n", TFolderIconResult::AlreadyThere,
         "[Desktop Entry]\nIcon=mine.png\n"},
        {"view settings kept, icon line added", "", "[Dolphin]\nViewMode=1\n", TFolderIconResult::Added,
         "[Dolphin]\nViewMode=1\n\n[Desktop Entry]\nIcon=./folder.ico\n"},
        {"old icon line replaced", "", "[Desktop Entry]\nIcon=old.png\nName=X\n\n[Dolphin]\nTimestamp=1\n",
         TFolderIconResult::Added, "[Desktop Entry]\nIcon=./folder.ico\nName=X\n\n[Dolphin]\nTimestamp=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cvtest::Sandbox box;
        const QString folder = box.makeDir(u"media/Corvane"_s);
        if (!c.icon.isEmpty())
            box.writeFile(u"media/Corvane/folder.ico"_s, c.icon);
        if (!c.directory.isEmpty())
            box.writeFile(u"media/Corvane/.directory"_s, c.directory);
        EXPECT_EQ(WriteFolderIcon(folder, TFolderIconKind::Media), c.result);
        EXPECT_EQ(readAll(folder + u"/.directory"_s), c.expectedDirectory);
        // A pre-written icon keeps its own bytes; otherwise the Media icon is written.
        EXPECT_EQ(readAll(folder + u"/folder.ico"_s),
                  c.icon.isEmpty() ? FolderIconData(TFolderIconKind::Media) : c.icon);
    }
}

TEST(FolderIcons, TargetFoldersInOrderWithProtocolOnFailure)
{
    cvtest::Sandbox box;
    // A plain file named blocker makes it impossible to create any folder below media/blocker.
    box.writeFile(u"media/blocker"_s, "a file where a folder should go");
    // TTargetFolders takes Windows-style paths ending in a backslash.
    const QString media = platform::toWindowsPath(box.path(u"media/Corvane"_s)) + u'\\';
    const QString blocked = platform::toWindowsPath(box.path(u"media/blocker/Archiv"_s)) + u'\\';
    const QString protocol = runInExecutor(box, [&](TExecutor& e) {
        e.State().options.addFolderIcons = true;
        TTargetFolders folders;
        folders.mediaFolder = media;
        folders.categoryFolder = media + u"Bilder\\"_s;
        // Category 3 selects the Category icon written to categoryFolder.
        folders.category = 3;
        folders.archiveFolder = blocked;
        AddTargetFolderIcons(e, folders);
    });
    EXPECT_EQ(readAll(box.path(u"media/Corvane/folder.ico"_s)), FolderIconData(TFolderIconKind::Media));
    EXPECT_EQ(readAll(box.path(u"media/Corvane/Bilder/folder.ico"_s)),
              FolderIconData(TFolderIconKind::Category, 3));
    // The failed archive folder only adds a protocol line naming its path. The media and category
    // icons above are still written.
    EXPECT_TRUE(protocol.contains(u"Fehler bei Ordnersymbol-Pfaderstellung: "_s + blocked))
        << qPrintable(protocol);
}

TEST(FolderIcons, SwitchedOffWritesNothing)
{
    cvtest::Sandbox box;
    const QString media = platform::toWindowsPath(box.path(u"media/Corvane"_s)) + u'\\';
    runInExecutor(box, [&](TExecutor& e) {
        e.State().options.addFolderIcons = false;
        TTargetFolders folders;
        folders.mediaFolder = media;
        AddTargetFolderIcons(e, folders);
    });
    // When the option is off, the media folder is not even created.
    EXPECT_FALSE(QFileInfo::exists(box.path(u"media/Corvane"_s)));
}
