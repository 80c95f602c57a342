/*
 * Asks the system functions whether the user is an administrator, how old the Windows installation
 * is and who made the computer, all on a simulated machine. Each test describes the machine
 * through TMachineFixture, calls Open and then calls the functions, which take no machine
 * argument. Registry changes after Open go through TFastRegistry. The IsAdmin tests also search
 * for a leftover key, since a check that works by writing must not leave traces.
 */
#include <gtest/gtest.h>

#include "foundation/fast_registry.h"
#include "foundation/system_info.h"
#include "platform/registry_api.h"
#include "support/machine_fixture.h"

namespace {

// This has to be the name the write test uses: with another one TestKeyLeft would find nothing and
// prove nothing.
const QString kTestKey = QStringLiteral("zq88 Halvix write_access_test");

// Whether a test key is left anywhere the write test goes, in either view.
bool TestKeyLeft() {
    // Two roots, four paths and two views make 16 lookups; the first hit ends the search.
    for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\"})
        for (const char* below : {"Software\\", "Software\\Microsoft\\", "Software\\Microsoft\\Windows\\",
                                  "Software\\Microsoft\\Windows\\CurrentVersion\\"})
            for (bool view64 : {false, true}) {
                TFastRegistry registry(true, 0, view64, true);
                if (registry.OpenKey(QLatin1String(root) + QLatin1String(below) + kTestKey)) return true;
            }
    return false;
}

TEST(IsAdmin, AnAdministratorByTheToken) {
    TMachineFixture m;
    m.Windows7().Administrator(true);
    m.Open();
    EXPECT_TRUE(IsAdmin());
    EXPECT_FALSE(TestKeyLeft());
}

TEST(IsAdmin, AStandardUserWhoCanWriteTheRegistryPassesTheWriteTest) {
    for (bool win64 : {true, false}) {
        TMachineFixture m;
        m.Win64(win64).Windows7().Administrator(false);
        m.Open();
        EXPECT_TRUE(IsAdmin()) << win64;
        EXPECT_FALSE(TestKeyLeft()) << win64;
    }
}

TEST(IsAdmin, AStandardUserWhoseWritesFailIsNoAdministrator) {
    TMachineFixture m;
    m.Windows7().Administrator(false).ReadOnly();
    m.Open();
    EXPECT_FALSE(IsAdmin());
    EXPECT_FALSE(TestKeyLeft());
}

// A standard user may write the user's own keys but none of the machine's.
TEST(IsAdmin, AStandardUserWhomTheMachineWideKeysRefuseIsNoAdministrator) {
    for (bool win64 : {true, false}) {
        TMachineFixture m;
        m.Win64(win64).Windows7().Administrator(false).Facts([](TMachineFacts& f) { f.StandardUser = true; });
        m.Open();
        EXPECT_FALSE(IsAdmin()) << win64;
        EXPECT_FALSE(TestKeyLeft()) << win64;
        // Opening with true creates the key, which TestKeyLeft has just found missing, so the
        // user's own keys do accept writes here. It must come after that check, which would
        // otherwise report this key.
        TFastRegistry user(false, 0);
        EXPECT_TRUE(user.OpenKey("HKEY_CURRENT_USER\\Software\\" + kTestKey, true)) << win64;
    }
}

const QString kNtCurrentVersion =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");

// On 64-bit Windows both views are cleared, as a copy left in one could still be read. On 32-bit
// Windows the loop visits the same view twice, and the result of the second deletion is ignored. A
// failed ASSERT_TRUE leaves only this helper, not the calling test.
void DeleteInstallDate(bool Win64) {
    for (bool view64 : {false, Win64}) {
        TFastRegistry registry(false, 0, view64, true);
        ASSERT_TRUE(registry.OpenKey(kNtCurrentVersion));
        registry.DeleteValue(QStringLiteral("InstallDate"));
    }
}

// The clock of the tests stands at 15 December 2026, 12:00 UTC.
void FolderAges(TMachineFixture& M, const QDate& System, const QDate& Windows, bool Win64 = true) {
    // This time lies 14 days before the clock for each folder, so the 30 and 10 days expected
    // below can only come from the other time given to Times.
    const QDateTime written(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
    for (const char* dir : {"C:\\windows\\system32", "C:\\windows\\syswow64"})
        if (Win64 || QLatin1String(dir).endsWith(QLatin1String("32")))
            M.Times(QLatin1String(dir), written, QDateTime(System, QTime(10, 0), Qt::UTC));
    M.Times(QStringLiteral("C:\\windows"), written, QDateTime(Windows, QTime(10, 0), Qt::UTC));
}

TEST(DaysSinceWinInstalled, TheInstallDateWhenTheFoldersAreOlder) {
    TMachineFixture m;
    m.Windows7();  // installed 1 January 2025
    FolderAges(m, QDate(2024, 6, 1), QDate(2024, 5, 1));
    m.Open();
    // 365 days lead to 1 January 2026 and 348 more to 15 December, which makes 713.
    EXPECT_EQ(DaysSinceWinInstalled(), 713);
}

TEST(DaysSinceWinInstalled, TheYoungestFolderWhenItIsYounger) {
    TMachineFixture m;
    m.Windows7();
    FolderAges(m, QDate(2026, 11, 15), QDate(2026, 10, 16));
    m.Open();
    // The system folders are 30 days old and C:\windows is 60; the smallest age wins.
    EXPECT_EQ(DaysSinceWinInstalled(), 30);
}

TEST(DaysSinceWinInstalled, TheFolderAgesWhenTheInstallDateIsMissing) {
    for (bool win64 : {true, false}) {
        TMachineFixture m;
        m.Win64(win64).Windows7();
        // The ages are swapped against the test above, so that C:\windows is now the youngest
        // folder.
        FolderAges(m, QDate(2026, 10, 16), QDate(2026, 11, 15), win64);
        m.Open();
        DeleteInstallDate(win64);
        EXPECT_EQ(DaysSinceWinInstalled(), 30) << win64;
    }
}

TEST(DaysSinceWinInstalled, ATextInstallDateCountsAsMissing) {
    TMachineFixture m;
    m.Windows7();
    FolderAges(m, QDate(2026, 12, 5), QDate(2026, 12, 5));
    m.Open();
    // Both views are cleared first, so the text written below is the only InstallDate left.
    DeleteInstallDate(true);
    TFastRegistry registry(false, 0);
    ASSERT_TRUE(registry.OpenKey(kNtCurrentVersion));
    registry.WriteString(QStringLiteral("InstallDate"), QStringLiteral("soon"));
    EXPECT_EQ(DaysSinceWinInstalled(), 10);
}

const QString kOem = QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OEMInformation");
const QString kBios = QStringLiteral("HKLM\\HARDWARE\\DESCRIPTION\\System\\BIOS");

void OemInfo(TMachineFixture& M, const QByteArray& Text) {
    for (const char* dir : {"C:\\windows\\system32\\", "C:\\windows\\syswow64\\"})
        M.File(QLatin1String(dir) + QLatin1String("oeminfo.ini"), Text);
}

TEST(DetectOEMStatus, TheIniFileFirst) {
    TMachineFixture m;
    m.Windows7().Value(kOem, QStringLiteral("Manufacturer"), QStringLiteral("Contoso"));
    // The key is found behind another one, and the blanks around the equals sign and the value are
    // dropped. Contoso would show that the file had been passed over.
    OemInfo(m, "[General]\r\nModel=X1\r\nManufacturer =  ACME Corp \r\n[Support Information]\r\nLine1=x\r\n");
    m.Open();
    EXPECT_EQ(DetectOEMStatus(), "ACME Corp");
}

TEST(DetectOEMStatus, APlaceholderFallsThroughToTheRegistry) {
    TMachineFixture m;
    m.Windows7().Value(kOem, QStringLiteral("Manufacturer"), QStringLiteral("  Contoso "));
    OemInfo(m, "[general]\r\nManufacturer=To Be Filled By O.E.M.\r\n");
    m.Open();
    EXPECT_EQ(DetectOEMStatus(), "Contoso");
}

TEST(DetectOEMStatus, TheBiosAfterPlaceholdersAndNumbers) {
    TMachineFixture m;
    m.Windows7()
        .Value(kOem, QStringLiteral("Manufacturer"), QStringLiteral("system MANUFACTURER"))
        .Value(kBios, QStringLiteral("SystemManufacturer"), QStringLiteral("Fabrikam"));
    m.Open();
    EXPECT_EQ(DetectOEMStatus(), "Fabrikam");

    // A number is no name and "(none)" is a placeholder, so no source is left and the answer is
    // empty.
    TMachineFixture n;
    n.Windows7()
        .DwordValue(kOem, QStringLiteral("Manufacturer"), 7)
        .Value(kBios, QStringLiteral("SystemManufacturer"), QStringLiteral("(none)"));
    n.Open();
    EXPECT_EQ(DetectOEMStatus(), "");
}

}  // namespace
