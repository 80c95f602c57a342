// The start-up entry analyzer on a machine with an entry for every row of
// its table: a 64-bit Windows 7 and its 32-bit twin, in basic and full mode,
// every field of every item; the table itself, the progress events, the
// abort flag, and a machine left as it was.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>

#include "autorun_machine.h"
#include "platform/win_registry_types.h"
#include "support/folder_snapshot.h"

using namespace autorun_machine;

// Stands in the global namespace, beside QString, and not in the unnamed one below: GoogleTest
// finds a PrintTo through the namespace of the printed type.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// Says on which of the two machines an item is expected: both, only the 64-bit one, or only the
// 32-bit one.
enum TViews { kBoth, k64, k32 };

// One expected item: Entry is the path, the size is the file's on the host.
struct TExpected {
    // The resolved file, without quotes, arguments or variables, and with short folder names made
    // long. It is expected in both Entry and Path of the item.
    const char* Path;
    // Expected in LoadedFromKey. It is not always equal to SourceKey: for Winlogon values it ends
    // in a backslash, and for AcmeShared it stops at the service's key although the value lies in
    // its Parameters sub-key.
    const char* Key;
    // Expected in LoadedFromEntry. It can be empty where SourceName is not, as for the protocol
    // filter, whose SourceName is "text/acme".
    const char* Value;
    // Filled only for items of the start-up folders, where it is the shortcut or the file lying in
    // the folder; the registry fields Key, Value and SourceKey are empty for those.
    const char* File;
    // The text as the machine stores it, before it is resolved. "autocheck autochk *" is kept here
    // while Path is autochk.exe in system32, and %SystemRoot% stays unexpanded. For a shortcut it
    // is the target.
    const char* CommandLine;
    // True in each row below. A row with false would also expect a FileSize of 0.
    bool Found;
    const char* Description;
    const char* Publisher;
    // The number of a TAutorunItemKind, cast when the item is built, so renumbering that enum
    // changes what the table means. In the rows below drivers have 9, services and their DLLs 8,
    // and files of the start-up folders 10.
    int Kind;
    // The exact key that holds the value, without a closing backslash.
    const char* SourceKey;
    // The value or sub-key the item came from; for the start-up folders it repeats the path given
    // in File.
    const char* SourceName;
    // The piece of a list value this item stands for. Userinit names two programs and gives two
    // items, each with its own piece. It is filled even when the list has a single piece, as in
    // StartupPrograms, and empty for values that are not split, such as Shell.
    const char* Part;
    // The two WOW6432Node items exist only on 64-bit Windows. The screen saver has one row for
    // each machine, because the same setting leads to Program Files (x86) on one and to Program
    // Files on the other.
    TViews Views;
    // Set for the services, the drivers and the network provider, five items together, which basic
    // mode leaves out.
    bool FullModeOnly;
};

