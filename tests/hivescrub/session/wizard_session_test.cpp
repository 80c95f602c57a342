// The wizard's registry scan as one session through the engine, its modules
// and options as the wizard's registry step gives them, on a used Windows 7
// x64: Windows' own registrations and two installed programs beside what two
// programs removed by hand left in every place the modules look at.
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/fast_registry_cache.h"
#include "foundation/small_containers.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/threads.h"
#include "qstring_print.h"
#include "support/detected_machine.h"
#include "support/hivescrub/wizard_scan.h"
#include "support/run_session.h"

namespace {

const QString kCV = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion");
const QString kUserCV = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion");
const QString kClasses = QStringLiteral("HKLM\\Software\\Classes\\");
const QString kFonts = QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
const QString kStartMenu = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\");
const QString kUserStartMenu =
    QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\");
const QString kDocuments = QStringLiteral("C:\\users\\user\\Documents\\");

const QString kShellClsid = QStringLiteral("{13709620-C279-11CE-A49E-444553540000}");
const QString kAcmeClsid = QStringLiteral("{5B0E6D41-3A2C-4F7E-9D11-2C4A7E0B9F10}");
const QString kStudioClsid = QStringLiteral("{8E2D1C47-0B6A-4E55-A1F3-7D9C4B2E6A01}");
const QString kStudioGoneClsid = QStringLiteral("{8E2D1C47-0B6A-4E55-A1F3-7D9C4B2E6AFF}");

// What Windows 7 x64 itself registers in the places the modules look at:
// file types and their programs, a shell class, fonts, application paths,
// an "Open With" program, shared tools and shared DLLs, start-menu folders.
void WindowsOwn(TMachineFixture& M) {
    const QString sys = QStringLiteral("C:\\windows\\system32\\");
    for (const char* file : {"write.exe", "mspaint.exe", "cmcfg32.dll", "mfc42.dll", "msvcrt.dll",
                             "zipfldr.dll", "imageres.dll"})
        M.File(sys + QLatin1String(file), "MZ");
    M.File("C:\\windows\\syswow64\\shell32.dll", "MZ");
    M.File("C:\\windows\\syswow64\\mfc42.dll", "MZ");
    M.File("C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe", "MZ");
    M.File("C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe", "MZ");
    for (const char* font : {"arial.ttf", "segoeui.ttf", "consola.ttf", "cour.ttf", "sserife.fon"})
        M.File("C:\\windows\\Fonts\\" + QLatin1String(font), "font");
    M.Folder(kStartMenu + "Accessories");
    M.Folder(kStartMenu + "Maintenance");
    M.File(kDocuments + "letter.rtf", "{\\rtf1}");

    // File types: a text file, a web page, a picture and a compressed folder.
    M.Value(kClasses + ".txt", "", "txtfile", fv64)
        .Value(kClasses + ".txt", "Content Type", "text/plain", fv64)
        .Value(kClasses + ".txt", "PerceivedType", "text", fv64)
        .Value(kClasses + ".txt\\ShellNew", "NullFile", "", fv64)
        .Value(kClasses + "txtfile", "", "Text Document", fv64)
        .ExpandValue(kClasses + "txtfile\\DefaultIcon", "", "%SystemRoot%\\system32\\imageres.dll,-102", fv64)
        .ExpandValue(kClasses + "txtfile\\shell\\open\\command", "", "%SystemRoot%\\system32\\NOTEPAD.EXE %1",
                     fv64)
        .Value(kClasses + ".log", "", "txtfile", fv64)
        .Value(kClasses + ".ini", "", "inifile", fv64)
        .Value(kClasses + "inifile", "", "Configuration Settings", fv64)
        .ExpandValue(kClasses + "inifile\\shell\\open\\command", "", "%SystemRoot%\\system32\\NOTEPAD.EXE %1",
                     fv64)
        .Value(kClasses + ".htm", "", "htmlfile", fv64)
        .Value(kClasses + "htmlfile", "", "HTML Document", fv64)
        .Value(kClasses + "htmlfile\\shell\\open\\command", "",
               "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -nohome", fv64)
        .Value(kClasses + ".bmp", "", "Paint.Picture", fv64)
        .Value(kClasses + "Paint.Picture", "", "Bitmap Image", fv64)
        .ExpandValue(kClasses + "Paint.Picture\\shell\\open\\command", "",
                     "\"%SystemRoot%\\system32\\mspaint.exe\" \"%1\"", fv64)
        .Value(kClasses + ".rtf", "", "rtffile", fv64)
        .Value(kClasses + "rtffile", "", "Rich Text Document", fv64)
        .Value(kClasses + "rtffile\\shell\\open\\command", "",
               "\"C:\\Program Files\\Windows NT\\Accessories\\WORDPAD.EXE\" \"%1\"", fv64)
        .Value(kClasses + ".zip", "", "CompressedFolder", fv64)
        .Value(kClasses + "CompressedFolder", "", "Compressed (zipped) Folder", fv64)
        .Value(kClasses + "CompressedFolder\\CLSID", "", "{E88DCCE0-B7B3-11d1-A9F0-00AA0060FA31}", fv64)
        .Value(kClasses + "CLSID\\{E88DCCE0-B7B3-11d1-A9F0-00AA0060FA31}", "", "CompressedFolder", fv64)
        .ExpandValue(kClasses + "CLSID\\{E88DCCE0-B7B3-11d1-A9F0-00AA0060FA31}\\InProcServer32", "",
                     "%SystemRoot%\\system32\\zipfldr.dll", fv64)
        .Value(kClasses + ".exe", "", "exefile", fv64)
        .Value(kClasses + "exefile\\shell\\open\\command", "", "\"%1\" %*", fv64)
        // The shell's automation class, in both views.
        .Value(kClasses + "Shell.Application\\CLSID", "", kShellClsid, fv64)
        .Value(kClasses + "CLSID\\" + kShellClsid, "", "Shell Automation Service", fv64)
        .ExpandValue(kClasses + "CLSID\\" + kShellClsid + "\\InProcServer32", "",
                     "%SystemRoot%\\system32\\shell32.dll", fv64)
        .Value(kClasses + "CLSID\\" + kShellClsid + "\\ProgID", "", "Shell.Application", fv64)
        .Value(kClasses + "CLSID\\" + kShellClsid, "", "Shell Automation Service", fv32)
        .ExpandValue(kClasses + "CLSID\\" + kShellClsid + "\\InProcServer32", "",
                     "%SystemRoot%\\SysWow64\\shell32.dll", fv32)
        // The user's own choices of program.
        .Value(kUserCV + "\\Explorer\\FileExts\\.txt\\OpenWithList", "a", "notepad.exe")
        .Value(kUserCV + "\\Explorer\\FileExts\\.txt\\OpenWithList", "MRUList", "a")
        .BinaryValue(kUserCV + "\\Explorer\\FileExts\\.txt\\OpenWithProgids", "txtfile", QByteArray(), 0)
        // WordPad as an "Open With" program.
        .Value(kClasses + "Applications\\wordpad.exe\\shell\\open\\command", "",
               "\"C:\\Program Files\\Windows NT\\Accessories\\WORDPAD.EXE\" \"%1\"", fv64)
        .Value(kClasses + "Applications\\write.exe\\shell\\open\\command", "",
               "\"C:\\windows\\system32\\write.exe\" \"%1\"", fv64);

    // Fonts: a bare file name is looked for in the font folder.
    M.Value(kFonts, "Arial (TrueType)", "arial.ttf")
        .Value(kFonts, "Segoe UI (TrueType)", "segoeui.ttf")
        .Value(kFonts, "Consolas (TrueType)", "consola.ttf")
        .Value(kFonts, "Courier New (TrueType)", "cour.ttf")
        .Value(kFonts, "MS Sans Serif 8,10,12,14,18,24", "sserife.fon");

    // Application paths, in both views.
    for (const TFixtureView view : {fv64, fv32}) {
        const QString ie = view == fv64
                               ? QStringLiteral("C:\\Program Files\\Internet Explorer\\iexplore.exe")
                               : QStringLiteral("C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe");
        M.Value(kCV + "\\App Paths\\IEXPLORE.EXE", "", ie, view)
            .Value(kCV + "\\App Paths\\IEXPLORE.EXE", "Path", ie.chopped(13) + ";", view)
            .ExpandValue(kCV + "\\App Paths\\wordpad.exe", "",
                         "\"%ProgramFiles%\\Windows NT\\Accessories\\WORDPAD.EXE\"", view)
            .Value(kCV + "\\App Paths\\cmmgr32.exe", "CmstpExtensionDll",
                   "C:\\Windows\\System32\\cmcfg32.dll", view);
    }

    // Shared tools and counted shared DLLs.
    M.Value("HKLM\\Software\\Microsoft\\Shared Tools\\MSInfo", "Path",
            "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe", fv64)
        .DwordValue(kCV + "\\SharedDlls", "C:\\windows\\system32\\mfc42.dll", 3, fv64)
        .DwordValue(kCV + "\\SharedDlls", "C:\\windows\\SysWOW64\\mfc42.dll", 2, fv32);

    // The start menu's own order.
    M.BinaryValue(kUserCV + "\\Explorer\\MenuOrder\\Start Menu\\Programs\\Accessories", "Order",
                  QByteArray("\x08\x00\x00\x00\x02\x00\x00\x00", 8))
        .BinaryValue(kUserCV + "\\Explorer\\MenuOrder\\Start Menu2\\Programs", "Order",
                     QByteArray("\x08\x00\x00\x00\x02\x00\x00\x00", 8));
}

// Two programs still installed: Acme Writer (64-bit) and PixelView (32-bit),
// each with its uninstall entry, start-up entry, file type, help file,
// application path, shared DLL, settings and a list of recent documents.
void InstalledPrograms(TMachineFixture& M) {
    const QString acme = QStringLiteral("C:\\Program Files\\Acme Writer\\");
    const QString pixel = QStringLiteral("C:\\Program Files (x86)\\PixelView\\");
    for (const char* file :
         {"writer.exe", "uninst.exe", "acmetray.exe", "acmeshell.dll", "writer.chm", "normal.awt"})
        M.File(acme + QLatin1String(file), "MZ");
    for (const char* file : {"pixelview.exe", "unins000.exe", "pvhelper.exe", "pixelview.hlp"})
        M.File(pixel + QLatin1String(file), "MZ");
    M.File("C:\\Program Files (x86)\\Common Files\\PixelView\\pvcodec.dll", "MZ");
    M.File(kDocuments + "notes.awd", "doc").File(kDocuments + "draft.awd", "doc");
    M.File(kDocuments + "holiday.jpg", "jpg");
    M.Folder(kStartMenu + "Acme Writer").Folder(kStartMenu + "PixelView");

    const QString un = kCV + "\\Uninstall\\";
    M.Value(un + "Acme Writer", "DisplayName", "Acme Writer 5", fv64)
        .Value(un + "Acme Writer", "UninstallString", '"' + acme + "uninst.exe\"", fv64)
        .Value(un + "Acme Writer", "InstallLocation", acme, fv64)
        .Value(un + "Acme Writer", "DisplayIcon", acme + "writer.exe,0", fv64)
        .Value(un + "Acme Writer", "Publisher", "Acme Software", fv64)
        .Key(kCV + "\\App Management\\ARPCache\\Acme Writer", fv64)
        .Value(un + "PixelView_is1", "DisplayName", "PixelView 2.4", fv32)
        .Value(un + "PixelView_is1", "UninstallString", '"' + pixel + "unins000.exe\"", fv32)
        .Value(un + "PixelView_is1", "InstallLocation", pixel, fv32)
        .Value(un + "PixelView_is1", "DisplayIcon", pixel + "pixelview.exe", fv32)
        .Value(kCV + "\\Run", "AcmeTray", '"' + acme + "acmetray.exe\" /min", fv64)
        .Value(kCV + "\\Run", "PixelView Helper", '"' + pixel + "pvhelper.exe\"", fv32)
        .Value("HKLM\\Software\\Acme\\Writer", "InstallDir", acme, fv64)
        .Value("HKLM\\Software\\Acme\\Writer", "Version", "5.0.2", fv64)
        .Value("HKLM\\Software\\PixelView", "Path", pixel, fv32)
        .Value("HKCU\\Software\\Acme\\Writer\\Settings", "Template", acme + "normal.awt")
        .DwordValue("HKCU\\Software\\Acme\\Writer\\Settings", "AutoSave", 10)
        .Value("HKCU\\Software\\PixelView\\Options", "LastFolder", kDocuments)
        .Value(kClasses + ".awd", "", "AcmeWriter.Document", fv64)
        .Value(kClasses + "AcmeWriter.Document", "", "Acme Writer Document", fv64)
        .Value(kClasses + "AcmeWriter.Document\\DefaultIcon", "", acme + "writer.exe,1", fv64)
        .Value(kClasses + "AcmeWriter.Document\\shell\\open\\command", "", '"' + acme + "writer.exe\" \"%1\"",
               fv64)
        .Value(kClasses + "AcmeWriter.Document\\CLSID", "", kAcmeClsid, fv64)
        .Value(kClasses + "CLSID\\" + kAcmeClsid, "", "Acme Writer Preview", fv64)
        .Value(kClasses + "CLSID\\" + kAcmeClsid + "\\InprocServer32", "", acme + "acmeshell.dll", fv64)
        .Value(kClasses + "CLSID\\" + kAcmeClsid + "\\ProgID", "", "AcmeWriter.Document", fv64)
        .Value(kClasses + ".pvx", "", "PixelView.Image", fv64)
        .Value(kClasses + "PixelView.Image\\shell\\open\\command", "", '"' + pixel + "pixelview.exe\" \"%1\"",
               fv64)
        .Value(kClasses + "Applications\\pixelview.exe\\shell\\open\\command", "",
               '"' + pixel + "pixelview.exe\" \"%1\"", fv64)
        .Value(kUserCV + "\\Explorer\\FileExts\\.awd\\OpenWithList", "a", "writer.exe")
        .Value(kUserCV + "\\Explorer\\FileExts\\.awd\\OpenWithList", "MRUList", "a")
        .Value(kFonts, "Acme Serif (TrueType)", "C:\\windows\\Fonts\\acmeserif.ttf")
        .Value("HKLM\\Software\\Microsoft\\Windows\\HTML Help", "writer.chm", acme, fv64)
        .Value("HKLM\\Software\\Microsoft\\Windows\\Help", "pixelview.hlp", pixel, fv32)
        .Value(kCV + "\\App Paths\\writer.exe", "", acme + "writer.exe", fv64)
        .Value(kCV + "\\App Paths\\writer.exe", "Path", acme, fv64)
        .Value(kCV + "\\App Paths\\pixelview.exe", "", pixel + "pixelview.exe", fv32)
        .Value("HKLM\\Software\\Microsoft\\Shared Tools\\PixelView Codec", "Path",
               "C:\\Program Files (x86)\\Common Files\\PixelView\\pvcodec.dll", fv32)
        .DwordValue(kCV + "\\SharedDlls", "C:\\Program Files (x86)\\Common Files\\PixelView\\pvcodec.dll", 1,
                    fv32)
        .BinaryValue(kUserCV + "\\Explorer\\MenuOrder\\Start Menu\\Programs\\Acme Writer", "Order",
                     QByteArray("\x08\x00\x00\x00\x02\x00\x00\x00", 8));
    M.File("C:\\windows\\Fonts\\acmeserif.ttf", "font");
    for (int i = 1; i <= 6; ++i)
        M.Value("HKCU\\Software\\Acme\\Writer\\Recent File List", QStringLiteral("File%1").arg(i),
                kDocuments + (i % 2 ? "notes.awd" : "draft.awd"));
}

// What Gone Studio (64-bit, its folders deleted by hand) and OldPaint
// (32-bit, uninstalled but for its registry) left behind.
void LeftOvers(TMachineFixture& M) {
    const QString studio = QStringLiteral("C:\\Program Files\\Gone Studio\\");
    const QString common = QStringLiteral("C:\\Program Files\\Common Files\\Gone Studio\\");
    const QString paint = QStringLiteral("C:\\Program Files (x86)\\OldPaint\\");
    const QString un = kCV + "\\Uninstall\\";
    // Uninstall lists: an uninstaller gone, an empty entry, an orphan cache entry.
    M.Value(un + "GoneStudio", "DisplayName", "Gone Studio 3", fv64)
        .Value(un + "GoneStudio", "UninstallString", '"' + studio + "uninstall.exe\"", fv64)
        .Value(un + "GoneStudio", "InstallLocation", studio, fv64)
        .Value(un + "GoneStudio", "DisplayIcon", studio + "studio.exe,0", fv64)
        .Key(un + "{6E1F0A52-93B4-4C2D-8F0E-1A2B3C4D5E6F}", fv32)
        .Key(kCV + "\\App Management\\ARPCache\\GoneStudio2", fv64)
        .Value(un + "OldPaint", "DisplayName", "OldPaint 1.2", fv32)
        .Value(un + "OldPaint", "UninstallString", paint + "unins000.exe", fv32)
        // Start-up entries of both programs.
        .Value(kUserCV + "\\Run", "GoneStudioAgent", '"' + studio + "agent.exe\" /background")
        .Value(kCV + "\\Run", "OldPaint Tray", paint + "painttray.exe", fv32)
        // Their own keys.
        .Value("HKLM\\Software\\Gone Studio", "InstallDir", studio, fv64)
        .Value("HKLM\\Software\\Gone Studio\\Plugins", "Path", studio + "plugins\\", fv64)
        .Value("HKLM\\Software\\OldPaint", "InstallPath", paint, fv32)
        .Value("HKCU\\Software\\Gone Studio\\Settings", "Skin", studio + "skins\\dark.skn")
        .Value("HKCU\\Software\\Gone Studio\\Settings", "Language", "English")
        // A file type whose program is gone, an extension left empty and an
        // empty "Open With" list.
        .Value(kClasses + ".gsp", "", "GoneStudio.Project", fv64)
        .Value(kClasses + "GoneStudio.Project", "", "Gone Studio Project", fv64)
        .Value(kClasses + "GoneStudio.Project\\DefaultIcon", "", studio + "studio.exe,1", fv64)
        .Value(kClasses + "GoneStudio.Project\\shell\\open\\command", "",
               '"' + studio + "studio.exe\" \"%1\"", fv64)
        .Key(kClasses + ".gsb", fv64)
        .Value(kUserCV + "\\Explorer\\FileExts\\.log\\OpenWithProgids", "txtfile", "")
        .Key(kUserCV + "\\Explorer\\FileExts\\.log\\OpenWithList")
        // A font, help files, application paths and an "Open With" program.
        .Value(kFonts, "Gone Sans (TrueType)", "gonesans.ttf")
        .Value("HKLM\\Software\\Microsoft\\Windows\\Help", "studio.hlp", studio + "Help", fv64)
        .Value("HKLM\\Software\\Microsoft\\Windows\\HTML Help", "studio.chm", studio + "Help", fv64)
        .Value(kCV + "\\App Paths\\studio.exe", "", studio + "studio.exe", fv64)
        .Value(kCV + "\\App Paths\\studio.exe", "Path", studio, fv64)
        .Value(kCV + "\\App Paths\\oldpaint.exe", "", paint + "oldpaint.exe", fv32)
        .Value(kClasses + "Applications\\studio.exe", "NoOpenWith", "", fv64)
        // Its start-menu folder's order, its shared parts.
        .BinaryValue(kUserCV + "\\Explorer\\MenuOrder\\Start Menu\\Programs\\Gone Studio", "Order",
                     QByteArray("\x08\x00\x00\x00\x02\x00\x00\x00", 8))
        .Value("HKLM\\Software\\Microsoft\\Shared Tools\\Gone Studio Engine", "Path", common + "engine.dll",
               fv64)
        .DwordValue(kCV + "\\SharedDlls", common + "gsrt.dll", 0, fv64)
        .DwordValue(kCV + "\\SharedDlls", common + "gsfx.dll", 2, fv64)
        // Its COM classes: a program identifier naming a class nobody
        // registered, one whose class is there but whose files are all gone.
        .Value(kClasses + "GoneStudio.Document\\CLSID", "", kStudioGoneClsid, fv64)
        .Value(kClasses + "GoneStudio.Thumbnail\\CLSID", "", kStudioClsid, fv64)
        .Value(kClasses + "GoneStudio.Thumbnail\\DefaultIcon", "", studio + "thumbs.dll,0", fv64)
        .Value(kClasses + "CLSID\\" + kStudioClsid, "", "Gone Studio Thumbnails", fv64)
        .Value(kClasses + "CLSID\\" + kStudioClsid + "\\InprocServer32", "", studio + "thumbs.dll", fv64)
        // Shell extensions of the removed program where Windows' own
        // classes live: never to be touched.
        .Value(kClasses + "*\\shellex\\ContextMenuHandlers\\GoneStudio", "", kStudioClsid, fv64)
        .Value(kClasses + "Folder\\shell\\GoneStudio\\command", "", '"' + studio + "studio.exe\" \"%1\"",
               fv64)
        .Value(kClasses + "Directory\\shell\\GoneStudio\\command", "", '"' + studio + "studio.exe\" \"%1\"",
               fv64)
        .Value(kCV, "GoneStudioPath", studio + "studio.exe", fv64);
    // A list of recent projects: history, which the wizard does not list.
    for (int i = 1; i <= 9; ++i)
        M.Value("HKCU\\Software\\Gone Studio\\Recent File List", QStringLiteral("File%1").arg(i),
                QStringLiteral("%1project%2.gsp").arg(kDocuments).arg(i));
}

struct TWizardFinding {
    QString Group;
    TRegistryErrorEx Item;
};

// The wizard's session on the machine at Safety (History: with history
// lists asked for, which the wizard does not): every finding, and the
// modules whose threads announced their end.
std::vector<TWizardFinding> ScanUsedMachine(TSafetySetting Safety, QList<int>& Ended, bool History = false) {
    std::vector<TWizardFinding> found;
    TDetectedMachine machine(true);
    WindowsOwn(machine.Fixture());
    InstalledPrograms(machine.Fixture());
    LeftOvers(machine.Fixture());
    machine.Fixture().Folder(WizardSettingsFolder());
    machine.Open();
    {
        TWizardScan scan(true, Safety);
        scan.GiveCommonExtensions();
        scan.Options.NoMRU = !History;
        const std::unique_ptr<TFastStringList> programDirs = DetectProgramDirs(WizardSettingsFolder());
        TFastRegistryCache accessors;
        const std::unique_ptr<THiveScrubEngine> engine = scan.NewEngine(accessors, programDirs.get());
        bool ended = false;
        engine->OnAddNewItem = [&](void*, const QString&, const QString& Group,
                                   const TRegistryErrorEx& Item) {
            found.push_back({Group, Item});
        };
        engine->OnTerminate = [&](void*, const QString&, int Module) { Ended << Module; };
        engine->OnTerminateEx = [&](void*, const QString&, int, int) { ended = true; };
        TIntList modules;
        AddWizardModules(modules);
        engine->Start(&modules, QStringLiteral("W7"));
        EXPECT_TRUE(RunSession([&] { return ended && RunningThreadCount() == 0; }));
    }
    std::sort(Ended.begin(), Ended.end());
    return found;
}

// A row of the wizard's list: the key, for a value "name = data" (the
// default value's name is "@", empty data "n/a"), and the codes it may come
// with: a left-over two modules find comes once, with the code of the module
// that handed it over first.
struct TRow {
    QString Codes;  // "210" or "120 210"
    QString Key;
    QString Value;
};

QString Identity(const QString& Key, const QString& Value) {
    return (Value.isEmpty() ? Key : Key + " | " + Value).toLower();
}

class TTable {
public:
    TTable& Key(const QString& Codes, const QString& Key) { return Add(Codes, Key, QString()); }
    TTable& Value(const QString& Codes, const QString& Key, const QString& Name, const QString& Data) {
        return Add(Codes, Key, Name + " = " + Data);
    }
    // A key of the machine's classes, once, as the machine's classes key
    // that holds it, whichever of its names the scans found it by.
    TTable& ClassKey(const QString& Codes, const QString& Path) {
        return Key(Codes, "HKEY_LOCAL_MACHINE\\Software\\Classes\\" + Path);
    }
    TTable& ClassValue(const QString& Codes, const QString& Path, const QString& Name, const QString& Data) {
        return Value(Codes, "HKEY_LOCAL_MACHINE\\Software\\Classes\\" + Path, Name, Data);
    }
    // A key of the user's, once, as the current user's: below HKEY_USERS it
    // is the same key.
    TTable& UserKey(const QString& Codes, const QString& Path) {
        return Key(Codes, "HKEY_CURRENT_USER\\" + Path);
    }
    TTable& UserValue(const QString& Codes, const QString& Path, const QString& Name, const QString& Data) {
        return Value(Codes, "HKEY_CURRENT_USER\\" + Path, Name, Data);
    }
    std::vector<TRow> Rows;

private:
    TTable& Add(const QString& Codes, const QString& Key, const QString& Value) {
        Rows.push_back({Codes, Key.endsWith(u'\\') ? Key : Key + u'\\', Value});
        return *this;
    }
};

const QString kStudio = QStringLiteral("C:\\Program Files\\Gone Studio\\");
const QString kMachineCV =
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\");
const QString kMachineCV32 =
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\");

// What the safest level lists: the removed programs' file types, classes,
// "Open With" program and their own keys; nothing under Microsoft.
std::vector<TRow> SafestRows() {
    TTable t;
    const QString studioExe = kStudio + "studio.exe";
    // Module 3: the project type whose program is gone, with all it holds
    // (its values naming the program found by the crawls), an empty extension.
    t.ClassKey("142", "GoneStudio.Project")
        .ClassValue("142", "GoneStudio.Project", "@", "Gone Studio Project")
        .ClassKey("142", "GoneStudio.Project\\DefaultIcon")
        .ClassValue("120", "GoneStudio.Project\\DefaultIcon", "@", studioExe + ",1")
        .ClassKey("142", "GoneStudio.Project\\shell")
        .ClassKey("142", "GoneStudio.Project\\shell\\open")
        .ClassKey("142", "GoneStudio.Project\\shell\\open\\command")
        .ClassValue("120", "GoneStudio.Project\\shell\\open\\command", "@", '"' + studioExe + "\" \"%1\"")
        .ClassKey("141", ".gsb");
    // Module 13: a program identifier of a class nobody registered; one whose
    // class is registered but whose files are all gone, which module 3 finds
    // too, as a file type, under the other name of the key.
    t.ClassKey("276", "GoneStudio.Document")
        .ClassKey("276", "GoneStudio.Document\\CLSID")
        .ClassValue("276", "GoneStudio.Document\\CLSID", "@", kStudioGoneClsid)
        .ClassKey("281 142", "GoneStudio.Thumbnail")
        .ClassKey("281 142", "GoneStudio.Thumbnail\\CLSID")
        .ClassValue("281 142", "GoneStudio.Thumbnail\\CLSID", "@", kStudioClsid)
        .ClassKey("281 142", "GoneStudio.Thumbnail\\DefaultIcon")
        .ClassValue("120", "GoneStudio.Thumbnail\\DefaultIcon", "@", kStudio + "thumbs.dll,0");
    // Module 10: an "Open With" program that holds nothing but "NoOpenWith".
    t.ClassKey("190", "Applications\\studio.exe")
        .ClassValue("190", "Applications\\studio.exe", "NoOpenWith", "n/a");
    // Module 6 and the crawls: the program's own keys.
    t.Key("210", "HKEY_LOCAL_MACHINE\\Software\\Gone Studio")
        .Value("120", "HKEY_LOCAL_MACHINE\\Software\\Gone Studio", "InstallDir", kStudio)
        .Key("210", "HKEY_LOCAL_MACHINE\\Software\\Gone Studio\\Plugins")
        .Value("120", "HKEY_LOCAL_MACHINE\\Software\\Gone Studio\\Plugins", "Path", kStudio + "plugins\\")
        .UserValue("120", "Software\\Gone Studio\\Settings", "Skin", kStudio + "skins\\dark.skn");
    return t.Rows;
}

// What the most aggressive level lists besides: the left-overs in Windows'
// own lists under Microsoft.
std::vector<TRow> AggressiveRows() {
    TTable t;
    const QString paint = QStringLiteral("C:\\Program Files (x86)\\OldPaint\\");
    const QString common = QStringLiteral("C:\\Program Files\\Common Files\\Gone Studio\\");
    // Module 2: uninstallers gone, with what their entries hold; an empty
    // entry, which module 6 finds too.
    const QString studioUn = kMachineCV + "Uninstall\\GoneStudio";
    t.Key("111", studioUn)
        .Value("111", studioUn, "DisplayName", "Gone Studio 3")
        .Value("111", studioUn, "DisplayIcon", kStudio + "studio.exe,0")
        .Value("111", studioUn, "InstallLocation", kStudio)
        .Value("111", studioUn, "UninstallString", '"' + kStudio + "uninstall.exe\"")
        .Key("111", kMachineCV32 + "Uninstall\\OldPaint")
        .Value("111", kMachineCV32 + "Uninstall\\OldPaint", "DisplayName", "OldPaint 1.2")
        .Value("120", kMachineCV32 + "Uninstall\\OldPaint", "UninstallString", paint + "unins000.exe")
        .Key("112 210", kMachineCV32 + "Uninstall\\{6E1F0A52-93B4-4C2D-8F0E-1A2B3C4D5E6F}");
    // Module 6 and the crawls: start-up entries of missing programs.
    t.Value("120 210", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
            "GoneStudioAgent", '"' + kStudio + "agent.exe\" /background")
        .Value("120 210", kMachineCV32 + "Run", "OldPaint Tray", paint + "painttray.exe");
    // Module 3: the empty "Open With" list.
    t.UserKey("301", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.log\\OpenWithList");
    // Modules 4, 8 and 9: the font, the help files, the application paths
    // (a key both views share, named once as the 64-bit view names it).
    t.Value("150", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
            "Gone Sans (TrueType)", "gonesans.ttf")
        .Value("170", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help", "studio.hlp",
               kStudio + "Help\\")
        .Value("170", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\HTML Help", "studio.chm",
               kStudio + "Help\\");
    t.Value("120", kMachineCV + "App Paths\\studio.exe", "@", kStudio + "studio.exe")
        .Value("120", kMachineCV + "App Paths\\studio.exe", "Path", kStudio)
        .Value("120", kMachineCV + "App Paths\\oldpaint.exe", "@", paint + "oldpaint.exe");
    t.Key("131", kMachineCV + "App Paths\\studio.exe").Key("131", kMachineCV + "App Paths\\oldpaint.exe");
    // Module 11: the shared tool whose file is gone, a use count of 0, a
    // missing shared file.
    const QString tool =
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools\\Gone Studio Engine");
    t.Key("200", tool)
        .Value("120", tool, "Path", common + "engine.dll")
        .Value("201", kMachineCV + "SharedDlls", common + "gsrt.dll", "0")
        .Value("202", kMachineCV + "SharedDlls", common + "gsfx.dll", "2");
    return t.Rows;
}

// The rows of Found not in Expected, the rows of Expected not found, and the
// rows found with a code they may not come with.
QStringList Differences(const std::vector<TWizardFinding>& Found, const std::vector<TRow>& Expected) {
    QHash<QString, const TRow*> expected;
    for (const TRow& row : Expected) expected.insert(Identity(row.Key, row.Value), &row);
    QStringList out;
    QSet<QString> seen;
    for (const TWizardFinding& f : Found) {
        const QString value = f.Item.FullKey ? QString() : f.Item.Entry + " = " + f.Item.Value;
        const QString identity = Identity(f.Item.Key, value);
        const QString line =
            QString::number(f.Item.ErrorCode) + " | " + f.Item.Key + (value.isEmpty() ? "" : " | " + value);
        if (seen.contains(identity)) out << "listed twice: " + line;
        seen.insert(identity);
        const TRow* row = expected.value(identity);
        if (!row)
            out << "not expected: " + line;
        else if (!row->Codes.split(u' ').contains(QString::number(f.Item.ErrorCode)))
            out << "code " + row->Codes + " expected: " + line;
    }
    for (const TRow& row : Expected)
        if (!seen.contains(Identity(row.Key, row.Value)))
            out << "missing: " + row.Codes + " | " + row.Key + (row.Value.isEmpty() ? "" : " | " + row.Value);
    return out;
}

TEST(WizardSession, AUsedWindows7ListsWhatTheRemovedProgramsLeftAndNothingElse) {
    for (TSafetySetting safety : {ssSafest, ssMostAggressive}) {
        SCOPED_TRACE(int(safety));
        QList<int> ended;
        const std::vector<TWizardFinding> found = ScanUsedMachine(safety, ended);
        QList<int> modules = WizardModules();
        std::sort(modules.begin(), modules.end());
        EXPECT_EQ(ended, modules);
        std::vector<TRow> expected = SafestRows();
        if (safety == ssMostAggressive) {
            const std::vector<TRow> more = AggressiveRows();
            expected.insert(expected.end(), more.begin(), more.end());
        }
        EXPECT_EQ(Differences(found, expected), QStringList());
        for (const TWizardFinding& f : found) {
            // What the wizard would drop: a dangerous key (the shell
            // extensions below "*", "Folder" and "Directory", the value in
            // Windows' own CurrentVersion key).
            EXPECT_FALSE(f.Item.ErrorCode != 115 && IsDangerousKey(f.Item.Key)) << f.Item.Key;
            EXPECT_FALSE(f.Group.isEmpty()) << f.Item.Key;
        }
    }
}

// The history the machine has, which the wizard's list above leaves out: a
// session that asks for history lists (as the wizard does not) lists the
// recent-file lists, the orphan uninstall cache entry and the menu order of
// the removed start-menu folder, all in the history group.
TEST(WizardSession, WithHistoryAskedForTheHistoryGroupHoldsWhatTheWizardLeavesOut) {
    QList<int> ended;
    const std::vector<TWizardFinding> found = ScanUsedMachine(ssMostAggressive, ended, true);
    QStringList keys;
    for (const TWizardFinding& f : found)
        if (f.Group == ItemTexts().Item(kGroupHistory) && !keys.contains(f.Item.Key)) keys << f.Item.Key;
    keys.sort();
    const QString menuOrder = QStringLiteral(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu\\Programs\\Gone "
        "Studio\\");
    EXPECT_EQ(keys, QStringList({
                        "HKEY_CURRENT_USER\\Software\\Acme\\Writer\\Recent File List\\",
                        "HKEY_CURRENT_USER\\Software\\Gone Studio\\Recent File List\\",
                        "HKEY_CURRENT_USER\\" + menuOrder,
                        kMachineCV + "App Management\\ARPCache\\GoneStudio2\\",
                    }));
}

}  // namespace
