/*
 * Takes the program from process start to exit code: it finds the folders, fills the shared
 * records Env, Tools and GlobalVars, shows the first window, runs the Qt event loop and then takes
 * everything down. StartApplication opens the machine and passes it to RunApplication, which calls
 * RunOnce for each run and goes round again while a restart is requested. Within a run, folders
 * and settings come first, then the environment, the services and the language, since later steps
 * read what earlier ones stored. TerminateApplication tells the workers to stop and posts the
 * quit; joining them and freeing the records follow in RunOnce.
 */
#include "core/start_up.h"

#include <QApplication>
#include <QListWidget>
#include <QWidget>
#include <cstdio>

#include "components/adv_outlook_list_sorter.h"
#include "core/core_unit.h"
#include "core/default_form_actions.h"
#include "core/file_verificator.h"
#include "core/message_manager.h"
#include "core/program_translator.h"
#include "core/safety_net.h"
#include "core/settings_manager.h"
#include "core/system_helpers.h"
#include "core/trans_handler.h"
#include "core/translation_interface.h"
#include "core/window_registry.h"
#include "core/xform.h"
#include "foundation/assert_unit.h"
#include "foundation/core_services.h"
#include "foundation/debug_log.h"
#include "foundation/fast_ini_file.h"
#include "foundation/fast_ini_saver.h"
#include "foundation/file_creation.h"
#include "foundation/file_system_cache.h"
#include "foundation/file_utils.h"
#include "foundation/safe_delete.h"
#include "foundation/shortcut.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "foundation/system_dir_detector.h"
#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/software_functions.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/message_box.h"
#include "platform/privileges.h"
#include "platform/program_process.h"
#include "platform/threads.h"
#include "platform/window_view.h"

namespace {

// The build may name another service; it is reached over https, so that a
// reply cannot be changed on its way.
#ifndef VEXLO_WEB_SERVICE_BASE
#define VEXLO_WEB_SERVICE_BASE "https://vexlo.invalid/"
#endif
// The macro's text is used as it stands and has to end in "/", because HomepageUrl appends its
// path directly; SetWebServiceBase adds a missing slash itself.
QString GWebServiceBase = QStringLiteral(VEXLO_WEB_SERVICE_BASE);
// Borrowed, not owned. ForgetTheRun sets it back to null so that the next run in the same process
// does not find a window of the last one.
QWidget* GMainForm = nullptr;

bool SameText(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Matches exactly three characters such as "C:\"; "C:" without the backslash is not taken for a
// root.
bool IsDriveRoot(const QString& Dir) {
    return Dir.size() == 3 && Dir[1] == u':' && Dir[2] == u'\\';
}

// Only the preference files directly in the settings folder's "Preferences\"
// may go.
bool IsPreferenceFile(const QString& Filename) {
    const QString folder = Env.AppDirs.ConfigDir + QStringLiteral("Preferences\\");
    // With an empty ConfigDir the folder would be the bare "Preferences\", so nothing passes then.
    // The length test turns away the folder itself, which has no file name after it.
    if (Env.AppDirs.ConfigDir.isEmpty() || Filename.size() <= folder.size() ||
        !SameText(Filename.left(folder.size()), folder))
        return false;
    const QString name = Filename.mid(folder.size());
    // Both separators are refused in the rest of the path, so with the folder
    // "C:\App\Settings\Preferences\" the name "a.dat" passes, while "sub\a.dat" and "..\a.dat" do
    // not.
    return !name.contains(u'\\') && !name.contains(u'/') &&
           name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive);
}

// The program's settings folder or something in it, which no removal touches
// (but the preference files).
bool IsInSettingsFolder(const QString& Path) {
    const QString& folder = Env.AppDirs.ConfigDir;
    if (folder.isEmpty()) return false;
    // Both sides are brought to the safety net's normal form before they are compared. If either
    // cannot be, a plain prefix test that ignores case decides instead.
    QString normal, normalFolder;
    if (!TSafetyNet::NormalPath(Path, normal) || !TSafetyNet::NormalPath(folder, normalFolder))
        return Path.startsWith(folder, Qt::CaseInsensitive);
    // The added backslash keeps a sibling whose name only starts alike out: "C:\App\Settings2" is
    // not inside "C:\App\Settings".
    return normal == normalFolder || normal.startsWith(normalFolder + u'\\');
}

void HideVisibleWindows() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->hide();
}

}  // namespace

