/*
 * Runs the start-up jobs one after another, at most once per run, and holds the code of most of
 * them. The ignore words read in step 1 are handed to the folder detector in step 3, and step 6
 * copies that detector's search folders into the global list, so these three must keep their
 * order. The jobs share Tools, Env and GlobalVars and take no lock of their own. A job whose Tools
 * object is absent does nothing lasting, so the start-up goes on without it.
 */
#include "core/core_unit.h"

#include <QCoreApplication>
#include <cmath>

#include "core/cust_types.h"
#include "core/settings_manager.h"
#include "core/system_helpers.h"
#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/shortcut_unit.h"
#include "foundation/string_utils.h"
#include "foundation/system_dir_detector.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/clock.h"
#include "platform/conversions.h"

const char* const kCommonDataSections[4] = {"CommonFileExts", "SpecialFileExts", "FileNames", "DirNames"};
const char* const kJunkDataSection = "JunkData";

namespace {

std::function<void(int Step)> GStepHook;

// The registry accessor's caller number of the start-up job.
constexpr int kCallerID = 4109;

// Words serves two purposes: it feeds both global lists here and stays filled for
// StartFolderDetector. An empty list leaves the data of the global lists as it was.
void LoadGlobalIgnoreList(TFastStringList& Words) {
    if (!Tools.Settings || !GlobalVars.GlobalIgnoreList || !GlobalVars.GlobalIgnoreListEM) return;
    const QString name = QStringLiteral("GlobalIgnoreList");
    Tools.Settings->SetStrings(name, name, nullptr, Words);
    if (Words.IsEmpty()) return;
    DirListFilter(&Words);
    // Tested a second time because the filter may have removed the last word.
    if (Words.IsEmpty()) return;
    GlobalVars.GlobalIgnoreList->SetData(&Words, false);
    GlobalVars.GlobalIgnoreListEM->SetData(&Words, false);
}

// An existing detector is kept as it is, even when IgnoreWords differs from the words it was made
// with.
void StartFolderDetector(const TFastStringList& IgnoreWords) {
    if (Tools.SystemDirs) return;
    Tools.SystemDirs =
        new TSystemDirDetector(QCoreApplication::instance(), Env.AppDirs.CacheDir, &IgnoreWords);
}

bool IsTextValue(TFastRegistry& Registry, const QString& Name) {
    const TRegDataType type = Registry.GetDataType(Name);
    return type == frdString || type == frdExpandString;
}

// The hook comes before the work, so with number 6 it sees the state that step 5 left behind.
void Step(int Number, const std::function<void()>& Work) {
    if (GStepHook) GStepHook(Number);
    Work();
}

}  // namespace

// An empty function switches the hook off, since Step tests it before the call.
void SetRunOnceOnStartupStepHook(std::function<void(int Step)> Hook) {
    GStepHook = std::move(Hook);
}

void RunOnceOnStartup() {
    if (RunOnceOnStartupDone) return;
    // Set before the first step, so a call that arrives while a step is still running returns at
    // once instead of starting the jobs again.
    RunOnceOnStartupDone = true;
    // Declared outside the steps because step 1 fills it and step 3 reads it.
    TFastStringList ignoreWords;
    Step(1, [&] { LoadGlobalIgnoreList(ignoreWords); });
    Step(2, [] { SetupRDA(); });
    Step(3, [&] { StartFolderDetector(ignoreWords); });
    Step(4, [] { UnsetupDovekitor(); });
    Step(5, [] { SetupUninstallerShortcuts(); });
    Step(6, [] { UpdateGlobalVars_SearchDirs(); });
    Step(7, [] { UpdateRunStatistics(); });
    Step(8, [] {
        if (Tools.RegistryCache)
            LoadRegistryCache(Tools.RegistryCache, Tools.RegistryDataAnalyzer, Env.AppDirs.CacheDir);
    });
    Step(9, [] {
        if (Tools.Settings)
            Tools.Settings->AddData(QStringLiteral("Misc"), QStringLiteral("ShowOnce"),
                                    QStringLiteral("RestartHX"), false);
    });
    Step(10, [] { VerifyTagSystemStorageFile(); });
}

