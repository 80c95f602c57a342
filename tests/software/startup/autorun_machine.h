/*
 * Sets up a full machine for the analyzer to scan and turns the items it finds into text that can
 * be compared. Build chooses the bitness and the Windows version, then adds files, registry
 * entries and start-up folders to a fixture that is not yet open; Shortcuts has to wait until it
 * is. The registry refers to the files by path, so a path changed in Files must be changed in
 * Registry too. Native supplies the registry view, which lets one set of entries serve both
 * bitnesses. Lines finally dumps the items in the analyzer's own order.
 */
#pragma once
// The machines of the start-up entry analyzer's tests: one entry for every
// row of its table, on a 64-bit Windows 7 or its 32-bit twin, and a dump of
// the items found, one line each with every field.
#include <QStringList>

#include "foundation/wow64_detector.h"
#include "software/autorun_analyzer.h"
#include "support/autorun_records.h"
#include "support/machine_fixture.h"
#include "support/program_records.h"
#include "support/shortcut.h"

namespace autorun_machine {

using namespace autorun_records;

inline const QString kProfile = QStringLiteral("C:\\users\\user");
// Built from kProfile when the program starts, so kProfile must stay defined above it.
inline const QString kUserStartup =
    kProfile + QStringLiteral("\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
inline const QString kCommonStartup =
    QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
// The fixture takes short root names such as HKLM, while the analyzer reports them in full, as
// HKEY_LOCAL_MACHINE. The view is not part of the path; it is passed beside it.
inline const QString kWinlogon =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
// This class serves two entries in Registry, the browser helper object and the Active Setup
// component, so changing it moves both.
inline const QString kClsidAcme = QStringLiteral("{11111111-2222-3333-4444-555555555501}");

// The 64-bit view on a 64-bit machine, the only one on a 32-bit machine.
inline TFixtureView Native(bool Win64) {
    return Win64 ? fv64 : fvDefault;
}

// Files with a version resource, or plain.
inline void Files(TMachineFixture& M, bool Win64) {
    using program_records::PlainExe;
    using program_records::Program;
    // The native programs go to this folder on both machines, which keeps their registry commands
    // the same for either bitness.
    const QString pf = QStringLiteral("C:\\Program Files");
    M.File(pf + "\\Acme\\tray.exe", Program("Acme Tray", "1.0", "Acme Ltd", "Acme tray helper"))
        .File(pf + "\\Acme\\logon.exe", PlainExe("logon"))
        .File(pf + "\\Acme\\setup.exe", PlainExe("setup"))
        .File(pf + "\\Acme\\acme.exe", Program("Acme", "2.0", "Acme Ltd", "Acme main program"))
        .File(pf + "\\Acme\\acmebho.dll", PlainExe("bho"))
        .File(pf + "\\Acme\\acmeext.dll", PlainExe("ext"))
        .File(pf + "\\Acme\\acmebar.dll", PlainExe("bar"))
        .File(pf + "\\Acme\\acmefilter.dll", PlainExe("filter"))
        .File(pf + "\\Acme\\acmehandler.dll", PlainExe("handler"))
        .File(pf + "\\Acme\\acmesched.dll", PlainExe("sched"))
        .File(pf + "\\Acme\\acmessod.dll", PlainExe("ssod"))
        .File(pf + "\\Acme\\acmehook.dll", PlainExe("hook"))
        .File(pf + "\\Acme\\acmecol.dll", PlainExe("col"))
        .File(pf + "\\Acme\\acmeappr.dll", PlainExe("appr"))
        .File(pf + "\\Acme\\acmesearch.dll", PlainExe("search"))
        .File(pf + "\\Acme\\acmesvc.exe", PlainExe("svc"))
        .File(kProfile + "\\AppData\\Local\\Notes\\readme.txt", "notes")
        .File("C:\\Tools\\dbg.exe", PlainExe("dbg"));
    const QString sys = QStringLiteral("C:\\windows\\system32\\");
    // svchost.exe is needed because the shared service names it in its command, and autochk.exe
    // because the boot check is translated to that name. Names that the registry uses without a
    // file here, such as mswsock.dll, depend on what the fixture brings.
    for (const char* file : {"userinit.exe", "logonui.exe", "autochk.exe", "bootclean.exe", "acmeclip.exe",
                             "acmenp.dll", "acmessp.dll", "credssp.dll", "acmeauth.dll", "acmenotify.dll",
                             "acmemon.dll", "acmelsp.dll", "acmewl.dll", "acmesvc.dll", "svchost.exe"})
        M.File(sys + QLatin1String(file), PlainExe(file));
    M.File(sys + "drivers\\acme.sys", PlainExe("acme.sys"))
        .File(sys + "drivers\\beta.sys", PlainExe("beta.sys"));
    // The screen saver moves with the bitness, and its short path at the end of Registry has to
    // follow it.
    if (Win64) {
        M.File("C:\\Program Files (x86)\\Old App\\old.exe", Program("Old App", "0.9", "Old Ltd", "Old tray"))
            .File("C:\\Program Files (x86)\\Old App\\oldbho.dll", PlainExe("oldbho"))
            .File("C:\\Program Files (x86)\\Acme Saver\\acme.scr", PlainExe("scr"));
    } else {
        M.File("C:\\Program Files\\Acme Saver\\acme.scr", PlainExe("scr"));
    }
}

// The registry: one entry (or more) for every row of the table.
inline void Registry(TMachineFixture& M, bool Win64) {
    const TFixtureView n = Native(Win64);
    // The value holds two programs and ends in a comma. Split at commas it gives three parts, the
    // last of them empty, and that part must not become an entry.
    M.Value(kWinlogon, "Userinit", "C:\\windows\\system32\\userinit.exe,C:\\Program Files\\Acme\\logon.exe,",
            n)
        .Value(kWinlogon, "Shell", "explorer.exe", n)
        .Value(kWinlogon, "UIHost", "logonui.exe", n);
    RunValue(M, "AcmeTray", "\"C:\\Program Files\\Acme\\tray.exe\" /min", n);
    if (Win64) RunValue(M, "OldTray", "C:\\Program Files (x86)\\Old App\\old.exe /background", fv32);
    // The last argument puts the value in the user's Run key, which both views share, so no view
    // is chosen. The command starts a document, so the quotes, not a known extension, mark where
    // the name ends.
    RunValue(M, "Notes", "\"" + kProfile + "\\AppData\\Local\\Notes\\readme.txt\" /tray", fvDefault, true);
    M.Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "AcmeSetup",
            "\"C:\\Program Files\\Acme\\setup.exe\" /finish", n)
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Cleanup",
               "C:\\windows\\system32\\cmd.exe /c del C:\\x.tmp");
    // This list is separated by a comma and a space, and its first name has no extension.
    M.Value("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd", "StartupPrograms",
            "rdpclip, acmeclip.exe", n);
    // The CLSID kinds: a sub-key naming the class, sub-keys and value names that are classes, values holding
    // one.
    const QString filter = QStringLiteral("{11111111-2222-3333-4444-555555555502}");
    const QString handler = QStringLiteral("{11111111-2222-3333-4444-555555555503}");
    const QString sched = QStringLiteral("{11111111-2222-3333-4444-555555555504}");
    const QString ssod = QStringLiteral("{11111111-2222-3333-4444-555555555505}");
    const QString hook = QStringLiteral("{11111111-2222-3333-4444-555555555506}");
    const QString col = QStringLiteral("{11111111-2222-3333-4444-555555555507}");
    const QString appr = QStringLiteral("{11111111-2222-3333-4444-555555555508}");
    const QString search = QStringLiteral("{11111111-2222-3333-4444-555555555509}");
    const QString ext = QStringLiteral("{11111111-2222-3333-4444-555555555510}");
    const QString bar = QStringLiteral("{11111111-2222-3333-4444-555555555511}");
    const QString oldBho = QStringLiteral("{11111111-2222-3333-4444-555555555512}");
    const QString pf = QStringLiteral("C:\\Program Files\\Acme\\");
    // The entries further down hold only a class identifier, which names no file. These
    // registrations link each identifier to its DLL and must be in the same view as the entry that
    // uses it.
    ClsidRegistration(M, kClsidAcme, pf + "acmebho.dll", n);
    ClsidRegistration(M, filter, pf + "acmefilter.dll", n);
    ClsidRegistration(M, handler, pf + "acmehandler.dll", n);
    ClsidRegistration(M, sched, pf + "acmesched.dll", n);
    ClsidRegistration(M, ssod, pf + "acmessod.dll", n);
    ClsidRegistration(M, hook, pf + "acmehook.dll", n);
    ClsidRegistration(M, col, pf + "acmecol.dll", n);
    ClsidRegistration(M, appr, pf + "acmeappr.dll", n);
    ClsidRegistration(M, search, pf + "acmesearch.dll", n);
    ClsidRegistration(M, ext, pf + "acmeext.dll", n);
    ClsidRegistration(M, bar, pf + "acmebar.dll", n);
    // Where the identifier stands differs from place to place. Filter and Handler keep it in a
    // CLSID value, and the delay-load key as the data of a named value. The task scheduler,
    // execute hooks, approved extensions, search hooks and toolbar use it as the value's name.
    // Column handlers, helper objects and Internet Explorer extensions use it as the name of a
    // sub-key.
    M.Value("HKLM\\Software\\Classes\\PROTOCOLS\\Filter\\text/acme", "CLSID", filter, n)
        .Value("HKLM\\Software\\Classes\\PROTOCOLS\\Handler\\acme", "CLSID", handler, n)
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler", sched,
               "Acme scheduler", n)
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad", "AcmeSSO",
               ssod, n)
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks", hook, "", n)
        .Key("HKLM\\Software\\Classes\\Folder\\shellex\\ColumnHandlers\\" + col, n)
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", appr, "Acme",
               n)
        .Key("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" +
                 kClsidAcme,
             n)
        .Value("HKCU\\Software\\Microsoft\\Internet Explorer\\URLSearchHooks", search, "")
        .Key("HKLM\\Software\\Microsoft\\Internet Explorer\\Extensions\\" + ext, n)
        .Value("HKLM\\Software\\Microsoft\\Internet Explorer\\Toolbar", bar, "", n);
    // HKCU's classes are the user's: the search hook's class is registered there too.
    if (Win64) {
        // Both the class and the helper object are written to the 32-bit view; with either one in
        // the other view the chain from entry to DLL would break.
        ClsidRegistration(M, oldBho, "C:\\Program Files (x86)\\Old App\\oldbho.dll", fv32);
        M.Key(
            "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + oldBho,
            fv32);
    }
    // The same document as in the Notes value, but registered in another place, so it counts as an
    // entry of its own and not as a duplicate.
    M.Value("HKCU\\Software\\Microsoft\\Internet Explorer\\Desktop\\Components\\0", "Source",
            kProfile + "\\AppData\\Local\\Notes\\readme.txt")
        .Value("HKLM\\Software\\Microsoft\\Active Setup\\Installed Components\\" + kClsidAcme, "StubPath",
               "\"C:\\Program Files\\Acme\\setup.exe\" /user", n);
    // Services and drivers by Start and Type.
    Service(M, "AcmeSvc", 2, 0x10, "\"C:\\Program Files\\Acme\\acmesvc.exe\" -service");
    // The command names only the shared host, so the service's own code is found through the DLL
    // in the last argument.
    Service(M, "AcmeShared", 2, 0x20, "%SystemRoot%\\System32\\svchost.exe -k netsvcs",
            "%SystemRoot%\\System32\\acmesvc.dll");
    Service(M, "AcmeManual", 3, 0x10, "C:\\Program Files\\Acme\\manual.exe");
    // This driver and the next write the same folder in two ways, from \SystemRoot and relative to
    // the Windows folder. Both have to lead to the drivers folder filled in Files.
    Service(M, "AcmeDrv", 1, 1, "\\SystemRoot\\System32\\drivers\\acme.sys");
    Service(M, "BetaDrv", 3, 1, "System32\\drivers\\beta.sys");
    Service(M, "OffDrv", 4, 1, "System32\\drivers\\off.sys");
    M.MultiValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute",
                 {"autocheck autochk *", "bootclean.exe /auto"}, n);
    // The key is named after the program being started, notepad.exe, but the file that Windows
    // runs in its place is the debugger in the value.
    M.Value(
        "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\notepad.exe",
        "Debugger", "C:\\Tools\\dbg.exe", n);
    // The path is reached in two steps: the order lists the provider's name, and the service key
    // of that name holds the DLL. AcmeNet must therefore be spelled alike in both.
    M.Value("HKLM\\SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder", "AcmeNet", n)
        .ExpandValue("HKLM\\SYSTEM\\CurrentControlSet\\Services\\AcmeNet\\NetworkProvider", "ProviderPath",
                     "%SystemRoot%\\System32\\acmenp.dll", n);
    // The lists mix bare package names, such as msv1_0, with full file names, such as
    // acmeauth.dll. The first is one text with separators, the others are lists of several
    // strings.
    M.Value("HKLM\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders", "SecurityProviders",
            "credssp.dll, acmessp.dll", n)
        .MultiValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa", "Authentication Packages",
                    {"msv1_0", "acmeauth.dll"}, n)
        .MultiValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa", "Notification Packages",
                    {"scecli", "acmenotify.dll"}, n)
        .MultiValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa", "Security Packages",
                    {"kerberos", "msv1_0", "schannel"}, n);
    M.Value("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Acme Port", "Driver", "acmemon.dll",
            n);
    // A Winsock entry as text stored as binary: one with a short tail, one padded with NULs.
    const auto utf16 = [](const QString& Text, int Nuls) {
        QByteArray data(reinterpret_cast<const char*>(Text.utf16()), int(Text.size() * 2));
        return data + QByteArray(Nuls * 2, '\0');
    };
    const QString catalog = QStringLiteral(
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\Protocol_Catalog9\\Catalog_"
        "Entries\\");
    // Each NUL is read as a comma and a space, so the first entry gets a single comma after its
    // path. The eight NULs of the second give a run of eight commas, which marks it as padded, and
    // such entries are dropped from the list.
    M.BinaryValue(catalog + "000000000001", "PackedCatalogItem",
                  utf16("%SystemRoot%\\system32\\acmelsp.dll", 1), 3, n)
        .BinaryValue(catalog + "000000000002", "PackedCatalogItem",
                     utf16("%SystemRoot%\\system32\\mswsock.dll", 8), 3, n);
    // DllDirectory sits among the DLL names but holds a folder, so it differs from its neighbour
    // in meaning as well as in type.
    M.Value("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", "kernel32",
            "kernel32.dll", n)
        .ExpandValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", "DllDirectory",
                     "%SystemRoot%\\system32", n);
    M.Value(kWinlogon + "\\Notify\\AcmeNotify", "DllName", "acmewl.dll", n);
    // PROGRA~2 stands for Program Files (x86) and PROGRA~1 for Program Files. ACMESA~1 is Acme
    // Saver without its space, cut to six letters and numbered. The analyzer has to turn these
    // back into long names to reach the file.
    M.Value("HKCU\\Control Panel\\Desktop", "SCRNSAVE.EXE",
            Win64 ? QStringLiteral("C:\\PROGRA~2\\ACMESA~1\\acme.scr")
                  : QStringLiteral("C:\\PROGRA~1\\ACMESA~1\\acme.scr"));
}

