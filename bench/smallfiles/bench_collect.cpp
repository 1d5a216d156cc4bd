// The file collection of a target run, alone: CollectFiles mode 4 (in
// folder order) on a job file, as the spooler does before its targets. Run
// with the drive table and settings of a sandbox (CORVANE_DRIVES, HOME);
// timed and measured from outside.
//
//   bench_collect <job file, Windows form>
#include "jobmodel/filecollection.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_collect <job file>\n");
        return 2;
    }
    cv::TCollectResult result;
    if (!cv::CollectFiles(QString::fromLocal8Bit(argv[1]), cv::cmTargetRun, result)) {
        std::fprintf(stderr, "bench_collect: the collection failed\n");
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(result.files.size()));
    return 0;
}
