// Time from the start of main() to the main menu on screen (offscreen
// platform): the first start of a new user (migration, job folder,
// exclusion list, file types) and repeated starts of a known one.
// Usage: bench_manager_startup [runs]
#include "jobmodel/launch.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "manager/services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace cv::manager;

namespace {

// Silent: no sounds, no desktop.
class QuietServices final : public TManagerServices
{
public:
    void PlaySound(const QString&) override {}
    void Beep() override {}
    QString PickFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QStringList PickFiles(QWidget*, const QString&, const QString&) override { return {}; }
    bool OpenDocument(const QString&) override { return false; }
    bool ShowItem(const QString&) override { return false; }
    bool ShowProperties(const QString&) override { return false; }
    bool EditText(const QString&) override { return false; }
    bool MoveToTrash(const QString&) override { return false; }
};

void useWorld(const QTemporaryDir& dir)
{
    const QString root = dir.path();
    const auto set = [&](const char* name, const QString& relative) {
        QDir().mkpath(root + relative);
        qputenv(name, (root + relative).toUtf8());
    };
    set("HOME", QStringLiteral("/home"));
    set("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
    set("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
    set("XDG_STATE_HOME", QStringLiteral("/home/.local/state"));
    set("TMPDIR", QStringLiteral("/tmp"));
    qputenv("CORVANE_HKCU", (root + QStringLiteral("/hkcu.sqlite")).toUtf8());
    qputenv("CORVANE_DRIVES", QByteArray("C=/"));
    qputenv("CORVANE_POWER", "dryrun");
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
