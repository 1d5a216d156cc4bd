// Shared test entry point: a QCoreApplication exists for every test, so
// event loops, timers and QProcess work as in the programs.
#include "testsupport/privatebus.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

int main(int argc, char** argv)
{
    qputenv("CORVANE_POWER", "dryrun");
    std::optional<cvtest::PrivateSessionBus> bus;
    if (cvtest::WantsPrivateBus())
        bus.emplace();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
