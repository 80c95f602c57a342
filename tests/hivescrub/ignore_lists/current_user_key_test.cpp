/*
 * Tests how DetectCurrentUserKey finds the HKEY_USERS name of the current user's hive by way of a
 * short-lived key below HKEY_CURRENT_USER\Software, named after the tick count. A machine is
 * described through its fixture and then opened, and the registry calls made after that work on
 * it. The helpers make and look for keys of the same names as the function under test.
 */
#include <gtest/gtest.h>

#include "hivescrub/current_user_key.h"
#include "platform/clock.h"
#include "platform/registry_api.h"
#include "qstring_print.h"
#include "support/detected_machine.h"

namespace {

QString Marker(DWORD Ticks) {
    // Eight hex digits, zero-padded and in upper case: a count of 6699 (0x1A2B) gives
    // "Temp_00001A2B".
    return "Temp_" + QStringLiteral("%1").arg(Ticks, 8, 16, QLatin1Char('0')).toUpper();
}

bool SoftwareKeyExists(const QString& Name) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, "Software\\" + Name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void MakeSoftwareKey(const QString& Name) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, "Software\\" + Name, 0, QString(), 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace

TEST(DetectCurrentUserKey, FindsTheUsersHiveAndLeavesNothingBehind) {
    for (bool win64 : {true, false}) {
        TDetectedMachine m(win64, false);
        m.Fixture().User("alice", "S-1-5-21-7-7-7-1001").Windows7();
        m.Open();
        EXPECT_EQ(DetectCurrentUserKey(), "HKEY_USERS\\S-1-5-21-7-7-7-1001") << win64;
        EXPECT_FALSE(SoftwareKeyExists(Marker(GetTickCount()))) << win64;
    }
}

TEST(DetectCurrentUserKey, ReadOnlyMachineGivesNoKeyAndWritesNothing) {
    TDetectedMachine m;
    m.Fixture().ReadOnly();
    m.Open();
    EXPECT_EQ(DetectCurrentUserKey(), "");
    EXPECT_FALSE(m.Fixture().Machine()->Registry().Modified());
}

// When every name it may take is in use, it gives up; none of those keys goes.
TEST(DetectCurrentUserKey, EveryNameTakenGivesNoKeyAndDeletesNone) {
    TDetectedMachine m;
    m.Open();
    const DWORD ticks = GetTickCount();
    QStringList taken;
    for (DWORD i = 0; i < 16; ++i) taken << Marker(ticks + i);
    for (const QString& name : taken) MakeSoftwareKey(name);
    EXPECT_EQ(DetectCurrentUserKey(), "");
    for (const QString& name : taken) EXPECT_TRUE(SoftwareKeyExists(name)) << name;
    // The sixteen taken names run from ticks to ticks + 15; a key here would mean a seventeenth
    // try.
    EXPECT_FALSE(SoftwareKeyExists(Marker(ticks + 16)));
}
