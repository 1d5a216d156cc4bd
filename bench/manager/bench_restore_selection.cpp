// The selection page over a large archive: a copy tree's content list of
// 100,000 files in 5,000 folders (no copies needed to open it). Measures
// the core's open, the page shown after it, a folder check and a folder
// change. Targets: page < 1 s after the open, check and change < 100 ms.
// Usage: bench_restore_selection [files] [folders]
#include "bench/benchworld.h"
#include "bench/manager/benchwindow.h"
#include "jobmodel/launch.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "manager/pagerestore.h"
#include "manager/pagerestoreselection.h"
#include "platform/paths.h"
#include "records/restoremetadata.h"
#include "restore/restoresession.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Header and content list of a copy-tree backup in `folder` (native).
void writeArchive(const QString& folder, const TRestoreEnvironment& env, int files, int folders)
{
    // Creates the archive folder and any missing parents, so the header and Restore.dat can be
    // written into it.
    QDir().mkpath(folder);
    TRestoreHeader h;
    h.date = QDateTime::currentDateTime();
    h.jobName = u"Gross"_s;
    h.category = 4;
    h.format = 2;
    h.mediaName = u"Platte"_s;
    h.mediaType = 1;
    h.archiveName = u"Gross"_s;
    // Same Windows form, with a trailing backslash, that main later builds as `archive` for the
    // opens.
    h.restorePath = platform::toWindowsPath(folder) + u'\\';
    h.fileIndex = u"Restore.dat"_s;
    // These four come from the same TRestoreEnvironment that main hands to TRestoreSession, so
    // header and session carry equal values.
    h.computerName = env.computerName;
    h.userName = env.userName;
    h.systemId = env.systemId;
    h.folders = env.folders;
    h.creatorId = RestoreCreatorId;
    h.version = RestoreHeaderVersion;
    WriteRestoreHeaderFile(folder, h);
    QStringList lines;
    lines.reserve(files);
    for (int i = 0; i < files; ++i) {
        // Files go round-robin over the folders: with 5,000 folders, i = 5001 gives
        // "Daten\Ordner0001\Datei5001.txt", and each folder gets files / folders entries, 20 at
        // the defaults.
        const QString rel = u"Daten\\Ordner%1\\Datei%2.txt"_s.arg(i % folders, 4, 10, QChar(u'0')).arg(i);
        lines.append(u"C:\\"_s + rel + u'>' + rel);
    }
    lines.sort();
    QFile f(folder + u"/Restore.dat"_s);
    f.open(QIODevice::WriteOnly);
    f.write(TContentList::Encode(lines));
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    // At least one folder, since writeArchive takes i % folders and the middle folder is folders /
    // 2.
    const int folders = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5000;
    QTemporaryDir dir;
    UseBenchWorld(dir.path());
    SetProgramFolderOverride(dir.path() + u"/prog/"_s);
    QuietServices services;
    const auto program = StartBenchWindow(services);
    TfCVUI5& form = program->Form();

    const TRestoreEnvironment env = TRestoreEnvironment::FromSettings(form.Core());
    const QString folder = dir.path() + u"/B/Gross"_s;
    writeArchive(folder, env, files, folders);
    const QString archive = platform::toWindowsPath(folder) + u'\\';

    QElapsedTimer t;
    // The core's open runs in its own scope, so coreOpen also includes destroying the session.
    t.start();
    {
        TRestoreSession session(env, MessageDisplay());
        session.OpenArchive(archive);
    }
    const qint64 coreOpen = t.elapsed();
    TPageRestore* restore = TPageRestore::Of(form);
    t.restart();
    // This second open goes through the page and includes the core's open, which is why the report
    // subtracts coreOpen.
    const bool opened = restore->OpenArchive(archive);
    // Processing events counts the page work queued by the open in pageOpen.
    QCoreApplication::processEvents();
    const qint64 pageOpen = t.elapsed();
    if (!opened || form.CurrentPage() != TPageId::RestoreSelection) {
        std::fprintf(stderr, "archive not opened (%d, page %d)\n", int(opened), int(form.CurrentPage()));
        return 1;
    }
    auto* tree = form.findChild<QTreeWidget*>(u"tvRestoreFolder"_s);
    // The middle folder, named as writeArchive names it.
    const QString middle = u"Ordner%1"_s.arg(folders / 2, 4, 10, QChar(u'0'));
    // Recursive search finds the folder at any depth; at the defaults it looks for "Ordner2500".
    const auto found = tree->findItems(middle, Qt::MatchExactly | Qt::MatchRecursive);
    const auto daten = tree->findItems(u"Daten"_s, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty() || daten.isEmpty()) {
        std::fprintf(stderr, "folder %s or Daten not in the tree\n", qPrintable(middle));
        return 1;
    }
    t.restart();
    // Every generated file lies below "Daten", so unchecking it changes the check state of all
    // files at once.
    daten.first()->setCheckState(0, Qt::Unchecked);
    QCoreApplication::processEvents();
    const qint64 check = t.elapsed();
    t.restart();
    // Making another folder current is the change that is timed.
    tree->setCurrentItem(found.first());
    QCoreApplication::processEvents();
    const qint64 change = t.elapsed();

    std::printf("%d files in %d folders\n", files, folders);
    std::printf("core open: %lld ms\n", static_cast<long long>(coreOpen));
    std::printf("selection page after the core's open: %lld ms (target < 1000)\n",
                static_cast<long long>(pageOpen - coreOpen));
    std::printf("folder check (all files): %lld ms (target < 100)\n", static_cast<long long>(check));
    std::printf("folder change: %lld ms (target < 100)\n", static_cast<long long>(change));
    form.hide();
    return 0;
}
