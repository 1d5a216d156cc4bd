// Entry point of the window tests: a QApplication on the offscreen platform.
#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("CORVANE_POWER", "dryrun");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("CORVANE_ANSWERS");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
