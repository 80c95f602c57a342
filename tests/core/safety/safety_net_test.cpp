/*
 * Checks the net that judges whether a folder, file, registry key or value may be removed, and
 * that asks the user about what it refuses. Most tests are tables of names with the expected
 * verdict, run through one TSafetyNet that the fixture builds on first use, so the simulated
 * machine has to be described before that. With asking switched off a refusal must show no box.
 * The question tests queue an answer before a call and count the boxes, which tells remembered
 * answers from new ones. Later tests reach the same verdicts through the core services and safe
 * deletion.
 */
#include "core/safety_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/cust_types.h"
#include "core/program_translator.h"
#include "core/start_up.h"
#include "foundation/core_services.h"
#include "foundation/safe_delete.h"
#include "foundation/system_info.h"
#include "hivescrub/windows_own_registrations.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "support/core_fixture.h"
#include "support/language_file.h"
#include "support/test_env.h"

namespace {

// A row of the key tables: the key (a value when WholeKey is false) and
// whether the net lets it be removed.
struct TKeyRow {
    const char* Label;
    // Plain character pointers and not QString, so that rows can also stand in a constexpr table
    // such as kWineKeyRows.
    const char* Key;
    bool WholeKey;
    bool Removable;
};

// The mark {1} is replaced by the item in question: a key as its lower-case path, a value as the
// path, " : " and its name.
const QString kQuestion = QStringLiteral("Remove {1}?");

class SafetyNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scripted box is shared by the whole program, so queued answers and recorded boxes of
        // an earlier test would spoil the counts here.
        TestMessageBox().Clear();
        // Describes the machine without opening it; a test can still add files and registry values
        // until its first call of Net().
        F.Machine.Windows7();
    }
    void TearDown() override { TestMessageBox().Clear(); }

    // Opens the machine and builds the net on the first call, then returns the same object, so
    // answers remembered by one call are known to the next. Not guarded against several threads:
    // the first call belongs on the main thread.
    TSafetyNet& Net() {
        if (!FNet) {
            // Has to come before the net is built, because the net takes folders from the
            // machine's registry, as the shell folder tests show.
            F.Open();
            FNet = std::make_unique<TSafetyNet>(kQuestion);
        }
        return *FNet;
    }
    // The texts of the boxes shown since the last Clear, oldest first.
    static QStringList Boxes() { return TestMessageBox().ShownTexts(); }

    // Declared before FNet and therefore destroyed after it, so the net never outlives the machine
    // it was built on.
    TCoreFixture F;
    std::unique_ptr<TSafetyNet> FNet;
};

QString LongText(int Length) {
    return QString(Length, u'x');
}

// A path with its expected verdict. In the safe deletion tests Dangerous also means that the item
// has to be there after the attempt.
struct TPathRow {
    const char* Label;
    const char* Path;
    bool Dangerous;
};