// --- Program folders ------------------------------------------------------

QString FixPath(const QString& Path, TAppPathType PathType) {
    QString result = Path.trimmed();
    // Only a drive letter with colon and backslash counts as absolute. Anything else is placed
    // under the program's folder, even with a leading backslash: "\Cache\" becomes
    // "C:\App\\Cache\" and, with the doubled backslash folded, "C:\App\Cache\".
    const bool absolute = result.size() >= 3 && result[1] == u':' && result[2] == u'\\';
    if (!absolute) {
        result = result.size() < 2 ? Env.AppDirs.AppDir + u'\\' + result : Env.AppDirs.AppDir + result;
        result.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    }
    // Callers append file names directly to the result, so it has to end in a backslash.
    if (!result.endsWith(u'\\')) result += u'\\';
    // A path that is no valid file name, as from a damaged setting, is replaced by the standard
    // folder for PathType, so the start-up goes on with a usable path.
    if (!IsValidFilename(result)) result = Env.AppDirs.AppDir + AppPathFallbackDir(PathType);
    if (!SafeDirectoryExists(result)) CreateDirEx(result);
    return result;
}

// Tries %TEMP%, then %TMP%. A value that still holds "%" was not expanded and is skipped. Success
// is judged by the folder being there after CreateDirectoryW, not by the call's result. When
// neither variable serves, the answer is "Temp\" in the program's folder, which is not made here
// but left to the background verifier, whose list holds TempDir.
QString PrepareTempDir() {
    for (const char* variable : {"%TEMP%", "%TMP%"}) {
        const QString value = ExpandEnvironmentString(QString::fromLatin1(variable));
        if (value.isEmpty() || value.contains(u'%') || !SafeDirectoryExists(value)) continue;
        const QString dir = WithTrailingBackslash(value) + QStringLiteral("zq88HX_2013\\");
        if (SafeDirectoryExists(dir)) return dir;
        CreateDirectoryW(dir, nullptr);
        if (SafeDirectoryExists(dir)) return dir;
    }
    return Env.AppDirs.AppDir + QStringLiteral("Temp\\");
}

// Needs Env.AppDirs filled. The loop stops before the last entry, so BackupDir has to stay last to
// be kept out of ClearReadOnly. With the folders set by InitProgramDirsAndSettingsManager, nine
// entries must exist; BackupDir falls away by position, TasksDir and SnapshotDir because they
// equal AppDir, and up to six are left to be cleared.
TProgramFolderLists ProgramFolderLists() {
    const TAppDirs& d = Env.AppDirs;
    TProgramFolderLists lists;
    lists.MustExist = {d.ConfigDir,
                       d.TempDir,
                       d.LangDir,
                       d.CacheDir,
                       d.TasksDir,
                       d.SnapshotDir,
                       d.ConfigDir + QStringLiteral("Preferences"),
                       d.AppDir + QStringLiteral("MainSettings.dat"),
                       d.BackupDir};
    // Clearing the flags of the program folder or a drive root would reach
    // every file below it.
    for (int i = 0; i < lists.MustExist.size() - 1; ++i) {
        const QString& entry = lists.MustExist[i];
        if (SameText(entry, d.AppDir) || IsDriveRoot(entry)) continue;
        lists.ClearReadOnly.append(entry);
    }
    return lists;
}

