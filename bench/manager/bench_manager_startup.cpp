// Time from the start of main() to the main menu on screen (offscreen
// platform): the first start of a new user (migration, job folder,
// exclusion list, file types) and repeated starts of a known one.
// Usage: bench_manager_startup [runs]
#include "jobmodel/launch.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "bench/benchworld.h"
#include "bench/manager/quietservices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace cv::manager;

namespace {

void useWorld(const QTemporaryDir& dir)
{
    const QString root = dir.path();
    UseBenchWorld(root);
    cv::SetProgramFolderOverride(root + QStringLiteral("/prog/")); // no monitor to start
}

// One start: program built, window shown, menu on screen. Milliseconds.
qint64 startOnce(QuietServices& services, const QElapsedTimer& clock)
{
    TManagerProgram program(services, {}, TPageRegistry::Product());
    bool menu = false;
    QObject::connect(&program.Form(), &TfCVUI5::PageChanged,
                     [&menu](TPageId id) { menu = id == TPageId::Menu; });
    program.Form().show();
    while (!menu)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 ms = clock.elapsed();
    program.Form().hide();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir first;
    useWorld(first);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QuietServices services;

    const qint64 firstStart = startOnce(services, clock);
    QList<qint64> repeated;
    for (int i = 0; i < runs; ++i) {
        clock.restart();
        repeated.append(startOnce(services, clock));
    }
    std::sort(repeated.begin(), repeated.end());
    std::printf("first start of a new user (process start to menu): %lld ms\n",
                static_cast<long long>(firstStart));
    std::printf("repeated starts (program to menu, %d runs): median %lld ms, max %lld ms\n", runs,
                static_cast<long long>(repeated[repeated.size() / 2]),
                static_cast<long long>(repeated.last()));
    return 0;
}
