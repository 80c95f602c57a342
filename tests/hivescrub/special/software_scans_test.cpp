// The software scans of modules 2, 6 and 11 run on small machines, one
// scan at a time, in the normal pass of a 64-bit and of a 32-bit machine.
#include <gtest/gtest.h>

#include "foundation/fast_registry.h"
#include "hivescrub/registry_data_analyzer.h"
#include "special_fixture.h"

namespace {

// Both paths start below "Software\" and have no backslash at either end, so one constant serves
// both for writing a fixture key, after "HKLM\\Software\\" or "HKCU\\Software\\", and for spelling
// the expected finding.
const QString kUninstallPath = QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kARPPath = QStringLiteral("Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache");

// Each TEST_P below runs once per parameter: true builds a 64-bit machine, false a 32-bit one. One
// set of expectations serves both, because Machine alone puts in the part of the key that differs.
class SoftwareScans : public ::testing::TestWithParam<bool> {
protected:
    bool Win64() const { return GetParam(); }
    // The machine's key Path (below "Software\") as a finding of the normal
    // pass spells it, with the scan's own spelling of "Software".
    QString Machine(const QString& Path, const char* Software = "Software") const {
        return QStringLiteral("HKEY_LOCAL_MACHINE\\") + QLatin1String(Software) +
               (Win64() ? QStringLiteral("\\Wow6432Node\\") : QStringLiteral("\\")) + Path + u'\\';
    }
};

// The lambda turns the parameter into the suffix of the test's name, so a failure tells which
// machine it came from.
INSTANTIATE_TEST_SUITE_P(Machines, SoftwareScans, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Win64" : "Win32"; });

// --- Module 2 --------------------------------------------------------------

TEST_P(SoftwareScans, AddRemoveReportsMissingUninstallersEmptyEntriesAndOrphanCacheEntries) {
    TScannerMachine m(Win64());
    const QString un = "HKLM\\Software\\" + kUninstallPath, arp = "HKLM\\Software\\" + kARPPath;
    m.Fixture()
        .File("C:\\Tools\\Fine\\unins.exe", "MZ")
        // A missing uninstaller; the entry is not also judged for emptiness.
        .Value(un + "\\Gone", "UninstallString", "\"C:\\Program Files\\Gone\\unins000.exe\" /S")
        // Only an empty default value and empty sub-keys: empty.
        .Value(un + "\\Hollow", "", "")
        .Key(un + "\\Hollow\\Inner\\Deeper")
        .Value(un + "\\Hollow\\Inner", "  ", "")
        // A sound uninstaller, a named value without data, plain facts.
        .Value(un + "\\Fine", "UninstallString", "C:\\Tools\\Fine\\unins.exe")
        .Value(un + "\\NamedOnly", "UninstallString", "")
        .Value(un + "\\Facts", "DisplayName", "Facts")
        // A value deep down is something.
        .Key(un + "\\Nested\\A")
        .Value(un + "\\Nested\\A\\B", "Data", "x")
        // The cache against the list: "gone" is "Gone" in other letters.
        .Key(arp + "\\gone")
        .Key(arp + "\\Orphan")
        // The user's cache without a user's list is not looked at.
        .Key("HKCU\\Software\\" + kARPPath + "\\Lonely");
    m.Open();
    const QString gone = Machine(kUninstallPath + "\\Gone");
    // All three findings are whole keys, so DescribeFinding leaves out value name and data. 111
    // adds its file reference: the command as stored, with quotes and switch, the key it was found
    // in without the closing backslash (hence chopped(1)), the value that holds it, and location
    // 2.
    const QStringList expected = {
        "111 | " + gone + " | \"C:\\Program Files\\Gone\\unins000.exe\" /S | " + gone.chopped(1) +
            " | UninstallString | 2",
        "112 | " + Machine(kUninstallPath + "\\Hollow"),
        "113 | " + Machine(kARPPath + "\\Orphan"),
    };
    // Run makes a new scanner and calls the scan with Do64BitView false, the normal pass. Since
    // the whole list is compared, Fine, NamedOnly, Facts and Nested must stay out, and Gone must
    // not turn up a second time under 112.
    QStringList found = m.Run(&TRegistrySpecialScanners::Scan_AddRemove);
    EXPECT_EQ(found, expected);
}

TEST_P(SoftwareScans, AddRemoveOfTheUserAndWithoutAnyList) {
    TScannerMachine m(Win64());
    const QString un = "HKCU\\Software\\" + kUninstallPath;
    m.Fixture()
        .Value(un + "\\Mine", "", "")
        .Key("HKCU\\Software\\" + kARPPath + "\\Stray")
        // The machine's cache is not looked at without the machine's list.
        .Key("HKLM\\Software\\" + kARPPath + "\\Lonely");
    m.Open();
    const QString user = QStringLiteral("HKEY_CURRENT_USER\\Software\\");
    // Each hive's cache is measured against the list of the same hive. The user's keys are spelled
    // without Wow6432Node on both machines, so Machine is not needed here.
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_AddRemove),
              QStringList(
                  {"112 | " + user + kUninstallPath + "\\Mine\\", "113 | " + user + kARPPath + "\\Stray\\"}));
}