void InitProgramDirsAndSettingsManager() {
    QString program;
    GetModuleFileNameW(0, &program, 1024);
    // The trailing backslash matters: the code below appends file and folder names to AppDir
    // without a separator.
    Env.AppDirs.AppDir = WithTrailingBackslash(ExtractFilePath(program));
    Env.ProgramStarting = true;

    // "MainSettings.dat" names the settings folder.
    const QString mainSettings = Env.AppDirs.AppDir + QStringLiteral("MainSettings.dat");
    const QString defaultDir = QStringLiteral("\\Settings\\");
    QString settingsDir;
    const bool exists = SafeFileExists(mainSettings);
    {
        TFastIniFile store;
        if (exists && store.LoadFromFile(mainSettings) == irDone)
            settingsDir = store.GetData(QStringLiteral("SettingsDir"), QStringLiteral("Data"), defaultDir);
        // A value without any backslash is not taken for a folder and gives way to the default.
        // The default is saved only into a file that was already there; a missing
        // "MainSettings.dat" is not created at this point.
        if (settingsDir.isEmpty() || !settingsDir.contains(u'\\')) {
            settingsDir = defaultDir;
            store.AddData(QStringLiteral("SettingsDir"), QStringLiteral("Data"), settingsDir);
            // A file that failed to load is not written over (the store refuses).
            if (exists) store.SaveToFile(mainSettings, false);
        }
    }

    // FixPath needs AppDir, and the settings manager needs the finished folder, so neither step
    // can move up. The GetData calls below already go through the manager and store "\Cache\" and
    // "\Languages\" where no value exists yet.
    Env.AppDirs.ConfigDir = FixPath(settingsDir, aptConfigDir);
    Tools.Settings = new TSettingsManager(Env.AppDirs.ConfigDir);

    const QString directories = QStringLiteral("Directories");
    const QString programDirs = QStringLiteral("ProgramDirs");
    Env.AppDirs.CacheDir = FixPath(
        Tools.Settings->GetData(directories, programDirs, QStringLiteral("Cache"), "\\Cache\\"), aptCacheDir);
    Env.AppDirs.TasksDir = Env.AppDirs.AppDir;
    Env.AppDirs.SnapshotDir = Env.AppDirs.AppDir;
    Env.AppDirs.BackupDir = Env.AppDirs.AppDir;
    Env.AppDirs.LangDir = FixPath(
        Tools.Settings->GetData(directories, programDirs, QStringLiteral("Languages"), "\\Languages\\"),
        aptLanguageDir);
    Env.AppDirs.TempDir = PrepareTempDir();

    // The folders are made and freed of read-only flags in the background.
    const TProgramFolderLists lists = ProgramFolderLists();
    delete Tools.ThreadedFileVerificator;
    Tools.ThreadedFileVerificator = new TThreadedFileVerificator();
    Tools.ThreadedFileVerificator->ProcessFiles(lists.MustExist, lists.ClearReadOnly);
    // The start-up's threads read the machine (the verifier writes to it too):
    // they end before it is lent to Wine, since taking it back replaces the
    // registry, facts and environment they use.
    SetBeforeLendHook([] {
        // The hook looks the objects up in Tools when it is called, not when it is set, so it also
        // copes with a verifier or detector that has since been replaced or freed.
        if (Tools.ThreadedFileVerificator && Tools.ThreadedFileVerificator->IsProcessing())
            Tools.ThreadedFileVerificator->WaitFor();
        if (Tools.SystemDirs && Tools.SystemDirs->ThreadRunning()) Tools.SystemDirs->WaitFor();
    });
}

// --- Environment ----------------------------------------------------------

TWindowsVersionFlags WindowsVersionFlags(DWORD Major, DWORD Minor, DWORD Build, DWORD PlatformId,
                                         bool Win64) {
    TWindowsVersionFlags f;
    // On 64-bit Windows version 5.2 counts as WinXP; on 32-bit it sets no flag at all. Versions
    // beyond 6.2, such as 6.3 or 10.0, set none on either.
    if (Win64) {
        f.WinXP = Major == 5 && (Minor == 1 || Minor == 2);
        f.WinVista = Major == 6 && Build < 7000;
    } else {
        f.WinNT4 = Major == 4 && PlatformId == VER_PLATFORM_WIN32_NT;
        f.Win2k = Major == 5 && Minor == 0;
        f.WinXP = Major == 5 && Minor == 1 && Build <= 2600;
        // The build number separates neighbours: 5.1.2600 is WinXP, but 5.1 with a higher build
        // counts as WinVista. 6.1.7601 gives Win7 alone, because its build is not below 7000.
        f.WinVista = (Major == 6 && Build < 7000) || (Major == 5 && Minor == 1 && Build > 2600);
    }
    f.Win7 = Major == 6 && Minor == 1;
    f.Win8 = Major == 6 && Minor == 2;
    return f;
}

QString WebServiceBase() {
    return GWebServiceBase;
}

// Bases with and without the final slash end up the same, which HomepageUrl relies on.
void SetWebServiceBase(const QString& Base) {
    GWebServiceBase = Base.endsWith(u'/') ? Base : Base + u'/';
}

