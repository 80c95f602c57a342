// targeted_bench
// The software scans of modules 2, 6, 7 and 11 and the history scans of
// modules 12 and 15 on a generated 64-bit machine (uninstall lists in both
// views, ARP caches, start-up lists, shared tools and shared DLLs, a
// software meta database of 30 programs, history lists of 500 programs and of
// Windows beside as many settings keys, the build's history definitions, over
// a software branch of 36,000 keys). Each module runs in its thread, both passes, as a
// session runs it; beside it, in the same run, one plain pass per view over
// the branches the module reads that opens each key and judges each value
// once with AnalyzeData, and the module's scans called alone on one object.
// Then, on a generated machine of its own with file types and COM classes,
// 20 listings of the software registry-data extractor beside one plain walk
// of HKEY_CLASSES_ROOT (software_listing_figures.h).
// Modules 3, 4, 5, 8, 9, 10, 13 and 14 run the same way on the first machine,
// which also has 2,000 file types and 2,000 COM classes, program
// identifiers, fonts, help files, application paths, "Open With" programs,
// menu-order entries and firewall rules, a part of each naming missing files.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <thread>

#include "bench_figures.h"
#include "bench_machine.h"
#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_registry_cache.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/threads.h"
#include "software_listing_figures.h"

namespace {

constexpr int kRuns = 5;
const QString kSettings = QStringLiteral("C:\\Settings");

// --- The machine ---------------------------------------------------------------

QByteArray Escaped(const QString& Text) {
    return QString(Text)
        .replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .toUtf8();
}

struct THive {
    QByteArray Text;
    void Key(const QString& Path) { Text += "\n[" + Escaped(Path) + "] 1797366428\n#time=1dd8cd2a820f68e\n"; }
    void Value(const QString& Name, const QString& Data) {
        Text += '"' + Escaped(Name) + "\"=\"" + Escaped(Data) + "\"\n";
    }
    void Dword(const QString& Name, quint32 Data) {
        Text +=
            '"' + Escaped(Name) + "\"=dword:" + QByteArray::number(Data, 16).rightJustified(8, '0') + '\n';
    }
};

// Files that exist: every second uninstaller and shared DLL, every third program.
QStringList GFiles;

void Uninstall(THive& H, const QString& Base, const QString& Prefix, int Count) {
    for (int i = 0; i < Count; ++i) {
        const QString name = QStringLiteral("%1%2").arg(Prefix).arg(i, 4, 10, QChar('0'));
        H.Key(Base + "\\" + name);
        if (i % 10 == 9) continue;  // an empty entry
        const QString folder = "C:\\Program Files\\" + name;
        H.Value("DisplayName", name + " Suite");
        H.Value("Publisher", "Maker " + QString::number(i % 37));
        H.Value("InstallLocation", folder);
        H.Value("UninstallString", '"' + folder + "\\unins.exe\" /S");
        H.Value("DisplayIcon", folder + "\\app.exe,0");
        H.Dword("EstimatedSize", quint32(i * 17));
        if (i % 2 == 0) GFiles << folder + "\\unins.exe";
        if (i % 3 == 0) GFiles << folder + "\\app.exe";
    }
}

void Machine(THive& M, THive& U) {
    const QString un = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const QString wowUn = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    Uninstall(M, un, "Native", 1500);
    Uninstall(M, wowUn, "App", 1500);
    Uninstall(U, un, "User", 300);
    for (int i = 0; i < 1600; ++i)
        M.Key(QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App "
                             "Management\\ARPCache\\App%1")
                  .arg(i, 4, 10, QChar('0')));
    for (const QString& run :
         {QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
          QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run")}) {
        M.Key(run);
        for (int i = 0; i < 100; ++i)
            M.Value(QStringLiteral("Start%1").arg(i),
                    QStringLiteral("\"C:\\Program Files\\App%1\\app.exe\" /tray").arg(i, 4, 10, QChar('0')));
    }
    U.Key("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    for (int i = 0; i < 100; ++i)
        U.Value(QStringLiteral("UserStart%1").arg(i),
                QStringLiteral("C:\\Program Files\\User%1\\app.exe").arg(i, 4, 10, QChar('0')));
    for (int i = 0; i < 200; ++i) {
        M.Key(QStringLiteral("Software\\Microsoft\\Shared Tools\\Tool%1").arg(i));
        M.Value("Path", QStringLiteral("C:\\Program Files\\Common Files\\Tool%1\\tool.dll").arg(i));
        M.Value("Version", "1.0");
        if (i % 2 == 0) GFiles << QStringLiteral("C:\\Program Files\\Common Files\\Tool%1\\tool.dll").arg(i);
    }
    for (const QString& dlls :
         {QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDlls"),
          QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDlls")}) {
        M.Key(dlls);
        for (int i = 0; i < 3000; ++i) {
            const QString file =
                QStringLiteral("C:\\Program Files\\Shared%1\\part%2.dll").arg(i % 100).arg(i);
            M.Dword(file, quint32(i % 7));
            if (i % 2 == 0) GFiles << file;
        }
    }
    // The software the meta database describes.
    for (int s = 0; s < 30; ++s) {
        const QString base = QStringLiteral("Software\\Meta Soft %1").arg(s);
        for (int k = 0; k < 10; ++k) {
            U.Key(base + QStringLiteral("\\Part%1").arg(k));
            U.Value("Path", QStringLiteral("C:\\Program Files\\Meta Soft %1\\file%2.exe").arg(s).arg(k));
            if (s % 2 == 0)
                GFiles << QStringLiteral("C:\\Program Files\\Meta Soft %1\\file%2.exe").arg(s).arg(k);
        }
    }
}

// History lists: numbered documents four levels down the user's branch and
// two levels down it, beside settings keys of six values; numbered files in
// the machine's 32-bit branch; Windows' own lists the definitions name.
void HistoryMachine(THive& M, THive& U) {
    for (int i = 0; i < 300; ++i) {
        const QString app = QStringLiteral("Software\\History Maker %1\\Editor %1").arg(i, 3, 10, QChar('0'));
        U.Key(app + "\\Recent File List");
        for (int f = 1; f <= 9; ++f)
            U.Value(QStringLiteral("File%1").arg(f),
                    QStringLiteral("C:\\Users\\Me\\Documents\\doc%1-%2.txt").arg(i).arg(f));
        U.Key(app + "\\Options");
        for (const char* name : {"Width", "Height", "Left", "Top", "Color", "Font"}) U.Value(name, "12");
    }
    for (int i = 0; i < 100; ++i) {
        U.Key(QStringLiteral("Software\\Quick List %1").arg(i));
        for (int f = 1; f <= 9; ++f)
            U.Value(QStringLiteral("Item%1").arg(f),
                    QStringLiteral("C:\\Users\\Me\\Pictures\\pic%1-%2.png").arg(i).arg(f));
        M.Key(QStringLiteral("Software\\Wow6432Node\\History Tool %1\\Recent").arg(i));
        for (int f = 1; f <= 9; ++f)
            M.Value(QStringLiteral("File%1").arg(f),
                    QStringLiteral("D:\\Work\\sheet%1-%2.xls").arg(i).arg(f));
    }
    const QString explorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
    U.Key(explorer + "\\RecentDocs");
    for (int f = 0; f < 50; ++f) U.Value(QString::number(f), QStringLiteral("doc%1.txt").arg(f));
    U.Value("MRUListEx", "x");
    for (const char* type : {".txt", ".doc", ".png"}) {
        U.Key(explorer + "\\RecentDocs\\" + type);
        for (int f = 0; f < 10; ++f) U.Value(QString::number(f), QStringLiteral("doc%1%2").arg(f).arg(type));
    }
    U.Key(explorer + "\\RunMRU");
    for (char c = 'a'; c <= 'z'; ++c) U.Value(QString(QChar(c)), QStringLiteral("cmd%1\\1").arg(c));
    U.Value("MRUList", "zyxwvutsrqponmlkjihgfedcba");
    U.Key("Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Paint\\Recent File List");
    for (int f = 1; f <= 9; ++f)
        U.Value(QStringLiteral("File%1").arg(f), QStringLiteral("C:\\Pictures\\p%1.png").arg(f));
}

bool SealMetaDB() {
    TFastIniFileEx db;
    for (int s = 0; s < 30; ++s) {
        const QString section = QStringLiteral("Meta Soft %1").arg(s);
        const QString base = "HKEY_CURRENT_USER\\Software\\" + section;
        db.AddData(section, "Header", "Software", section);
        for (int k = 0; k < 10; ++k) {
            db.AddData(section, "Keys", QString::number(k), base + QStringLiteral("\\Part%1").arg(k));
            db.AddData(section, QStringLiteral("entry%1").arg(k), "key",
                       base + QStringLiteral("\\Part%1").arg(k));
            db.AddData(section, QStringLiteral("entry%1").arg(k), "entry", "Path");
        }
    }
    return db.SaveToFile(kSettings + "\\MetaDB.xdat", ProtectedIniFilePassword(pifMetaDB), true) == 0;
}

// File types, COM registrations and the other places modules 3 to 14 read.
void ProgramReferences(THive& M, THive& U) {
    M.Text += GeneratedClassesHive(2000, 2000, 11);
    for (int vendor = 0; vendor < 40; vendor += 3)
        GFiles << QStringLiteral("C:\\Program Files\\Vendor%1\\tool%1.exe").arg(vendor, 3, 10, QChar('0'));
    const QString programs = "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    U.Key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    U.Value("Programs", programs);
    const QString order = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\";
    for (int i = 0; i < 200; ++i) {
        U.Key(order + QStringLiteral("Start Menu\\Programs\\Folder%1").arg(i));
        U.Value("Order", "x");
        U.Key(order + QStringLiteral("Start Menu2\\Programs\\Folder%1").arg(i));
        if (i % 4 != 0) U.Value("Order", "x");
        if (i % 2 == 0) GFiles << programs + QStringLiteral("\\Folder%1\\app.lnk").arg(i);
    }
    M.Key("Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
    for (int i = 0; i < 300; ++i) {
        M.Value(QStringLiteral("Font %1 (TrueType)").arg(i), QStringLiteral("font%1.ttf").arg(i));
        if (i % 2 == 0) GFiles << QStringLiteral("C:\\windows\\Fonts\\font%1.ttf").arg(i);
    }
    for (const char* help :
         {"Software\\Microsoft\\Windows\\Help", "Software\\Microsoft\\Windows\\HTML Help"}) {
        M.Key(QLatin1String(help));
        for (int i = 0; i < 200; ++i) {
            M.Value(QStringLiteral("help%1.hlp").arg(i), QStringLiteral("C:\\Program Files\\Help%1").arg(i));
            if (i % 2 == 0) GFiles << QStringLiteral("C:\\Program Files\\Help%1\\help%1.hlp").arg(i);
        }
    }
    for (int i = 0; i < 300; ++i) {
        const QString folder = QStringLiteral("C:\\Program Files\\AppPath%1").arg(i);
        M.Key(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\app%1.exe").arg(i));
        M.Value("", folder + QStringLiteral("\\app%1.exe").arg(i));
        M.Value("Path", folder + u';');
        if (i % 3 == 0) GFiles << folder + QStringLiteral("\\app%1.exe").arg(i);
        M.Key(QStringLiteral("Software\\Classes\\Applications\\prog%1.exe\\shell\\open\\command").arg(i));
        M.Value("", '"' + folder + QStringLiteral("\\prog%1.exe\" \"%%1\"").arg(i));
        if (i % 3 == 1) GFiles << folder + QStringLiteral("\\prog%1.exe").arg(i);
        M.Key(QStringLiteral("Software\\Classes\\Applications\\bare%1.exe").arg(i));
        if (i % 2 == 0) M.Value("NoOpenWith", "");
    }
    // Program identifiers of classes registered or not, with servers present or not.
    for (int i = 0; i < 1000; ++i) {
        const QString guid = QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(i, 8, 10, QChar('0'));
        const QString folder = QStringLiteral("C:\\Program Files\\Com%1").arg(i);
        M.Key(QStringLiteral("Software\\Classes\\Maker.Doc%1\\CLSID").arg(i));
        M.Value("", guid);
        M.Key(QStringLiteral("Software\\Classes\\Maker.Doc%1\\shell\\open\\command").arg(i));
        M.Value("", folder + "\\viewer.exe %1");
        if (i % 2 == 0) {
            M.Key("Software\\Classes\\CLSID\\" + guid + "\\InprocServer32");
            M.Value("", folder + "\\server.dll");
        }
        if (i % 3 == 0) GFiles << folder + "\\viewer.exe" << folder + "\\server.dll";
    }
    M.Key("System\\ControlSet001\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules");
    for (int i = 0; i < 500; ++i) {
        const QString app = QStringLiteral("C:\\Program Files\\Net%1\\net.exe").arg(i);
        M.Value(QStringLiteral("{Rule%1}").arg(i),
                QStringLiteral("v2.10|Action=Allow|Active=TRUE|Dir=In|App=%1|Name=Net %2|").arg(app).arg(i));
        if (i % 2 == 0) GFiles << app;
    }
}

// --- The set-up ------------------------------------------------------------------

struct TSetUp {
    std::unique_ptr<THiveScrubIgnoreListBuilder> Builder;
    std::unique_ptr<TRegistryDataAnalyzer> Analyzer;
    TScanOptions Options;
};

void MakeSetUp(TSetUp& S) {
    S.Builder = std::make_unique<THiveScrubIgnoreListBuilder>(true);
    S.Builder->SetSafetySetting(ssMostAggressive);
    S.Builder->BuildLists();
    S.Options.Windows64bits = true;
    S.Options.SafetySetting = ssMostAggressive;
    S.Options.RunMode = 2;
    S.Options.ConfDir = kSettings;
    S.Analyzer = std::make_unique<TRegistryDataAnalyzer>();
    S.Analyzer->SetHSILB(S.Builder.get());
    S.Analyzer->SetOptions(S.Options);
    TFastStringList exts;
    for (const char* ext : {".exe", ".dll", ".ico", ".txt", ".ini"}) exts.Add(QLatin1String(ext));
    S.Analyzer->SetCommonData(&exts, nullptr, nullptr, nullptr, nullptr);
}

// The module in its thread, both passes, to its end; the findings handed over.
int RunThread(TSetUp& S, int Module) {
    TFastRegistryCache accessorCache;
    TScanOptions options;
    CopyTScanOptions(options, S.Options);
    options.ScanModule = Module;
    THiveScrub* thread = THiveScrub::Create(0, QStringLiteral("T1"), options, &accessorCache,
                                            S.Analyzer.get(), S.Builder.get());
    int findings = 0;
    bool ended = false;
    thread->OnAddNewItem = [&](TThread*, const QString&, const TRegistryError&) { ++findings; };
    thread->OnTerminate = [&](TThread*, const QString&, int) { ended = true; };
    const std::shared_ptr<TThreadEndSignal> end = thread->EndSignal();
    thread->Start();
    // Served as a waiting message loop serves it: the hand-overs as they
    // come, the thread's core left to it meanwhile.
    end->Wait();
    return ended ? findings : -1;
}

using TScans = std::vector<std::function<void(TRegistrySpecialScanners&, bool)>>;

// The module's scans alone on one object, both passes, redirection off in the first.
int RunScans(TSetUp& S, const TScans& Scans) {
    TFastRegistryCache accessorCache;
    TRegistrySpecialScanners scanner(S.Analyzer.get(), &accessorCache, QStringLiteral("T2"));
    scanner.SetOptions(S.Options);
    {
        TWow64FsRedirectionOff off;
        for (const auto& scan : Scans) scan(scanner, true);
    }
    for (const auto& scan : Scans) scan(scanner, false);
    return scanner.Errors().ItemCount();
}

// A branch of the plain pass: a key, how deep below it (-1: all the way) and
// at most how many keys of each of its sub-keys' branches (0: no limit).
struct TBranch {
    QString Key;
    int Depth;
    int KeysPerSubKey = 0;
};

// Opens each key of the branches (read from the data file first, when the
// module reads one) and judges each value's data (and each
// value name) once with AnalyzeData; the invalid verdicts counted.
int PlainPass(TSetUp& S, const std::vector<TBranch>& Branches, const QString& ReadsFile,
              TProtectedIniFile Kind) {
    if (!ReadsFile.isEmpty()) {
        // The keys come from the file: it is read once, as the scan reads it.
        TFastIniFileEx db;
        if (db.LoadFromFile(kSettings + "\\" + ReadsFile, ProtectedIniFilePassword(Kind)) != 0) return -1;
    }
    TFastRegistryCache accessorCache;
    TRegistryDataAnalyzer analyzer;
    analyzer.CopyFrom(*S.Analyzer);
    analyzer.SetOptions(S.Options);
    int invalid = 0;
    for (bool native : {true, false}) {
        TFastRegistry reg(true, 1, native, true);
        reg.SetupCacheMode(&accessorCache);
        int budget = 0;
        std::function<void(const QString&, int)> visit = [&](const QString& Key, int Depth) {
            if (budget == 0 || !reg.OpenKey(Key)) return;
            if (budget > 0) --budget;
            TStringList values, keys;
            reg.GetValueNames(values);
            for (int i = 0; i < values.Count(); ++i) {
                if (analyzer.AnalyzeData(reg.ReadValueEx(values[i])).Filename == arInvalid) ++invalid;
                if (!values[i].isEmpty() && analyzer.AnalyzeData(values[i]).Filename == arInvalid) ++invalid;
            }
            if (Depth == 0) return;
            reg.GetKeyNames(keys);
            for (int i = 0; i < keys.Count(); ++i) visit(Key + u'\\' + keys[i], Depth - 1);
        };
        for (const TBranch& branch : Branches) {
            if (branch.KeysPerSubKey == 0) {
                budget = -1;
                visit(branch.Key, branch.Depth);
                continue;
            }
            if (!reg.OpenKey(branch.Key)) continue;
            TStringList keys;
            reg.GetKeyNames(keys);
            for (int i = 0; i < keys.Count(); ++i) {
                budget = branch.KeysPerSubKey;
                visit(branch.Key + u'\\' + keys[i], -1);
            }
        }
    }
    return invalid;
}

struct TModuleBench {
    int Module;
    const char* Name;
    TScans Scans;
    std::vector<TBranch> Branches;
    // The data file the module reads, in the settings folder.
    QString ReadsFile = QString();
    TProtectedIniFile Kind = pifMetaDB;
};

void FastMRUs(TRegistrySpecialScanners& S, bool Do64BitView) {
    S.Scan_MRUs1(true, Do64BitView);
}
void FullMRUs(TRegistrySpecialScanners& S, bool Do64BitView) {
    S.Scan_MRUs1(false, Do64BitView);
}

// The build's history definitions into the settings folder (C:\\Settings) of
// the machine folder Root.
bool InstallHistoryCleaner(const QString& Root) {
    return QFile::copy(QStringLiteral(VEXLO_HISTORY_CLEANER_XDAT),
                       Root + "/drive_c/Settings/HistoryCleaner.xdat");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetMainThread();
    QTemporaryDir folder;
    if (!LayOutBenchMachine(folder.path(), QStringLiteral("Settings"))) return 1;
    THive machine, user;
    machine.Text = GeneratedHive("REGISTRY\\\\Machine", 36000, 3, 1);
    user.Text = GeneratedHive("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", 3600, 3, 2);
    ProgramReferences(machine, user);
    Machine(machine, user);
    HistoryMachine(machine, user);
    const auto write = [&](const char* File, const QByteArray& Text) {
        QFile file(folder.filePath(QLatin1String(File)));
        return file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size();
    };
    if (!write("system.reg", machine.Text) || !write("user.reg", user.Text)) return 1;
    for (const QString& file : GFiles) {
        QString host = file.mid(3).replace(u'\\', u'/');
        const QString path = folder.filePath("drive_c/" + host);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write("MZ");
    }
    if (!InstallHistoryCleaner(folder.path())) {
        std::fprintf(stderr, "cannot copy %s\n", VEXLO_HISTORY_CLEANER_XDAT);
        return 1;
    }
    auto opened = OpenBenchMachine(folder.path());
    if (!opened) return 1;
    Detect64bitWindows();
    if (!SealMetaDB()) {
        std::fprintf(stderr, "cannot seal the software meta database\n");
        return 1;
    }
    std::printf("a machine of %d keys below HKLM\\Software, %d existing files\n", 36000, int(GFiles.size()));

    TSetUp setUp;
    MakeSetUp(setUp);
    const QString hklm = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    const QString hkcu = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    std::vector<TBranch> metaDB;
    for (int s = 0; s < 30; ++s)
        metaDB.push_back({QStringLiteral("HKEY_CURRENT_USER\\Software\\Meta Soft %1").arg(s), -1});
    const std::vector<TModuleBench> modules = {
        {hsmFileExtensions,
         "module 3 (file types)",
         {&TRegistrySpecialScanners::Scan_FileExtensions},
         {{hkcu + "Explorer\\FileExts", 0, 51},
          {"HKEY_CURRENT_USER\\Software\\Classes", 0, 51},
          {hklm + "Explorer\\FileExts", 0, 51},
          {"HKEY_LOCAL_MACHINE\\Software\\Classes", 0, 51}}},
        {hsmFonts,
         "module 4 (fonts)",
         {&TRegistrySpecialScanners::Scan_Fonts},
         {{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0},
          {hklm + "Fonts", 0}}},
        {hsmMenuOrder,
         "module 5 (menu order)",
         {&TRegistrySpecialScanners::Scan_MenuOrder},
         {{hkcu + "Explorer\\MenuOrder", -1}}},
        {hsmHelpFiles,
         "module 8 (help files)",
         {&TRegistrySpecialScanners::Scan_HelpFiles},
         {{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help", 0},
          {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\HTML Help", 0}}},
        {hsmAppPaths,
         "module 9 (application paths)",
         {&TRegistrySpecialScanners::Scan_AppPaths},
         {{hklm + "App Paths", 1}}},
        {hsmOpenWith,
         "module 10 (Open With)",
         {&TRegistrySpecialScanners::Scan_OpenWith},
         {{"HKEY_CLASSES_ROOT\\Applications", 1}}},
        // Run once, in the normal pass, as the thread runs it.
        {hsmOLE,
         "module 13 (COM registrations)",
         {[](TRegistrySpecialScanners& Scanner, bool Do64BitView) {
             if (!Do64BitView) Scanner.Scan_OLE();
         }},
         {{"HKEY_CLASSES_ROOT", 4}}},
        {hsmDeepSoftwareTrace,
         "module 14 (deep trace)",
         {&TRegistrySpecialScanners::Scan_DeepSoftwareTraceScan},
         {{"HKEY_CLASSES_ROOT\\Applications", 4},
          {"HKEY_LOCAL_"
           "MACHINE\\SYSTEM\\ControlSet001\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRule"
           "s",
           0},
          {"HKEY_CLASSES_ROOT\\CLSID", 5},
          {"HKEY_CLASSES_ROOT\\AppID", 5},
          {"HKEY_CLASSES_ROOT\\ProgID", 5},
          {"HKEY_CLASSES_ROOT\\TypeLib", 5}}},
        {hsmAddRemove,
         "module 2 (Add/Remove list)",
         {&TRegistrySpecialScanners::Scan_AddRemove},
         {{hklm + "Uninstall", -1},
          {hklm + "App Management\\ARPCache", 1},
          {hkcu + "Uninstall", -1},
          {hkcu + "App Management\\ARPCache", 1}}},
        {hsmUninstallRunSoftware,
         "module 6 (uninstall, run, software keys)",
         {&TRegistrySpecialScanners::Scan_UninstallKeys, &TRegistrySpecialScanners::Scan_RunKeys,
          &TRegistrySpecialScanners::Scan_Software},
         {{hklm + "Uninstall", -1},
          {hkcu + "Uninstall", -1},
          {hklm + "Run", 0},
          {hklm + "RunOnce", 0},
          {hkcu + "Run", 0},
          {hkcu + "RunOnce", 0},
          {"HKEY_LOCAL_MACHINE\\Software", 0, 51},
          {"HKEY_CURRENT_USER\\Software", 0, 51}}},
        {hsmSoftwareLeftOvers,
         "module 7 (software left-overs)",
         {&TRegistrySpecialScanners::Scan_SoftwareLeftOvers},
         metaDB,
         QStringLiteral("MetaDB.xdat"),
         pifMetaDB},
        {hsmShared,
         "module 11 (shared tools and DLLs)",
         {&TRegistrySpecialScanners::Scan_Shared1, &TRegistrySpecialScanners::Scan_Shared2},
         {{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools", -1}, {hklm + "SharedDlls", 0}}},
        // The software branches four levels down (two in fast mode), and the
        // keys of Windows' own lists the definitions name.
        {hsmMRUs,
         "module 12 (history lists, full depth and definitions)",
         {&FullMRUs, &TRegistrySpecialScanners::Scan_MRUs2},
         {{"HKEY_CURRENT_USER\\Software", 3},
          {"HKEY_LOCAL_MACHINE\\Software", 3},
          {hkcu + "Explorer\\RecentDocs", -1},
          {hkcu + "Explorer\\RunMRU", 0},
          {hkcu + "Explorer\\ComDlg32", -1},
          {hkcu + "Applets", -1}},
         QStringLiteral("HistoryCleaner.xdat"),
         pifHistoryCleaner},
        {hsmMRUsSecond,
         "module 15 (history lists, fast)",
         {&FastMRUs},
         {{"HKEY_CURRENT_USER\\Software", 1}, {"HKEY_LOCAL_MACHINE\\Software", 1}}},
    };
    // What a thread costs that scans nothing: its staggered start, its
    // screen ticks and the 500 ms before its last count report.
    int none = 0;
    const double idleMs = MedianMs(
        kRuns, [&] { return RunThread(setUp, 99); }, none);
    std::printf("a module thread that scans nothing: %.2f ms\n", idleMs);
    std::printf(
        "\n== the targeted scans, both passes, beside a plain pass per view over what each reads ==\n");
    // An optional module number runs that module alone (for a profiler's run).
    const int only = argc > 1 ? QByteArray(argv[1]).toInt() : 0;
    for (const TModuleBench& m : modules) {
        if (only != 0 && m.Module != only) continue;
        int threadFindings = 0, scanFindings = 0, plainInvalid = 0;
        const double plainMs = MedianMs(
            kRuns, [&] { return PlainPass(setUp, m.Branches, m.ReadsFile, m.Kind); }, plainInvalid);
        const double scansMs = MedianMs(
            kRuns, [&] { return RunScans(setUp, m.Scans); }, scanFindings);
        const double threadMs = MedianMs(
            kRuns, [&] { return RunThread(setUp, m.Module); }, threadFindings);
        std::printf(
            "%s: %d findings handed over (%d in the scans' list), %d invalid verdicts in the plain pass\n",
            m.Name, threadFindings, scanFindings, plainInvalid);
        Report("  thread, less an idle thread's time", threadMs - idleMs, "plain pass", plainMs);
        Report("  thread, as it runs", threadMs, "plain pass", plainMs);
        Report("  the scans alone on one object", scansMs, "plain pass", plainMs);
    }
    std::printf("aim: each module within 2x its plain pass\n");
    if (only == 0 && !BenchSoftwareListingsOnOwnMachine()) {
        std::fprintf(stderr, "cannot make the software listings' machine\n");
        return 1;
    }
    SetCurrentMachine(nullptr);
    return 0;
}