// --- Module 6 --------------------------------------------------------------

TEST_P(SoftwareScans, UninstallKeysReportsEntriesThatHoldNothing) {
    TScannerMachine m(Win64());
    const QString un = "HKLM\\Software\\" + kUninstallPath;
    // Nothing has neither value nor sub-key, Branches just a sub-key without values, UserNothing
    // just an empty default value: all three count as holding nothing. One DisplayName is enough
    // to keep Something out.
    m.Fixture()
        .Key(un + "\\Nothing")
        .Key(un + "\\Branches\\Only")
        .Value(un + "\\Something", "DisplayName", "Something")
        .Value("HKCU\\Software\\" + kUninstallPath + "\\UserNothing", "", "");
    m.Open();
    // The order is checked too: the machine's keys come before the user's, and Branches before
    // Nothing although the fixture writes it later. The sub-key Only gets no line of its own, as
    // the entry above it is reported.
    const QStringList expected = {"210 | " + Machine(kUninstallPath + "\\Branches", "SOFTWARE"),
                                  "210 | " + Machine(kUninstallPath + "\\Nothing", "SOFTWARE"),
                                  "210 | HKEY_CURRENT_USER\\SOFTWARE\\" + kUninstallPath + "\\UserNothing\\"};
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_UninstallKeys), expected);
}

// Shared by the two Run tests, so that the extension list chosen in Open is the one thing that
// differs between them.
void RunValues(TMachineFixture& M) {
    // Without a closing backslash, because run + "Once" below has to give the sibling key RunOnce.
    const QString run = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    M.File("C:\\Tools\\here.exe", "MZ")
        .Value(run, "Gone", "\"C:\\Gone\\gone.exe\" /tray")
        .Value(run, "NoExtension", "C:\\Gone\\gone")
        .Value(run, "Here", "C:\\Tools\\here.exe")
        .Value(run, "C:\\Gone\\named.exe", "")
        .DwordValue(run, "Number", 7)
        .Value(run + "Once", "Later", "C:\\Gone\\later.exe")
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Machine", "C:\\Gone\\machine.exe");
}

TEST_P(SoftwareScans, RunKeysReportsValuesNamingMissingProgramsByACommonExtension) {
    TScannerMachine m(Win64());
    RunValues(m.Fixture());
    m.Open();
    const QString user = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // NoExtension names a missing file but has no extension to go by, Here names a file that
    // exists, and Number is a DWORD, so none of them is listed. The path named.exe stands in a
    // value's name with empty data, which is why its line ends in an empty field.
    const QStringList expected = {
        "210 | " + Machine("Microsoft\\Windows\\CurrentVersion\\Run", "SOFTWARE") +
            " | Machine | C:\\Gone\\machine.exe",
        "210 | " + user + "\\ | C:\\Gone\\named.exe | ",
        "210 | " + user + "\\ | Gone | \"C:\\Gone\\gone.exe\" /tray",
        "210 | " + user + "Once\\ | Later | C:\\Gone\\later.exe",
    };
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_RunKeys), expected);
}

TEST_P(SoftwareScans, RunKeysReportNothingWithTheBuiltInExtensions) {
    TScannerMachine m(Win64());
    RunValues(m.Fixture());
    // With false the dotted extensions are not handed to the analyzer. The values are those that
    // gave four findings above, so the empty result comes from the extension list alone.
    m.Open(false);
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_RunKeys), QStringList());
}

TEST_P(SoftwareScans, SoftwareReportsKeysWhoseFilesAreGoneAndNeverLooksAtTheSkippedNames) {
    TScannerMachine m(Win64());
    m.Fixture().File("C:\\Tools\\live.exe", "MZ");
    for (const char* root : {"HKCU\\Software\\", "HKLM\\Software\\"}) {
        const QString base = QLatin1String(root);
        // LiveSoft stays out because its file exists. AB, " Policies ", Microsoft and debug name
        // missing files just as GoneSoft does, so it is their key names that keep them out,
        // Policies even with spaces around it.
        m.Fixture()
            .Value(base + "GoneSoft", "Path", "C:\\Program Files\\GoneSoft\\gone.exe")
            .Value(base + "LiveSoft", "Path", "C:\\Tools\\live.exe")
            .Value(base + "AB", "Path", "C:\\Program Files\\AB\\ab.exe")
            .Value(base + " Policies ", "Path", "C:\\Program Files\\Policies\\p.exe")
            .Value(base + "Microsoft\\Gone", "Path", "C:\\Program Files\\Microsoft\\gone.exe")
            .Value(base + "debug", "Path", "C:\\Program Files\\Debug\\d.exe");
    }
    m.Open();
    // The machine's key comes first although the loop writes the user's branch first.
    const QStringList expected = {"210 | " + Machine("GoneSoft"),
                                  "210 | HKEY_CURRENT_USER\\Software\\GoneSoft\\"};
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_Software), expected);
}

