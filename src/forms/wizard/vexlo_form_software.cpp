// The wizard's software list: the programs that start with Windows, the
// installed programs and the files on the desktops and in the start menus,
// each row with the payload the removal run acts on, and the ticks of a run
// without questions.
//
// Everything runs on the main thread; every loop gives the message pump its
// turn through SmartUpdate, so the Abort button stays live, and stops at its
// next item once FAborted is set.
#include <QSet>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/list_helpers.h"
#include "core/translation_record.h"
#include "forms/vexlo_form.h"
#include "foundation/file_utils.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "platform/files.h"
#include "software/autorun_analyzer.h"
#include "software/installed_apps.h"

namespace {

void AddDir(TFastStringList& List, const QString& Dir) {
    // Unavailable folders are dropped here. An empty entry in FDangerousInstDirs would match every
    // path whose folder part is empty in IsStartupJunk.
    if (!Dir.isEmpty()) List.Add(Dir);
}

// Reads the strings during the call and does not take ownership, so callers may pass the pointer
// of a temporary list. Null adds nothing.
void AddDirs(TFastStringList& List, const TFastStringList* Dirs) {
    if (!Dirs) return;
    for (int i = 0; i < Dirs->Count(); ++i) AddDir(List, Dirs->Strings(i));
}

QString HintLine(const QString& Label, const QString& Value, bool ReplaceEmpty = true) {
    // A value of nothing but blanks also counts as empty and gets the placeholder text, unless the
    // caller turns that off.
    const QString shown = ReplaceEmpty && Value.trimmed().isEmpty() ? L.Misc[60] : Value;
    return Label + QStringLiteral(": ") + shown;
}

}  // namespace

// --- Folder lists ---------------------------------------------------------------------

void TVexloForm::InitIgnoreDirs() {
    // Rebuilt from scratch on each call. Both the program scan and the removal runner receive this
    // list, so a folder added here affects finding as well as removing.
    FIgnoreDirs.Clear();
    AddDir(FIgnoreDirs, GetDesktopDir());
    AddDir(FIgnoreDirs, GetCommonAppDataDir());
    AddDirs(FIgnoreDirs, GetAllDesktopDirs().get());
    AddDirs(FIgnoreDirs, GetAllStartMenuDirs().get());
    AddDir(FIgnoreDirs, GetDocumentsDir());
    AddDir(FIgnoreDirs, GetMyDocumentsDir());
    AddDir(FIgnoreDirs, GetProgramFilesDir());
    AddDir(FIgnoreDirs, GetProgramFilesDirX86());
    AddDir(FIgnoreDirs, GetStartMenuDir());
    AddDir(FIgnoreDirs, GetStartMenuDirCommon());
    AddDir(FIgnoreDirs, GetSysCacheDir());
    AddDir(FIgnoreDirs, GetSystemDir());
    AddDir(FIgnoreDirs, GetWindowsDir());
    // The wizard's own folders are on the list too, next to the system's and the user's.
    const TAppDirs& own = Env.AppDirs;
    for (const QString* dir : {&own.AppDir, &own.BackupDir, &own.ConfigDir, &own.CacheDir, &own.LangDir,
                               &own.TempDir, &own.TasksDir, &own.SnapshotDir})
        AddDir(FIgnoreDirs, *dir);
}

// Folders whose start-up programs are never offered for removal. IsStartupJunk looks up a
// program's exact folder here, not its parents, which is why subfolders such as wbem and drivers
// need entries of their own.
void TVexloForm::InitDangerousInstDirs() {
    FDangerousInstDirs.Clear();
    const QString system = GetSystemDir();
    const QString windows = GetWindowsDir();
    AddDir(FDangerousInstDirs, system);
    // The names are appended without a separator, so the system folder is expected to end in a
    // backslash. If it were empty, a bare "wbem\" would land in the list.
    if (!system.isEmpty()) {
        AddDir(FDangerousInstDirs, system + QStringLiteral("wbem\\"));
        AddDir(FDangerousInstDirs, system + QStringLiteral("drivers\\"));
    }
    AddDir(FDangerousInstDirs, windows);
    if (!windows.isEmpty()) AddDir(FDangerousInstDirs, windows + QStringLiteral("sysWOW64\\"));
    AddDir(FDangerousInstDirs, GetDesktopDir());
    AddDir(FDangerousInstDirs, GetDocumentsDir());
    AddDir(FDangerousInstDirs, GetMyDocumentsDir());
    AddDir(FDangerousInstDirs, GetAppDataDir());
    AddDir(FDangerousInstDirs, GetSysCacheDir());
    AddDir(FDangerousInstDirs, GetStartMenuDir());
    AddDir(FDangerousInstDirs, GetStartMenuDirCommon());
    AddDir(FDangerousInstDirs, GetCommonAppDataDir());
}

