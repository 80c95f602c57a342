// The lister's sound behaviour where a plain reading would lose keys, offer
// hidden components, hand system folders to the removal of left-overs, read
// no version data, take odd paths from logs, lose the trace or repair where
// it should remove: each on the smallest machine that shows it.
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/file_utils.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "platform/win_file_types.h"
#include "small_lister.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/program_records.h"

using namespace program_records;

// Each registry view is read on its own: the 64-bit program keeps its
// uninstaller and key, the 32-bit one is spelled as the 64-bit view names it.
TEST(InstalledAppListerFixes, BothViewsAreReadEachWithItsOwnKeys) {
    TSmall s;
    // Both entries are laid under the same relative path, kUninstall, and the view in the last
    // argument is what tells them apart. A lister that read one view alone would miss one of the
    // two names below.
    UninstallKey(
        s.M, kUninstall + "Sixty",
        {{"DisplayName", "Sixty Four Tool"}, {"UninstallString", "C:\\Program Files\\Sixty\\remove.exe"}},
        fv64);
    UninstallKey(s.M, kUninstall + "Thirty",
                 {{"DisplayName", "Thirty Two Tool"},
                  {"UninstallString", "C:\\Program Files (x86)\\Thirty\\remove.exe"}},
                 fv32);
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    const TInstalledApp* sixty = Find(*list, "Sixty Four Tool");
    const TInstalledApp* thirty = Find(*list, "Thirty Two Tool");
    ASSERT_TRUE(sixty && thirty) << lister.DebugSL.Text().toStdString();
    EXPECT_EQ(sixty->Uninstaller, "C:\\Program Files\\Sixty\\remove.exe");
    EXPECT_EQ(sixty->RegistryPath,
              "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sixty");
    EXPECT_EQ(thirty->Uninstaller, "C:\\Program Files (x86)\\Thirty\\remove.exe");
    // Thirty was laid by the same relative path as Sixty, yet its spelled path must carry
    // Wow6432Node after Software. Without that part it would name a key in the 64-bit view, where
    // no Thirty was laid.
    EXPECT_EQ(
        thirty->RegistryPath,
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Thirty");
    // The spelled key reads back through the view that holds it.
    EXPECT_EQ(lister.ReadRegistryData(thirty->RegistryPath, rrdSoftwareName, false, false),
              "Thirty Two Tool");
    EXPECT_EQ(lister.ReadRegistryData(sixty->RegistryPath, rrdSoftwareName, false, false), "Sixty Four Tool");
}

// What Windows' own list hides (components of another product, its updates)
// is rejected with 21; the same entry without the mark stays.
TEST(InstalledAppListerFixes, HiddenComponentsAndUpdatesAreNotOffered) {
    struct TCase {
        const char* Value;
        const char* Data;
        bool Hidden;
    };
    // SystemComponent=0 and ReleaseType=Release are the near misses: the value is present, but its
    // content does not hide the entry. ParentKeyName hides the entry by itself, as no Acme Office
    // entry is laid on the machine.
    const TCase cases[] = {
        {"SystemComponent", "1", true},           {"SystemComponent", "0", false},
        {"ParentKeyName", "Acme Office", true},   {"ReleaseType", "Update", true},
        {"ReleaseType", "Security Update", true}, {"ReleaseType", "Hotfix", true},
        {"ReleaseType", "Service Pack", true},    {"ReleaseType", "Release", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Value) + "=" + c.Data);
        // A new machine per row keeps the mark of one row from hiding the entry of the next.
        TSmall s;
        UninstallKey(s.M, kUninstall + "Part", {{"DisplayName", "Acme Part"}, {"Publisher", "Acme"}}, fv64);
        // SystemComponent is stored as a number, so "1" becomes the DWORD 1 and "0" the DWORD 0;
        // the other marks are stored as text. The QString makes this a comparison of contents,
        // since == on two char pointers would compare addresses.
        if (QString(c.Value) == "SystemComponent")
            s.M.DwordValue(kUninstall + "Part", c.Value, QString(c.Data).toUInt(), fv64);
        else
            s.M.Value(kUninstall + "Part", c.Value, c.Data, fv64);
        TInstalledAppLister lister(false);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        EXPECT_EQ(Find(*list, "Acme Part") == nullptr, c.Hidden);
        // The count ties the missing entry to code 21: an entry lost for another reason would pass
        // the check above but leave 0 lines here where 1 is expected.
        EXPECT_EQ(Matching(lister.DebugSL, "Verify1 - 21: Acme Part").size(), c.Hidden ? 1 : 0);
    }
}

