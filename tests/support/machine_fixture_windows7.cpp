// The plain Windows 7 SP1 machine of TMachineFixture::Windows7, in the
// layout a Wine prefix gives it (lower-case "windows" and "users" folders).
#include "platform/files.h"
#include "support/machine_fixture.h"

namespace {

// This constant and the next carry their hive because they are read only under HKLM; the two shell
// folder paths below have none.
const QString kCurrentVersion = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion");
const QString kNtCurrentVersion = QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion");
// Without a hive, as the same subkey is filled under HKCU for the user and under HKLM for the
// common folders.
const QString kShellFolders =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
const QString kUserShellFolders =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");

// One row feeds three places: the folder made on the disk, the literal path in Shell Folders and
// the %USERPROFILE% form in User Shell Folders. Keeping them in one table keeps them in agreement.
struct TShellFolder {
    // The registry value name, which may differ from the folder name: "Personal" is the Documents
    // folder.
    const char* Name;
    const char* Below;  // below the profile (user) or below the root given (common)
};

// A row added here gets its folder and both HKCU values with no other change. The Downloads row
// has a GUID for its value name, as Windows itself names that folder there.
constexpr TShellFolder kUserFolders[] = {
    {"AppData", "AppData\\Roaming"},
    {"Cache", "AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files"},
    {"Cookies", "AppData\\Roaming\\Microsoft\\Windows\\Cookies"},
    {"Desktop", "Desktop"},
    {"Favorites", "Favorites"},
    {"History", "AppData\\Local\\Microsoft\\Windows\\History"},
    {"Local AppData", "AppData\\Local"},
    {"My Music", "Music"},
    {"My Pictures", "Pictures"},
    {"My Video", "Videos"},
    {"NetHood", "AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
    {"Personal", "Documents"},
    {"PrintHood", "AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
    {"Programs", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {"Recent", "AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {"SendTo", "AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {"Start Menu", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {"Startup", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {"Templates", "AppData\\Roaming\\Microsoft\\Windows\\Templates"},
    {"{374DE290-123F-4565-9164-39C4925E467B}", "Downloads"},
};

// Common folders: below ProgramData (P) or Public (U).
struct TCommonFolder {
    const char* Name;
    // Only 'P' is tested for; any other letter ends up below Public.
    char Root;
    const char* Below;
};
constexpr TCommonFolder kCommonFolders[] = {
    {"Common AppData", 'P', ""},
    {"Common Desktop", 'U', "Desktop"},
    {"Common Documents", 'U', "Documents"},
    {"Common Programs", 'P', "Microsoft\\Windows\\Start Menu\\Programs"},
    {"Common Start Menu", 'P', "Microsoft\\Windows\\Start Menu"},
    {"Common Startup", 'P', "Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {"Common Templates", 'P', "Microsoft\\Windows\\Templates"},
    {"CommonMusic", 'U', "Music"},
    {"CommonPictures", 'U', "Pictures"},
    {"CommonVideo", 'U', "Videos"},
};

QString Joined(const QString& Root, const char* Below) {
    return *Below ? Root + u'\\' + QLatin1String(Below) : Root;
}

}  // namespace

// Fills the disk first and then the registry, taking the user name, the SID and the bitness from
// the fixture's own fields. Those must be settled before the call, since the name is copied into
// many paths and values here. Returns the fixture so that calls can be chained.
TMachineFixture& TMachineFixture::Windows7() {
    const QString user = FFacts.UserName;
    const QString profile = QStringLiteral("C:\\users\\") + user;
    const QString windows = QStringLiteral("C:\\windows");
    // The 64-bit view and, on a 64-bit machine, the 32-bit copies Windows keeps of the same keys.
    const QList<TFixtureView> bothViews =
        FWin64 ? QList<TFixtureView>{fv64, fv32} : QList<TFixtureView>{fvDefault};
    // For values that exist in one view only, or whose data differ between the views. On a 32-bit
    // machine this is the same single view that bothViews holds, so the loops below then run once.
    const TFixtureView native = FWin64 ? fv64 : fvDefault;

    // Folders and a few system files.
    for (const char* file : {"kernel32.dll", "ntdll.dll", "user32.dll", "shell32.dll", "cmd.exe",
                             "notepad.exe", "regedit.exe", "msiexec.exe"})
        File(windows + QLatin1String("\\system32\\") + QLatin1String(file), "MZ");
    File(windows + QLatin1String("\\system32\\drivers\\etc\\hosts"), "127.0.0.1 localhost\r\n");
    // The "MZ" files hold just the two signature bytes that open an executable. They serve tests
    // that look for the file, not ones that parse its headers or version.
    File(windows + QLatin1String("\\explorer.exe"), "MZ");
    File(windows + QLatin1String("\\regedit.exe"), "MZ");
    File(windows + QLatin1String("\\win.ini"), "[windows]\r\n");
    // The machine-wide TEMP and TMP below name this folder as %SystemRoot%\TEMP; Windows paths
    // ignore case.
    Folder(windows + QLatin1String("\\temp"));
    Folder(windows + QLatin1String("\\Fonts"));
    // DevicePath below names this folder.
    Folder(windows + QLatin1String("\\inf"));
    Folder(windows + QLatin1String("\\Media"));  // what MediaPathUnexpanded names
    Folder(QStringLiteral("C:\\Program Files\\Common Files"));
    File(QStringLiteral("C:\\Program Files\\Internet Explorer\\iexplore.exe"), "MZ");
    // The 32-bit system folder and program folder exist only beside a 64-bit Windows. The list is
    // shorter than that of system32: shell32.dll and msiexec.exe are not in it.
    if (FWin64) {
        for (const char* file :
             {"kernel32.dll", "ntdll.dll", "user32.dll", "cmd.exe", "notepad.exe", "regedit.exe"})
            File(windows + QLatin1String("\\syswow64\\") + QLatin1String(file), "MZ");
        Folder(QStringLiteral("C:\\Program Files (x86)\\Common Files"));
        File(QStringLiteral("C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe"), "MZ");
    }
    for (const TShellFolder& folder : kUserFolders) Folder(Joined(profile, folder.Below));
    // Not a shell folder, so it has no row in the table; TEMP and TMP under HKCU\Environment point
    // to it.
    Folder(profile + QLatin1String("\\AppData\\Local\\Temp"));
    // The choice of root must match the one made for the HKLM shell folder values below, or those
    // would name folders that were never made.
    for (const TCommonFolder& folder : kCommonFolders)
        Folder(Joined(
            folder.Root == 'P' ? QStringLiteral("C:\\ProgramData") : QStringLiteral("C:\\users\\Public"),
            folder.Below));

    // Version.
    for (TFixtureView view : bothViews) {
        Value(kNtCurrentVersion, QStringLiteral("CurrentVersion"), QStringLiteral("6.1"), view);
        // The build number is stored under two names, and programs read either one, so both must
        // change together.
        Value(kNtCurrentVersion, QStringLiteral("CurrentBuild"), QStringLiteral("7601"), view);
        Value(kNtCurrentVersion, QStringLiteral("CurrentBuildNumber"), QStringLiteral("7601"), view);
        Value(kNtCurrentVersion, QStringLiteral("CSDVersion"), QStringLiteral("Service Pack 1"), view);
        Value(kNtCurrentVersion, QStringLiteral("ProductName"), QStringLiteral("Windows 7 Professional"),
              view);
        Value(kNtCurrentVersion, QStringLiteral("EditionID"), QStringLiteral("Professional"), view);
        Value(kNtCurrentVersion, QStringLiteral("InstallationType"), QStringLiteral("Client"), view);
        Value(kNtCurrentVersion, QStringLiteral("CurrentType"), QStringLiteral("Multiprocessor Free"), view);
        Value(kNtCurrentVersion, QStringLiteral("SystemRoot"), windows, view);
        Value(kNtCurrentVersion, QStringLiteral("PathName"), windows, view);
        Value(kNtCurrentVersion, QStringLiteral("RegisteredOwner"), user, view);
        Value(kNtCurrentVersion, QStringLiteral("RegisteredOrganization"), QString(), view);
        // Seconds since 1970: 1735689600 is 20089 whole days of 86400 seconds, so the time is
        // midnight UTC.
        DwordValue(kNtCurrentVersion, QStringLiteral("InstallDate"), 1735689600, view);  // 1 January 2025
    }
    // The numeric twin of the "Service Pack 1" text above: the high byte is the major number, so
    // 0x100 means 1.0. It takes no view because Windows keeps no separate 32-bit copy of
    // HKLM\System.
    DwordValue(QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Windows"),
               QStringLiteral("CSDVersion"), 0x100);

    // Program folders: the native names in the 64-bit view, the x86 ones in the 32-bit view.
    const QString programFiles = QStringLiteral("C:\\Program Files");
    const QString programFilesX86 = QStringLiteral("C:\\Program Files (x86)");
    // Written to the native view alone, because the 32-bit view needs other data under the same
    // name.
    Value(kCurrentVersion, QStringLiteral("ProgramFilesDir"), programFiles, native);
    Value(kCurrentVersion, QStringLiteral("CommonFilesDir"), programFiles + QLatin1String("\\Common Files"),
          native);
    if (FWin64) {
        // These four names hold the same data in both views, so a program of either bitness can
        // find both program folders.
        for (TFixtureView view : bothViews) {
            Value(kCurrentVersion, QStringLiteral("ProgramFilesDir (x86)"), programFilesX86, view);
            Value(kCurrentVersion, QStringLiteral("CommonFilesDir (x86)"),
                  programFilesX86 + QLatin1String("\\Common Files"), view);
            Value(kCurrentVersion, QStringLiteral("ProgramW6432Dir"), programFiles, view);
            Value(kCurrentVersion, QStringLiteral("CommonW6432Dir"),
                  programFiles + QLatin1String("\\Common Files"), view);
        }
        // The same names as in the native view, with x86 paths: ProgramFilesDir reads C:\Program
        // Files in fv64 and C:\Program Files (x86) in fv32.
        Value(kCurrentVersion, QStringLiteral("ProgramFilesDir"), programFilesX86, fv32);
        Value(kCurrentVersion, QStringLiteral("CommonFilesDir"),
              programFilesX86 + QLatin1String("\\Common Files"), fv32);
    }
    for (TFixtureView view : bothViews) {
        // Throughout this function ExpandValue takes text with %NAME% references in it, and Value
        // takes text that is already final.
        ExpandValue(kCurrentVersion, QStringLiteral("ProgramFilesPath"), QStringLiteral("%ProgramFiles%"),
                    view);
        ExpandValue(kCurrentVersion, QStringLiteral("DevicePath"), QStringLiteral("%SystemRoot%\\inf"), view);
        ExpandValue(kCurrentVersion, QStringLiteral("MediaPathUnexpanded"),
                    QStringLiteral("%SystemRoot%\\Media"), view);
    }

    // Shell folders.
    for (const TShellFolder& folder : kUserFolders) {
        const QString name = QLatin1String(folder.Name);
        // The row "Personal" gives <profile>\Documents here and %USERPROFILE%\Documents in the
        // next call, two spellings of one folder.
        Value(QStringLiteral("HKCU\\") + kShellFolders, name, Joined(profile, folder.Below));
        ExpandValue(QStringLiteral("HKCU\\") + kUserShellFolders, name,
                    Joined(QStringLiteral("%USERPROFILE%"), folder.Below));
    }
    for (TFixtureView view : bothViews)
        for (const TCommonFolder& folder : kCommonFolders) {
            const QString name = QLatin1String(folder.Name);
            const bool data = folder.Root == 'P';
            Value(QStringLiteral("HKLM\\") + kShellFolders, name,
                  Joined(data ? QStringLiteral("C:\\ProgramData") : QStringLiteral("C:\\users\\Public"),
                         folder.Below),
                  view);
            ExpandValue(
                QStringLiteral("HKLM\\") + kUserShellFolders, name,
                Joined(data ? QStringLiteral("%ProgramData%") : QStringLiteral("%PUBLIC%"), folder.Below),
                view);
        }

    // Profiles.
    const QString profileList = kNtCurrentVersion + QLatin1String("\\ProfileList");
    // The profile list goes into the native view only, with %SystemDrive% in place of the C: used
    // for the folders above.
    ExpandValue(profileList, QStringLiteral("ProfilesDirectory"), QStringLiteral("%SystemDrive%\\users"),
                native);
    ExpandValue(profileList, QStringLiteral("ProgramData"), QStringLiteral("%SystemDrive%\\ProgramData"),
                native);
    ExpandValue(profileList, QStringLiteral("Public"), QStringLiteral("%SystemDrive%\\users\\Public"),
                native);
    ExpandValue(profileList, QStringLiteral("Default"), QStringLiteral("%SystemDrive%\\users\\Default"),
                native);
    // The subkey is named by the user's SID, which is how Windows gets from an account to its
    // profile. Expanded with C:, the path must equal profile above.
    ExpandValue(profileList + u'\\' + FFacts.UserSid, QStringLiteral("ProfileImagePath"),
                QStringLiteral("%SystemDrive%\\users\\") + user, native);

    // Environment.
    const QString env =
        QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment");
    ExpandValue(env, QStringLiteral("ComSpec"), QStringLiteral("%SystemRoot%\\system32\\cmd.exe"));
    ExpandValue(env, QStringLiteral("Path"),
                QStringLiteral("%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem"));
    Value(env, QStringLiteral("PATHEXT"),
          QStringLiteral(".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"));
    Value(env, QStringLiteral("OS"), QStringLiteral("Windows_NT"));
    // The machine's own architecture. On a 64-bit Windows the stored value is AMD64, even though a
    // 32-bit process sees x86 in its environment.
    Value(env, QStringLiteral("PROCESSOR_ARCHITECTURE"),
          FWin64 ? QStringLiteral("AMD64") : QStringLiteral("x86"));
    Value(env, QStringLiteral("NUMBER_OF_PROCESSORS"), QStringLiteral("4"));
    ExpandValue(env, QStringLiteral("TEMP"), QStringLiteral("%SystemRoot%\\TEMP"));
    ExpandValue(env, QStringLiteral("TMP"), QStringLiteral("%SystemRoot%\\TEMP"));
    ExpandValue(env, QStringLiteral("windir"), QStringLiteral("%SystemRoot%"));
    // The user's TEMP and TMP take the place of the machine-wide ones when Windows builds the
    // user's environment.
    ExpandValue(QStringLiteral("HKCU\\Environment"), QStringLiteral("TEMP"),
                QStringLiteral("%USERPROFILE%\\AppData\\Local\\Temp"));
    ExpandValue(QStringLiteral("HKCU\\Environment"), QStringLiteral("TMP"),
                QStringLiteral("%USERPROFILE%\\AppData\\Local\\Temp"));
    // Windows fills this key at logon, so the paths in it are already expanded and go through
    // Value.
    const QString volatileEnv = QStringLiteral("HKCU\\Volatile Environment");
    Value(volatileEnv, QStringLiteral("APPDATA"), profile + QLatin1String("\\AppData\\Roaming"));
    Value(volatileEnv, QStringLiteral("LOCALAPPDATA"), profile + QLatin1String("\\AppData\\Local"));
    Value(volatileEnv, QStringLiteral("HOMEDRIVE"), QStringLiteral("C:"));
    // Without the drive, so that HOMEDRIVE followed by HOMEPATH gives USERPROFILE.
    Value(volatileEnv, QStringLiteral("HOMEPATH"), QStringLiteral("\\users\\") + user);
    Value(volatileEnv, QStringLiteral("USERPROFILE"), profile);
    Value(volatileEnv, QStringLiteral("USERNAME"), user);
    // For a local account the domain is the computer's name, so this, LOGONSERVER and the two
    // ComputerName values below must agree on "PC".
    Value(volatileEnv, QStringLiteral("USERDOMAIN"), QStringLiteral("PC"));
    Value(volatileEnv, QStringLiteral("LOGONSERVER"), QStringLiteral("\\\\PC"));

    // The computer.
    const QString names = QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\ComputerName");
    // Windows keeps the configured name apart from the active one, and they differ only while a
    // rename waits for a restart. Here both are the same.
    Value(names + QLatin1String("\\ComputerName"), QStringLiteral("ComputerName"), QStringLiteral("PC"));
    Value(names + QLatin1String("\\ActiveComputerName"), QStringLiteral("ComputerName"),
          QStringLiteral("PC"));
    Key(QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Session Manager"));
    return *this;
}