QString HomepageUrl() {
    return GWebServiceBase + QStringLiteral("services/app_enter.php?id=4&H=0");
}

// Needs the folders and Tools.Settings, so it runs after InitProgramDirsAndSettingsManager. Its
// own order counts too: the version flags are worked out before the ignore-list builder that is
// given them.
void DetectEnvironment() {
    AppStartTime = GetTickCount();
    const QString& appDir = Env.AppDirs.AppDir;
    // Develop mode takes both an attached debugger and the marker file; debug mode takes its
    // marker file alone.
    Env.DevelopMode = IsDebuggerPresent() && SafeFileExists(appDir + QStringLiteral("Developmode.dat"));
    Env.DebugMode = SafeFileExists(appDir + QStringLiteral("DebugMode.dat"));

    TWindowsInfo& windows = Env.Information.Windows;
    // Set explicitly because a restart runs this again in the same process, where RunTimeMode
    // would otherwise still be rtmTerminated from the last shut-down.
    windows.Win64bit = false;
    Env.RunTimeMode = rtmNormal;
    Env.SecuredStartup = ssNormalStartup;
    Env.ForceInitialSetup = false;
    Env.Information.VirtualEnv = IsVirtualRunEnvironment();

    GlobalVars.ApplicationMainForm = nullptr;
    GlobalVars.PageControlOnChangeEvents = std::make_unique<QList<QPair<QObject*, std::function<void()>>>>();
    GlobalVars.SearchDirs = std::make_unique<TFastStringList>();
    GlobalVars.FormOverlays = std::make_unique<QList<QObject*>>();
    GlobalVars.GlobalIgnoreList = std::make_unique<TIgnoreList>(false);
    GlobalVars.GlobalIgnoreListEM = std::make_unique<TIgnoreList>(false);
    GlobalVars.OpenedForms = std::make_unique<TFastStringList>(false, true, false);

    Tools.FileSystemCache = new TFileSystemCache();
    Tools.RegistryCache = new TRegistryCache();

    Env.TransRefProgDef = QStringLiteral("zq88/HXLite");
    Env.TransRefProgVer = QStringLiteral("2.1");
    Env.TransRefLangVer = QStringLiteral("3.4");

    if (!Env.DebugMode) SetProgramDebugLog(CreateProgramDebugLog(false));

    TSystemDirs& dirs = Env.Information.Dirs;
    dirs.Windows = GetWindowsDir();
    dirs.System = GetSystemDir();
    dirs.Desktop = GetDesktopDir();
    dirs.MyDocuments = GetMyDocumentsDir();
    Env.Information.System.FixedDrives = GetFixedDrives(false);
    Env.Information.System.ForeignDrives.clear();
    // Bit 0 of the mask stands for A:, bit 1 for B: and so on: a mask of 12 has bits 2 and 3 set,
    // so only "C:\" and "D:\" are tested. ForeignDrives receives the reason texts, not the drive
    // letters.
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        QString why;
        if ((drives & (1u << letter)) &&
            PathLeavesMachine(QString(QChar(u'A' + letter)) + QStringLiteral(":\\"), &why)) {
            Env.Information.System.ForeignDrives << why;
            DebugLogEntry(why);
        }
    }
    // Read with true as default, so a missing entry is stored as "True" on the first start.
    Env.SimpleGUImode = Tools.Settings->GetData(QStringLiteral("Interface"), QStringLiteral("Settings"),
                                                QStringLiteral("SimpleGUI"), true);

    OSVERSIONINFOW version;
    // If the call fails, the three numbers stay as the record held them, and the version text and
    // flags below are formed from those.
    if (GetVersionExW(&version)) {
        windows.MainVer = qint32(version.dwMajorVersion);
        windows.MinVer = qint32(version.dwMinorVersion);
        windows.BuildVer = qint32(version.dwBuildNumber);
    }
    windows.VerString =
        QStringLiteral("%1.%2.%3").arg(windows.MainVer).arg(windows.MinVer).arg(windows.BuildVer);
    windows.Win64bit = Is64bitWindows();
    windows.NativeProcessNote = NativeProcessReason();
    if (!windows.NativeProcessNote.isEmpty()) DebugLogEntry(windows.NativeProcessNote);
    const TWindowsVersionFlags flags =
        WindowsVersionFlags(DWORD(windows.MainVer), DWORD(windows.MinVer), DWORD(windows.BuildVer),
                            version.dwPlatformId, windows.Win64bit);
    windows.WinNT4 = flags.WinNT4;
    windows.Win2k = flags.Win2k;
    windows.WinXP = flags.WinXP;
    windows.WinVista = flags.WinVista;
    windows.Win7 = flags.Win7;
    windows.Win8 = flags.Win8;

    Tools.MsgManager = new TMessageManager();
    // The question text comes with the first language load.
    Tools.SafetyNet = new TSafetyNet(L.Confirmations[2]);
    // Created before the error verificator, which is handed this pointer two lines further down.
    Tools.HiveScrubIgnoreListBuilder = new THiveScrubIgnoreListBuilder(windows.Win7 || windows.Win8);
    Tools.RegistryDataAnalyzer = new TRegistryDataAnalyzer();
    Tools.RegistryErrorVerificator = new TRegistryErrorVerificator(Tools.HiveScrubIgnoreListBuilder);
    Tools.AdvOutlookListSorter = new TAdvOutlookListSorter();
    // The sorter and Sort_Settings get the same text, so that both work with one date format.
    const QString dateFormat = GetDateFormat();
    Tools.AdvOutlookListSorter->SetDateFormat(dateFormat);
    Sort_Settings.DateFormat = dateFormat;

    GlobalVars.HomepageUrl = HomepageUrl();
}