void TVexloForm::BuildStarMenuAndDesktopFileLists() {
    // Once per window: folders without files are not read again either.
    if (FFileListsBuilt || FStartMenuFiles.Count() > 0 || FDesktopFiles.Count() > 0) return;
    const auto listDirs = [this](std::unique_ptr<TFastStringList> Dirs, const QString& Caption,
                                 TFastStringList& Into) {
        // The lambda owns the list it is given and frees it on return; null means there is nothing
        // to read.
        if (!Dirs) return;
        const int n = Dirs->Count();
        for (int i = 0; i < n && !FAborted; ++i) {
            const QString dir = Dirs->Strings(i);
            // Counted from 0 to n - 1, so three folders are logged as 0/2, 1/2 and 2/2.
            Log(Caption + QString::number(i) + u'/' + QString::number(n - 1) + QStringLiteral(" : ") + dir);
            std::unique_ptr<TFastStringList> files = ListFiles(dir, true, QStringLiteral("*.*"), true, 5, 3);
            // A listing that returns null is treated as a folder without files.
            const int count = files ? files->Count() : 0;
            Log(QStringLiteral("Files: ") + QString::number(count));
            for (int f = 0; f < count; ++f) Into.Add(files->Strings(f));
            SmartUpdate();
        }
    };
    // The user's own folders that lead out of the machine (Wine links them into the host's home)
    // are neither listed nor entered: each decision is logged.
    QString why;
    // This loop just writes the reasons to the log; the start-menu folders are filtered by the
    // same test further down.
    for (const QString& dir : {GetDesktopDir(), GetStartMenuDir(), GetStartMenuDirCommon()})
        if (!dir.isEmpty() && PathLeavesMachine(dir, &why)) Log(why);
    listDirs(GetAllDesktopDirs(), QStringLiteral("Desktop dir "), FDesktopFiles);
    // The profiles' "Start Menu" folders are the old layout's; since Vista the
    // start menus lie below the application-data folders, the user's and the
    // common one, and those are read too.
    auto menus = std::make_unique<TFastStringList>(false, true, false);
    AddDirs(*menus, GetAllStartMenuDirs().get());
    for (const QString& dir : {GetStartMenuDir(), GetStartMenuDirCommon()})
        if (!dir.isEmpty() && SafeDirectoryExists(dir) && !PathLeavesMachine(dir)) menus->Add(dir);
    listDirs(std::move(menus), QStringLiteral("Startmenu dir "), FStartMenuFiles);
    // A listing cut short by an abort is made again in full next time.
    if (FAborted) {
        // Both lists go, even if one was complete: any leftover entry would make the check at the
        // top return early and pass off a partial listing as the full one.
        FDesktopFiles.Clear();
        FStartMenuFiles.Clear();
    } else {
        FFileListsBuilt = true;
    }
}

// --- Rows ------------------------------------------------------------------------------

void TVexloForm::AddCrapRow(const QString& Group, const QString& Caption, std::unique_ptr<TCrapItem> Item) {
    // The list keeps a bare pointer to the payload while FCrapItems owns it. If the list takes no
    // row, the payload is freed on return and recorded nowhere.
    if (!RLI1->AddItem(Group, Caption, QStringList(), Item.get())) return;
    // Must come before the move on the next line, which leaves Item empty.
    FCrapItemSet.insert(Item.get());
    FCrapItems.push_back(std::move(Item));
}