// --- Module 11 -------------------------------------------------------------

TEST_P(SoftwareScans, SharedToolsWithAllTheirFilesGone) {
    TScannerMachine m(Win64());
    const QString tools = "HKLM\\Software\\Microsoft\\Shared Tools";
    // A key is reported when it names files and none of them exists, those in its sub-keys
    // included. AllGone qualifies, Mixed is kept by ok.dll although gone3.dll is missing, and
    // Words and Nothing name no file at all.
    m.Fixture()
        .File("C:\\Common\\ok.dll", "MZ")
        .Value(tools + "\\AllGone", "Path", "C:\\Common\\gone1.dll")
        .Value(tools + "\\AllGone\\Sub", "Other", "C:\\Common\\gone2.dll")
        .Value(tools + "\\Mixed", "Path", "C:\\Common\\ok.dll")
        .Value(tools + "\\Mixed", "Lost", "C:\\Common\\gone3.dll")
        .Value(tools + "\\Words", "Text", "hello")
        .Key(tools + "\\Nothing");
    m.Open();
    const QString key = Machine("Microsoft\\Shared Tools\\AllGone");
    // Two files are missing but the key is reported once, with the file of its own value,
    // gone1.dll, as the reference.
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_Shared1),
              QStringList({"200 | " + key + " | C:\\Common\\gone1.dll | " + key.chopped(1) + " | Path | 2"}));
}

TEST_P(SoftwareScans, SharedDllCountsAndMissingSharedFiles) {
    TScannerMachine m(Win64());
    const QString dlls = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
    // Here the value's name is the path and its data the count. DWORD(-9) is stored as 0xFFFFFFF7
    // and has to be read back as a signed number to show as -9. The text "-1" is read as a number
    // as well.
    m.Fixture()
        .File("C:\\Common\\here.dll", "MZ")
        .File("C:\\Common\\here10.dll", "MZ")
        .DwordValue(dlls, "C:\\Common\\here.dll", 3)
        .DwordValue(dlls, "C:\\Common\\zero.dll", 0)
        .DwordValue(dlls, "C:\\Common\\here0.dll", DWORD(-9))
        .DwordValue(dlls, "C:\\Common\\here10.dll", DWORD(-10))
        .DwordValue(dlls, "C:\\Common\\gone.dll", 2)
        .Value(dlls, "C:\\Common\\words.dll", "many")
        .Value(dlls, "C:\\Common\\here.dll.bak", "-1");
    m.Open();
    const QString key = Machine("Microsoft\\Windows\\CurrentVersion\\SharedDlls", "SOFTWARE");
    const QString container = key.chopped(1);
    // The lines follow the value names, not the fixture: "here.dll.bak" precedes "here0.dll"
    // because '.' sorts before '0'. The count is judged before the file, so zero.dll, which is
    // missing too, gives 201 and no 202. Location 1 goes with a path in the value's name, against
    // 2 for one in the data.
    const QStringList expected = {
        "202 | " + key + " | C:\\Common\\gone.dll | 2 | C:\\Common\\gone.dll | " + container +
            " | C:\\Common\\gone.dll | 1",
        "201 | " + key + " | C:\\Common\\here.dll.bak | -1",
        // -9 is reported, -10 is not, whatever the file.
        "201 | " + key + " | C:\\Common\\here0.dll | -9",
        // A count that is no number counts as 1.
        "202 | " + key + " | C:\\Common\\words.dll | 1 | C:\\Common\\words.dll | " + container +
            " | C:\\Common\\words.dll | 1",
        "201 | " + key + " | C:\\Common\\zero.dll | 0",
    };
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_Shared2), expected);
}

// --- All scans ---------------------------------------------------------------

TEST_P(SoftwareScans, NoBaseKeyNoFindingAndNoHang) {
    TScannerMachine m(Win64());
    m.Open();
    // All six scans run on one scanner object and add to one error list, so a single stray finding
    // from any of them fails the comparison.
    EXPECT_EQ(
        m.Run({&TRegistrySpecialScanners::Scan_AddRemove, &TRegistrySpecialScanners::Scan_UninstallKeys,
               &TRegistrySpecialScanners::Scan_RunKeys, &TRegistrySpecialScanners::Scan_Shared1,
               &TRegistrySpecialScanners::Scan_Shared2, &TRegistrySpecialScanners::Scan_SoftwareLeftOvers}),
        QStringList());
}

TEST_P(SoftwareScans, ADeepEmptyTreeIsJudgedWithoutEnd) {
    TScannerMachine m(Win64());
    QString deep = "HKLM\\Software\\" + kUninstallPath + "\\Deep";
    // Appends \L0 to \L79, a chain of 80 keys below Deep without a value anywhere. Hollow in the
    // first test, with two empty levels below it, is reported; here the depth alone makes the
    // difference.
    for (int i = 0; i < 80; ++i) deep += QStringLiteral("\\L%1").arg(i);
    m.Fixture().Key(deep);
    m.Open();
    // Too deep to be called empty.
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_AddRemove), QStringList());
}

}  // namespace