// --- The analyzer's data files -------------------------------------------------

namespace {

// A protected data file of the cache folder, loaded under its password; false
// (the store empty) when it is missing, far larger than the program writes,
// damaged, cut or of another password.
bool LoadDataFile(const QString& Filename, TProtectedIniFile File, TFastIniFileEx& Store) {
    if (!SafeFileExists(Filename)) return false;
    // The size is checked before loading, so an oversized file is never read. The limit is 4 << 20
    // = 4,194,304 bytes; a file of exactly that size still passes, an empty one does not.
    const qint64 size = GetFileSize(Filename);
    if (size <= 0 || size > kDataFileLimit) return false;
    return Store.LoadFromFile(Filename, ProtectedIniFilePassword(File)) == 0;
}

}  // namespace

void SetupRDA() {
    TFastStringList commonExts, specialExts, fileNames, dirNames, junkData;
    // The order must match kCommonDataSections, as one index picks both the section and the list
    // it fills: index 2 reads "FileNames" into fileNames.
    TStringList* common[4] = {&commonExts, &specialExts, &fileNames, &dirNames};
    const QString& cacheDir = Env.AppDirs.CacheDir;
    const QString name = QStringLiteral("0");
    TFastIniFileEx commonData;
    if (LoadDataFile(cacheDir + QStringLiteral("ComDa.dat"), pifCommonData, commonData))
        for (int i = 0; i < 4; ++i)
            commonData.GetList(QLatin1String(kCommonDataSections[i]), name, *common[i]);
    TFastIniFileEx junk;
    if (LoadDataFile(cacheDir + QStringLiteral("JD.dat"), pifJunkData, junk))
        junk.GetList(QLatin1String(kJunkDataSection), name, junkData);
    if (!Tools.RegistryDataAnalyzer) return;
    // An empty list is handed on as none: the analyzer and its file-name
    // extractor keep their own data of that role.
    const auto given = [](const TStringList& List) { return List.IsEmpty() ? nullptr : &List; };
    Tools.RegistryDataAnalyzer->SetCommonData(given(commonExts), given(specialExts), given(fileNames),
                                              given(dirNames), given(junkData));
}

void SetupRegistryDataAnalyzer() {
    if (!Tools.RegistryDataAnalyzer) return;
    TScanOptions options;
    // The present options are copied first and set back as a whole, so everything but the two
    // fields changed below keeps its value.
    CopyTScanOptions(options, Tools.RegistryDataAnalyzer->Options());
    options.Windows64bits = Env.Information.Windows.Win64bit;
    options.SafetySetting = ssDefault;
    Tools.RegistryDataAnalyzer->SetOptions(options);
}

// --- Settings files and statistics ---------------------------------------------

void VerifyTagSystemStorageFile() {
    // The test is for the file, not for its entries: an existing file is left alone even if it has
    // no width or height.
    if (!Tools.Settings || SafeFileExists(Env.AppDirs.ConfigDir + QStringLiteral("TagSystem.dat"))) return;
    const QString section = QStringLiteral("TagSystem"), editor = QStringLiteral("editor");
    Tools.Settings->GetData(section, editor, QStringLiteral("width"), "331");
    Tools.Settings->GetData(section, editor, QStringLiteral("height"), "396");
}