void TVexloForm::ClearSoftwareList() {
    // The rows go first because they point to the payloads, which are freed last.
    RLI1->Clear();
    FCrapItemSet.clear();
    FCrapItems.clear();
}

// Turns a row into its payload, or null if it has none. The removal run, the hints and the ticks
// all go through here.
TCrapItem* TVexloForm::CrapItemOf(POGLItem Item) const {
    if (!Item || !RLI1) return nullptr;
    void* data = RLI1->GetItemsPointerEx(Item);
    // The pointer is cast only if AddCrapRow recorded it, so a row carrying some other data yields
    // null instead of being misread.
    return data && FCrapItemSet.contains(data) ? static_cast<TCrapItem*>(data) : nullptr;
}

QString TVexloForm::SoftwareListHint(POGLItem Item) const {
    const TCrapItem* item = CrapItemOf(Item);
    // Rows without a payload get no hint.
    if (!item) return QString();
    QStringList lines;
    switch (item->CrapType) {
        case ctSoftware: {
            if (!item->App) return QString();
            const TInstalledApp& app = *item->App;
            // The name is shown as it is; the other fields get the placeholder text when they are
            // blank.
            lines << HintLine(L.Columns[7], app.Name, false) << HintLine(L.Columns[28], app.InstallPath)
                  << HintLine(L.Columns[29], app.ExeName) << HintLine(L.Columns[1], app.Publisher)
                  << HintLine(L.Columns[43], app.Version) << HintLine(L.Columns[44], app.UninstallerExe)
                  << HintLine(L.Columns[46], app.Uninstaller) << HintLine(L.Columns[13], app.RegistryPath);
            break;
        }
        case ctStartup: {
            lines << HintLine(L.Columns[5], item->Filename);
            const TStartingApp& start = item->StartApp;
            // A registry entry is shown as key and value name; the start-up file is used only when
            // there is no key.
            const QString location =
                !start.StartupByRegKey.isEmpty()
                    ? start.StartupByRegKey + QStringLiteral(" : ") + start.StartupRegEntry
                    : start.StartupByFile;
            lines << HintLine(L.Columns[6], location);
            break;
        }
        case ctFile:
            lines << HintLine(L.Columns[5], item->Filename, false);
            break;
    }
    return lines.join(QStringLiteral("\r\n"));
}

// --- Start-up entries -----------------------------------------------------------------

bool TVexloForm::IsStartupJunk(const TAutorunAnalyzerItem& Item) const {
    // Decides whether a start-up entry may be offered; false keeps it off the list. Programs
    // directly in one of the protected folders are ruled out first.
    if (FDangerousInstDirs.IndexOf(ExtractFilePath(Item.Path)) >= 0) return false;
    if (ContainsTextCI(Item.Path, QStringLiteral("\\Windows sidebar\\sidebar.exe"))) return false;
    // The entry name and the description are both searched, and a match in either one is enough to
    // keep the program off the list.
    for (const QString* text : {&Item.Entry, &Item.Description})
        if (ContainsTextCI(*text, QStringLiteral("VirtualBox guest")) ||
            ContainsTextCI(*text, QStringLiteral("VBOXSVR")))
            return false;
    return true;
}

