/*
 * Checks what GetDynamicTimeZoneInformation reports for the zone named in an opened machine's
 * facts, at the moment the platform clock gives. The first test puts a clock of its own in place
 * for each case, the second takes the zone's names from registry values, and the last asks with no
 * machine open.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/time_zone.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

// The platform clock at a moment of the test's, for one scope.
class TClockAt {
public:
    // Hands out the address of its own member, so the clock is valid only while this object lives;
    // the destructor puts the shared test clock back.
    explicit TClockAt(const QDateTime& Moment) : FClock(1000, Moment) { SetPlatformClock(&FClock); }
    ~TClockAt() { SetPlatformClock(&TestClock()); }

private:
    TVirtualClock FClock;
};

}  // namespace

TEST(TimeZone, AnswersTheMachinesZoneAtTheClocksMoment) {
    struct TCase {
        const char* Label;
        const char* Zone;
        QDate Date;
        DWORD Answer;
        LONG Bias;
        LONG DaylightBias;
    };
    // Bias is the number of minutes to add to local time to get UTC: Tokyo at UTC+9 gives -540,
    // New York at UTC-5 gives 300. It stays the standard-time value in summer, when DaylightBias
    // comes on top: Berlin has -60 + -60 = -120, which is UTC+2.
    const TCase kCases[] = {
        {"UTC keeps no daylight time", "UTC", QDate(2026, 7, 1), TIME_ZONE_ID_UNKNOWN, 0, 0},
        {"Tokyo keeps no daylight time", "Tokyo Standard Time", QDate(2026, 7, 1), TIME_ZONE_ID_UNKNOWN, -540,
         0},
        {"Berlin in winter", "W. Europe Standard Time", QDate(2026, 1, 15), TIME_ZONE_ID_STANDARD, -60, -60},
        {"Berlin in summer", "W. Europe Standard Time", QDate(2026, 7, 15), TIME_ZONE_ID_DAYLIGHT, -60, -60},
        {"New York in summer", "Eastern Standard Time", QDate(2026, 7, 15), TIME_ZONE_ID_DAYLIGHT, 300, -60},
        {"an unknown name reads as UTC", "Nowhere Standard Time", QDate(2026, 7, 1), TIME_ZONE_ID_UNKNOWN, 0,
         0},
    };
    for (const TCase& c : kCases) {
        // Declared before the fixture, so the clock is in place when the machine opens and
        // outlasts it.
        const TClockAt clock(QDateTime(c.Date, QTime(12, 0), Qt::UTC));
        TMachineFixture m;
        m.Facts([&](TMachineFacts& f) { f.TimeZone = QLatin1String(c.Zone); });
        ASSERT_TRUE(m.Open()) << c.Label;
        DYNAMIC_TIME_ZONE_INFORMATION info;
        EXPECT_EQ(GetDynamicTimeZoneInformation(&info), c.Answer) << c.Label;
        // The key name comes back as it was given, even for the unknown zone that otherwise
        // answers like UTC.
        EXPECT_EQ(info.TimeZoneKeyName, QLatin1String(c.Zone)) << c.Label;
        EXPECT_EQ(info.Bias, c.Bias) << c.Label;
        EXPECT_EQ(info.DaylightBias, c.DaylightBias) << c.Label;
        EXPECT_FALSE(info.StandardName.isEmpty()) << c.Label;
    }
}

TEST(TimeZone, NamesComeFromTheMachinesTimeZonesKey) {
    TMachineFixture m;
    // The zone name in the facts must equal the last part of the key path, since it selects the
    // key whose Std and Dlt are read.
    m.Facts([](TMachineFacts& f) { f.TimeZone = QStringLiteral("W. Europe Standard Time"); })
        .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\W. Europe Standard Time",
               "Std", "Mitteleuropäische Zeit", fv64)
        .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\W. Europe Standard Time",
               "Dlt", "Mitteleuropäische Sommerzeit", fv64);
    ASSERT_TRUE(m.Open());
    DYNAMIC_TIME_ZONE_INFORMATION info;
    GetDynamicTimeZoneInformation(&info);
    EXPECT_EQ(info.StandardName, QStringLiteral("Mitteleuropäische Zeit"));
    EXPECT_EQ(info.DaylightName, QStringLiteral("Mitteleuropäische Sommerzeit"));
}

TEST(TimeZone, FailsWithoutAMachine) {
    DYNAMIC_TIME_ZONE_INFORMATION info;
    EXPECT_EQ(GetDynamicTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    // A null pointer gets the invalid answer too, here also with no machine open.
    EXPECT_EQ(GetDynamicTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}