// In the order of the table's rows: Winlogon, Run and RunOnce, the start-up
// folders, rdpwd and UIHost, the CLSID rows, the per-sub-key rows, the
// services and drivers, BootExecute, the debugger, the network provider, the
// security and LSA packages, print monitors, Winsock, KnownDLLs, Notify and
// the screen saver.
const TExpected kExpected[] = {
    {"C:\\windows\\system32\\userinit.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", "Userinit", "",
     "C:\\windows\\system32\\userinit.exe", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit",
     "C:\\windows\\system32\\userinit.exe", kBoth, false},
    {"C:\\Program Files\\Acme\\logon.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", "Userinit", "",
     "C:\\Program Files\\Acme\\logon.exe", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit",
     "C:\\Program Files\\Acme\\logon.exe", kBoth, false},
    {"C:\\windows\\explorer.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", "Shell", "",
     "explorer.exe", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", "", kBoth,
     false},
    {"C:\\Program Files (x86)\\Old App\\old.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "OldTray", "",
     "C:\\Program Files (x86)\\Old App\\old.exe /background", true, "Old tray", "Old Ltd", 1,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "OldTray", "", k64,
     false},
    {"C:\\Program Files\\Acme\\tray.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeTray", "",
     "\"C:\\Program Files\\Acme\\tray.exe\" /min", true, "Acme tray helper", "Acme Ltd", 1,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeTray", "", kBoth, false},
    {"C:\\users\\user\\AppData\\Local\\Notes\\readme.txt",
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Notes", "",
     "\"C:\\users\\user\\AppData\\Local\\Notes\\readme.txt\" /tray", true, "", "", 1,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Notes", "", kBoth, false},
    {"C:\\Program Files\\Acme\\setup.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "AcmeSetup", "",
     "\"C:\\Program Files\\Acme\\setup.exe\" /finish", true, "", "", 1,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "AcmeSetup", "", kBoth,
     false},
    {"C:\\windows\\system32\\cmd.exe",
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Cleanup", "",
     "C:\\windows\\system32\\cmd.exe /c del C:\\x.tmp", true, "", "", 1,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Cleanup", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acme.exe", "", "",
     "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Acme.lnk",
     "C:\\Program Files\\Acme\\acme.exe", true, "Acme main program", "Acme Ltd", 10, "",
     "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Acme.lnk", "",
     kBoth, false},
    {"C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\notes.txt", "",
     "", "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\notes.txt",
     "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\notes.txt", true,
     "", "", 10, "",
     "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\notes.txt", "",
     kBoth, false},
    {"C:\\Program Files\\Acme\\tray.exe", "", "",
     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Common Acme.lnk",
     "C:\\Program Files\\Acme\\tray.exe", true, "Acme tray helper", "Acme Ltd", 10, "",
     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Common Acme.lnk", "", kBoth, false},
    {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\plain.bat", "", "",
     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\plain.bat",
     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\plain.bat", true, "", "", 10, "",
     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\plain.bat", "", kBoth, false},
    {"C:\\windows\\system32\\acmeclip.exe",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd\\",
     "StartupPrograms", "", "acmeclip.exe", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd", "StartupPrograms",
     "acmeclip.exe", kBoth, false},
    {"C:\\windows\\system32\\logonui.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", "UIHost", "",
     "logonui.exe", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "UIHost", "logonui.exe",
     kBoth, false},
    {"C:\\Program Files\\Acme\\acmefilter.dll", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\PROTOCOLS\\Filter",
     "", "", "C:\\Program Files\\Acme\\acmefilter.dll", true, "", "", 2,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\PROTOCOLS\\Filter", "text/acme", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmehandler.dll", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\PROTOCOLS\\Handler",
     "", "", "C:\\Program Files\\Acme\\acmehandler.dll", true, "", "", 2,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\PROTOCOLS\\Handler", "acme", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmesched.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler",
     "{11111111-2222-3333-4444-555555555504}", "", "C:\\Program Files\\Acme\\acmesched.dll", true, "", "", 4,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler",
     "{11111111-2222-3333-4444-555555555504}", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmessod.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad", "", "",
     "C:\\Program Files\\Acme\\acmessod.dll", true, "", "", 5,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad",
     "AcmeSSO", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmehook.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks",
     "{11111111-2222-3333-4444-555555555506}", "", "C:\\Program Files\\Acme\\acmehook.dll", true, "", "", 4,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks",
     "{11111111-2222-3333-4444-555555555506}", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmecol.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Folder\\shellex\\ColumnHandlers",
     "{11111111-2222-3333-4444-555555555507}", "", "C:\\Program Files\\Acme\\acmecol.dll", true, "", "", 3,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Folder\\shellex\\ColumnHandlers",
     "{11111111-2222-3333-4444-555555555507}", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmeappr.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
     "{11111111-2222-3333-4444-555555555508}", "", "C:\\Program Files\\Acme\\acmeappr.dll", true, "", "", 4,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
     "{11111111-2222-3333-4444-555555555508}", "", kBoth, false},
    {"C:\\users\\user\\AppData\\Local\\Notes\\readme.txt",
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Desktop\\Components\\0", "Source", "",
     "C:\\users\\user\\AppData\\Local\\Notes\\readme.txt", true, "", "", 7,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Desktop\\Components\\0", "Source", "", kBoth,
     false},
    {"C:\\Program Files\\Acme\\setup.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Active Setup\\Installed "
     "Components\\{11111111-2222-3333-4444-555555555501}",
     "StubPath", "", "\"C:\\Program Files\\Acme\\setup.exe\" /user", true, "", "", 7,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Active Setup\\Installed "
     "Components\\{11111111-2222-3333-4444-555555555501}",
     "StubPath", "", kBoth, false},
    {"C:\\Program Files (x86)\\Old App\\oldbho.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser "
     "Helper Objects",
     "{11111111-2222-3333-4444-555555555512}", "", "C:\\Program Files (x86)\\Old App\\oldbho.dll", true, "",
     "", 3,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser "
     "Helper Objects",
     "{11111111-2222-3333-4444-555555555512}", "", k64, false},
    {"C:\\Program Files\\Acme\\acmebho.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
     "{11111111-2222-3333-4444-555555555501}", "", "C:\\Program Files\\Acme\\acmebho.dll", true, "", "", 3,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
     "{11111111-2222-3333-4444-555555555501}", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmesearch.dll",
     "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\URLSearchHooks",
     "{11111111-2222-3333-4444-555555555509}", "", "C:\\Program Files\\Acme\\acmesearch.dll", true, "", "", 4,
     "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\URLSearchHooks",
     "{11111111-2222-3333-4444-555555555509}", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmeext.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions",
     "{11111111-2222-3333-4444-555555555510}", "", "C:\\Program Files\\Acme\\acmeext.dll", true, "", "", 3,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions",
     "{11111111-2222-3333-4444-555555555510}", "", kBoth, false},
    {"C:\\Program Files\\Acme\\acmebar.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
     "{11111111-2222-3333-4444-555555555511}", "", "C:\\Program Files\\Acme\\acmebar.dll", true, "", "", 4,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
     "{11111111-2222-3333-4444-555555555511}", "", kBoth, false},
    {"C:\\windows\\System32\\acmesvc.dll",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AcmeShared", "ServiceDll", "",
     "%SystemRoot%\\System32\\acmesvc.dll", true, "", "", 8,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AcmeShared\\Parameters", "ServiceDll", "",
     kBoth, true},
    {"C:\\Program Files\\Acme\\acmesvc.exe",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AcmeSvc", "ImagePath", "",
     "\"C:\\Program Files\\Acme\\acmesvc.exe\" -service", true, "", "", 8,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AcmeSvc", "ImagePath", "", kBoth, true},
    {"C:\\windows\\System32\\drivers\\acme.sys",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AcmeDrv", "ImagePath", "",
     "\\SystemRoot\\System32\\drivers\\acme.sys", true, "", "", 9,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AcmeDrv", "ImagePath", "", kBoth, true},
    {"C:\\windows\\System32\\drivers\\beta.sys",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\BetaDrv", "ImagePath", "",
     "System32\\drivers\\beta.sys", true, "", "", 9,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\BetaDrv", "ImagePath", "", kBoth, true},
    {"C:\\windows\\system32\\autochk.exe",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\", "BootExecute", "",
     "autocheck autochk *", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute",
     "autocheck autochk *", kBoth, false},
    {"C:\\windows\\system32\\bootclean.exe",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\", "BootExecute", "",
     "bootclean.exe /auto", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute",
     "bootclean.exe /auto", kBoth, false},
    {"C:\\Tools\\dbg.exe",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
     "Options\\notepad.exe",
     "debugger", "", "C:\\Tools\\dbg.exe", true, "", "", 7,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
     "Options\\notepad.exe",
     "debugger", "", kBoth, false},
    {"C:\\windows\\System32\\acmenp.dll", "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\",
     "ProviderPath", "", "%SystemRoot%\\System32\\acmenp.dll", true, "", "", 6,
     "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\AcmeNet\\NetworkProvider", "ProviderPath", "",
     kBoth, true},
    {"C:\\windows\\system32\\credssp.dll",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders\\", "SecurityProviders", "",
     "credssp.dll", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders", "SecurityProviders",
     "credssp.dll", kBoth, false},
    {"C:\\windows\\system32\\acmessp.dll",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders\\", "SecurityProviders", "",
     "acmessp.dll", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders", "SecurityProviders",
     "acmessp.dll", kBoth, false},
    {"C:\\windows\\system32\\acmeauth.dll", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Lsa\\",
     "Authentication Packages", "", "acmeauth.dll", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Lsa", "Authentication Packages", "acmeauth.dll",
     kBoth, false},
    {"C:\\windows\\system32\\acmenotify.dll", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Lsa\\",
     "Notification Packages", "", "acmenotify.dll", true, "", "", 0,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Lsa", "Notification Packages", "acmenotify.dll",
     kBoth, false},
    {"C:\\windows\\system32\\acmemon.dll",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Acme Port", "Driver", "",
     "acmemon.dll", true, "", "", 7,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Acme Port", "Driver", "",
     kBoth, false},
    {"C:\\windows\\system32\\acmelsp.dll",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\Protocol_"
     "Catalog9\\Catalog_Entries\\000000000001",
     "PackedCatalogItem", "", "%SystemRoot%\\system32\\acmelsp.dll,", true, "", "", 7,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\Protocol_"
     "Catalog9\\Catalog_Entries\\000000000001",
     "PackedCatalogItem", "", kBoth, false},
    {"C:\\windows\\system32\\kernel32.dll",
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", "kernel32", "",
     "kernel32.dll", true, "", "", 1,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", "kernel32", "",
     kBoth, false},
    {"C:\\windows\\system32\\acmewl.dll",
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\AcmeNotify",
     "DllName", "", "acmewl.dll", true, "", "", 7,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\AcmeNotify",
     "DllName", "", kBoth, false},
    {"C:\\Program Files (x86)\\Acme Saver\\acme.scr", "HKEY_CURRENT_USER\\Control Panel\\Desktop\\",
     "SCRNSAVE.EXE", "", "C:\\PROGRA~2\\ACMESA~1\\acme.scr", true, "", "", 0,
     "HKEY_CURRENT_USER\\Control Panel\\Desktop", "SCRNSAVE.EXE", "", k64, false},
    {"C:\\Program Files\\Acme Saver\\acme.scr", "HKEY_CURRENT_USER\\Control Panel\\Desktop\\", "SCRNSAVE.EXE",
     "", "C:\\PROGRA~1\\ACMESA~1\\acme.scr", true, "", "", 0, "HKEY_CURRENT_USER\\Control Panel\\Desktop",
     "SCRNSAVE.EXE", "", k32, false},
};

// A sample machine, opened, with an analyzer for it. The analyzer is declared after the machine,
// so it is destroyed first and does not outlive what it reads.
struct TRun {
    TMachineFixture M;
    std::unique_ptr<TAutorunAnalyzer> A;
    explicit TRun(bool Win64) {
        // The registry and files are put in place before the machine is opened; tests that change
        // the registry later close it first and open it again.
        Build(M, Win64);
        M.Open();
        Detect64bitWindows();
        // The shortcuts come after Open, unlike the rest of the machine. The test that redirects a
        // link also does so while the machine is open.
        Shortcuts();
        // The analyzer is told the bitness and the Windows folder by its caller, so both must fit
        // the machine built above.
        A = std::make_unique<TAutorunAnalyzer>(Win64, QStringLiteral("C:\\windows\\"));
    }
    // Runs the same analyzer again at each call and returns its whole item list as text, one line
    // per item. Without an abort flag the pointer is null and the run goes to its end.
    QStringList Analyze(bool Basic, const bool* Abort = nullptr) {
        A->AnalyzeStartupSoftware(Abort, Basic);
        return Lines(*A);
    }
};

// Turns the table into the lines Analyze should return for one machine and mode. Of the 46 rows,
// 64-bit Windows expects 45 in full mode and 40 in basic mode; 32-bit Windows expects 43 and 38.
QStringList ExpectedLines(TMachineFixture& M, bool Win64, bool Basic) {
    QStringList lines;
    // The order of the table counts, since the lists are compared line by line. An item stands in
    // it once although 64-bit Windows is walked twice, so something met in both walks must be
    // listed once. OldTray, from WOW6432Node, is expected right before AcmeTray: the order follows
    // the rows, not the walks.
    for (const TExpected& e : kExpected) {
        // A row is dropped if it belongs to the other machine, or if it needs full mode and basic
        // mode is asked for.
        if ((e.Views == k64 && !Win64) || (e.Views == k32 && Win64) || (e.FullModeOnly && Basic)) continue;
        // Made as the analyzer's own item type and put into text by Line, so a difference shows up
        // as two readable lines. Line must write an item the way Lines does.
        TAutorunAnalyzerItem item;
        item.Entry = item.Path = QString::fromUtf8(e.Path);
        item.LoadedFromKey = QString::fromUtf8(e.Key);
        item.LoadedFromEntry = QString::fromUtf8(e.Value);
        item.LoadedFromFile = QString::fromUtf8(e.File);
        item.CommandLine = QString::fromUtf8(e.CommandLine);
        item.FileFound = e.Found;
        item.Description = QString::fromUtf8(e.Description);
        item.Publisher = QString::fromUtf8(e.Publisher);
        // Taken from the file the machine really holds, so changing the contents of a sample file
        // needs no change in the table.
        item.FileSize = e.Found ? int(M.ReadHost(item.Path).size()) : 0;
        item.SourceKind = TAutorunItemKind(e.Kind);
        item.SourceKey = QString::fromUtf8(e.SourceKey);
        item.SourceName = QString::fromUtf8(e.SourceName);
        item.ValuePart = QString::fromUtf8(e.Part);
        lines << Line(item);
    }
    return lines;
}

}  // namespace

TEST(AutorunAnalyzer, EveryRowGivesItsEntriesWithEveryField) {
    for (bool win64 : {true, false}) {
        for (bool basic : {true, false}) {
            // A new machine and analyzer for each of the four combinations, so nothing found in
            // one mode can help or spoil the other.
            TRun r(win64);
            EXPECT_EQ(r.Analyze(basic), ExpectedLines(r.M, win64, basic))
                << (win64 ? "64-bit" : "32-bit") << (basic ? ", basic mode" : ", full mode");
        }
    }
}

// 39 rows in order, two fewer on 32-bit Windows; the start-up folders as the registry names them.
TEST(AutorunAnalyzer, TheTableOfKnownPlaces) {
    for (bool win64 : {true, false}) {
        TRun r(win64);
        const auto& keys = r.A->KnownKeys();
        // Must stop the test here if the count is wrong: the checks below index the table directly
        // up to its last row.
        ASSERT_EQ(int(keys.size()), win64 ? 39 : 37);
        // Rows 8 and 9 exist only on 64-bit Windows, so each later row moves up by two on 32-bit.
        // The services, row 25 on 64-bit, are row 23 there; rows 0 to 7 have the same index on
        // both.
        const int offset = win64 ? 0 : -2;
        EXPECT_EQ(keys[0]->Name(), "Userinit");
        // This separator is what makes two items of the one Userinit value.
        EXPECT_EQ(keys[0]->SeparatorChar(), ",");
        EXPECT_EQ(keys[2]->Kind(), aikKeyGroupFiles);
        // The path begins with a backslash here, while that of row 11 has none in front and one at
        // its end. The table is checked as it stands, so code that joins a root and a path has to
        // cope with both forms.
        EXPECT_EQ(keys[2]->Path(), "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
        EXPECT_EQ(keys[3]->RootKey(), HKEY_CURRENT_USER);
        EXPECT_EQ(keys[6]->Kind(), aikFolder);
        EXPECT_EQ(keys[6]->Path(), kUserStartup);
        EXPECT_EQ(keys[7]->Path(), kCommonStartup);
        if (win64) {
            // The same two folders are listed a second time on 64-bit Windows. Their files are
            // still expected once in the results.
            EXPECT_EQ(keys[8]->Path(), kUserStartup);
            EXPECT_EQ(keys[9]->Path(), kCommonStartup);
        }
        EXPECT_EQ(keys[11 + offset]->Path(), "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\");
        EXPECT_EQ(keys[11 + offset]->SeparatorChar(), ", ");
        // The services, drivers and network provider are the three rows that basic mode passes
        // over.
        EXPECT_EQ(keys[25 + offset]->Kind(), aikSPECIALServices);
        EXPECT_EQ(keys[26 + offset]->Kind(), aikSPECIALDrivers);
        EXPECT_EQ(keys[29 + offset]->Kind(), aikSPECIALNetworkProvider);
        // The last row on both machines: index 38 of 39 rows, or 36 of 37.
        EXPECT_EQ(keys[38 + offset]->Name(), "SCRNSAVE.EXE");
        EXPECT_EQ(keys[38 + offset]->RootKey(), HKEY_CURRENT_USER);
    }
}

// One start per walk (two walks on 64-bit Windows) with the number of rows,
// one step per row processed: basic mode skips three rows without a step.
TEST(AutorunAnalyzer, ProgressEventsPerWalkAndRow) {
    for (bool win64 : {true, false}) {
        for (bool basic : {true, false}) {
            TRun r(win64);
            QList<int> starts;
            int steps = 0;
            // The handlers hold references to locals of this loop pass, so they may be called only
            // while the pass lasts. That is the case here, as they are called from within Analyze.
            r.A->OnStartAnalysis = [&](TAutorunAnalyzer* Sender, int Steps) {
                EXPECT_EQ(Sender, r.A.get());
                starts << Steps;
            };
            r.A->OnStepAnalysis = [&](TAutorunAnalyzer*) { ++steps; };
            r.Analyze(basic);
            const int rows = win64 ? 39 : 37;
            // The number announced is the full count of rows in both modes. In basic mode the
            // steps of a walk therefore end three below it.
            EXPECT_EQ(starts, (win64 ? QList<int>{rows, rows} : QList<int>{rows}));
            // On 64-bit Windows this gives 39 * 2 = 78 steps in full mode and 36 * 2 = 72 in basic
            // mode; on 32-bit Windows it gives 37 and 34.
            EXPECT_EQ(steps, (rows - (basic ? 3 : 0)) * (win64 ? 2 : 1));
        }
    }
}

// With the flag already set, no row may be processed and no item listed, even in full mode.
TEST(AutorunAnalyzer, AnAbortBeforeTheCallGivesNothing) {
    for (bool win64 : {true, false}) {
        TRun r(win64);
        int steps = 0;
        r.A->OnStepAnalysis = [&](TAutorunAnalyzer*) { ++steps; };
        // The flag can be constant because the analyzer takes a pointer to const: it reads the
        // flag and leaves setting it to the caller.
        const bool abort = true;
        EXPECT_TRUE(r.Analyze(false, &abort).isEmpty());
        EXPECT_EQ(steps, 0);
        // Looking up a bare file name after the aborted run gives an empty text as well. The flag
        // is still in scope and still true at this point.
        EXPECT_TRUE(r.A->FixFilename(QStringLiteral("notepad.exe")).isEmpty());
    }
}

// An abort during the walk stops it at the next row: what the rows before
// found stays, no later row is read, and no second walk starts.
TEST(AutorunAnalyzer, AnAbortDuringTheWalkStopsAtTheNextRow) {
    for (bool win64 : {true, false}) {
        TRun r(win64);
        bool abort = false;
        int steps = 0, starts = 0;
        r.A->OnStartAnalysis = [&](TAutorunAnalyzer*, int) { ++starts; };
        r.A->OnStepAnalysis = [&](TAutorunAnalyzer*) {
            // The flag is raised from inside the step event, on the thread that runs the analysis,
            // so the place where the walk stops is the same in each run.
            if (++steps == 2) abort = true;  // after Userinit and Shell
        };
        const QStringList lines = r.Analyze(false, &abort);
        // A third step would mean that the walk had gone on to the Run row after the flag was set.
        EXPECT_EQ(steps, 2);
        // Without an abort 64-bit Windows has two starts, so a single one shows that the second
        // walk was not begun.
        EXPECT_EQ(starts, 1);
        // Two items come from Userinit and one from Shell. The item of the row in whose step the
        // flag was set is kept. The assertion also guards the indexing of lines[2] below.
        ASSERT_EQ(lines.size(), 3);
        // The " |" after the path makes sure that the path ends there and is not merely the
        // beginning of a longer one.
        EXPECT_TRUE(lines[0].startsWith("C:\\windows\\system32\\userinit.exe |"));
        EXPECT_TRUE(lines[2].startsWith("C:\\windows\\explorer.exe |"));
    }
}

TEST(AutorunAnalyzer, ReadsOnlyAndARunReplacesTheLastOne) {
    for (bool win64 : {true, false}) {
        TRun r(win64);
        // Both snapshots are taken with the machine closed, so they compare the folder in the same
        // state and not files that are still in use.
        r.M.Close();
        const QStringList before = FolderSnapshot(r.M.Folder());
        r.M.Open();
        const QStringList first = r.Analyze(false);
        const QStringList second = r.Analyze(false);
        // Equal lists show that a run starts from an empty result; if items were added to the old
        // ones, the second list would be longer.
        EXPECT_EQ(first, second);
        // A basic run after two full ones must also lose the five items of services, drivers and
        // network provider, with nothing left over from before.
        EXPECT_EQ(r.Analyze(true), ExpectedLines(r.M, win64, true));
        r.M.Close();
        EXPECT_EQ(FolderSnapshot(r.M.Folder()), before);
    }
}

// What a run learns of the registry holds for that run only: one analyzer
// run again after the machine changed reads the Run value, the service and
// the COM server as they are then, in both walks.
TEST(AutorunAnalyzer, ASecondRunReadsTheRegistryAsItIsThen) {
    // Collects the paths of all items whose key ends in KeyEnd, in any letter case, and whose
    // value name is exactly Entry. It returns a list and not the first hit, so a stale item beside
    // the new one makes the comparison fail.
    const auto pathOf = [](const TAutorunAnalyzer& A, const QString& KeyEnd, const QString& Entry) {
        QStringList paths;
        for (int i = 0; i < A.getItemCount(); ++i) {
            const TAutorunAnalyzerItem* item = A.getItem(i);
            if (item->LoadedFromKey.endsWith(KeyEnd, Qt::CaseInsensitive) && item->LoadedFromEntry == Entry)
                paths << item->Path;
        }
        return paths;
    };
    const QString pf = QStringLiteral("C:\\Program Files\\Acme\\");
    // Several keys end this way: the machine's, the user's and the WOW6432Node one. The value name
    // picks the item among them, and RunOnce does not match because the key must end here.
    const QString run = QStringLiteral("\\CurrentVersion\\Run");
    const QString bho = QStringLiteral("\\Explorer\\Browser Helper Objects");
    for (bool win64 : {true, false}) {
        TRun r(win64);
        // This first run matters beyond its own checks: it gives the analyzer the chance to
        // remember values that the second run must not reuse.
        r.Analyze(false);
        EXPECT_EQ(pathOf(*r.A, run, "AcmeTray"), QStringList{pf + "tray.exe"});
        EXPECT_EQ(pathOf(*r.A, "\\Services\\AcmeSvc", "ImagePath"), QStringList{pf + "acmesvc.exe"});
        EXPECT_EQ(pathOf(*r.A, bho, kClsidAcme), QStringList{pf + "acmebho.dll"});
        r.M.Close();
        // The new targets here and below are files the sample machine already has, so only the
        // registry differs between the two runs.
        RunValue(r.M, "AcmeTray", "\"" + pf + "acme.exe\" /min", Native(win64));
        Service(r.M, "AcmeSvc", 2, 0x10, "\"" + pf + "setup.exe\" -service");
        // The Browser Helper Objects key itself is left alone; only the class it names gets
        // another DLL. The item changes only if the class is looked up again.
        ClsidRegistration(r.M, kClsidAcme, pf + "acmeext.dll", Native(win64));
        r.M.Open();
        // The same analyzer is used on purpose. A new one would have nothing remembered, and the
        // test would prove nothing.
        r.Analyze(false);
        EXPECT_EQ(pathOf(*r.A, run, "AcmeTray"), QStringList{pf + "acme.exe"})
            << (win64 ? "64-bit" : "32-bit");
        EXPECT_EQ(pathOf(*r.A, "\\Services\\AcmeSvc", "ImagePath"), QStringList{pf + "setup.exe"});
        EXPECT_EQ(pathOf(*r.A, bho, kClsidAcme), QStringList{pf + "acmeext.dll"});
    }
}

// A start-up shortcut is read once per run, however many rows list its
// folder: one pointed elsewhere between two runs gives its new target.
TEST(AutorunAnalyzer, ASecondRunReadsTheShortcutsAsTheyAreThen) {
    // Finds items by the shortcut they came from, since the target is what changes. The link's
    // path must match exactly, letter case included.
    const auto targetsOf = [](const TAutorunAnalyzer& A, const QString& Link) {
        QStringList paths;
        for (int i = 0; i < A.getItemCount(); ++i)
            if (A.getItem(i)->LoadedFromFile == Link) paths << A.getItem(i)->Path;
        return paths;
    };
    const QString link = kUserStartup + "\\Acme.lnk";
    for (bool win64 : {true, false}) {
        TRun r(win64);
        r.Analyze(false);
        EXPECT_EQ(targetsOf(*r.A, link), QStringList{"C:\\Program Files\\Acme\\acme.exe"});
        // The link is rewritten while the machine stays open, so the new target must be seen
        // without closing and opening it again.
        Shortcut(link, "C:\\Program Files\\Acme\\setup.exe");
        r.Analyze(false);
        // On 64-bit Windows two rows name this folder and each walk passes both, yet a single item
        // is expected. One answer left over from the first run would show up as a second path or
        // as the old one.
        EXPECT_EQ(targetsOf(*r.A, link), QStringList{"C:\\Program Files\\Acme\\setup.exe"})
            << (win64 ? "64-bit" : "32-bit");
    }
}