void TVexloForm::ListStartupSoftware() {
    TAutorunAnalyzer analyzer(Env.Information.Windows.Win64bit, GetWindowsDir());
    // The analysis runs on the main thread, so this callback is what lets an Abort click through
    // and set the flag passed below.
    analyzer.OnStepAnalysis = [](TAutorunAnalyzer*) { SmartUpdate(); };
    analyzer.AnalyzeStartupSoftware(&FAborted, true);
    for (int i = 0; i < analyzer.ItemCount() && !FAborted; ++i) {
        SmartUpdate();
        const TAutorunAnalyzerItem* item = analyzer.Items(i);
        // Without both a path and a command line an entry is not offered.
        if (!item || item->Path.isEmpty() || item->CommandLine.isEmpty() || !IsStartupJunk(*item)) continue;
        // The origin is part of the key, so one program started from two places gets two rows,
        // each removable by itself. The prefix keeps these keys apart from the file keys in the
        // shared FAntiDupe.
        const QString key = QStringLiteral("startup:") + item->Path + item->LoadedFromKey +
                            item->LoadedFromEntry + item->LoadedFromFile;
        if (FAntiDupe.Find(key)) continue;
        FAntiDupe.Add(key, true);
        auto row = std::make_unique<TCrapItem>();
        // Everything the removal needs is copied into the row, since the analyzer and its items
        // end with this function.
        row->CrapType = ctStartup;
        row->Filename = item->Path;
        row->StartApp.StartupByRegKey = item->LoadedFromKey;
        row->StartApp.StartupRegEntry = item->LoadedFromEntry;
        row->StartApp.StartupByFile = item->LoadedFromFile;
        row->StartApp.SourceKind = item->SourceKind;
        // When SourceKey is set, the removal run uses it and SourceName in place of the start-up
        // key and entry above, which the hint shows.
        row->StartApp.SourceKey = item->SourceKey;
        row->StartApp.SourceName = item->SourceName;
        row->StartApp.ValuePart = item->ValuePart;
        AddCrapRow(L.Columns[38], item->Entry, std::move(row));
    }
}

// --- Installed programs ---------------------------------------------------------------

void TVexloForm::ListInstalledSoftware() {
    // A reference, so the settings below act directly on the lister and must be made before
    // GetInstalledApps is called.
    TInstalledAppListerOptions& options = FInstalledApps->Options;
    options.ListUnknownItems = false;
    options.DebugInfo = false;
    options.ScanRegistryUninstallKey = true;
    options.ScanRegistryGeneric = true;
    options.ScanDrives = true;
    options.ScanForShortcuts = true;
    // The file lists have to be filled first, as the program scan takes them as input. An abort
    // leaves them empty, hence the check that follows.
    BuildStarMenuAndDesktopFileLists();
    if (FAborted) return;
    // The list is kept in a member because the rows store bare pointers to its TInstalledApp
    // objects. Clear the rows before replacing it.
    FInstalledAppList = FInstalledApps->GetInstalledApps(&FStartMenuFiles, &FDesktopFiles, &FIgnoreDirs,
                                                         IsPotentialCrapware, &FAborted);
    int total = 0, listed = 0, mainExe = 0, installPath = 0, uninstaller = 0;
    TFastStringList seen(false, true, false);
    const int count = FInstalledAppList ? FInstalledAppList->Count() : 0;
    for (int i = 0; i < count; ++i) {
        // SmartUpdate lets the user close the window in mid-loop, so visibility is checked along
        // with the abort flag.
        if (!isVisible() || FAborted) break;
        SmartUpdate();
        auto* app = static_cast<TInstalledApp*>(FInstalledAppList->Objects(i));
        if (!app) continue;
        // Counted before the filters, so unnamed, deleted and repeated entries are included. A log
        // line "12 / 40" means 12 rows offered out of 40 entries looked at.
        ++total;
        if (app->Name.isEmpty() || app->Deleted) continue;
        int at = 0;
        // The name is noted before the filter below, so the first entry of a name decides and
        // later ones with that name are skipped.
        if (seen.Find(app->Name, at)) continue;
        seen.Add(app->Name);
        if (!IsPotentialCrapware(*app)) continue;
        // The Windows test wins when a program would fit both groups. PreTickSoftwareList finds
        // groups 39 and 47 by these same captions, so a change here has to be made there too.
        const QString& group = IsWindowsRelatedSoftware(*app) ? L.Columns[39]
                               : IsDriverSoftware(*app)       ? L.Columns[47]
                                                              : L.Columns[40];
        ++listed;
        if (!app->ExeName.isEmpty()) ++mainExe;
        if (!app->InstallPath.isEmpty()) ++installPath;
        if (!app->UninstallerExe.isEmpty()) ++uninstaller;
        auto row = std::make_unique<TCrapItem>();
        row->CrapType = ctSoftware;
        // Borrowed from FInstalledAppList, not owned by the row.
        row->App = app;
        AddCrapRow(group, app->Name, std::move(row));
    }
    Log(QStringLiteral("Found software: ") + QString::number(listed) + QStringLiteral(" / ") +
        QString::number(total));
    Log(QStringLiteral("Main exe: ") + QString::number(mainExe));
    Log(QStringLiteral("Install path: ") + QString::number(installPath));
    Log(QStringLiteral("Uninstaller: ") + QString::number(uninstaller));
}

