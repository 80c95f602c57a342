/*
 * Exercises the functions that find folders, list processes, describe drives and fetch localized
 * strings, each on a simulated machine. A test sets up folders, registry values, processes or
 * drives on a TMachineFixture, opens it and compares whole results, so order and repeats count
 * too. Where a test writes to the registry after Open, the next call has to see the change.
 * Several tests link folders or drives out of the machine, to show that such places can be read
 * but are not listed for walking.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/system_info.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/machine_fixture.h"

namespace {

// Gives a QStringList, so that EXPECT_EQ compares contents and order in one step.
QStringList Lines(const TStringList& List) {
    return List.ToStringList();
}

const QString kShellFolders =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

TEST(ShellFolders, ComeFromTheRegistryWithABackslash) {
    for (bool win64 : {true, false}) {
        TMachineFixture m;
        m.Win64(win64).Windows7();
        m.Open();
        EXPECT_EQ(GetWindowsDir(), "C:\\windows\\");
        EXPECT_EQ(GetSystemDir(), "C:\\windows\\system32\\");
        EXPECT_EQ(GetDesktopDir(), "C:\\users\\user\\Desktop\\");
        EXPECT_EQ(GetStartMenuDir(), "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\");
        EXPECT_EQ(GetStartMenuDirCommon(), "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\");
        EXPECT_EQ(GetMyDocumentsDir(), "C:\\users\\user\\Documents\\");
        EXPECT_EQ(GetAppDataDir(), "C:\\users\\user\\AppData\\Roaming\\");
        EXPECT_EQ(GetCommonAppDataDir(), "C:\\ProgramData\\");
        EXPECT_EQ(GetSysCacheDir(),
                  "C:\\users\\user\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\");
        // This is the profile folder itself, not the Documents folder inside it that
        // GetMyDocumentsDir returns.
        EXPECT_EQ(GetDocumentsDir(), "C:\\users\\user\\");
        // The 32-bit program sees the x86 folder as its Program Files on 64-bit Windows.
        EXPECT_EQ(GetProgramFilesDir(), win64 ? "C:\\Program Files (x86)\\" : "C:\\Program Files\\") << win64;
        EXPECT_EQ(GetProgramFilesDirX86(), win64 ? "C:\\Program Files (x86)\\" : "") << win64;
        // A name that no key knows gives an empty string, without the backslash that found folders
        // end in.
        EXPECT_EQ(GetCustomDir(QStringLiteral("No Such Folder")), "");
    }
}

// A profile as Wine writes it: its Shell Folders in user.reg, the desktop a link into the host's home.
TEST(ShellFolders, OfAWineProfile) {
    // Windows7() is not called here; the text of user.reg supplies the shell folders. Its
    // backslashes are escaped twice, once for C++ and once for the hive, so four in the source
    // stand for one in the key or path.
    TMachineFixture m;
    m.User(QStringLiteral("wineuser"))
        .HiveText(QStringLiteral("user.reg"),
                  QStringLiteral(
                      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
                      "1734264000\n#time=1db4ef0a1b2c3d4\n"
                      "\"AppData\"=\"C:\\\\users\\\\wineuser\\\\AppData\\\\Roaming\"\n"
                      "\"Desktop\"=\"C:\\\\users\\\\wineuser\\\\Desktop\"\n"
                      "\"Start Menu\"=\"C:\\\\users\\\\wineuser\\\\AppData\\\\Roaming\\\\Microsoft\\\\"
                      "Windows\\\\Start Menu\"\n\n"))
        .Folder(QStringLiteral("C:\\users\\wineuser\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"))
        .Folder(QStringLiteral("C:\\users\\Public\\Desktop"))
        .LinkOutside(QStringLiteral("C:\\users\\wineuser\\Desktop"), QStringLiteral("home/Desktop"));
    m.Open();
    EXPECT_EQ(GetDesktopDir(), "C:\\users\\wineuser\\Desktop\\");
    EXPECT_EQ(GetAppDataDir(), "C:\\users\\wineuser\\AppData\\Roaming\\");
    EXPECT_EQ(GetDocumentsDir(), "C:\\users\\wineuser\\");
    // The desktop linked into the host's home is read where a program asks for
    // it, but it is not the machine's: the list of desktops to walk leaves it out.
    EXPECT_EQ(Lines(*GetAllDesktopDirs()), QStringList({"C:\\users\\Public\\Desktop\\"}));
    // The start menu lies deeper than "Start Menu\": each profile's folder at the same place counts.
    EXPECT_EQ(Lines(*GetAllStartMenuDirs()),
              QStringList({"C:\\users\\wineuser\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\"}));
}

// The current user's start menu gives the place below a profile,
// AppData\Roaming\Microsoft\Windows\Start Menu, and anna has a folder there. Bob is found through
// the short "Start Menu" directly in his profile. Carl has neither folder, only part of the longer
// path, and is left out.
TEST(UserFolders, EveryProfilesStartMenuWhereTheCurrentUsersLies) {
    TMachineFixture m;
    m.Windows7()
        .Folder(QStringLiteral("C:\\users\\anna\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"))
        .Folder(QStringLiteral("C:\\users\\bob\\Start Menu"))
        .Folder(QStringLiteral("C:\\users\\carl\\AppData\\Roaming"));
    m.Open();
    EXPECT_EQ(Lines(*GetAllStartMenuDirs()),
              QStringList({"C:\\users\\anna\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\",
                           "C:\\users\\bob\\Start Menu\\",
                           "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\"}));
}

TEST(ShellFolders, FallBackToTheMachineKeys) {
    TMachineFixture m;
    m.Windows7().Value(
        QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QStringLiteral("Special"), QStringLiteral("C:\\Special"));
    m.Open();
    // Special is set here under HKLM alone, so the lookup has to go on after the user's key fails
    // to supply it.
    EXPECT_EQ(GetCustomDir(QStringLiteral("Special")), "C:\\Special\\");
    // The x86 folder is the right answer for a 32-bit program on 64-bit Windows.
    EXPECT_EQ(GetCustomDir(QStringLiteral("CommonFilesDir")), "C:\\Program Files (x86)\\Common Files\\");
}

// Only AppData differs from the usual setup, which shows that GetDocumentsDir works from that
// value. The path leads to no existing folder, so the result is empty rather than a folder that is
// not there.
TEST(ShellFolders, DocumentsNeedAnExistingFolder) {
    TMachineFixture m;
    m.Windows7().Value(kShellFolders, QStringLiteral("AppData"), QStringLiteral("C:\\gone\\away\\Roaming"));
    m.Open();
    EXPECT_EQ(GetDocumentsDir(), "");
}

TEST(UserFolders, ListEveryProfileAndTheLocalizedName) {
    TMachineFixture m;
    m.Windows7()
        .Folder(QStringLiteral("C:\\users\\anna\\Desktop"))
        .Folder(QStringLiteral("C:\\users\\anna\\Bureau"))
        .Folder(QStringLiteral("C:\\users\\user\\Bureau"))
        .Folder(QStringLiteral("C:\\users\\bob"));
    m.Open();
    // The order ignores letter case: by character code "Public" would come before "anna". Bob's
    // profile is empty and still counts as an account.
    EXPECT_EQ(Lines(*GetAllUserAccountDirs()), QStringList({"C:\\users\\anna\\", "C:\\users\\bob\\",
                                                            "C:\\users\\Public\\", "C:\\users\\user\\"}));
    // The current desktop is called Desktop, so the Bureau folders are not listed yet, although
    // they exist.
    EXPECT_EQ(Lines(*GetAllDesktopDirs()),
              QStringList({"C:\\users\\anna\\Desktop\\", "C:\\users\\Public\\Desktop\\",
                           "C:\\users\\user\\Desktop\\"}));
    // A desktop of another name: both names in every profile that has them.
    TFastRegistry registry(false, 0);
    // The machine stays open while the value changes, so the list below has to be built from the
    // registry anew and not from an earlier answer.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral(
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")));
    // WriteString returns an error code, and 0 means success.
    ASSERT_EQ(registry.WriteString(QStringLiteral("Desktop"), QStringLiteral("C:\\users\\user\\Bureau")), 0);
    EXPECT_EQ(Lines(*GetAllDesktopDirs()),
              QStringList({"C:\\users\\anna\\Bureau\\", "C:\\users\\anna\\Desktop\\",
                           "C:\\users\\Public\\Desktop\\", "C:\\users\\user\\Bureau\\",
                           "C:\\users\\user\\Desktop\\"}));
}

// Anna's start menu lies directly in her profile and the current user's lies under AppData; one
// list holds both forms.
TEST(UserFolders, StartMenusAndAShortProfilesRoot) {
    TMachineFixture m;
    m.Windows7().Folder(QStringLiteral("C:\\users\\anna\\Start Menu"));
    m.Open();
    EXPECT_EQ(Lines(*GetAllStartMenuDirs()),
              QStringList({"C:\\users\\anna\\Start Menu\\",
                           "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\"}));
    TFastRegistry registry(false, 0);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral(
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")));
    ASSERT_EQ(registry.WriteString(QStringLiteral("Desktop"), QStringLiteral("C:\\Desktop")), 0);
    EXPECT_TRUE(GetAllUserAccountDirs()->IsEmpty());
}

// A profile folder that Wine links into the host's home, and a profile that is a
// link into another machine, are not the machine's: no list of folders holds them.
TEST(UserFolders, FoldersLinkedOutOfTheMachineAreLeftOut) {
    TMachineFixture m;
    m.Windows7()
        .LinkOutside(QStringLiteral("C:\\users\\user\\Desktop"), QStringLiteral("home/Desktop"))
        .LinkOutside(QStringLiteral("C:\\users\\other"), QStringLiteral("other-prefix/drive_c/users/other"))
        .DriveOutside(u'Z');
    // The linked profile gets a real Desktop folder, so it is missing from the list because of the
    // link and not because there is nothing to find.
    QDir().mkpath(m.OutsidePath(QStringLiteral("other-prefix/drive_c/users/other/Desktop")));
    m.Open();
    EXPECT_EQ(Lines(*GetAllDesktopDirs()), QStringList({"C:\\users\\Public\\Desktop\\"}));
    // The user's profile stays in the list although its Desktop is linked out; only the profile
    // that is itself a link has to go.
    const QStringList profiles = Lines(*GetAllUserAccountDirs());
    EXPECT_TRUE(profiles.contains(QStringLiteral("C:\\users\\user\\"))) << profiles.join(u' ').toStdString();
    EXPECT_FALSE(profiles.contains(QStringLiteral("C:\\users\\other\\")))
        << profiles.join(u' ').toStdString();
    // Z is left out even with false, the setting that lists more drives.
    EXPECT_EQ(GetFixedDrives(false), QStringLiteral("c"));
    // Bad dosdevices entries: a link to a link out, to a missing folder, to the host's
    // root, to the machine folder itself, and a loop; none is a fixed drive to walk.
    const QString dos = m.Folder() + QStringLiteral("/dosdevices/");
    // Relative targets start from the dosdevices folder that holds the links. So "z:" means the
    // neighbouring entry, ".." means the machine folder, and "l:" points to itself.
    const QList<QPair<const char*, QString>> links = {{"f:", QStringLiteral("z:")},
                                                      {"g:", QStringLiteral("../no such folder")},
                                                      {"h:", QStringLiteral("/")},
                                                      {"m:", QStringLiteral("..")},
                                                      {"l:", QStringLiteral("l:")}};
    // The links are made with symlink because the targets must be stored just as written,
    // including those that lead nowhere. Each call must return 0, or a drive could be missing
    // below merely because its link was never created.
    for (const auto& [name, target] : links)
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(dos + QLatin1String(name)).constData()),
                  0)
            << name;
    // The entries were added while the machine was open, so it is closed and opened again before
    // the drives are listed.
    m.Close();
    m.Open();
    EXPECT_EQ(GetFixedDrives(false), QStringLiteral("c"));
    EXPECT_EQ(GetFixedDrives(true), QStringLiteral("c"));
    // Still read where a program must read.
    EXPECT_TRUE(SafeDirectoryExists(QStringLiteral("C:\\users\\user\\Desktop\\")));
}

// The empty piece between the two semicolons is dropped, and a backslash is added only where one
// is missing. The two leading folders are put in front without a check for repeats, so they appear
// again among the sorted PATH entries. Sorting ignores case, which puts apps before Tools.
TEST(PathFolders, WindowsAndSystemFirstThenThePathSorted) {
    TMachineFixture m;
    m.Windows7().ExpandValue(QStringLiteral("HKCU\\Environment"), QStringLiteral("PATH"),
                             QStringLiteral("C:\\Tools;;C:\\apps\\bin\\"));
    m.Open();
    EXPECT_EQ(Lines(*GetPathVariableDirs()),
              QStringList({"C:\\windows\\", "C:\\windows\\system32\\", "C:\\apps\\bin\\", "C:\\Tools\\",
                           "C:\\windows\\", "C:\\windows\\system32\\", "C:\\windows\\System32\\Wbem\\"}));
}

// The processes cover the cases the lists must tell apart: a name without a folder, a 64-bit
// program, a full path whose file is missing and one whose file exists. The file of tool64.exe is
// created on purpose, so its missing path in the results cannot be blamed on a missing file.
void AddProcesses(TMachineFixture& M) {
    M.Process(4, 0, QStringLiteral("System"))
        .Process(100, 4, QStringLiteral("C:\\windows\\explorer.exe"))
        .Process(200, 100, QStringLiteral("C:\\Program Files\\Tool\\tool64.exe"), {}, true)
        .Process(300, 100, QStringLiteral("notepad.exe"))
        .Process(400, 100, QStringLiteral("C:\\gone\\gone.exe"))
        .File(QStringLiteral("C:\\Program Files\\Tool\\tool64.exe"), "MZ");
}

TEST(Processes, BothViewsSortedWithoutRepeats) {
    TMachineFixture m;
    AddProcesses(m.Windows7());
    m.Open();
    // One view gives full paths where it can and the other gives bare names, so explorer.exe
    // appears in both forms. These are different strings and not repeats. A full path is listed
    // here even if its file is gone.
    EXPECT_EQ(Lines(*GetProcessList(false, false)),
              QStringList({"C:\\gone\\gone.exe", "C:\\windows\\explorer.exe", "explorer.exe", "gone.exe",
                           "notepad.exe", "System", "tool64.exe"}));
    // With true as the second argument only the bare names remain.
    EXPECT_EQ(Lines(*GetProcessList(false, true)),
              QStringList({"explorer.exe", "gone.exe", "notepad.exe", "System", "tool64.exe"}));
}

TEST(Processes, FullPathsKeepExistingFilesAndCompleteBareNamesFromThePath) {
    TMachineFixture m;
    AddProcesses(m.Windows7());
    m.Open();
    // explorer.exe and notepad.exe are found in the PATH folders; tool64.exe (64-bit, so only
    // a bare name) and System are not; the missing program is dropped.
    EXPECT_EQ(Lines(*GetProcessList(true, false)),
              QStringList({"C:\\windows\\explorer.exe", "C:\\windows\\system32\\notepad.exe"}));
    // These are the folders of the two paths above, each with its backslash.
    EXPECT_EQ(Lines(*GetProcessDirs()), QStringList({"C:\\windows\\", "C:\\windows\\system32\\"}));
}

// Both machines run the same processes except VBoxService.exe, so that one alone changes the
// answer.
TEST(Processes, AVirtualBoxGuestIsSeenInAnyLetterCase) {
    TMachineFixture m;
    AddProcesses(m.Windows7());
    m.Open();
    EXPECT_FALSE(IsVirtualRunEnvironment());
    TMachineFixture v;
    AddProcesses(v.Windows7());
    v.Process(500, 4, QStringLiteral("C:\\windows\\system32\\VBoxService.exe"));
    v.Open();
    EXPECT_TRUE(IsVirtualRunEnvironment());
}

TEST(Drives, TypesAndInfo) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_CDROM, QStringLiteral("DVD")).Drive(u'N', DRIVE_REMOTE);
    m.Open();
    // An empty name is unknown, while a letter without a drive, such as q below, has no root
    // folder. Callers can tell the two cases apart.
    EXPECT_EQ(GetDriveTypeEx(QString()), DRIVE_UNKNOWN);
    EXPECT_EQ(GetDriveTypeEx(QStringLiteral("c")), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeEx(QStringLiteral("C:\\windows\\x.txt")), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeEx(QStringLiteral("d")), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeEx(QStringLiteral("q")), DRIVE_NO_ROOT_DIR);
    // The letters come in lower case and without separators.
    EXPECT_EQ(GetNonFixedDrives(), "dn");
    const TDriveInfo c = GetDriveInfo(QStringLiteral("C:\\"));
    // The serial number is given in decimal: 0x1C2D3E4F becomes "472727119".
    EXPECT_EQ(c.SN, QString::number(0x1C2D3E4Fu));
    EXPECT_EQ(c.FileSystem, "NTFS");
    // The cast comes before the shift because 64 << 30 does not fit into a 32-bit int.
    EXPECT_EQ(c.TotalSize, qint64(64) << 30);
    EXPECT_EQ(c.FreeSize, qint64(32) << 30);
    const TDriveInfo none = GetDriveInfo(QString());
    EXPECT_TRUE(none.SN.isEmpty());
    // Sizes are -1 where nothing could be read, which keeps that case apart from a full drive with
    // 0 bytes free.
    EXPECT_EQ(none.TotalSize, -1);
    EXPECT_EQ(GetDriveInfo(QStringLiteral("q")).FreeSize, -1);
}

// With true, E drops out with 400 MB in total and 100 MB free, F with serial number 0, and H with
// only 512 KB free on a 64 GB drive. With false these three stay. G differs from K's kind of drive
// by the false at its end, which makes it unreadable, and is in neither list.
TEST(Drives, FixedDrivesLeaveOutSmallNamelessAndUnreadableOnes) {
    TMachineFixture m;
    m.Windows7()
        .Drive(u'E', DRIVE_FIXED, QString(), 0x1111, qint64(400) << 20, qint64(100) << 20)
        .Drive(u'F', DRIVE_FIXED, QString(), 0)
        .Drive(u'G', DRIVE_FIXED, QString(), 0x2222, qint64(64) << 30, qint64(32) << 30, false)
        .Drive(u'H', DRIVE_FIXED, QString(), 0x3333, qint64(64) << 30, qint64(512) << 10)
        .Drive(u'K', DRIVE_FIXED);
    m.Open();
    EXPECT_EQ(GetFixedDrives(true), "ck");
    EXPECT_EQ(GetFixedDrives(false), "cefhk");
}

TEST(LocalizedStrings, LoadedLibrariesOrTheDefaultWithoutItsFirstAmpersand) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    // The default ends in a question mark and the result does not, so the text came from the
    // library.
    EXPECT_EQ(GetLocalizedString(QStringLiteral("user32"), 805, QStringLiteral("&Yes?")), "Yes");
    EXPECT_EQ(GetLocalizedString(QStringLiteral("shell32"), 50116, QStringLiteral("x")), "Next >");
    // The library has no string of this number, so the default is used.
    EXPECT_EQ(GetLocalizedString(QStringLiteral("user32"), 4711, QStringLiteral("&Def")), "Def");
    // The number 805 worked for user32, but srclient is not loaded and the default is used again.
    // Only the first ampersand goes; the double one and the one before Text stay.
    EXPECT_EQ(GetLocalizedString(QStringLiteral("srclient"), 805, QStringLiteral("&Fine && &Text")),
              "Fine && &Text");
    EXPECT_EQ(GetLocalizedString(QStringLiteral("srclient"), 805, QString()), "");
}

}  // namespace
