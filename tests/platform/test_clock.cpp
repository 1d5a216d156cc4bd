/*
 * Checks that PinLocalTimeZone sets an unset TZ to ":/etc/localtime" without changing the offsets
 * or zone id Qt reports, and leaves a TZ the user chose untouched; the fixture puts TZ back after
 * each case.
 */
#include "platform/clock.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace cv::platform;

namespace {

// Restores the process's TZ after each case.
class PinLocalTimeZoneTest : public ::testing::Test
{
protected:
    // Whether TZ was set is kept apart from its value, so an unset TZ is unset again rather than
    // restored as an empty one.
    PinLocalTimeZoneTest() : m_had(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ")) {}
    ~PinLocalTimeZoneTest() override
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
    }

private:
    bool m_had;
    QByteArray m_saved;
};

} // namespace

TEST_F(PinLocalTimeZoneTest, UnsetZoneIsPinnedToTheSameSystemZone)
{
    qunsetenv("TZ");
    const QDateTime summer(QDate(2026, 7, 1), QTime(12, 0));
    const QDateTime winter(QDate(2026, 1, 1), QTime(12, 0));
    // One summer and one winter offset, so a zone with daylight saving must match in both seasons
    // after pinning.
    const int summerOffset = summer.offsetFromUtc();
    const int winterOffset = winter.offsetFromUtc();
    const QByteArray zoneId = QTimeZone::systemTimeZoneId();

    PinLocalTimeZone();

    EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(QDateTime(summer.date(), summer.time()).offsetFromUtc(), summerOffset);
    EXPECT_EQ(QDateTime(winter.date(), winter.time()).offsetFromUtc(), winterOffset);
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), zoneId);
}

TEST_F(PinLocalTimeZoneTest, ZoneChosenByTheUserStays)
{
    qputenv("TZ", "Europe/Berlin");
    PinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), "Europe/Berlin");
    // Berlin keeps summer time in July at UTC+2, so 7200 seconds.
    EXPECT_EQ(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).offsetFromUtc(), 2 * 3600);
}