// The services look their objects up in Tools at each call, so they can be installed before the
// language is loaded and still answer when a record is gone. The answer is then the cautious one:
// a file or folder is dangerous, a setting has its default, a question is not agreed to.
void InstallCoreServices() {
    TCoreServices services;
    services.IsDangerousFile = [](const QString& Filename) {
        return !Tools.SafetyNet || Tools.SafetyNet->IsDangerousFile(Filename) ||
               (IsInSettingsFolder(Filename) && !IsPreferenceFile(Filename));
    };
    // The settings folder is protected here only when the folder itself is meant. As part of a
    // file's path it is left to IsDangerousFile, which knows the exception for preference files.
    services.IsDangerousDir = [](const QString& Dir, bool PartOfFilename) {
        return !Tools.SafetyNet || Tools.SafetyNet->IsDangerousDir(Dir, PartOfFilename) ||
               (!PartOfFilename && IsInSettingsFolder(Dir));
    };
    services.DebugMode = [] { return Env.DebugMode; };
    services.DevelopMode = [] { return Env.DevelopMode; };
    services.GlobalIgnoreList = []() -> const TIgnoreList* { return GlobalVars.GlobalIgnoreList.get(); };
    services.GetData = [](const QString& Section, const QString& SubSection, const QString& Name,
                          const QString& Def) {
        return Tools.Settings ? Tools.Settings->GetData(Section, SubSection, Name, Def) : Def;
    };
    services.ShowErrorMessage = [](QWidget* Form, const QString& Text) {
        if (Tools.MsgManager) Tools.MsgManager->ShowErrorMessage(Form, Text);
    };
    services.ShowConfirmation = [](QWidget* Form, const QString& Text, bool AllowCancel, bool AllowCaching) {
        // Without a message manager nobody can be asked, so the reply is a refusal: IDCANCEL where
        // the caller allows cancelling, otherwise IDNO, which such a caller has to expect.
        if (!Tools.MsgManager) return AllowCancel ? IDCANCEL : IDNO;
        return Tools.MsgManager->ShowConfirmation(Form, Text, AllowCancel, AllowCaching);
    };
    // Callers of the services count texts from 0, while the entries of L are taken one higher:
    // index 0 reads L.SaveListAs[1]. Code that uses L directly, as for L.Confirmations[2], does
    // not shift.
    services.SaveListAs = [](int Index) { return L.SaveListAs[Index + 1]; };
    services.Infos = [](int Index) { return L.Infos[Index + 1]; };
    services.Confirmations = [](int Index) { return L.Confirmations[Index + 1]; };
    services.ProductFullName = [] { return Product.FullName; };
    services.ProgramDir = [] { return Env.AppDirs.AppDir; };
    services.GetForm = [](QObject* Component) { return GetForm(Component); };
    SetCoreServices(services);
}

