/*
 * Checks that an msiexec command line, whatever it asks for, is turned into a removal of the same
 * product or into nothing, and that a product code is packed into its registry form. The table
 * test sends each line through ParseMsiexecCommand and hands the result to MsiexecRemovalCommand,
 * so a row covers both steps. The other tests share only the product code with it.
 */
#include <gtest/gtest.h>

#include "software/msiexec_command.h"

namespace {

const QString kCode = QStringLiteral("{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}");

struct TMsiCase {
    const char* Why;
    QString Line;
    // Stays true when the line names no action or product; a different program gives false even
    // with /x and a code behind it.
    bool IsMsiexec;
    // What the line itself asks for, not what is built from it: maInstall and maRepair still yield
    // a removal, while maOther and maNone yield none.
    TMsiexecAction Action;
    QString Removal;  // MsiexecRemovalCommand with " /passive /norestart"; empty: none
};

}  // namespace

TEST(MsiexecCommand, OnlyTheProductsRemovalIsMadeOfAnyCommand) {
    // Starts with a space because it is appended as it stands. The line's own display and restart
    // switches, such as /QB and /NoRestart, are dropped, so these do not meet a second set.
    const QString quiet = QStringLiteral(" /passive /norestart");
    // An expected command keeps the program as it was spelled, then has /X with the code, the kept
    // arguments and the suffix. A log switch standing before /i therefore moves behind the code.
    const TMsiCase cases[] = {
        {"a removal", "MsiExec.exe /X" + kCode, true, maUninstall, "MsiExec.exe /X" + kCode + quiet},
        {"a removal in lower case, the code apart", "msiexec /x " + kCode, true, maUninstall,
         "msiexec /X" + kCode + quiet},
        {"the long word", "MsiExec.exe /uninstall " + kCode, true, maUninstall,
         "MsiExec.exe /X" + kCode + quiet},
        {"a dash for the slash", "msiexec.exe -x" + kCode, true, maUninstall,
         "msiexec.exe /X" + kCode + quiet},
        {"an install command names the product", "MsiExec.exe /I" + kCode, true, maInstall,
         "MsiExec.exe /X" + kCode + quiet},
        {"an install command with a log: the log is kept, /log is no /x",
         "MsiExec.exe /I" + kCode + " /log C:\\xlogs\\u.log", true, maInstall,
         "MsiExec.exe /X" + kCode + " /log C:\\xlogs\\u.log" + quiet},
        {"a log of its kinds before the action", "MsiExec.exe /L*v \"C:\\a b\\u.log\" /i " + kCode, true,
         maInstall, "MsiExec.exe /X" + kCode + " /L*v \"C:\\a b\\u.log\"" + quiet},
        {"a repair with its letters", "MsiExec.exe /fa " + kCode, true, maRepair,
         "MsiExec.exe /X" + kCode + quiet},
        {"a repair glued to its code", "MsiExec.exe /F" + kCode, true, maRepair,
         "MsiExec.exe /X" + kCode + quiet},
        {"properties are kept, a restart property left out",
         "MsiExec.exe /X" + kCode + " KEEPDATA=1 REBOOT=Force /forcerestart", true, maUninstall,
         "MsiExec.exe /X" + kCode + " KEEPDATA=1" + quiet},
        {"switches in any place and case", "MsiExec.exe /QB /NoRestart /X" + kCode + " /PROMPTRESTART", true,
         maUninstall, "MsiExec.exe /X" + kCode + quiet},
        {"a package instead of a code", "msiexec /x \"C:\\Setup Files\\app.msi\"", true, maUninstall,
         "msiexec /X \"C:\\Setup Files\\app.msi\"" + quiet},
        {"the first action counts", "MsiExec.exe /X" + kCode + " /I{00000000-0000-0000-0000-000000000000}",
         true, maUninstall, "MsiExec.exe /X" + kCode + quiet},
        {"a path to msiexec", "\"C:\\windows\\system32\\msiexec.exe\" /I" + kCode, true, maInstall,
         "\"C:\\windows\\system32\\msiexec.exe\" /X" + kCode + quiet},
        {"no product", "MsiExec.exe /X", true, maUninstall, QString()},
        {"no action", "MsiExec.exe /qb", true, maNone, QString()},
        {"msiexec alone", "C:\\windows\\system32\\MsiExec.exe", true, maNone, QString()},
        {"an advertisement is no removal", "msiexec /jm app.msi", true, maOther, QString()},
        {"a patch is no removal", "msiexec /p fix.msp", true, maOther, QString()},
        {"an unbalanced quote", "MsiExec.exe /X\"" + kCode, true, maUninstall,
         "MsiExec.exe /X" + kCode + quiet},
        {"another program", "\"C:\\Program Files\\Foo\\unins000.exe\" /x", false, maNone, QString()},
        {"a program named after msiexec", "C:\\tools\\msiexec-helper.exe /x " + kCode, false, maNone,
         QString()},
    };
    for (const TMsiCase& c : cases) {
        const TMsiexecCommand command = ParseMsiexecCommand(c.Line);
        EXPECT_EQ(command.IsMsiexec, c.IsMsiexec) << c.Why;
        EXPECT_EQ(command.Action, c.Action) << c.Why;
        // Asked for rows of other programs too, which must give an empty string.
        EXPECT_EQ(MsiexecRemovalCommand(command, quiet), c.Removal) << c.Why;
    }
}

TEST(MsiexecCommand, ProductCodesArePackedAsWindowsInstallerKeysThem) {
    // The first three groups are reversed whole, 6A1F3C52 to 25C3F1A6; in the last two the digits
    // swap in pairs, A2C7 to 2A7C.
    EXPECT_EQ(PackedProductCode(kCode), QStringLiteral("25C3F1A6B0D9F8E42A7CB1D5E3F9A014"));
    EXPECT_EQ(PackedProductCode(kCode.toLower()), QStringLiteral("25C3F1A6B0D9F8E42A7CB1D5E3F9A014"));
    // In turn: empty, a digit short, no braces, a Z among the hex digits, a plus for a dash. The
    // last two have the right length, so counting characters would not reject them.
    for (const char* bad :
         {"", "{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A4}", "6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41",
          "{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0AZ1}", "{6A1F3C52+9D0B-4E8F-A2C7-1B5D3E9F0A41}"})
        EXPECT_TRUE(PackedProductCode(QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST(MsiexecCommand, HugeLinesAreReadOnceWithoutHanging) {
    // About a million spaces, then a quote that never closes before as many x's.
    const QString huge =
        "MsiExec.exe /I" + kCode + QString(1 << 20, u' ') + QStringLiteral("\"") + QString(1 << 20, u'x');
    const TMsiexecCommand command = ParseMsiexecCommand(huge);
    // The x's do not reach the command, and without a second argument no switches are appended.
    EXPECT_EQ(MsiexecRemovalCommand(command), "MsiExec.exe /X" + kCode);
}