// Each folder gets a desktop.ini, which holds Explorer's settings for the folder and starts
// nothing, beside files of other types that are opened at logon.
inline void StartupFolders(TMachineFixture& M) {
    M.File(kUserStartup + "\\notes.txt", "plain")
        .File(kUserStartup + "\\desktop.ini", "[.ShellClassInfo]")
        .File(kUserStartup + "\\helper.hta", "<html/>")
        .File(kCommonStartup + "\\plain.bat", "@echo off")
        .File(kCommonStartup + "\\desktop.ini", "[.ShellClassInfo]")
        .File(kCommonStartup + "\\common.hta", "<html/>");
}

// Shortcuts are written through the machine, once it is open.
inline void Shortcuts() {
    // Both targets are programs added by Files. The second is also started by the AcmeTray value,
    // from a different place, so the two remain separate entries.
    Shortcut(kUserStartup + "\\Acme.lnk", "C:\\Program Files\\Acme\\acme.exe");
    Shortcut(kCommonStartup + "\\Common Acme.lnk", "C:\\Program Files\\Acme\\tray.exe");
}

// Leaves the machine closed: the caller opens it and then calls Shortcuts, without which the two
// links are absent.
inline void Build(TMachineFixture& M, bool Win64) {
    M.Win64(Win64).Windows7();
    Files(M, Win64);
    Registry(M, Win64);
    StartupFolders(M);
}

// Every field of an item on one line.
inline QString Line(const TAutorunAnalyzerItem& I) {
    // The order of the fields is the format that expected dumps are compared with, so moving or
    // adding one changes every line. Empty fields still get their separators, which keeps all 14
    // positions fixed. SourceKind is written as its number, so renumbering that enumeration
    // changes the dumps as well.
    return QStringList{I.Entry,
                       I.Path,
                       I.LoadedFromKey,
                       I.LoadedFromEntry,
                       I.LoadedFromFile,
                       I.CommandLine,
                       I.FileFound ? QStringLiteral("found") : QStringLiteral("missing"),
                       I.Description,
                       I.Publisher,
                       QString::number(I.FileSize),
                       QString::number(int(I.SourceKind)),
                       I.SourceKey,
                       I.SourceName,
                       I.ValuePart}
        .join(QStringLiteral(" | "));
}

inline QStringList Lines(const TAutorunAnalyzer& A) {
    // Nothing is sorted here, so a change in the order in which the analyzer lists its items shows
    // up as a difference.
    QStringList lines;
    for (int i = 0; i < A.getItemCount(); ++i) lines << Line(*A.getItem(i));
    return lines;
}

}  // namespace autorun_machine