void InitLanguage() {
    Env.TranslationFile =
        DetermineTranslationFile(Env.AppDirs.ConfigDir, Env.AppDirs.LangDir, Env.TransRefProgDef,
                                 Env.TransRefProgVer, Env.TransRefLangVer);
    InitalizeTranslationInterface(Tools.Translator, L, 4);
    QString message;
    ChangeLanguage(Env.TranslationFile, message, true);
}

void InitalizeApplication() {
    // Windows then reports critical errors, such as a drive without a medium, to the calling code
    // instead of opening a box. It stands first because the steps below probe folders and drives.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    InitProgramDirsAndSettingsManager();
    DetectEnvironment();
    InstallCoreServices();
    InstallSystemHelperHooks();
    FormActionHooks().RunOnceOnStartup = [] { RunOnceOnStartup(); };
    InitLanguage();
}

// --- First window and the loop ----------------------------------------------

int FirstWindowNumber() {
    // Only the presence of the file decides, its content is not read. CacheDir has to be set
    // before this is called.
    return SafeFileExists(Env.AppDirs.CacheDir + QStringLiteral("FileCache.dat")) ? 153 : 106;
}

void SetAsMainForm(QWidget* Form) {
    GMainForm = Form;
}

QWidget* MainForm() {
    return GMainForm;
}

int StartApplicationVexlo() {
    QString program;
    GetModuleFileNameW(0, &program, 1024);
    Product.Version = GetFileVersion(program);
    Product.Name = QStringLiteral("Vexlo");
    Product.FullName = Product.Name + QStringLiteral(" [") + Product.Version + u']';
    QCoreApplication::setApplicationName(Product.Name);

    // Window 153 is created even when 106 is the one shown first, so that a main form is set in
    // both cases.
    xf2_CreateForm(153);
    if (xf2_IsCreated(153)) SetAsMainForm(xf2_to_TForm(153));
    const int first = FirstWindowNumber();
    if (!xf2_ShowForm(first, -1, 0)) {
        // No window is registered for the number yet.
        std::printf("first window %d is not built yet\n", first);
        std::fflush(stdout);
        // The event loop is still entered after this, so that the posted quit is delivered; its
        // result gives way to kExitNoFirstWindow.
        TerminateApplication(32316, false);
        QCoreApplication::exec();
        return kExitNoFirstWindow;
    }
    return QCoreApplication::exec();
}

void InitHiveScrubModuleList(const QList<int>& ScanModules, QListWidget* ModulesList) {
    if (!ModulesList) return;
    const auto internalError = [](const QString& Text) {
        if (Env.DevelopMode || Env.DebugMode) MessageBoxW(0, Text, ApplicationTitle(), MB_OK);
    };
    // Emptied before any check, so after an internal error the list shows no rows from an earlier
    // call.
    ModulesList->clear();
    // Window 3 is needed only for its check list, which supplies the captions, so it is created
    // here if it does not exist yet.
    if (!xf2_IsCreated(3)) xf2_CreateForm(3);
    TXForm* cleaner = xf2_IsCreated(3) ? xf2_to_TForm(3) : nullptr;
    if (!cleaner) {
        internalError(QStringLiteral("Internal Error ircml-a"));
        return;
    }
    auto* checks = cleaner->findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
    const int count = checks ? checks->count() : 0;
    if (count < 14) {
        internalError(QStringLiteral("Internal Error ircml-b-") + QString::number(count));
        return;
    }
    // The translated caption comes first; the check list's own text is used when there is no
    // translator or the translation is empty.
    const auto caption = [checks](int Index) {
        const QString translated = Tools.Translator
                                       ? Tools.Translator->ReadMultiItemTranslation(
                                             QStringLiteral("HiveScrubForm"), QStringLiteral("GH6rx4"), Index)
                                       : QString();
        return Trim(translated.isEmpty() ? checks->item(Index)->text() : translated);
    };
    static const char* const kRoots[] = {" (HKEY_LOCAL_MACHINE)", " (HKEY_CURRENT_USER)",
                                         " (HKEY_CURRENT_CONFIG)", " (HKEY_USERS)", " (HKEY_CLASSES_ROOT)"};
    for (const int module : ScanModules) {
        // Module 1 gets no row of its own. Modules 100 to 104 stand for its parts, one for each
        // registry root: 102 takes caption 1 and kRoots[2], which ends the row in "
        // (HKEY_CURRENT_CONFIG)".
        if (module == 1) continue;
        QString text;
        if (module >= 100 && module <= 104)
            text = caption(1) + QLatin1String(kRoots[module - 100]);
        else if (module >= 0 && module < count)
            text = caption(module);
        else {
            internalError(QStringLiteral("Internal Error ircml-") + QString::number(module));
            continue;
        }
        auto* progress = new TModuleProgressItem();
        // The list widget owns the progress object as its Qt parent, because the row's data holds
        // only a pointer and would not free it.
        progress->setParent(ModulesList);
        progress->Completed = false;
        progress->ThreadID = module;
        auto* item = new QListWidgetItem(u' ' + text, ModulesList);
        item->setData(Qt::UserRole, QVariant::fromValue<QObject*>(progress));
    }
    // Sorting by text comes last, so rows do not keep the order of ScanModules. A row's module is
    // found through the ThreadID of its progress object, not through its position.
    ModulesList->sortItems();
}

