// The safety net on a prefix wineboot made: Wine's own configuration, the
// machine's and the user's and their 32-bit twins, is refused as Windows' own
// keys are; a vendor's key beside it is judged as before.
#include <gtest/gtest.h>

#include "core/safety_net.h"
#include "foundation/wine_keys.h"
#include "platform/machine.h"
#include "platform/message_box.h"
#include "support/test_env.h"
#include "support/wine/wine_prefix.h"

namespace {

TEST(SafetyNetOnWine, WinesOwnKeysAreRefused) {
    std::string skip, error;
    std::unique_ptr<TMachine> machine = OpenFreshWineMachine(skip, error);
    if (!machine && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(machine) << error;
    SetCurrentMachine(machine.get());
    EXPECT_TRUE(machine->WineMade());
    {
        TSafetyNet net(QStringLiteral("Remove {1}?"));
        for (const char* key :
             {"HKEY_LOCAL_MACHINE\\Software\\Wine", "HKEY_LOCAL_MACHINE\\Software\\Wine\\LicenseInformation",
              "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Wine\\Ports", "HKEY_CURRENT_USER\\Software\\Wine",
              "HKEY_CURRENT_USER\\Software\\Wine\\MenuFiles"}) {
            EXPECT_TRUE(IsWineConfigurationKey(QString::fromLatin1(key))) << key;
            EXPECT_FALSE(net.CanRegKeyBeRemoved(QLatin1String(key), false)) << key;
            EXPECT_FALSE(net.CanRegEntryBeRemoved(QLatin1String(key), QStringLiteral("x"), false)) << key;
        }
        EXPECT_TRUE(
            net.CanRegKeyBeRemoved(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wine Photo Labs"), false));
        EXPECT_FALSE(IsWineConfigurationKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wine Photo Labs")));
    }
    EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty());
    SetCurrentMachine(nullptr);
}

}  // namespace