void UpdateRunStatistics() {
    if (!Tools.Settings || !Tools.Settings->GetData(QStringLiteral("Interface"), QStringLiteral("Settings"),
                                                    QStringLiteral("ShowStats"), true))
        return;
    const QString section = QStringLiteral("Statistics"), general = QStringLiteral("General");
    // A stored text that is no number reads as the default 0, so the count then starts again at 1.
    const qint32 startups = Tools.Settings->GetData(section, general, QStringLiteral("Startups"), qint32(0));
    Tools.Settings->AddData(section, general, QStringLiteral("Startups"), qint32(startups + 1));
    const double firstRun = Tools.Settings->GetData(section, general, QStringLiteral("FirstRun"), 0.0);
    // The date is stored as a number, with 0 for "not set". Rounding makes anything between -0.5
    // and 0.5 count as not set: 0.4 is replaced by the present time, 45000.3 stays.
    if (std::round(firstRun) == 0)
        Tools.Settings->AddData(section, general, QStringLiteral("FirstRun"), DateTimeFromQt(PlatformNow()));
}

void UpdateGlobalVars_SearchDirs() {
    if (!Tools.SystemDirs) return;
    const std::unique_ptr<TFastStringList> ignored = GetIgnoredDrives2();
    const std::unique_ptr<TFastStringList> dirs = Tools.SystemDirs->GetSearchDirs(ignored.get());
    // The list object is made once and then only emptied and refilled, so a pointer to it stays
    // valid across later updates.
    if (!GlobalVars.SearchDirs) GlobalVars.SearchDirs = std::make_unique<TFastStringList>();
    GlobalVars.SearchDirs->Clear();
    GlobalVars.SearchDirs->AddStrings(*dirs);
}

// --- Left-overs and shortcuts ---------------------------------------------------

void UnsetupDovekitor() {
    TFastRegistry registry(false, kCallerID);
    registry.FLazyWrite = false;
    if (registry.OpenKey(QStringLiteral("HKEY_LOCAL_MACHINE\\System\\Setup"))) {
        const QString name = QStringLiteral("CmdLine");
        // The type is tested before the text is read, so a binary or numeric "CmdLine" is not
        // touched.
        if (registry.ValueExists(name) && IsTextValue(registry, name)) {
            const QString command = registry.ReadStringEx(name);
            // A part match, because the command may carry a path and arguments:
            // "C:\Tools\DOVEKIT.EXE /x" counts too.
            if (!command.isEmpty() && command.contains(QLatin1String("Dovekit.exe"), Qt::CaseInsensitive)) {
                registry.WriteString(name, QString());
                // Reset only together with the command; when another program owns "CmdLine", its
                // "SetupType" must stay as well.
                registry.WriteInteger(QStringLiteral("SetupType"), 0);
            }
        }
        // Closed here because the same accessor opens the Run key next.
        registry.CloseKey();
    }
    if (registry.OpenKey(
            QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"))) {
        const QString value = QStringLiteral("zq88 Halvix Dovekit");
        if (registry.ValueExists(value)) registry.DeleteValue(value);
        registry.CloseKey();
    }
}

void SetupUninstallerShortcuts() {
    try {
        const QString& appDir = Env.AppDirs.AppDir;
        // Without the program folder the paths below would become relative ones.
        if (appDir.isEmpty()) return;
        const QString title = QStringLiteral("Uninstall");
        const QString program = appDir + QStringLiteral("Uninstall\\Uninstall.exe");
        const QString arguments =
            QStringLiteral(" /U:\"") + appDir + QStringLiteral("Uninstall\\uninstall.xml\"");
        // Only the presence of the link is tested; an existing one is not compared with the
        // present target. One try block covers both links, so an exception while making this one
        // skips the other too.
        if (!SafeFileExists(appDir + QStringLiteral("Uninstall.lnk")))
            ShortcutUnit::CreateShortcut(title, appDir, title, program, arguments, QString());
        const QString folder = appDir + QStringLiteral("Uninstall\\");
        if (!SafeFileExists(folder + QStringLiteral("Uninstall.lnk")) && SafeDirectoryExists(folder))
            ShortcutUnit::CreateShortcut(title, folder, title, program, arguments, QString());
    } catch (...) {
    }
}