// An Uninstall entry keeps no folder that the removal of left-overs must
// never take as the program's own; the entry itself stays.
TEST(InstalledAppListerFixes, UnsafeFoldersOfUninstallEntriesAreCleared) {
    struct TCase {
        const char* Folder;
        bool Kept;
    };
    // The two program folders are given once with and once without a closing backslash, so the
    // spelling must not decide. The last row is the counterpart: a folder of the program's own,
    // below a program folder, is kept.
    const TCase cases[] = {
        {"C:\\Windows\\", false},
        {"C:\\Windows\\System32", false},
        {"C:\\Program Files (x86)\\", false},
        {"C:\\Program Files", false},
        {"C:\\", false},
        {"C:\\users\\user\\Documents", false},
        {"C:\\Games\\Ignored", false},
        {"C:\\Program Files\\Good App", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Folder);
        TSmall s;
        UninstallKey(s.M, kUninstall + "Good",
                     {{"DisplayName", "Good App"},
                      {"Publisher", "Good Ltd"},
                      {"InstallLocation", c.Folder},
                      {"UninstallString", "C:\\Program Files\\Good App\\remove.exe"}},
                     fv64);
        // The folder exists only where it is kept: the fill-in would find it by the name.
        s.M.Folder("C:\\Games\\Ignored");
        if (c.Kept) s.M.Folder("C:\\Program Files\\Good App");
        TFastStringList ignore;
        // The caller's folder ends in a backslash while the row's InstallLocation,
        // C:\Games\Ignored, does not; the two must still be taken as the same folder.
        ignore.Add("C:\\Games\\Ignored\\");
        TInstalledAppLister lister(false);
        auto list = s.Run(lister, &ignore);
        ASSERT_TRUE(list);
        const TInstalledApp* app = Find(*list, "Good App");
        ASSERT_TRUE(app);
        // A kept folder comes back with a closing backslash that the entry's value lacked; a
        // cleared one is an empty string in a record that is still listed.
        if (c.Kept)
            EXPECT_EQ(app->InstallPath, "C:\\Program Files\\Good App\\");
        else
            EXPECT_EQ(app->InstallPath, "");
        EXPECT_EQ(app->Uninstaller, "C:\\Program Files\\Good App\\remove.exe");
    }
}

// The icon's file stands in for the main program without its icon index,
// so the version data is read from it.
TEST(InstalledAppListerFixes, IconFileGivesTheVersionData) {
    TSmall s;
    UninstallKey(s.M, kUninstall + "Iconic",
                 {{"DisplayName", "Iconic"},
                  {"InstallLocation", "C:\\Program Files\\Iconic"},
                  {"DisplayIcon", "C:\\Program Files\\Iconic\\iconic.exe,0"},
                  {"UninstallString", "C:\\Program Files\\Iconic\\remove.exe"}},
                 fv64);
    // The file is laid under the icon's path without ",0"; with the index left on, the path would
    // name no file on this machine. The entry gives no publisher or version, so those expected
    // below must come from this file.
    s.M.File("C:\\Program Files\\Iconic\\iconic.exe", Program("Iconic Studio", "4.5.1", "Icon Works"));
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    // The record is looked up by the product name in the file, Iconic Studio, which has taken the
    // place of the entry's DisplayName, Iconic.
    const TInstalledApp* app = Find(*list, "Iconic Studio");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->ExeName, "C:\\Program Files\\Iconic\\iconic.exe");
    EXPECT_EQ(app->Version, "4.5.1");
    EXPECT_EQ(app->Publisher, "Icon Works");
}

