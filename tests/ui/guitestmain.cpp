// Entry point of the window tests: a QApplication on the offscreen platform.
#include "testsupport/privatebus.h"

#include <QApplication>
#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

int main(int argc, char** argv)
{
    qputenv("CORVANE_POWER", "dryrun");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("CORVANE_ANSWERS");
    // "--cv-scale=2" (tests run again at 200 %) before the application reads the scale.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cv-scale=", 11) == 0)
            qputenv("QT_SCALE_FACTOR", argv[i] + 11);
    }
    std::optional<cvtest::PrivateSessionBus> bus;
    if (cvtest::WantsPrivateBus())
        bus.emplace();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
