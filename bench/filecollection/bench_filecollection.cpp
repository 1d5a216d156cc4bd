// CollectFiles mode 4 against `find -printf '%T@ %s %p\n'` on the same tree,
// in the same run, with a warm cache. Trees are generated below /tmp and
// deleted at the end:
//   small: 100,000 small files in 1,020 folders
//   large: 3,000 files of 200 KiB (about 600 MB) in 30 folders
// The job has one [Drives] entry for the tree's letter and the standard
// global exclusion list, as a real target run has. Goal: at most 1.5 x find.
//
// Usage: bench_filecollection [small|large|both] [rounds] [existing tree]
// An existing tree (one scenario only) is used as it is and kept.
#include "jobmodel/exclusions.h"
#include "jobmodel/filecollection.h"
#include "jobmodel/folderwalk.h"
#include "jobmodel/jobfile.h"
#include "platform/drives.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

struct Shape
{
    const char* name;
    int topFolders;
    int subFolders; // per top folder; 0: files directly in the top folders
    int filesPerFolder;
    qint64 fileSize;
};

bool writeTree(const QString& root, const Shape& shape)
{
    QByteArray content(int(shape.fileSize), Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char('a' + (i * 7919) % 26);
    const char* const extensions[] = {"txt", "jpg", "doc", "pdf", "png"};
    auto fill = [&](const QString& folder) {
        if (!QDir().mkpath(folder))
            return false;
        for (int f = 0; f < shape.filesPerFolder; ++f) {
            QFile file(folder + u"/file_%1.%2"_s.arg(f, 5, 10, QChar(u'0')).arg(QLatin1StringView(extensions[f % 5])));
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                return false;
        }
        return true;
    };
    for (int t = 0; t < shape.topFolders; ++t) {
        const QString top = root + u"/Ordner %1"_s.arg(t);
        if (shape.subFolders == 0) {
            if (!fill(top))
                return false;
            continue;
        }
        for (int s = 0; s < shape.subFolders; ++s) {
            if (!fill(top + u"/Unterordner %1"_s.arg(s)))
                return false;
        }
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeFind(const QString& root, qint64* lines)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    find.start(u"find"_s, {root, u"-printf"_s, u"%T@ %s %p\\n"_s});
    find.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (lines) {
        QProcess count;
        count.start(u"find"_s, {root, u"-type"_s, u"f"_s});
        count.waitForFinished(-1);
        *lines = count.readAllStandardOutput().count('\n');
    }
    return ms;
}

double timeCollect(const QString& jobPath, qsizetype* files)
{
    cv::TCollectResult r;
    QElapsedTimer t;
    t.start();
    const bool ok = cv::CollectFiles(jobPath, cv::cmTargetRun, r);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!ok)
        std::fprintf(stderr, "CollectFiles failed\n");
    if (files)
        *files = r.files.size();
    return ms;
}

// The walk alone, for telling walk and collection costs apart.
double timeWalk(const QString& windowsRoot)
{
    qint64 n = 0;
    cv::TWalkOptions o;
    o.subfolders = true;
    QElapsedTimer t;
    t.start();
    cv::WalkFolder(windowsRoot, o, [&](const cv::TWalkedFile&) { return ++n > 0; });
    return double(t.nsecsElapsed()) / 1e6;
}

bool run(const Shape& shape, int rounds, const QString& existing)
{
    QTemporaryDir base(u"/tmp/cv-bench-collect-XXXXXX"_s);
    if (!base.isValid())
        return false;
    const QString tree = existing.isEmpty() ? base.filePath(u"tree"_s) : existing;
    const QString jobs = base.filePath(u"jobs"_s);
    QDir().mkpath(jobs);
    std::printf("%s: writing the tree ...\n", shape.name);
    std::fflush(stdout);
    if (existing.isEmpty() && !writeTree(tree, shape)) {
        std::fprintf(stderr, "cannot write the tree below %s\n", qPrintable(tree));
        return false;
    }
    ::sync(); // no write-back of the new tree while timing
    qputenv("CORVANE_DRIVES", (u"C=/;B="_s + tree + u";J="_s + jobs).toUtf8());
    cv::platform::reloadDriveTable();
    const QString jobPath = u"J:\\bench.cvj"_s;
    cv::CreateJobFile(jobPath);
    {
        cv::TIniFile job(jobPath);
        job.WriteString(cv::jobsec::Drives, u"B:\\"_s, u";2"_s);
    }
    cv::WriteDefaultExclusions(u"J:\\"_s, true);

    // Warm the cache and check both see the same files.
    qint64 findFiles = 0;
    qsizetype collected = 0;
    timeFind(tree, &findFiles);
    timeCollect(jobPath, &collected);
    std::vector<double> findMs, collectMs, walkMs;
    for (int i = 0; i < rounds; ++i) {
        findMs.push_back(timeFind(tree, nullptr));
        collectMs.push_back(timeCollect(jobPath, nullptr));
        walkMs.push_back(timeWalk(u"B:\\"_s));
    }
    const double f = median(findMs);
    const double c = median(collectMs);
    std::printf("%s: %lld files (find), %lld collected; median of %d rounds: find %.1f ms, CollectFiles %.1f ms, "
                "ratio %.2f (walk alone %.1f ms)\n",
                shape.name, static_cast<long long>(findFiles), static_cast<long long>(collected), rounds, f, c, c / f,
                median(walkMs));
    std::fflush(stdout);
    return collected == findFiles;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString which = args.size() > 1 ? args[1] : u"both"_s;
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 7;
    const Shape small{"small", 20, 50, 100, 200};
    const Shape large{"large", 30, 0, 100, 200 * 1024};
    const QString existing = args.size() > 3 && which != u"both"_s ? args[3] : QString();
    bool ok = true;
    if (which == u"small"_s || which == u"both"_s)
        ok = run(small, rounds, existing) && ok;
    if (which == u"large"_s || which == u"both"_s)
        ok = run(large, rounds, existing) && ok;
    return ok ? 0 : 1;
}
