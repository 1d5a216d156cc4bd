// Entry point of the window tests: a QApplication on the offscreen platform.
#include "testsupport/privatebus.h"

#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>
#include <optional>

int main(int argc, char** argv)
{
    qputenv("CORVANE_POWER", "dryrun");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("CORVANE_ANSWERS");
    std::optional<cvtest::PrivateSessionBus> bus;
    if (cvtest::WantsPrivateBus())
        bus.emplace();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
