// The overview list with many files: how long page 1 takes to appear once
// the collection has ended, and how long a page switch takes. Builds a tree
// of files below a temporary folder bound to drive C: (offscreen).
//   bench_overview [files] [rounds]
#include "jobmodel/filecollection.h"
#include "manager/overviewlistmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <vector>
#include <cstdio>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> v)
{
    // The vector is a copy, so sorting leaves the caller's data alone. An empty vector gives 0,
    // and an even count takes the upper middle value: 4 values give index 2.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Shows the model's page and waits until the view has painted it.
double showAndPaint(QTreeView& view, const std::function<void()>& change)
{
    QElapsedTimer t;
    t.start();
    change();
    // repaint() paints the viewport at once instead of scheduling it, so the time includes
    // painting the new page. The one processEvents pass then handles whatever is still queued.
    view.viewport()->repaint();
    QApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir root;
    // This binds drive C to the temporary folder, so the Windows-form paths in the job file
    // resolve below it.
    qputenv("CORVANE_DRIVES", (u"C="_s + root.path()).toUtf8());
    const char* types[] = {"txt", "jpg", "doc", "pdf", "png", "xls", "odt", "mp3"};
    for (int i = 0; i < count; ++i) {
        // Each folder gets 1000 files (d000, d001, ...): i = 2500 goes to d002. Files are made in
        // ascending order, so creating the folder at the first file of each thousand is enough.
        const QString folder = root.path() + u"/data/d%1"_s.arg(i / 1000, 3, 10, QChar(u'0'));
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        // Opening for writing creates an empty file. The temporary QFile closes it when it is
        // destroyed. The eight extensions cycle with i.
        QFile(folder + u"/file%1.%2"_s.arg(i).arg(QLatin1StringView(types[i % 8]))).open(QIODevice::WriteOnly);
    }
    QFile job(root.path() + u"/job.cvj"_s);
    job.open(QIODevice::WriteOnly);
    // The job names one folder, C:\data\, with the value ";2" and exclusions ignored, so the
    // collection should return exactly the files made above.
    job.write("[General]\r\nIgnoreExclusions=1\r\n[Folder]\r\nC:\\data\\=;2\r\n");
    job.close();

    QTreeView view;
    TOverviewListModel model;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();

    std::vector<double> collect, first, switches;
    for (int r = 0; r < rounds; ++r) {
        TCollectResult result;
        QElapsedTimer t;
        t.start();
        if (!CollectFiles(u"C:\\job.cvj"_s, cmOverview, result)) {
            std::fprintf(stderr, "collection failed\n");
            return 1;
        }
        collect.push_back(double(t.nsecsElapsed()) / 1e6);
        // A collection that missed or added files would make the timings meaningless, so the run
        // stops.
        if (result.files.size() != count) {
            std::fprintf(stderr, "collected %lld of %d files\n", qlonglong(result.files.size()), count);
            return 1;
        }
        // The collected files are moved into the model, so result holds none afterwards. This is
        // the time for page 1 to appear.
        first.push_back(showAndPaint(view, [&] { model.SetFiles(std::move(result.files), false); }));
        // This switches to pages 1 to 10 at most, then always to the last page, even when it was
        // just shown.
        for (int p = 1; p < std::min(model.PageCount(), 11); ++p)
            switches.push_back(showAndPaint(view, [&] { model.ShowPage(p); }));
        switches.push_back(showAndPaint(view, [&] { model.ShowPage(model.PageCount() - 1); }));
    }
    std::printf("files %d, rounds %d\n", count, rounds);
    std::printf("collection          median %8.1f ms\n", median(collect));
    std::printf("page 1 shown        median %8.1f ms, max %8.1f ms (goal < 500)\n", median(first),
                *std::max_element(first.begin(), first.end()));
    std::printf("page switch         median %8.1f ms, max %8.1f ms (goal < 100)\n", median(switches),
                *std::max_element(switches.begin(), switches.end()));
    return 0;
}