// Install logs give files only as drive paths in their normal form and keys
// only under a root; a log is decoded by its byte-order mark, else as ANSI.
TEST(InstalledAppListerFixes, InstallLogsGiveOnlyPlainPathsAndRootedKeys) {
    struct TCase {
        QByteArray Line;
        QString File;  // empty: none
        QString Key;   // empty: none
    };
    // Two rows show the normal form: sub\..\b.dll folds to b.dll, and the dot and space that end
    // "data. " are dropped. Device and network paths, a stream name, a wildcard, a relative path
    // and text after the closing quote give nothing. A key without a root goes under
    // HKEY_LOCAL_MACHINE if it begins with Software and is refused otherwise; a value name follows
    // its key after " : ".
    const TCase cases[] = {
        {"File: \"C:\\Program Files\\Logged\\a.dll\"", "C:\\Program Files\\Logged\\a.dll", ""},
        {"File: \"relative\\a.dll\"", "", ""},
        {"File: \"C:\\Program Files\\Logged\\sub\\..\\b.dll\"", "C:\\Program Files\\Logged\\b.dll", ""},
        {"File: \"\\\\?\\C:\\Windows\\c.dll\"", "", ""},
        {"File: \"\\\\server\\share\\d.dll\"", "", ""},
        {"File: \"C:\\Program Files\\Logged\\e.dll::$DATA\"", "", ""},
        {"File: \"C:\\Program Files\\Logged\\*.dll\"", "", ""},
        {"Dir: \"C:\\Program Files\\Logged\\data. \"", "C:\\Program Files\\Logged\\data", ""},
        {"<Filename>C:\\Program Files\\Logged\\f.txt</Filename>", "C:\\Program Files\\Logged\\f.txt", ""},
        {"File: \"C:\\Program Files\\Logged\\g.dll\" skipped: in use", "", ""},
        {"regdb key: Software\\Logged Ltd\\Logged", "", "HKEY_LOCAL_MACHINE\\Software\\Logged Ltd\\Logged"},
        {"regdb key: Logged Ltd\\Logged", "", ""},
        {"<RegKey>HKEY_CURRENT_USER\\Software\\Logged</RegKey>", "", "HKEY_CURRENT_USER\\Software\\Logged"},
        {"<RegKey>NOWHERE\\Software\\Logged</RegKey>", "", ""},
        {"WriteRegStr: \"HKEY_CURRENT_USER\\Software\\Logged\" \"Last\"", "",
         "HKEY_CURRENT_USER\\Software\\Logged : Last"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        TSmall s;
        UninstallKey(s.M, kUninstall + "Logged",
                     {{"DisplayName", "Logged"},
                      {"Publisher", "Logged Ltd"},
                      {"InstallLocation", "C:\\Program Files\\Logged"}},
                     fv64);
        // The log lies in the entry's InstallLocation. The logged files themselves are not laid on
        // the machine, so the expected paths come from the text of the log and need not exist.
        s.M.File("C:\\Program Files\\Logged\\install.log", c.Line + "\r\n");
        TInstalledAppLister lister(false);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        const TInstalledApp* app = Find(*list, "Logged");
        ASSERT_TRUE(app);
        // Whole lists are compared, so an extra path fails the row as much as a missing one; a
        // refused line must leave both lists empty.
        EXPECT_EQ(app->FileList.ToStringList(), c.File.isEmpty() ? QStringList() : QStringList{c.File});
        EXPECT_EQ(app->RegList.ToStringList(), c.Key.isEmpty() ? QStringList() : QStringList{c.Key});
    }
}

TEST(InstalledAppListerFixes, InstallLogsAreDecodedAndBounded) {
    // Writes the byte-order mark and then two bytes per UTF-16 code unit. For U+0416 lo is 16 and
    // hi is 04 in hexadecimal, so little-endian gives 16 04 and big-endian 04 16.
    auto utf16 = [](const QString& Text, bool Little) {
        QByteArray bytes = Little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : Text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            bytes.append(Little ? lo : hi).append(Little ? hi : lo);
        }
        return bytes;
    };
    // U+0416 has no place in a Western ANSI code page, so bytes wrongly decoded as ANSI could not
    // give the expected name. The regdb name line holds no key: it belongs to the regdb key line
    // before it, so their order matters.
    const QString line = QStringLiteral(
        "File: \"C:\\Program Files\\Logged\\\u00FCber \u0416.dll\"\r\nregdb key: Software\\Logged\r\nregdb "
        "name: Mode\r\n");
    struct TCase {
        const char* What;
        QByteArray Bytes;
        QStringList Files, Keys;
    };
    // 5 << 20 is 5,242,880 bytes, more than the 4 MiB (4,194,304) in the row's name, so the line
    // added behind this filler lies past the limit and the one put in front lies well within it.
    QByteArray huge = QByteArray(5 << 20, '\x01');
    huge.prepend("File: \"C:\\Program Files\\Logged\\first.dll\"\r\n");
    // The line break in front ends the run of filler bytes. Without it beyond.dll would be part of
    // the filler's line and could be missed for that reason rather than for its position.
    huge.append("\r\nFile: \"C:\\Program Files\\Logged\\beyond.dll\"\r\n");
    const QStringList both = {"HKEY_LOCAL_MACHINE\\Software\\Logged",
                              "HKEY_LOCAL_MACHINE\\Software\\Logged : Mode"};
    const QString unicodeFile = QStringLiteral("C:\\Program Files\\Logged\\\u00FCber \u0416.dll");
    // In the ANSI row the literal is split after \xFC because b and e are hexadecimal digits and
    // would be read as part of the escape. The lone byte FC is not valid UTF-8.
    const TCase cases[] = {
        {"UTF-8", QByteArray("\xEF\xBB\xBF") + line.toUtf8(), {unicodeFile}, both},
        {"UTF-16 LE", utf16(line, true), {unicodeFile}, both},
        {"UTF-16 BE", utf16(line, false), {unicodeFile}, both},
        {"ANSI",
         QByteArray("File: \"C:\\Program Files\\Logged\\\xFC"
                    "ber.dll\"\r\n"),
         {QStringLiteral("C:\\Program Files\\Logged\\\u00FCber.dll")},
         {}},
        {"binary beyond 4 MiB", huge, {"C:\\Program Files\\Logged\\first.dll"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSmall s;
        UninstallKey(s.M, kUninstall + "Logged",
                     {{"DisplayName", "Logged"},
                      {"Publisher", "Logged Ltd"},
                      {"InstallLocation", "C:\\Program Files\\Logged"}},
                     fv64);
        s.M.File("C:\\Program Files\\Logged\\install.log", c.Bytes);
        TInstalledAppLister lister(false);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        const TInstalledApp* app = Find(*list, "Logged");
        ASSERT_TRUE(app);
        EXPECT_EQ(app->FileList.ToStringList(), c.Files);
        EXPECT_EQ(app->RegList.ToStringList(), c.Keys);
    }
}

// A trace that cannot be written keeps the old file and costs the list nothing.
TEST(InstalledAppListerFixes, UnwritableTraceKeepsTheOldFileAndTheList) {
    TSmall s;
    // The read-only attribute is what makes the trace unwritable, so the file has to be laid
    // before the run.
    s.M.File(s.F.App("Software.log"), "old trace\r\n", FILE_ATTRIBUTE_READONLY);
    UninstallKey(s.M, kUninstall + "Kept", {{"DisplayName", "Kept App"}, {"Publisher", "Kept Ltd"}}, fv64);
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    EXPECT_TRUE(Find(*list, "Kept App"));
    QByteArray data;
    ASSERT_TRUE(ReadWholeFile(s.F.App("Software.log"), data));
    EXPECT_EQ(data, "old trace\r\n");
}

// An Installer package is removed with "/X", as Windows' own list does;
// other commands stay as they are.
TEST(InstalledAppListerFixes, InstallerPackagesAreRemovedNotRepaired) {
    const QString guid = "{11111111-2222-3333-4444-555555555555}";
    struct TCase {
        QString Command;
        bool WindowsInstaller;
        QString Expected;
    };
    // Only the first two rows change. The second shows that lower case and a space are accepted,
    // and that the spelling of msiexec.exe and the /qb survive. The others stay: the third has /X
    // already, the fourth lacks the WindowsInstaller mark, and the fifth has the mark and /I but
    // runs a program other than msiexec.
    const TCase cases[] = {
        {"MsiExec.exe /I" + guid, true, "MsiExec.exe /X" + guid},
        {"msiexec.exe /i " + guid + " /qb", true, "msiexec.exe /X " + guid + " /qb"},
        {"MsiExec.exe /X" + guid, true, "MsiExec.exe /X" + guid},
        {"MsiExec.exe /I" + guid, false, "MsiExec.exe /I" + guid},
        {"C:\\Program Files\\Pkg\\Installer.exe /I", true, "C:\\Program Files\\Pkg\\Installer.exe /I"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Command.toStdString());
        TSmall s;
        UninstallKey(s.M, kUninstall + guid, {{"DisplayName", "Packaged"}, {"UninstallString", c.Command}},
                     fv64);
        if (c.WindowsInstaller) s.M.DwordValue(kUninstall + guid, "WindowsInstaller", 1, fv64);
        TInstalledAppLister lister(false);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        const TInstalledApp* app = Find(*list, "Packaged");
        ASSERT_TRUE(app);
        EXPECT_EQ(app->Uninstaller, c.Expected);
    }
}