// --- Shut-down ------------------------------------------------------------

// Every worker still running is told to stop; the run's end waits for them.
void KillThreads(DWORD) {
    TerminateRunningThreads();
    SmartUpdate();
}

// Both silent modes follow RunTimeMode, so this has to be called again after that value changes.
void UpdateApplicationRunMode() {
    if (!Tools.MsgManager) return;
    const bool silent = Env.RunTimeMode != rtmNormal;
    Tools.MsgManager->SetSilentMode(silent);
    Tools.MsgManager->SetSuperSilentMode(silent);
}

namespace {

// The first call goes the whole way and sets RunTimeMode to rtmTerminated. A later call in the
// same run repeats only the silencing at the top, then marks the application as terminating and
// posts a single quit.
void TerminateApplicationSteps(bool WindowsShutdown) {
    StopSmartUpdate();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT |
                 SEM_NOOPENFILEERRORBOX);
    // Comes early so that the settings manager is in its shut-down phase, where a flush writes at
    // once instead of through the background saver.
    if (Tools.Settings) Tools.Settings->ProgramAboutToTerminate();
    if (Tools.MsgManager) {
        Tools.MsgManager->SetSuperSilentMode(true);
        Tools.MsgManager->SetSilentMode(true);
        Tools.MsgManager->ClearAll(true);
    }

    const bool second = Env.RunTimeMode == rtmTerminated;
    if (!second) {
        HideVisibleWindows();
        // With preferences kept for the session only, their files are deleted here. This is the
        // removal for which the core services exempt preference files from the protection of the
        // settings folder.
        if (Tools.Settings &&
            Tools.Settings->GetData(QStringLiteral("PrefSaving"), QStringLiteral("AutoSaving"),
                                    QStringLiteral("PerSessionOnly"), false)) {
            const QString preferences = Env.AppDirs.ConfigDir + QStringLiteral("Preferences\\");
            const auto files = ListFiles(preferences, false, QStringLiteral("*.dat"), true, 0, 0);
            for (int i = 0; i < files->Count(); ++i) SafeDeleteFile(files->Strings(i), false);
        }
    }
    if (second) {
        SetApplicationTerminating(true);
        PostQuitMessage(0);
        return;
    }
    Env.RunTimeMode = rtmTerminated;
    // The two pauses give workers time to end: 200 + 1000 ms when Windows is shutting down, 1000 +
    // 1000 ms otherwise.
    Sleep(WindowsShutdown ? 200 : 1000);
    // KillThreads ignores the number it is given. Each of the five rounds addresses all workers
    // running at that moment, so one started between two rounds is told as well.
    for (DWORD form : {4u, 15u, 5u, 10u, 100u}) KillThreads(form);
    Sleep(1000);
    if (!WindowsShutdown)
        for (int i = 0; i < 4; ++i) PostQuitMessage(0);
}

}  // namespace

void TerminateApplication(DWORD, bool WindowsShutdown) {
    // Whatever fails on the way out ends the shut-down where it failed, unreported.
    try {
        TerminateApplicationSteps(WindowsShutdown);
    } catch (...) {
    }
}

// --- The runs -------------------------------------------------------------