// --- Desktop and start-menu files -----------------------------------------------------

bool TVexloForm::IsDesktopOrStartMenuJunk(const QString& Filename) const {
    // The leading :: is needed: the member has the same name and would hide the free function.
    return ::IsDesktopOrStartMenuJunk(Filename, Env.Information.Windows.Win8);
}

void TVexloForm::ListJunkFiles(bool Desktop) {
    Log(Desktop ? QStringLiteral("Listing Desktop junk...") : QStringLiteral("Listing Start Menu junk..."));
    // Does nothing if the lists are already built, so the desktop and start-menu calls share one
    // reading of the folders. After an abort the lists are empty and the loop below is not
    // entered.
    BuildStarMenuAndDesktopFileLists();
    const TFastStringList& files = Desktop ? FDesktopFiles : FStartMenuFiles;
    // With separate prefixes, a path found in both places can appear once in each group.
    const QString prefix = Desktop ? QStringLiteral("desktop:") : QStringLiteral("startmenu:");
    const QString& group = Desktop ? L.Columns[42] : L.Columns[41];
    for (int i = 0; i < files.Count() && !FAborted; ++i) {
        SmartUpdate();
        const QString path = files.Strings(i);
        const QString key = prefix + path;
        if (FAntiDupe.Find(key)) continue;
        // Noted before the junk test, so a path that was turned down is not tested again either.
        FAntiDupe.Add(key, true);
        if (!IsDesktopOrStartMenuJunk(path)) continue;
        Log(QStringLiteral("Added file: ") + path);
        auto row = std::make_unique<TCrapItem>();
        row->CrapType = ctFile;
        row->Filename = path;
        AddCrapRow(group, path, std::move(row));
    }
    Log(QStringLiteral("Done!"));
}

void TVexloForm::ListDesktopJunk() {
    ListJunkFiles(true);
}

void TVexloForm::ListStartMenuJunk() {
    ListJunkFiles(false);
}

// --- Ticks -----------------------------------------------------------------------------

bool TVexloForm::IsNewOEMPC() {
    const QString maker = DetectOEMStatus();
    const int days = DaysSinceWinInstalled();
    const bool isNew = IsNewOEMPCVerdict(maker, days);
    // Both inputs are logged beside the verdict, so the log shows why rows were ticked or not.
    LogWithoutTime(QStringLiteral("OEM=\"") + maker + u'"');
    LogWithoutTime(QStringLiteral("Days=") + QString::number(days));
    LogWithoutTime(isNew ? QStringLiteral("New OEM PC mode = TRUE")
                         : QStringLiteral("New OEM PC mode = False"));
    return isNew;
}

// Every row outside the driver and Windows groups is ticked, but of the files
// only links: a user's documents and photos on the desktop are offered, never
// removed unasked.
void TVexloForm::PreTickSoftwareList() {
    // Asked first, even for a fully automatic run that does not depend on it, so its findings
    // always reach the log.
    const bool newOEM = IsNewOEMPC();
    // One of the two modes is enough to tick rows, but with FDebugger set nothing is ticked at
    // all.
    if (!(newOEM || FFullyAutomatic) || FDebugger) return;
    // The order matters: everything is ticked first and the exceptions are taken back afterwards.
    // Run later, this call would tick the drivers and Windows programs again.
    OutlookListSelect(AdvResultsList1, sAll, true);
    OutlookListUnselectGroup(AdvResultsList1, L.Columns[47]);
    OutlookListUnselectGroup(AdvResultsList1, L.Columns[39]);
    for (POGLItem row = AdvResultsList1->GetNextItem(nullptr); row; row = AdvResultsList1->GetNextItem(row)) {
        const TCrapItem* item = CrapItemOf(row);
        // Touches file rows alone; programs and start-up entries keep the tick they have at this
        // point.
        if (item && item->CrapType == ctFile && !IsPreTickedFile(item->Filename))
            AdvResultsList1->CheckItem(row, false);
    }
}