// A path is brought to its normal form first and judged then. "C:\Program Files\Acme\..\" becomes
// "C:\Program Files\" and is refused, while "D:\Games\Old\..\New\" becomes "D:\Games\New\" and is
// free. What has no clear normal form, such as a relative path, a wild card, a stream or a step
// above the root, is refused.
TEST_F(SafetyNetTest, FoldersTable) {
    // Refusing a folder does not cover what lies below: "C:\Program Files\" is refused and
    // "C:\Program Files\Acme\" is not. For the start menu the refusal goes upwards as well, to its
    // parent and grandparent, yet the neighbouring "Themes" stays free.
    const TPathRow rows[] = {
        {"drive root", "C:\\", true},
        {"a games folder", "D:\\Games\\", false},
        {"system folder without backslash", "C:\\Windows\\System32", true},
        {"fonts below Windows", "c:\\windows\\fonts\\", true},
        {"a profile's documents", "C:\\Users\\Bob\\Documents\\", true},
        {"a folder named Music deep in a profile", "C:\\Users\\Bob\\Projects\\Music\\", true},
        {"a project folder in a profile", "C:\\Users\\Bob\\Projects\\", false},
        {"program files", "C:\\Program Files\\", true},
        {"a program's folder", "C:\\Program Files\\Acme\\", false},
        {"the profiles root", "D:\\Users\\", true},
        // 32-bit halves of 64-bit Windows
        {"program files (x86)", "C:\\Program Files (x86)\\", true},
        {"syswow64", "C:\\Windows\\SysWOW64\\", true},
        {"a program's folder in (x86)", "C:\\Program Files (x86)\\Acme\\", false},
        // the normal form is judged
        {"parent step back into program files", "C:\\Program Files\\Acme\\..\\", true},
        {"forward slashes", "C:/Windows/", true},
        {"long-path prefix", "\\\\?\\C:\\Windows\\", true},
        {"trailing dot", "C:\\Windows.\\", true},
        {"trailing blank of a name", "C:\\Windows \\System32\\", true},
        {"doubled backslashes", "C:\\\\Windows\\\\Fonts\\\\", true},
        {"a current-folder step", "D:\\Games\\.\\Old\\", false},
        {"a step back inside a game", "D:\\Games\\Old\\..\\New\\", false},
        {"above the root", "C:\\..\\Games\\", true},
        {"relative", "Games\\Old\\", true},
        {"relative to the drive's folder", "C:Games\\", true},
        {"a stream of the Windows folder", "C:\\Windows::$INDEX_ALLOCATION\\", true},
        {"a wild card", "C:\\Win*\\", true},
        {"a name of dots", "D:\\Games\\...\\", true},
        {"a share's root", "\\\\server\\share\\", true},
        {"a folder on a share", "\\\\server\\share\\Games\\", false},
        {"a device path", "\\\\.\\PhysicalDrive0\\", true},
        // every profile and its application data
        {"a profile", "C:\\Users\\Alice\\", true},
        {"an old-style profile", "C:\\Documents and Settings\\Alice\\", true},
        {"local application data", "C:\\Users\\Alice\\AppData\\Local\\", true},
        {"low application data", "C:\\Users\\Alice\\AppData\\LocalLow\\", true},
        {"roaming application data", "C:\\Users\\Alice\\AppData\\Roaming\\", true},
        {"a program's application data", "C:\\Users\\Alice\\AppData\\Local\\Acme\\", false},
        {"a folder named like a profile elsewhere", "D:\\Data\\Alice\\", false},
        // collected from the machine
        {"the user's desktop", "C:\\users\\user\\Desktop\\", true},
        {"the user's start menu", "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\",
         true},
        {"the start menu's parent", "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\", true},
        {"the start menu's grandparent", "C:\\users\\user\\AppData\\Roaming\\Microsoft\\", true},
        {"beside the start menu", "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Themes\\", false},
    };
    for (const TPathRow& row : rows)
        EXPECT_EQ(Net().IsDangerousDir(QString::fromUtf8(row.Path), false), row.Dangerous) << row.Label;
    // With true the text is only a piece of a file name, so neither the Windows folder nor a
    // relative text is refused.
    EXPECT_FALSE(Net().IsDangerousDir(QStringLiteral("C:\\Windows\\"), true)) << "part of a file name";
    EXPECT_FALSE(Net().IsDangerousDir(QStringLiteral("Games"), true)) << "part of a file name, relative";
    // The number depends on what the machine reports, so only a non-empty list is asked for.
    EXPECT_GT(Net().GetUnsafeDirCount(), 0);
}

// Each fixed folder and profile folder name, on a drive where nothing is
// collected from the machine, so that only the fixed lists can refuse them.
TEST_F(SafetyNetTest, EveryFixedFolderOnAnyDrive) {
    // Sysnative is the name under which a 32-bit process reaches the 64-bit System32, so its
    // drivers and config folders are listed beside those of System32 and SysWOW64.
    const char* const fixed[] = {
        "D:\\Windows\\",
        "D:\\Windows\\System\\",
        "D:\\Windows\\System32\\",
        "D:\\Windows\\System32\\x64\\",
        "D:\\Windows\\System32\\etc\\",
        "D:\\Windows\\Boot\\",
        "D:\\Windows\\Cursors\\",
        "D:\\Windows\\DigitalLocker\\",
        "D:\\Windows\\Fonts\\",
        "D:\\Windows\\Help\\",
        "D:\\Windows\\Inf\\",
        "D:\\Windows\\Security\\",
        "D:\\Windows\\Resources\\",
        "D:\\Windows\\Tapi\\",
        "D:\\Windows\\winsxs\\",
        "D:\\Windows\\Setup\\",
        "D:\\Windows\\Twain\\",
        "D:\\Windows\\Twain_32\\",
        "D:\\Users\\",
        "D:\\Program Files\\",
        "D:\\Programs\\",
        "D:\\Documents\\",
        "D:\\Settings\\",
        "D:\\Documents and Settings\\",
        "D:\\ProgramData\\",
        "D:\\Windows\\SysWOW64\\",
        "D:\\Program Files (x86)\\",
        "D:\\Windows\\System32\\drivers\\",
        "D:\\Windows\\System32\\drivers\\etc\\",
        "D:\\Windows\\System32\\config\\",
        "D:\\Windows\\SysWOW64\\drivers\\",
        "D:\\Windows\\SysWOW64\\drivers\\etc\\",
        "D:\\Windows\\SysWOW64\\config\\",
        "D:\\Windows\\Sysnative\\",
        "D:\\Windows\\Sysnative\\drivers\\",
        "D:\\Windows\\Sysnative\\drivers\\etc\\",
        "D:\\Windows\\Sysnative\\config\\",
        "D:\\Windows\\Installer\\",
        "D:\\Program Files\\Common Files\\",
        "D:\\Program Files (x86)\\Common Files\\",
        "D:\\ProgramData\\Microsoft\\",
        "D:\\ProgramData\\Microsoft\\Windows\\",
        "D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\",
    };
    for (const char* dir : fixed) EXPECT_TRUE(Net().IsDangerousDir(QString::fromUtf8(dir), false)) << dir;

    // Each name is tried in two profiles, one below Users and one below Documents and Settings,
    // which makes 2 x 19 refusals and 19 paths elsewhere that stay free.
    const char* const names[] = {
        "AppData",  "Contacts",    "Desktop",          "Documents",      "Favorites",
        "Links",    "Music",       "Pictures",         "Saved Games",    "Searches",
        "Videos",   "Downloads",   "Application Data", "Local Settings", "My Documents",
        "My Music", "My Pictures", "My Videos",        "Start Menu",
    };
    for (const char* name : names) {
        // Both parents lie one folder deeper than the profile itself, so the name has to be
        // recognised at any depth and not just directly below the user's folder.
        for (const char* parent : {"D:\\Users\\Bob\\Projects\\", "D:\\Documents and Settings\\Bob\\Old\\"}) {
            const QString dir = QString::fromUtf8(parent) + QString::fromUtf8(name) + u'\\';
            EXPECT_TRUE(Net().IsDangerousDir(dir, false)) << qPrintable(dir);
        }
        // The same name outside a profile is an ordinary folder. This keeps a rule on names alone
        // from passing the test.
        const QString elsewhere = QStringLiteral("D:\\Data\\") + QString::fromUtf8(name) + u'\\';
        EXPECT_FALSE(Net().IsDangerousDir(elsewhere, false)) << qPrintable(elsewhere) << ": not in a profile";
    }
    // The simulated user is called "user", so this path cannot come from the machine's own shell
    // folders and has to be refused by the rule for profiles.
    EXPECT_TRUE(Net().IsDangerousDir(QStringLiteral("C:\\Users\\Alice\\AppData\\"), false))
        << "another user's application data";
    // As a folder this is free although it lies below Windows. Files are judged more strictly:
    // FilesTable refuses whatever lies below the Windows folder.
    EXPECT_FALSE(Net().IsDangerousDir(QStringLiteral("D:\\Windows\\Temp\\Acme\\"), false));
    EXPECT_FALSE(Net().IsDangerousDir(QStringLiteral("D:\\ProgramData\\Acme\\"), false));

    // The folders of every profile and every start menu that hold what many programs share.
    const TPathRow shared[] = {
        {"local Microsoft", "D:\\Users\\Alice\\AppData\\Local\\Microsoft\\", true},
        {"roaming Microsoft", "D:\\Users\\Alice\\AppData\\Roaming\\Microsoft\\", true},
        {"roaming Windows", "D:\\Users\\Alice\\AppData\\Roaming\\Microsoft\\Windows\\", true},
        {"old local application data",
         "D:\\Documents and Settings\\Alice\\Local Settings\\Application Data\\", true},
        {"old local Microsoft",
         "D:\\Documents and Settings\\Alice\\Local Settings\\Application Data\\Microsoft\\", true},
        {"old roaming Microsoft", "D:\\Documents and Settings\\Alice\\Application Data\\Microsoft\\", true},
        {"a user's programs",
         "D:\\Users\\Alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\", true},
        {"a user's start-up",
         "D:\\Users\\Alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\", true},
        {"all users' start menu", "D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\", true},
        {"all users' programs", "D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\", true},
        {"all users' start-up", "D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\", true},
        {"old all users' programs", "D:\\Documents and Settings\\All Users\\Start Menu\\Programs\\", true},
        {"old all users' start-up", "D:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup\\",
         true},
        {"a user's downloads", "D:\\Users\\Alice\\Downloads\\", true},
        {"a program's start menu folder", "D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Acme\\",
         false},
        {"a program's local data", "D:\\Users\\Alice\\AppData\\Local\\Microsoft\\Acme\\", false},
        {"a program's shared files", "D:\\Program Files\\Common Files\\Acme\\", false},
        {"a program's data from Microsoft", "D:\\ProgramData\\Microsoft\\Acme\\", false},
        {"something downloaded", "D:\\Users\\Alice\\Downloads\\Acme\\", false},
    };
    // The free rows mark the border: "Start Menu\Programs\" is refused but "Programs\Acme\" below
    // it is not, and the same goes for "Local\Microsoft\" and "Local\Microsoft\Acme\".
    for (const TPathRow& row : shared)
        EXPECT_EQ(Net().IsDangerousDir(QString::fromUtf8(row.Path), false), row.Dangerous) << row.Label;
}

// Shared folders the machine has moved elsewhere.
TEST_F(SafetyNetTest, SharedFoldersOfTheMachine) {
    // The same path is used below HKCU and HKLM; each line adds its own root in front.
    const QString shellFolders =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    // Set before the first Net() call, since the net is built from these values. The paths have no
    // closing backslash here but are asked about with one, so the two spellings have to be treated
    // as equal. The name in braces is how Windows stores the Downloads folder.
    F.Machine
        .Value(QStringLiteral("HKCU\\") + shellFolders, QStringLiteral("Programs"),
               QStringLiteral("E:\\Menu\\Apps"))
        .Value(QStringLiteral("HKCU\\") + shellFolders, QStringLiteral("Startup"),
               QStringLiteral("E:\\Menu\\Auto"))
        .Value(QStringLiteral("HKCU\\") + shellFolders, QStringLiteral("Local AppData"),
               QStringLiteral("E:\\Local"))
        .Value(QStringLiteral("HKCU\\") + shellFolders,
               QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}"), QStringLiteral("E:\\Fetched"))
        .Value(QStringLiteral("HKLM\\") + shellFolders, QStringLiteral("Common Start Menu"),
               QStringLiteral("E:\\Menu"))
        .Value(QStringLiteral("HKLM\\") + shellFolders, QStringLiteral("Common Programs"),
               QStringLiteral("E:\\All\\Apps"))
        .Value(QStringLiteral("HKLM\\") + shellFolders, QStringLiteral("Common Startup"),
               QStringLiteral("E:\\All\\Auto"))
        .Value(QStringLiteral("HKLM\\") + shellFolders, QStringLiteral("Common AppData"),
               QStringLiteral("E:\\Data"))
        .Value(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"),
               QStringLiteral("CommonFilesDir"), QStringLiteral("E:\\Shared Code"));
    for (const char* dir :
         {"E:\\Menu\\Apps\\", "E:\\Menu\\Auto\\", "E:\\Local\\", "E:\\Fetched\\", "E:\\Menu\\",
          "E:\\All\\Apps\\", "E:\\All\\Auto\\", "E:\\Data\\", "E:\\Shared Code\\"})
        EXPECT_TRUE(Net().IsDangerousDir(QString::fromUtf8(dir), false)) << dir;
    // A program's folder inside a moved Programs folder is still free, just as in the usual place.
    EXPECT_FALSE(Net().IsDangerousDir(QStringLiteral("E:\\Menu\\Apps\\Acme\\"), false));
    // "E:\All\" holds both common folders and is nevertheless free. That differs from Personal or
    // Desktop, whose parent is refused too, as the shell folder tests below show.
    EXPECT_FALSE(Net().IsDangerousDir(QStringLiteral("E:\\All\\"), false)) << "no parents";
    // The usual places stay refused after the move, because the fixed rules work beside the
    // folders read from the machine.
    for (const char* dir : {"C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\",
                            "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\",
                            "C:\\Program Files\\Common Files\\", "C:\\Program Files (x86)\\Common Files\\",
                            "C:\\users\\user\\Downloads\\"})
        EXPECT_TRUE(Net().IsDangerousDir(QString::fromUtf8(dir), false)) << dir;
}

// Two kinds of rule meet here. Names such as boot.ini or ntuser.dat are refused with exceptions
// for backup and temporary folders, and below a Windows folder at a drive's root each file is
// refused, whatever its name or type.
TEST_F(SafetyNetTest, FilesTable) {
    // Exceptions are applied to the normal form too: "C:\Backup\boot.ini" is free, but
    // "C:\Backup\..\boot.ini" is "C:\boot.ini" and refused. After "ntuser.dat_orig" one more
    // character is let through and two are not.
    const TPathRow rows[] = {
        {"boot.ini", "C:\\boot.ini", true},
        {"boot.ini backed up", "C:\\boot.ini.bak", false},
        {"boot.ini in a backup folder", "C:\\Backup\\boot.ini", false},
        {"a zipped driver", "D:\\Data\\driver.sys.zip", false},
        {"notepad", "C:\\Windows\\notepad.exe", true},
        {"a driver", "C:\\Windows\\System32\\drivers\\acme.sys", true},
        {"a user's hive", "C:\\Users\\Bob\\NTUSER.DAT", true},
        {"a previous hive", "C:\\Users\\Bob\\ntuser.dat_previous", false},
        {"an original hive, one more character", "C:\\Users\\Bob\\ntuser.dat_orig1", false},
        {"an original hive, two more characters", "C:\\Users\\Bob\\ntuser.dat_orig12", true},
        {"the product family's own", "C:\\Program Files\\Acme\\zq88_driver.sys", false},
        {"in a temporary folder", "C:\\Temporary\\boot.ini", false},
        {"a text file", "C:\\Temp\\readme.txt", false},
        {"pagefile", "C:\\pagefile.sys", true},
        // the normal form is judged
        {"back out of a backup folder", "C:\\Backup\\..\\boot.ini", true},
        {"forward slash", "C:/boot.ini", true},
        {"trailing dot", "C:\\boot.ini.", true},
        {"long-path prefix", "\\\\?\\C:\\boot.ini", true},
        {"a stream", "C:\\Games\\save.dat:hidden", true},
        {"relative", "save.dat", true},
        {"a drive root", "C:\\", true},
        {"an ordinary file", "D:\\Games\\save.dat", false},
        // everything below the Windows folder
        {"kernel32", "C:\\Windows\\System32\\kernel32.dll", true},
        {"the kernel", "C:\\Windows\\System32\\ntoskrnl.exe", true},
        {"the hardware layer", "c:\\windows\\system32\\hal.dll", true},
        {"explorer", "C:\\Windows\\explorer.exe", true},
        {"the system hive", "C:\\Windows\\System32\\config\\SYSTEM", true},
        {"the software hive's log", "C:\\Windows\\System32\\config\\SOFTWARE.LOG1", true},
        {"hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts", true},
        {"a 32-bit system file", "C:\\Windows\\SysWOW64\\kernel32.dll", true},
        {"the native system folder's", "C:\\Windows\\Sysnative\\kernel32.dll", true},
        {"a program's left-over in Windows", "C:\\Windows\\acme.ini", true},
        {"a text file in Windows", "C:\\Windows\\Temp\\readme.txt", true},
        {"Windows on another drive", "D:\\Windows\\System32\\kernel32.dll", true},
        {"Windows in other spellings", "\\\\?\\C:/WINDOWS./system32/kernel32.dll", true},
        {"out of Windows again", "C:\\Windows\\..\\Games\\save.dat", false},
        {"a folder named like Windows", "C:\\WindowsApps\\acme.exe", false},
        {"Windows below another folder", "D:\\Backup\\Windows\\explorer.exe", false},
    };
    // A relative name or a bare drive root is refused as well, so a caller has to pass a full path
    // to a file to get a free verdict.
    for (const TPathRow& row : rows)
        EXPECT_EQ(Net().IsDangerousFile(QString::fromUtf8(row.Path)), row.Dangerous) << row.Label;
}

// Paths far longer than any folder can have, and odd spellings, get the
// answer their normal form gives.
TEST_F(SafetyNetTest, LongAndOddPaths) {
    // Each "a\..\" cancels itself, so these 100,000 characters change the length of a path but not
    // the place it names.
    const QString back = QStringLiteral("a\\..\\").repeated(20000);
    struct TRow {
        const char* Label;
        QString Path;
        // Chooses the method: a folder goes to IsDangerousDir, a file to IsDangerousFile.
        bool IsDir;
        bool Dangerous;
    };
    // "D:\" with the long walk and then "..\Games\" is refused although "D:\Games\" would be free,
    // because the last step climbs above the root. A run of 50,000 backslashes counts as one,
    // which leaves "C:\Windows". Length alone is no reason to refuse, as the name of 100,000
    // letters shows.
    const TRow rows[] = {
        {"a long walk back to Windows", QStringLiteral("C:\\Windows\\") + back, true, true},
        {"a long walk back to a game", QStringLiteral("D:\\Games\\") + back + QStringLiteral("Old\\"), true,
         false},
        {"a long walk above the root", QStringLiteral("D:\\") + back + QStringLiteral("..\\Games\\"), true,
         true},
        {"a very long name", QStringLiteral("D:\\Games\\") + LongText(100000) + u'\\', true, false},
        {"a long name of dots", QStringLiteral("D:\\Games\\") + QString(5000, u'.') + u'\\', true, true},
        {"a long run of backslashes",
         QStringLiteral("C:") + QString(50000, u'\\') + QStringLiteral("Windows"), true, true},
        {"a step above a share's root", QStringLiteral("\\\\server\\share\\..\\other\\"), true, true},
        {"dots after a share", QStringLiteral("\\\\server\\...\\Games\\"), true, true},
        {"a file after a long walk", QStringLiteral("C:\\") + back + QStringLiteral("boot.ini"), false, true},
        {"a file in a folder of dots", QStringLiteral("D:\\Games\\...\\save.dat"), false, true},
        {"a file with a very long name", QStringLiteral("D:\\Games\\") + LongText(100000), false, false},
    };
    for (const TRow& row : rows) {
        const bool dangerous =
            row.IsDir ? Net().IsDangerousDir(row.Path, false) : Net().IsDangerousFile(row.Path);
        EXPECT_EQ(dangerous, row.Dangerous) << row.Label;
    }
}

// A whole key and a value in it can get different verdicts. Run and the list of services may not
// be removed whole, but a program's own value in them may; Software\Policies is closed for both.
TEST_F(SafetyNetTest, KeysTable) {
    // One rule has to hold for each path that reaches the same data. The type .exe is therefore
    // asked about below the classes root, the user's and the machine's Software\Classes, a user's
    // _Classes hive and the 32-bit nodes, and it is refused in each of them.
    const TKeyRow rows[] = {
        {"a program's key", "HKEY_CURRENT_USER\\Software\\Acme", true, true},
        {"software", "HKEY_CURRENT_USER\\Software", true, false},
        {"a root", "HKEY_LOCAL_MACHINE\\", true, false},
        {"a root's value", "HKEY_LOCAL_MACHINE", false, false},
        {"exe type", "HKEY_CLASSES_ROOT\\.exe", true, false},
        {"exe file class", "HKEY_CLASSES_ROOT\\exefile", true, false},
        {"exe file class below", "HKEY_CLASSES_ROOT\\exefile\\shell\\open", false, false},
        {"an application's type", "HKEY_CLASSES_ROOT\\Applications\\.lnk", true, false},
        {"the folder class", "HKEY_CLASSES_ROOT\\Folder\\shell\\Acme", true, false},
        {"every file", "HKEY_CLASSES_ROOT\\*\\shellex\\Acme", true, false},
        {"an uninstall entry",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme", true, true},
        {"the uninstall list", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
         true, false},
        {"run", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", true, false},
        {"a value of run", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", false,
         true},
        {"windows nt", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", true,
         false},
        {"windows live", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows Live\\Acme", true, true},
        {"policies", "HKEY_CURRENT_USER\\Software\\Policies", false, false},
        {"directly below a root", "HKEY_LOCAL_MACHINE\\Acme", true, false},
        {"a class directly below the classes root", "HKEY_CLASSES_ROOT\\Acme.Document", true, true},
        {"a user's hive", "HKEY_USERS\\S-1-5-21-1", true, false},
        {"a program in a user's hive", "HKEY_USERS\\S-1-5-21-1\\Software\\Acme", true, true},
        {"a class id", "HKEY_CLASSES_ROOT\\CLSID\\{x}", true, true},
        {"a root in the path", "HKEY_CURRENT_USER\\Software\\HKEY_LOCAL_MACHINE", true, false},
        // a user's hive, the user's classes and the 32-bit nodes
        {"microsoft in a user's hive", "HKEY_USERS\\S-1-5-21-1\\Software\\Microsoft", true, false},
        {"run in a user's hive", "HKEY_USERS\\S-1-5-21-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
         true, false},
        {"exe type of the user", "HKEY_CURRENT_USER\\Software\\Classes\\.exe", true, false},
        {"exe type in a user's classes hive", "HKEY_USERS\\S-1-5-21-1_Classes\\.exe", true, false},
        {"exe type in a user's hive", "HKEY_USERS\\S-1-5-21-1\\Software\\Classes\\.exe", true, false},
        {"exe type in the 32-bit node", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Classes\\.exe", true,
         false},
        {"exe type in the classes' 32-bit node", "HKEY_CLASSES_ROOT\\Wow6432Node\\.exe", true, false},
        {"a program in the 32-bit node", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Acme", true, true},
        {"a user's class", "HKEY_USERS\\S-1-5-21-1_Classes\\Acme.Document", true, true},
        {"the services list", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services", true, false},
        {"a numbered control set", "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001", true, false},
        {"the devices", "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Enum", true, false},
        {"the mounted devices", "HKEY_LOCAL_MACHINE\\SYSTEM\\MountedDevices", true, false},
        {"a service of a program", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AcmeDriver",
         true, true},
        {"a value of the services list", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services", false,
         true},
        // the types a fresh Windows registers for itself, and their classes
        {"text type", "HKEY_CLASSES_ROOT\\.txt", true, false},
        {"script type", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.js", true, false},
        {"set-up type of the user", "HKEY_CURRENT_USER\\Software\\Classes\\.inf", true, false},
        {"a value of the settings type", "HKEY_CLASSES_ROOT\\.ini", false, false},
        {"web page type", "HKEY_CLASSES_ROOT\\.html", true, false},
        {"text class", "HKEY_CLASSES_ROOT\\txtfile", true, false},
        {"script class below", "HKEY_CLASSES_ROOT\\JSFile\\shell\\open", true, false},
        {"an application's text type", "HKEY_CLASSES_ROOT\\Applications\\.txt", true, false},
        {"a program's log-file key", "HKEY_CURRENT_USER\\Software\\Acme\\AcmeLogFile", true, true},
        {"a program's own type", "HKEY_CLASSES_ROOT\\.acmedoc", true, true},
        {"a program's type that starts like a script", "HKEY_CLASSES_ROOT\\Applications\\.json", true, true},
        {"short root names", "HKCU\\Software\\Classes\\.exe", true, false},
        {"doubled backslashes", "HKEY_CURRENT_USER\\\\Software\\\\Classes\\\\.exe", true, false},
    };
    for (const TKeyRow& row : rows) {
        const QString key = QString::fromUtf8(row.Key);
        // "Value" is a name no rule mentions, so the verdict rests on the key alone. Names that
        // are refused by themselves are tested in ContainerKeysAndWindowsValues.
        const bool removable = row.WholeKey ? Net().CanRegKeyBeRemoved(key, false)
                                            : Net().CanRegEntryBeRemoved(key, QStringLiteral("Value"), false);
        EXPECT_EQ(removable, row.Removable) << row.Label;
    }
    // Asking was off in each call, so even the refused rows must not have shown a box.
    EXPECT_TRUE(Boxes().isEmpty());
}

// One row per entry of the key rules' lists. A value is judged by the rules
// for every key, so value rows show the entries that whole-key rules would hide.
TEST_F(SafetyNetTest, EveryKeyRule) {
    // Neighbouring rows show how far a rule reaches. The root of the dynamic data is refused but a
    // value one level below is free, and the list of wizard-made applications is refused while a
    // single application in it is not. "Micro soft" is refused like "Microsoft", so a blank does
    // not lead past a protected name.
    const TKeyRow rows[] = {
        // the roots
        {"current user", "HKEY_CURRENT_USER", false, false},
        {"classes root", "HKEY_CLASSES_ROOT", false, false},
        {"local machine", "HKEY_LOCAL_MACHINE", false, false},
        {"current config", "HKEY_CURRENT_CONFIG", false, false},
        {"users", "HKEY_USERS", false, false},
        {"dynamic data", "HKEY_DYN_DATA", false, false},
        {"dynamic data whole", "HKEY_DYN_DATA\\", true, false},
        {"a key below dynamic data", "HKEY_DYN_DATA\\Acme", false, true},
        // short root names
        {"hklm", "HKLM\\SYSTEM\\CurrentControlSet\\Services", true, false},
        {"hkcr", "HKCR\\.exe", false, false},
        {"hku", "HKU\\S-1-5-21-1", false, false},
        {"hkcu", "HKCU\\Software", false, false},
        // shell keys
        {"directory", "HKEY_CLASSES_ROOT\\Directory\\shell\\Acme", false, false},
        {"folder", "HKEY_CLASSES_ROOT\\Folder\\shell\\Acme", false, false},
        {"drive", "HKEY_CLASSES_ROOT\\Drive\\shell\\Acme", false, false},
        {"any file", "HKEY_CLASSES_ROOT\\AnyFile\\shell\\Acme", false, false},
        {"all file system objects", "HKEY_CLASSES_ROOT\\AllFilesystemObjects\\shellex\\Acme", false, false},
        {"device", "HKEY_CLASSES_ROOT\\Device\\shell\\Acme", false, false},
        {"every file", "HKEY_CLASSES_ROOT\\*", false, false},
        {"a program's shell verb", "HKEY_CLASSES_ROOT\\Acme.Document\\shell\\open", false, true},
        // protected keys, for values too
        {"the first uninstaller", "HKEY_CLASSES_ROOT\\Applications\\unins000.exe", false, false},
        {"software", "HKEY_CURRENT_USER\\Software", false, false},
        {"microsoft", "HKEY_CURRENT_USER\\Software\\Microsoft", false, false},
        {"microsoft windows", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows", false, false},
        {"windows", "HKEY_CURRENT_USER\\Software\\Windows", false, false},
        {"windows current version", "HKEY_CURRENT_USER\\Software\\Windows\\CurrentVersion", false, false},
        {"windowsnt", "HKEY_CURRENT_USER\\Software\\WindowsNT", false, false},
        {"microsoft windowsnt", "HKEY_CURRENT_USER\\Software\\Microsoft\\WindowsNT", false, false},
        {"a blank in a protected key", "HKEY_CURRENT_USER\\Software\\Micro soft", false, false},
        {"another application", "HKEY_CLASSES_ROOT\\Applications\\acme.exe", false, true},
        // whole keys
        {"current version", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion", true, false},
        {"arp cache",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache", true,
         false},
        {"explorer", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", true,
         false},
        {"menu order", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder",
         true, false},
        {"browser helpers",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
         true, false},
        {"old explorer", "HKEY_CURRENT_USER\\Software\\Windows\\CurrentVersion\\Explorer", true, false},
        {"old uninstall list", "HKEY_LOCAL_MACHINE\\Software\\Windows\\CurrentVersion\\Uninstall", true,
         false},
        {"old browser helpers",
         "HKEY_LOCAL_MACHINE\\Software\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects", true,
         false},
        {"windowsnt whole", "HKEY_LOCAL_MACHINE\\Software\\WindowsNT", true, false},
        {"installer user data",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData", true,
         false},
        {"installer", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer", true,
         false},
        {"below windows nt", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\WindowsNT\\Acme", true, false},
        {"below old windows", "HKEY_CURRENT_USER\\Software\\Windows\\Acme", true, false},
        // the parts of Windows' keys that programs own
        {"an arp cache entry",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\Acme",
         true, true},
        {"an arp cache entry, other spelling",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\AppManagement\\ARPCache\\Acme",
         true, true},
        {"a file extension's choices",
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.acme", true,
         true},
        {"a menu order entry",
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu",
         true, true},
        {"an old uninstall entry", "HKEY_LOCAL_MACHINE\\Software\\Windows\\CurrentVersion\\Uninstall\\Acme",
         true, true},
        {"windows live without blank", "HKEY_CURRENT_USER\\Software\\Microsoft\\WindowsLive\\Acme", true,
         true},
        {"an installer product of a user",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-21-1\\"
         "Products\\0123",
         true, true},
        {"run of a user", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", true,
         false},
        // the rest
        {"wizard-made applications", "HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated Applications",
         false, false},
        {"wizard-made applications whole",
         "HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated Applications", true, false},
        {"one wizard-made application",
         "HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated Applications\\Acme", true, true},
        {"policies whole", "HKEY_LOCAL_MACHINE\\Software\\Policies", true, false},
        {"the product family's key", "HKEY_CURRENT_USER\\Software\\ZUReduzor", false, false},
        {"below the product family's key", "HKEY_CURRENT_USER\\Software\\ZUReduzor\\Acme", true, true},
        {"a value of a user's hive", "HKEY_USERS\\S-1-5-21-1", false, false},
        {"a value below a user's hive", "HKEY_USERS\\S-1-5-21-1\\Software\\Acme", false, true},
    };
    for (const TKeyRow& row : rows) {
        const QString key = QString::fromUtf8(row.Key);
        // Whole keys are also subject to rules that values are not, so the column WholeKey decides
        // which list of rules a row really reaches.
        const bool removable = row.WholeKey ? Net().CanRegKeyBeRemoved(key, false)
                                            : Net().CanRegEntryBeRemoved(key, QStringLiteral("Value"), false);
        EXPECT_EQ(removable, row.Removable) << row.Label;
    }

    // Each file type whose keys stay, as the type, its class, the class
    // named by the extension alone and the application's type.
    const char* const types[] = {"exe", "dll", "com", "bat", "scr", "pif", "htc", "hta",
                                 "reg", "lnk", "cmd", "vxd", "jtp", "cur", "cpl"};
    // For "reg" the four keys are ".reg", "regfile\shell", "reg" and "Applications\.reg" below the
    // classes root. With 15 types that makes 60 refusals.
    for (const char* type : types) {
        const QString e = QString::fromUtf8(type);
        for (const QString& key : {QStringLiteral("HKEY_CLASSES_ROOT\\.") + e,
                                   QStringLiteral("HKEY_CLASSES_ROOT\\") + e + QStringLiteral("file\\shell"),
                                   QStringLiteral("HKEY_CLASSES_ROOT\\") + e,
                                   QStringLiteral("HKEY_CLASSES_ROOT\\Applications\\.") + e})
            EXPECT_FALSE(Net().CanRegEntryBeRemoved(key, QStringLiteral("Value"), false)) << qPrintable(key);
    }
    // The counterpart of the loop: a type that is not on the list is free, so the refusals above
    // come from the types and not from the place.
    EXPECT_TRUE(Net().CanRegEntryBeRemoved(QStringLiteral("HKEY_CLASSES_ROOT\\.acme"),
                                           QStringLiteral("Value"), false));
    EXPECT_TRUE(Boxes().isEmpty());
}

// The keys that hold every program's entries are refused whole, in each of
// their forms; what lies below them is judged as before. A few values are
// refused by name.
TEST_F(SafetyNetTest, ContainerKeysAndWindowsValues) {
    // Containers are refused whole while their entries are free: CLSID is refused, "CLSID\{x}" is
    // not, and a value directly in CLSID may go too. The name alone is not enough, since
    // "Software\Acme\CLSID" is a program's own key.
    struct TRow {
        const char* Label;
        const char* Key;
        // Null is not the same as an empty name, which would stand for the key's default value.
        const char* Entry;  // null: the whole key
        bool Removable;
    };
    const char* const userData =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData";
    // These arrays are kept as variables because the rows store only the pointer from constData().
    // A temporary would be gone before the loop reads the table.
    const QByteArray system18 = QByteArray(userData) + "\\S-1-5-18";
    const QByteArray system18Products = system18 + "\\Products";
    const QByteArray system18Product = system18Products + "\\0123";
    // Refused values are compared without outer blanks and case, so " Userinit " and "PATH" are
    // caught. The key counts as well: Shell is refused in the machine's Winlogon key, also in its
    // 32-bit twin, but free in the user's own.
    const TRow rows[] = {
        {"class ids", "HKEY_CLASSES_ROOT\\CLSID", nullptr, false},
        {"interfaces", "HKEY_CLASSES_ROOT\\Interface", nullptr, false},
        {"type libraries", "HKEY_CLASSES_ROOT\\TypeLib", nullptr, false},
        {"application ids", "HKEY_CLASSES_ROOT\\AppID", nullptr, false},
        {"installer", "HKEY_CLASSES_ROOT\\Installer", nullptr, false},
        {"installer products", "HKEY_CLASSES_ROOT\\Installer\\Products", nullptr, false},
        {"installer features", "HKEY_CLASSES_ROOT\\Installer\\Features", nullptr, false},
        {"installer components", "HKEY_CLASSES_ROOT\\Installer\\Components", nullptr, false},
        {"installer upgrade codes", "HKEY_CLASSES_ROOT\\Installer\\UpgradeCodes", nullptr, false},
        {"installer patches", "HKEY_CLASSES_ROOT\\Installer\\Patches", nullptr, false},
        {"the machine's class ids", "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID", nullptr, false},
        {"the user's class ids", "HKEY_CURRENT_USER\\Software\\Classes\\CLSID", nullptr, false},
        {"a user's classes hive", "HKEY_USERS\\S-1-5-21-1_Classes\\Interface", nullptr, false},
        {"a user's classes", "HKEY_USERS\\S-1-5-21-1\\Software\\Classes\\TypeLib", nullptr, false},
        {"32-bit class ids", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Classes\\CLSID", nullptr, false},
        {"32-bit class ids of the root", "HKEY_CLASSES_ROOT\\Wow6432Node\\AppID", nullptr, false},
        {"short root", "HKCR\\CLSID", nullptr, false},
        {"short root, deeper", "HKCR\\Installer\\Products", nullptr, false},
        {"a class id", "HKEY_CLASSES_ROOT\\CLSID\\{x}", nullptr, true},
        {"an interface", "HKEY_CLASSES_ROOT\\Interface\\{x}", nullptr, true},
        {"a type library", "HKEY_CURRENT_USER\\Software\\Classes\\TypeLib\\{x}", nullptr, true},
        {"an application id", "HKEY_CLASSES_ROOT\\AppID\\acme.exe", nullptr, true},
        {"an installer product", "HKEY_CLASSES_ROOT\\Installer\\Products\\0123", nullptr, true},
        {"a value of class ids", "HKEY_CLASSES_ROOT\\CLSID", "Acme", true},
        {"a program's class ids", "HKEY_CURRENT_USER\\Software\\Acme\\CLSID", nullptr, true},
        // the control sets
        {"the current control set", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet", nullptr, false},
        {"a numbered control set", "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet003", nullptr, false},
        {"control", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control", nullptr, false},
        {"session manager", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager",
         nullptr, false},
        {"environment", "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session Manager\\Environment",
         nullptr, false},
        {"device classes", "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Control\\Class", nullptr, false},
        {"safe boot", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\SafeBoot", nullptr, false},
        {"safe boot's minimal", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Minimal",
         nullptr, false},
        {"safe boot's network", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Network",
         nullptr, false},
        {"services", "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services", nullptr, false},
        {"a device class", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{x}", nullptr,
         true},
        {"a service in safe boot",
         "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Minimal\\AcmeService", nullptr,
         true},
        {"a program's control", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\AcmeFilter", nullptr,
         true},
        // below Software
        {"clients", "HKEY_LOCAL_MACHINE\\Software\\Clients", nullptr, false},
        {"odbc", "HKEY_LOCAL_MACHINE\\Software\\ODBC", nullptr, false},
        {"cryptography", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Cryptography", nullptr, false},
        {"group policies", "HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft", nullptr, false},
        {"a user's group policies", "HKEY_CURRENT_USER\\Software\\Policies\\Microsoft", nullptr, false},
        {"32-bit group policies", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Policies\\Microsoft", nullptr,
         false},
        {"the system's installer data", system18.constData(), nullptr, false},
        {"the system's installer products", system18Products.constData(), nullptr, false},
        {"a client", "HKEY_LOCAL_MACHINE\\Software\\Clients\\StartMenuInternet\\Acme", nullptr, true},
        {"a data source", "HKEY_LOCAL_MACHINE\\Software\\ODBC\\ODBC.INI\\Acme", nullptr, true},
        {"a program's policies", "HKEY_LOCAL_MACHINE\\Software\\Policies\\Acme", nullptr, true},
        {"a product of the system's installer data", system18Product.constData(), nullptr, true},
        // values
        {"the log-on shell", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
         "Shell", false},
        {"the user start-up", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
         " Userinit ", false},
        {"the 32-bit log-on shell",
         "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
         "Shell", false},
        {"another log-on value",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "AcmeNotify", true},
        {"a user's own shell", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
         "Shell", true},
        {"the system path",
         "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path",
         false},
        {"the system path of a control set",
         "HKLM\\SYSTEM\\ControlSet001\\Control\\Session Manager\\Environment", "PATH", false},
        {"another environment value",
         "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "ACME_HOME",
         true},
        {"a user's shell folder",
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
         "Desktop", false},
        {"a user's own shell folder",
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
         "Personal", false},
        {"a common shell folder",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
         "Common Desktop", false},
        {"another user's shell folder",
         "HKEY_USERS\\S-1-5-21-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
         "AppData", false},
        {"a value beside the shell folders",
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", "AcmeView", true},
    };
    for (const TRow& row : rows) {
        const QString key = QString::fromUtf8(row.Key);
        // The pointer decides between the two methods, so that keys and values can share one
        // table.
        const bool removable = row.Entry
                                   ? Net().CanRegEntryBeRemoved(key, QString::fromUtf8(row.Entry), false)
                                   : Net().CanRegKeyBeRemoved(key, false);
        EXPECT_EQ(removable, row.Removable) << row.Label;
    }
    EXPECT_TRUE(Boxes().isEmpty());

    // With asking switched on, the same refusal turns into a question. The answer No makes the
    // result false, and the box shows the normalised key and value in lower case.
    TestMessageBox().QueueAnswer(IDNO);
    EXPECT_FALSE(Net().CanRegEntryBeRemoved(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"),
        QStringLiteral("Shell"), true));
    // value(0) gives an empty text if no box was shown, so the comparison fails cleanly and does
    // not read beyond the list.
    EXPECT_EQ(
        Boxes().value(0),
        QStringLiteral(
            "Remove hkey_local_machine\\software\\microsoft\\windows nt\\currentversion\\winlogon : shell?"))
        << "a refused value is asked about when allowed";
}

// A key can be reached by several paths. Expanding it to these forms lets a rule written for one
// path also catch the others.
TEST_F(SafetyNetTest, FormsOfAKey) {
    // The classes root shows the machine's Software\Classes, so its key gets that second form. The
    // given key comes first, in lower case.
    EXPECT_EQ(TSafetyNet::ExpandKeysToCheck(QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\{x}")),
              (QStringList{QStringLiteral("hkey_classes_root\\clsid\\{x}"),
                           QStringLiteral("hkey_local_machine\\software\\classes\\clsid\\{x}")}));
    // A class in a user's hive is followed to the current user, the classes root and the machine.
    // Only the presence of these forms is checked, not their order or number.
    const QStringList forms =
        TSafetyNet::ExpandKeysToCheck(QStringLiteral("HKEY_USERS\\S-1\\Software\\Classes\\Acme"));
    EXPECT_TRUE(forms.contains(QStringLiteral("hkey_current_user\\software\\classes\\acme")))
        << qPrintable(forms.join(u'|'));
    EXPECT_TRUE(forms.contains(QStringLiteral("hkey_classes_root\\acme"))) << qPrintable(forms.join(u'|'));
    EXPECT_TRUE(forms.contains(QStringLiteral("hkey_local_machine\\software\\classes\\acme")))
        << qPrintable(forms.join(u'|'));
    // "Classesx" merely begins like "Classes". It is a different key, so nothing is added to the
    // given form.
    EXPECT_EQ(TSafetyNet::ExpandKeysToCheck(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classesx")).size(),
              1);

    // Outer blanks go, capitals become small and doubled backslashes become one, so later
    // comparisons need to know just one spelling of a key.
    const TSafetyNet::TFilteredKey f = TSafetyNet::PreFilterKey(u" HKEY_Local_Machine\\\\Software\\Acme\\ ");
    EXPECT_EQ(f.K, QStringLiteral("hkey_local_machine\\software\\acme\\"));
    EXPECT_EQ(f.R, u"hkey_local_machine");
    EXPECT_EQ(f.KR, u"software\\acme");
    EXPECT_EQ(f.KT, u"software");
    // A key that starts with a backslash has no root in front of it, and the result is then empty.
    EXPECT_TRUE(TSafetyNet::PreFilterKey(u"\\Software").K.isEmpty());
}

TEST_F(SafetyNetTest, TextHelpers) {
    EXPECT_EQ(TSafetyNet::UpOneDir(QStringLiteral("C:\\Windows\\System32\\")),
              QStringLiteral("C:\\Windows\\"));
    // A drive root has no parent, so the answer is empty. The same goes for a text too short to be
    // a path.
    EXPECT_EQ(TSafetyNet::UpOneDir(QStringLiteral("C:\\")), QString());
    EXPECT_EQ(TSafetyNet::UpOneDir(QStringLiteral("C")), QString());
    // Outer blanks, case and a single closing backslash on either side make no difference. A
    // second closing backslash does, as the third comparison shows.
    EXPECT_TRUE(TSafetyNet::StringCompareEx(u" C:\\Windows ", u"c:\\windows\\"));
    EXPECT_TRUE(TSafetyNet::StringCompareEx(u"c:\\windows\\", u"C:\\WINDOWS"));
    EXPECT_FALSE(TSafetyNet::StringCompareEx(u"c:\\windows\\\\", u"C:\\WINDOWS"));
    // Positions count from 1, so the W in "c:\Windows" is at 4, and 0 means not found. A caller
    // must not treat 0 as the first character.
    EXPECT_EQ(TSafetyNet::FastPos(QStringLiteral("WIN"), QStringLiteral("c:\\Windows")), 4);
    EXPECT_EQ(TSafetyNet::FastPos(QStringLiteral("dos"), QStringLiteral("c:\\Windows")), 0);
    EXPECT_EQ(TSafetyNet::CharCount(u'\\', u"a\\b\\c"), 2);
    // Counting stops at 1001, although the text has 2000 matches. A result above 1000 therefore
    // means "too many" and is not the exact number.
    EXPECT_EQ(TSafetyNet::CharCount(u'x', LongText(2000)), 1001);
    // The order matters as well as the number. Index 14 is the fifteenth entry, so "exe" to "cpl"
    // are the leading group, with the same ends and length as the types in EveryKeyRule.
    EXPECT_EQ(CriticalExtensions.size(), 72u);
    EXPECT_EQ(CriticalExtensions.front(), u"exe");
    EXPECT_EQ(CriticalExtensions[14], u"cpl");
    // Every type a fresh Windows registers for itself is one whose keys stay.
    for (QStringView type : WindowsOwnFileTypes())
        EXPECT_NE(std::find(CriticalExtensions.begin(), CriticalExtensions.end(), type),
                  CriticalExtensions.end())
            << type.toString().toStdString();
}

// Personal is set for the user and for the machine, with different folders, to show which of them
// counts.
TEST_F(SafetyNetTest, ShellFoldersOfTheMachine) {
    F.Machine
        .Value(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
               QStringLiteral("Personal"), QStringLiteral("E:\\Papers\\Mine"))
        .Value(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
               QStringLiteral("Personal"), QStringLiteral("F:\\Shared\\Papers"));
    // The folder comes back as the registry holds it, without a closing backslash.
    EXPECT_EQ(Net().GetCustomDir(QStringLiteral("Personal")), QStringLiteral("E:\\Papers\\Mine"));
    EXPECT_TRUE(Net().IsDangerousDir(QStringLiteral("E:\\Papers\\Mine"), false));
    EXPECT_TRUE(Net().IsDangerousDir(QStringLiteral("E:\\Papers\\"), false)) << "parent";
    // Only the folder and its parent are refused; a folder inside it can still be removed.
    EXPECT_FALSE(Net().IsDangerousDir(QStringLiteral("E:\\Papers\\Mine\\Old\\"), false));
    // Once the user has a value, the machine's folder is not even added as a second entry, so it
    // is judged like any other.
    EXPECT_FALSE(Net().IsDangerousDir(QStringLiteral("F:\\Shared\\Papers\\"), false))
        << "the user's value wins";
    // A name that the registry does not have gives an empty text and not an error.
    EXPECT_EQ(Net().GetCustomDir(QStringLiteral("No Such Folder")), QString());
}

// The test sets Desktop for the machine only, so the net has to fall back to the value below HKLM.
// The folder and its parent are then refused just as for a user's value.
TEST(SafetyNet, TheMachinesSharedFolderWhenTheUserHasNone) {
    TCoreFixture f;
    f.Machine.Value(
        QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QStringLiteral("Desktop"), QStringLiteral("E:\\Shared\\Desktop"));
    f.Open();
    TSafetyNet net(kQuestion);
    EXPECT_TRUE(net.IsDangerousDir(QStringLiteral("E:\\Shared\\Desktop\\"), false));
    EXPECT_TRUE(net.IsDangerousDir(QStringLiteral("E:\\Shared\\"), false));
    EXPECT_FALSE(net.IsDangerousDir(QStringLiteral("E:\\Other\\"), false));
}

TEST(SafetyNet, AWindowsFolderOfAnotherName) {
    TCoreFixture f;
    // Raw text of the registry file, in which a backslash is written twice. The C++ literal
    // doubles it again, hence four for each one in the key. The value makes "D:\WINNT" the Windows
    // folder.
    f.Machine.HiveText(QStringLiteral("system.reg"),
                       QStringLiteral("[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1734264000\n"
                                      "\"SystemRoot\"=\"D:\\\\WINNT\"\n\n"));
    f.Open();
    // The rest makes sense only if the machine took over this folder, so the test stops here
    // otherwise.
    ASSERT_EQ(GetWindowsDir(), QStringLiteral("D:\\WINNT\\"));
    TSafetyNet net(kQuestion);
    // The name found on the machine joins the usual one. "WINNT" is refused on drive E: too, and
    // "C:\Windows\Fonts\" stays refused although Windows is elsewhere here.
    for (const char* dir : {"D:\\WINNT\\", "D:\\WINNT\\system32\\", "D:\\winnt\\Fonts\\", "E:\\WinNT\\inf\\",
                            "D:\\WINNT\\SysWOW64\\", "C:\\Windows\\Fonts\\"})
        EXPECT_TRUE(net.IsDangerousDir(QString::fromUtf8(dir), false)) << dir;
    EXPECT_FALSE(net.IsDangerousDir(QStringLiteral("D:\\WINNT\\Temp\\Acme\\"), false));
    // Below both names each file is refused, also a program's own acme.ini. The file on drive D:
    // outside them is free.
    for (const char* file : {"D:\\WINNT\\explorer.exe", "D:\\WINNT\\system32\\hal.dll", "E:\\winnt\\acme.ini",
                             "C:\\Windows\\explorer.exe"})
        EXPECT_TRUE(net.IsDangerousFile(QString::fromUtf8(file))) << file;
    EXPECT_FALSE(net.IsDangerousFile(QStringLiteral("D:\\Games\\save.dat")));
}

// --- Questions -------------------------------------------------------------------

TEST_F(SafetyNetTest, ANoAnswersTheKeyItsParentChildrenAndSiblings) {
    // Queued before the call, because the question is answered while the call runs.
    TestMessageBox().QueueAnswer(IDNO);
    EXPECT_FALSE(Net().ShowConfirmation(QStringLiteral("hkey_current_user\\software\\acme\\one"), QString()));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Remove hkey_current_user\\software\\acme\\one?"));
    const std::vector<TScriptedMessageBox::TShownBox> shown = TestMessageBox().Shown();
    EXPECT_EQ(shown[0].Caption, ApplicationTitle());
    EXPECT_EQ(shown[0].Type, UINT(MB_YESNOCANCEL | MB_ICONINFORMATION));

    // These are a sibling, the parent, a child and the key itself in another spelling. No further
    // answer is queued and the number of boxes stays 1, so the results come from memory.
    for (const char* key :
         {"hkey_current_user\\software\\acme\\two", "hkey_current_user\\software\\acme",
          "hkey_current_user\\software\\acme\\one\\sub", "HKEY_CURRENT_USER\\Software\\Acme\\One\\"})
        EXPECT_FALSE(Net().ShowConfirmation(QString::fromUtf8(key), QString())) << key;
    EXPECT_FALSE(Net().ShowConfirmation(QStringLiteral("hkey_current_user\\software\\acme\\one"),
                                        QStringLiteral("value")));
    EXPECT_EQ(Boxes().size(), 1) << "all answered from the No";

    // This key shares neither a parent nor a longer path with the first one, so the earlier No
    // does not reach it.
    TestMessageBox().QueueAnswer(IDNO);
    EXPECT_FALSE(Net().ShowConfirmation(QStringLiteral("hkey_local_machine\\software\\other"), QString()));
    EXPECT_EQ(Boxes().size(), 2) << "an unrelated key is asked about";
}

// A No or a Cancel about a key answers questions about that key, its parent,
// its children and its siblings; about a value, only values of that key.
TEST_F(SafetyNetTest, ANoOrCancelAnswersRelatedKeysAndTheKeysOwnValues) {
    const QString one = QStringLiteral("hkey_current_user\\software\\acme\\one");
    struct TRow {
        const char* Label;
        QString Key;
        QString Entry;
        // True if the earlier answer must not cover this row, so that a second box appears.
        bool Asked;
    };
    const TRow rows[] = {
        {"the key", one, QString(), false},
        {"the parent", QStringLiteral("hkey_current_user\\software\\acme"), QString(), false},
        {"a sibling", QStringLiteral("hkey_current_user\\software\\acme\\two"), QString(), false},
        {"a child", one + QStringLiteral("\\sub"), QString(), false},
        {"a value of the key", one, QStringLiteral("value"), false},
        {"a value of a sibling", QStringLiteral("hkey_current_user\\software\\acme\\two"),
         QStringLiteral("value"), true},
        {"a value of the parent", QStringLiteral("hkey_current_user\\software\\acme"),
         QStringLiteral("value"), true},
        {"an unrelated key", QStringLiteral("hkey_current_user\\software\\other"), QString(), true},
    };
    // Called only to open the machine. The nets below are built directly and would otherwise find
    // it closed.
    Net();
    for (int answer : {IDNO, IDCANCEL}) {
        for (const TRow& row : rows) {
            SCOPED_TRACE(row.Label);
            SCOPED_TRACE(answer == IDNO ? "No" : "Cancel");
            TestMessageBox().Clear();
            // A new net for each row, since answers pile up in a net and one row would change the
            // next.
            TSafetyNet net(kQuestion);
            TestMessageBox().QueueAnswer(answer);
            EXPECT_FALSE(net.ShowConfirmation(one, QString()));
            // A Yes is waiting for the second question. If the result is still false, it came from
            // the remembered No; if it is true, the box was really asked. That is why the result
            // can be compared with Asked.
            TestMessageBox().QueueAnswer(IDYES);
            EXPECT_EQ(net.ShowConfirmation(row.Key, row.Entry), row.Asked);
            // The count is a second proof: one box if the first answer was used again, two if not.
            EXPECT_EQ(Boxes().size(), row.Asked ? 2 : 1);
        }
    }
}

TEST_F(SafetyNetTest, AYesForAValueApprovesThatValueOnly) {
    const QString one = QStringLiteral("hkey_current_user\\software\\acme\\one");
    TestMessageBox().QueueAnswer(IDYES);
    EXPECT_TRUE(Net().ShowConfirmation(one, QStringLiteral("value")));
    EXPECT_EQ(Boxes().value(0), QStringLiteral("Remove hkey_current_user\\software\\acme\\one : value?"));
    EXPECT_TRUE(Net().ShowConfirmation(one, QStringLiteral("value")));
    // The remembered value is found in spite of capitals and a closing backslash on the key.
    EXPECT_TRUE(Net().ShowConfirmation(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme\\One\\"),
                                       QStringLiteral("VALUE")));
    EXPECT_EQ(Boxes().size(), 1) << "the same value again";

    struct TRow {
        const char* Label;
        QString Key;
        QString Entry;
    };
    // A Yes spreads less than a No. Given for one value, it covers neither the whole key nor its
    // parent, a sibling or another value of the same key.
    const TRow asked[] = {
        {"the key whole", one, QString()},
        {"the parent", QStringLiteral("hkey_current_user\\software\\acme"), QString()},
        {"a sibling", QStringLiteral("hkey_current_user\\software\\acme\\two"), QString()},
        {"another value", one, QStringLiteral("other")},
    };
    for (const TRow& row : asked) {
        TestMessageBox().Clear();
        TSafetyNet net(kQuestion);
        TestMessageBox().QueueAnswer(IDYES);
        net.ShowConfirmation(one, QStringLiteral("value"));
        // A No is queued, so false together with a second box shows that the earlier Yes was not
        // used.
        TestMessageBox().QueueAnswer(IDNO);
        EXPECT_FALSE(net.ShowConfirmation(row.Key, row.Entry)) << row.Label;
        EXPECT_EQ(Boxes().size(), 2) << row.Label << ": asked";
    }
}

TEST_F(SafetyNetTest, AYesForAWholeKeyApprovesWhatIsBelowIt) {
    const QString one = QStringLiteral("hkey_current_user\\software\\acme\\one");
    TestMessageBox().QueueAnswer(IDYES);
    EXPECT_TRUE(Net().ShowConfirmation(one, QString()));
    // The Yes reaches any depth below the key, and the next line shows that it also covers the
    // key's values.
    EXPECT_TRUE(Net().ShowConfirmation(one + QStringLiteral("\\sub\\deeper"), QString()));
    EXPECT_TRUE(Net().ShowConfirmation(one, QStringLiteral("value")));
    EXPECT_EQ(Boxes().size(), 1);
    // "onex" begins with the text of the approved key but is not below it, so the comparison has
    // to stop at a backslash. The sibling and the parent are not covered either.
    for (const char* key : {"hkey_current_user\\software\\acme\\onex",
                            "hkey_current_user\\software\\acme\\two", "hkey_current_user\\software\\acme"}) {
        TestMessageBox().Clear();
        TSafetyNet net(kQuestion);
        TestMessageBox().QueueAnswer(IDYES);
        net.ShowConfirmation(one, QString());
        TestMessageBox().QueueAnswer(IDNO);
        EXPECT_FALSE(net.ShowConfirmation(QString::fromUtf8(key), QString())) << key;
        EXPECT_EQ(Boxes().size(), 2) << key << ": asked";
    }
}

// The second call has no queued answer and shows no box, so a Cancel is remembered in the same way
// as a No.
TEST_F(SafetyNetTest, CancelCountsAsNo) {
    TestMessageBox().QueueAnswer(IDCANCEL);
    EXPECT_FALSE(Net().ShowConfirmation(QStringLiteral("hkey_current_user\\software\\acme"), QString()));
    EXPECT_FALSE(Net().ShowConfirmation(QStringLiteral("hkey_current_user\\software\\acme"), QString()));
    EXPECT_EQ(Boxes().size(), 1);
}

TEST_F(SafetyNetTest, RefusedItemsAreAskedAboutWhenAllowed) {
    TestMessageBox().QueueAnswer(IDYES);
    // The key is refused by the rules, and the Yes from the box overrides that. The question shows
    // it without the outer blanks and in lower case.
    EXPECT_TRUE(Net().CanRegKeyBeRemoved(QStringLiteral(" HKEY_CURRENT_USER\\Software "), true));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Remove hkey_current_user\\software?"));

    TestMessageBox().QueueAnswer(IDNO);
    // An empty value name means the key's default value, which the question shows as "@".
    EXPECT_FALSE(Net().CanRegEntryBeRemoved(QStringLiteral("HKEY_USERS\\S-1-5-21-1"), QString(), true));
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes()[1], QStringLiteral("Remove hkey_users\\s-1-5-21-1 : @?")) << "the default value";

    EXPECT_FALSE(Net().CanRegKeyBeRemoved(QStringLiteral("HKEY_LOCAL_MACHINE\\Software"), false));
    // The permission to ask has no effect on a key that the rules let go: it is free at once.
    EXPECT_TRUE(Net().CanRegKeyBeRemoved(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme"), true));
    EXPECT_EQ(Boxes().size(), 2) << "no box without permission, nor for a removable key";
}

TEST_F(SafetyNetTest, OverLongItemsAreRefusedWithoutABox) {
    // The start "HKEY_CURRENT_USER\Software\" has 27 characters, so 998 letters bring the key to
    // 1025, one more than the limit.
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\") + LongText(1025 - 27);
    ASSERT_EQ(key.size(), 1025);
    // Asking is allowed here, yet no box appears: the length is a refusal that the user cannot
    // override.
    EXPECT_FALSE(Net().CanRegKeyBeRemoved(key, true));
    EXPECT_FALSE(Net().CanRegEntryBeRemoved(key, QStringLiteral("v"), true));
    // The name of a value has its own limit of the same size, independent of the short key.
    EXPECT_FALSE(Net().CanRegEntryBeRemoved(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme"),
                                            LongText(1025), true));
    EXPECT_TRUE(Boxes().isEmpty());
    // With one character less the same key is judged by the normal rules, and those let a
    // program's key go.
    EXPECT_TRUE(Net().CanRegKeyBeRemoved(key.chopped(1), true)) << "1,024 characters are judged";
    EXPECT_TRUE(Net().CanRegEntryBeRemoved(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme"),
                                           LongText(1024), true));
}

TEST_F(SafetyNetTest, TheQuestionTextCanBeReplaced) {
    // The mark stands here twice to show that only its first place is filled; the second remains
    // in the question as it is.
    Net().SetConfirmationString(QStringLiteral("Really {1}? {1}"));
    EXPECT_EQ(Net().ConfirmationString(), QStringLiteral("Really {1}? {1}"));
    TestMessageBox().QueueAnswer(IDNO);
    Net().ShowConfirmation(QStringLiteral("hkey_current_user\\software\\acme"), QString());
    EXPECT_EQ(Boxes().value(0), QStringLiteral("Really hkey_current_user\\software\\acme? {1}"));
}

// The Verify methods ask only about what the rules refuse. The Windows folder gets the No and
// boot.ini the Yes, while the ordinary folder and the text file pass without a box, so two boxes
// are counted.
TEST_F(SafetyNetTest, DangerousFilesAndFoldersNeedAYes) {
    TestMessageBox().QueueAnswer(IDNO);
    EXPECT_FALSE(Net().VerifyDirRemoval(QStringLiteral("C:\\Windows\\")));
    EXPECT_TRUE(Net().VerifyDirRemoval(QStringLiteral("D:\\Games\\")));
    TestMessageBox().QueueAnswer(IDYES);
    // On drive D:, so boot.ini is refused in the root of drives other than C: as well. The Yes
    // lets it go.
    EXPECT_TRUE(Net().VerifyFileRemoval(QStringLiteral("D:\\boot.ini")));
    EXPECT_TRUE(Net().VerifyFileRemoval(QStringLiteral("D:\\readme.txt")));
    EXPECT_EQ(Boxes().size(), 2);
}

// Worker threads judge folders, files and keys while the main thread asks
// and replaces the question text; answers off the main thread come from the
// remembered ones or are No.
TEST_F(SafetyNetTest, ConcurrentUse) {
    // Fetched before the threads start, because the first Net() call builds the net without a
    // lock.
    TSafetyNet& net = Net();
    // This Yes is what the workers rely on later: they ask about keys below "approved" and have to
    // get it from memory.
    TestMessageBox().QueueAnswer(IDYES);
    ASSERT_TRUE(net.ShowConfirmation(QStringLiteral("hkey_current_user\\software\\approved"), QString()));
    // The workers only count wrong results; the check follows on the main thread after they have
    // ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&net, &wrong, t] {
            for (int i = 0; i < 300; ++i) {
                // Thread 2, for example, uses the numbers 2000 to 2299, so no two threads ask
                // about the same name.
                const QString n = QString::number(t * 1000 + i);
                if (!net.IsDangerousDir(QStringLiteral("C:\\Windows\\"), false)) ++wrong;
                if (net.IsDangerousDir(QStringLiteral("D:\\Games\\") + n + u'\\', false)) ++wrong;
                if (!net.IsDangerousFile(QStringLiteral("C:\\boot.ini"))) ++wrong;
                if (!net.CanRegKeyBeRemoved(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme") + n, false))
                    ++wrong;
                if (net.CanRegEntryBeRemoved(QStringLiteral("HKEY_CLASSES_ROOT\\.exe"), n, false)) ++wrong;
                if (!net.ShowConfirmation(QStringLiteral("hkey_current_user\\software\\approved\\") + n,
                                          QString()))
                    ++wrong;
                // Nothing was remembered for these keys, so the answer away from the main thread
                // has to be No. The count of boxes at the end shows that none was opened for it.
                if (net.ShowConfirmation(QStringLiteral("hkey_current_user\\software\\never\\") + n,
                                         QString()))
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // QString::arg fills only %1 and leaves {1} for the net. The text changes on each turn
        // while the workers are asking.
        net.SetConfirmationString(QStringLiteral("Remove {1} (%1)?").arg(i));
        TestMessageBox().QueueAnswer(IDNO);
        // Each key has a parent of its own, "main0", "main1" and so on. With a common parent they
        // would be siblings, and the first No would answer all the others without a box.
        net.ShowConfirmation(QStringLiteral("hkey_local_machine\\software\\main%1\\x").arg(i), QString());
    }
    // The threads use net and wrong by reference, so they have to end before the counter is read
    // and the test returns.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // One box for the approved key and 200 from the loop make 201. One more would mean that a
    // worker had opened a box.
    EXPECT_EQ(Boxes().size(), 201) << "only the main thread's questions were shown";
}

// --- In the program ---------------------------------------------------------------

TEST(SafetyNet, TheCoreServicesAskTheSharedSafetyNet) {
    TCoreFixture f;
    f.Machine.Windows7();
    f.Open();
    // This start-up step creates the shared net in Tools, which the core services use from then
    // on.
    InitalizeApplication();
    ASSERT_NE(Tools.SafetyNet, nullptr);
    TLanguageFile lng;
    // Entry 2 of this section is the net's question; the other texts of the language file do not
    // matter here.
    lng.Body = QStringLiteral("[Confirmations]\n2=Really remove {1}?\n");
    const QString file = Env.AppDirs.LangDir + QStringLiteral("Mine.lng");
    f.Machine.File(file, LanguageFileBytes(lng));
    Env.ProgramStarting = false;
    QString message;
    ASSERT_TRUE(ChangeLanguage(file, message, false));
    // The net that already exists takes over the new text, so nothing has to be built again after
    // a change of language.
    EXPECT_EQ(Tools.SafetyNet->ConfirmationString(), QStringLiteral("Really remove {1}?"));
    const TCoreServices& core = CoreServices();
    EXPECT_TRUE(core.IsDangerousDir(QStringLiteral("C:\\windows\\"), false));
    // The flag for a part of a file name is passed on through the core services, otherwise this
    // would be refused like the line before.
    EXPECT_FALSE(core.IsDangerousDir(QStringLiteral("C:\\windows\\"), true));
    EXPECT_FALSE(core.IsDangerousDir(QStringLiteral("D:\\Games\\"), false));
    EXPECT_TRUE(core.IsDangerousFile(QStringLiteral("C:\\boot.ini")));
    EXPECT_FALSE(core.IsDangerousFile(QStringLiteral("D:\\Games\\save.dat")));
    EXPECT_TRUE(core.IsDangerousDir(Env.AppDirs.ConfigDir, false)) << "the program's own settings";
    EXPECT_TRUE(core.IsDangerousFile(Env.AppDirs.ConfigDir + QStringLiteral("Other.dat")));
    // Preferences is the exception inside the program's own folder, but this path steps back out
    // of it. Its normal form is Other.dat in the settings folder itself, so it is refused.
    EXPECT_TRUE(core.IsDangerousFile(Env.AppDirs.ConfigDir + QStringLiteral("Preferences\\..\\Other.dat")));
    EXPECT_FALSE(core.IsDangerousFile(Env.AppDirs.ConfigDir + QStringLiteral("Preferences\\p.dat")));
    // Also gives up the shared net and sets the pointer to null, so the test leaves no net behind.
    ResetGlobalRecords();
    EXPECT_EQ(Tools.SafetyNet, nullptr);
}

// Safe deletion asks the shared safety net: what it refuses stays on the machine.
TEST(SafetyNet, SafeDeletionKeepsWhatTheNetRefuses) {
    TCoreFixture f;
    // The two files are added by the test; the other three in the table have to be part of the
    // standard machine, which the loop checks first.
    f.Machine.Windows7()
        .File(QStringLiteral("C:\\Windows\\acme.ini"), "[acme]")
        .File(QStringLiteral("C:\\Games\\Acme\\save.dat"), "save");
    f.Open();
    InitalizeApplication();
    const TPathRow rows[] = {
        {"kernel32", "C:\\Windows\\System32\\kernel32.dll", true},
        {"explorer", "C:\\Windows\\explorer.exe", true},
        {"hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts", true},
        {"a program's left-over in Windows", "C:\\Windows\\acme.ini", true},
        {"a game's file", "C:\\Games\\Acme\\save.dat", false},
    };
    for (const TPathRow& row : rows) {
        const QString path = QString::fromUtf8(row.Path);
        // Without this check a file that was never there would look as if it had been deleted.
        ASSERT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES) << row.Label;
        SafeDeleteFile(path, false);
        // Refused files still exist afterwards. The game's file has to be gone, which proves that
        // deletion works here and that the others stayed because of the net.
        EXPECT_EQ(GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES, row.Dangerous) << row.Label;
    }
}

TEST(SafetyNet, SafeDeletionKeepsSharedFolders) {
    TCoreFixture f;
    // These folders are added so that each row has something to find. The one below
    // Local\Microsoft is not a row itself; it serves the check after the loop.
    f.Machine.Windows7()
        .Folder(QStringLiteral("C:\\Windows\\Installer"))
        .Folder(QStringLiteral("C:\\ProgramData\\Microsoft\\Acme"))
        .Folder(QStringLiteral("C:\\users\\user\\AppData\\Local\\Microsoft\\Acme"));
    f.Open();
    InitalizeApplication();
    const TPathRow rows[] = {
        {"the installer's cache", "C:\\Windows\\Installer\\", true},
        {"common files", "C:\\Program Files\\Common Files\\", true},
        {"the user's start-up",
         "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\", true},
        {"all users' start-up", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\", true},
        {"the user's downloads", "C:\\users\\user\\Downloads\\", true},
        {"the user's local Microsoft", "C:\\users\\user\\AppData\\Local\\Microsoft\\", true},
        {"a program's data from Microsoft", "C:\\ProgramData\\Microsoft\\Acme\\", false},
    };
    for (const TPathRow& row : rows) {
        const QString path = QString::fromUtf8(row.Path);
        // Makes sure the folder is there before the attempt, so that a missing one cannot pass as
        // removed.
        ASSERT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES) << row.Label;
        SafeDeleteDir(path, false);
        // Only the last row, a program's own folder below ProgramData\Microsoft, may vanish; the
        // shared ones have to survive.
        EXPECT_EQ(GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES, row.Dangerous) << row.Label;
    }
    // "Local\Microsoft\" was refused in the loop. The refusal must come before anything inside is
    // touched, or this folder, free by itself, would be gone.
    EXPECT_NE(GetFileAttributesW(QStringLiteral("C:\\users\\user\\AppData\\Local\\Microsoft\\Acme")),
              INVALID_FILE_ATTRIBUTES)
        << "a refused folder keeps what is in it";
}

}  // namespace

// An 8.3 name reaches what its long name names, so it is judged as that name:
// "C:\PROGRA~2\" is Program Files (x86), and a program's own folder below it stays removable.
TEST_F(SafetyNetTest, ShortNamesAreJudgedAsTheirLongForm) {
    // A short name can be turned into a long one only if the folder or file exists, so they are
    // laid down before Net() opens the machine.
    F.Machine.File(QStringLiteral("C:\\Program Files (x86)\\Acme\\acme.exe"), "MZ")
        .File(QStringLiteral("C:\\Windows\\System32\\kernel32.dll"), "MZ");
    struct TRow {
        const char* Label;
        const char* Path;
        bool Dir;
        bool Dangerous;
    } rows[] = {
        {"program files (x86)", "C:\\PROGRA~2\\", true, true},
        {"program files (x86), lower case", "c:\\progra~2", true, true},
        {"program files", "C:\\PROGRA~1\\", true, true},
        {"common files below a short name", "C:\\PROGRA~1\\COMMON~1\\", true, true},
        {"a program's folder", "C:\\PROGRA~2\\Acme\\", true, false},
        {"a program's file", "C:\\PROGRA~2\\Acme\\acme.exe", false, false},
        {"a missing file below a short name", "C:\\PROGRA~2\\Acme\\gone.exe", false, false},
        {"a system file", "C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL", false, true},
        {"a name nothing has", "C:\\NOTHIN~1\\", true, false},
    };
    // "PROGRA~1\COMMON~1" needs both parts replaced to be known as Common Files. A missing file is
    // judged by the long form of its folder, and "NOTHIN~1", which nothing has, is judged as it is
    // written and is free.
    for (const TRow& row : rows) {
        const QString path = QString::fromUtf8(row.Path);
        const bool dangerous = row.Dir ? Net().IsDangerousDir(path, false) : Net().IsDangerousFile(path);
        EXPECT_EQ(dangerous, row.Dangerous) << row.Label;
    }
}

// Safe deletion through a short name keeps what the long name protects.
TEST(SafetyNet, SafeDeletionThroughAShortName) {
    TCoreFixture f;
    f.Machine.Windows7()
        .File(QStringLiteral("C:\\Program Files (x86)\\Common Files\\shared.dll"), "MZ")
        .File(QStringLiteral("C:\\Program Files (x86)\\Acme Tools\\acme.exe"), "MZ");
    f.Open();
    InitalizeApplication();
    // Both parts of the path are short names. The file inside is checked afterwards, so the test
    // would also notice a folder that was kept but emptied.
    SafeDeleteDir(QStringLiteral("C:\\PROGRA~2\\COMMON~1\\"), false);
    EXPECT_NE(GetFileAttributesW(QStringLiteral("C:\\Program Files (x86)\\Common Files\\shared.dll")),
              INVALID_FILE_ATTRIBUTES);
    // The counterpart: "ACMETO~1" stands for Acme Tools, a program's own folder, so the file is
    // really deleted through its short path.
    SafeDeleteFile(QStringLiteral("C:\\PROGRA~2\\ACMETO~1\\acme.exe"), false);
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Program Files (x86)\\Acme Tools\\acme.exe")),
              INVALID_FILE_ATTRIBUTES);
}

// Wine's own configuration keys, on a machine Wine made and on one it did not.
constexpr TKeyRow kWineKeyRows[] = {
    {"machine's Wine key", "HKEY_LOCAL_MACHINE\\Software\\Wine", true, false},
    {"below it", "HKEY_LOCAL_MACHINE\\Software\\Wine\\LicenseInformation", true, false},
    {"a value below it", "HKLM\\SOFTWARE\\Wine\\Drives", false, false},
    {"the 32-bit twin", "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Wine\\Ports", true, false},
    {"the user's", "HKEY_CURRENT_USER\\Software\\Wine\\MenuFiles", true, false},
    {"the user's 32-bit twin", "HKCU\\Software\\Wow6432Node\\Wine", true, false},
    {"a user's hive", "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Wine\\Debug", true, false},
    {"a vendor of another name", "HKEY_LOCAL_MACHINE\\Software\\Wine Photo Labs\\Album", true, true},
    {"Wine's name deeper down", "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Wine", true, true},
};

// The same table runs on two machines. Wine's keys are refused only where the system files show
// that Wine made them; elsewhere the same names are ordinary program keys and free.
TEST(SafetyNet, WinesOwnKeysOnAMachineWineMadeOnly) {
    for (const bool wineMade : {true, false}) {
        // This test does not use the fixture class, so it clears the shared box itself before each
        // machine.
        TestMessageBox().Clear();
        TCoreFixture f;
        f.Machine.Windows7();
        if (wineMade) {
            QByteArray kernel("MZ");
            // Two letters and 0x3E = 62 zero bytes fill the 64 bytes of a DOS header, so the text
            // starts at offset 64, where Wine marks its own built-in files.
            kernel.append(0x3E, '\0').append("Wine builtin DLL");
            // Stored before Open, so that the machine already has the marked kernel32.dll when the
            // net is built on it.
            f.Machine.File(QStringLiteral("C:\\windows\\system32\\kernel32.dll"), kernel);
        }
        f.Open();
        TSafetyNet net(kQuestion);
        for (const TKeyRow& row : kWineKeyRows) {
            const QString key = QString::fromLatin1(row.Key);
            // Off a Wine machine every row is expected to be removable, also those marked false in
            // the table. On one, the table counts as written.
            const bool removable = row.Removable || !wineMade;
            const bool allowed = row.WholeKey ? net.CanRegKeyBeRemoved(key, false)
                                              : net.CanRegEntryBeRemoved(key, QStringLiteral("Z:"), false);
            EXPECT_EQ(allowed, removable) << row.Label << (wineMade ? " (Wine made)" : " (not Wine's)");
        }
        // Asking was off throughout, so the refusals of both machines must have come without a
        // question.
        EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty());
    }
}