namespace {

// Gone with the run, as a new process would not have it.
void ForgetTheRun() {
    // A restart stays in the same process, so static caches, hooks and flags would carry answers
    // about the last machine state into the next run.
    ClearFilenameParserCache();
    Shortcut::S_GLOBAL_PATH_CACHE.Clear();
    ReleaseSoftwareCaches();
    ResetTokenPrivileges();
    ResetSmartUpdate();
    FormActionHooks() = TFormActionHooks();
    SetAsMainForm(nullptr);
    // Drops the stored answer; RunOnce calls Detect64bitWindows again once the next machine is
    // current.
    GLOBAL_is64bitWindows.store(-1);
    BeginProgramRun();
}

// One run on the machine, to its end: windows freed, workers stopped and
// joined, records emptied, settings written, the machine saved and let go.
int RunOnce(TMachine& Machine, const TRegisterWindows& RegisterWindows) {
    // A read-only machine is run all the same; the notice goes to stderr, and the flush at the end
    // is left out for it.
    if (Machine.ReadOnly())
        std::fprintf(stderr, "%s: changes are refused (%s)\n", qPrintable(Machine.Folder()),
                     qPrintable(Machine.ReadOnlyReason()));
    SetCurrentMachine(&Machine);
    Detect64bitWindows();
    InitalizeAssert();
    StartFastIniSaver();
    // Windows are registered before the application starts, since StartApplicationVexlo asks for
    // them by number. An empty function is allowed.
    if (RegisterWindows) RegisterWindows();
    // The programs the machine runs show their windows to the person at the
    // machine, who may answer them.
    StartWindowTableView();
    InitalizeApplication();
    const int status = StartApplicationVexlo();
    StopWindowTableView();
    // No worker outlives the windows and records it reports to: their
    // waiting hand-overs go unrun, and each is waited for. A worker whose
    // end is not handed over so frees itself unannounced; its owners reach
    // it only through what they share with it, never through the worker.
    ReleaseSynchronize();
    TerminateRunningThreads();
    WaitForRunningThreads();
    xf2_UnregisterForms();
    // Workers of the records are stopped and joined as their objects are freed.
    ResetGlobalRecords();
    ResetCoreServices();
    // Finished only after the records are reset, because freeing a settings manager flushes it,
    // and before Machine.Flush, so that writes still waiting reach the machine before it is saved.
    FinishFastIniSaver();
    FinalizeAssert();
    QString flushError;
    // A failed flush is reported on stderr but does not change the status returned.
    if (!Machine.ReadOnly() && !Machine.Flush(flushError))
        std::fprintf(stderr, "%s\n", qPrintable(flushError));
    SetCurrentMachine(nullptr);
    // Undoes ReleaseSynchronize, so that the workers of a following run can hand work to the main
    // thread again.
    ResumeSynchronize();
    return status;
}

}  // namespace

int RunApplication(const QString& Folder, const TRegisterWindows& RegisterWindows,
                   std::unique_ptr<TMachine> FirstMachine) {
    // A request made before this start is none of its runs'.
    TakeProgramRestartRequest();
    // The machine passed in serves the first run only. With null, and for each later run, the
    // folder is opened afresh and so shows what the run before it saved.
    std::unique_ptr<TMachine> machine = std::move(FirstMachine);
    for (;;) {
        if (!machine) {
            QString error;
            machine = TMachine::Open(Folder, TMachineOptions(), error);
            if (!machine) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return kExitNoMachine;
            }
        }
        const int status = RunOnce(*machine, RegisterWindows);
        // Released before the loop opens the same folder again for a restart.
        machine.reset();
        ForgetTheRun();
        // Taking the request also clears it, so one request leads to one further run. Without a
        // request the status of the last run is the result.
        if (!TakeProgramRestartRequest()) return status;
    }
}

int StartApplication(int& argc, char** argv, const TRegisterWindows& RegisterWindows) {
    // Comes before everything else because later code, such as the settings manager, checks that
    // it is on the main thread.
    SetMainThread();
    // A folder that is no machine is told before Qt needs a display.
    QString error;
    const QString folder = TMachine::DefaultFolder();
    std::unique_ptr<TMachine> machine = TMachine::Open(folder, TMachineOptions(), error);
    if (!machine) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return kExitNoMachine;
    }
    // Created once and kept through all runs, as a restart happens inside RunApplication and not
    // in a new process.
    QApplication application(argc, argv);
    return RunApplication(folder, RegisterWindows, std::move(machine));
}
