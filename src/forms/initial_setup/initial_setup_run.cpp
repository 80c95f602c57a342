// The initial set-up's run: the start of the analysis and of the collectors,
// the analysis's events, the files written at its end ("FileCache.dat",
// "SysCache.dat", "ComDa.dat"), the statistics, the start anew and the end.
#include <QCloseEvent>
#include <QCursor>
#include <QDate>
#include <QLabel>
#include <QProgressBar>

#include "components/halvix_panel.h"
#include "core/core_unit.h"
#include "core/cust_types.h"
#include "core/file_ext_collector.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "core/window_registry.h"
#include "forms/initial_setup_form.h"
#include "foundation/assert_unit.h"
#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_string_list.h"
#include "foundation/file_system_cache.h"
#include "foundation/file_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/safe_delete.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "foundation/system_dir_detector.h"
#include "foundation/system_info.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/system_health_analyzer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/program_process.h"
#include "platform/threads.h"
#include "platform/timer.h"

namespace {

const QString kInitialSetup = QStringLiteral("InitialSetup");
const QString kStats = QStringLiteral("Stats");
// The caller number of the set-up's end in the shut-down's trace.
constexpr DWORD kSetupEndCaller = 1943242;

// Either sign ends the run: the run mode set to terminated, or the application already on its way
// out. Events use it to stop working on the caches, and closeEvent uses it to avoid asking for a
// second end.
bool RunEnded() {
    return Env.RunTimeMode == rtmTerminated || ApplicationTerminating();
}

// The lists of "ComDa.dat" are sorted with A-Z folded and keep each line once.
std::unique_ptr<TFastStringList> NewMergedList() {
    auto list = std::make_unique<TFastStringList>();
    // With case folded and duplicates ignored, "JPG" from one drive and "jpg" from the other
    // become one entry. The totals in the statistics can therefore be smaller than the sum of the
    // two collectors' counts.
    list->SetCaseSensitive(false);
    list->SetDuplicates(dupIgnore);
    list->SetSorted(true);
    return list;
}

// Does nothing without a settings manager, so FileExtCollector_End can call it unconditionally and
// still write its data file.
void Store(const QString& Sub, const QString& Name, const QString& Value) {
    if (Tools.Settings) Tools.Settings->AddData(kInitialSetup, Sub, Name, Value);
}
// Counts are stored as text, through the overload above.
void Store(const QString& Sub, const QString& Name, int Value) {
    Store(Sub, Name, QString::number(Value));
}

}  // namespace

// --- The files and formats ------------------------------------------------------------

TSetupCommonData::TSetupCommonData()
    : CommonExts(NewMergedList()),
      SpecialExts(NewMergedList()),
      FileNames(NewMergedList()),
      DirNames(NewMergedList()) {}
// Defined here because the members are unique pointers: destroying them needs the full type of
// TFastStringList, which this unit includes.
TSetupCommonData::~TSetupCommonData() = default;

// Writes the four lists, one section for each, and passes on the result of the save. The caller
// takes 0 as success and anything else as "not written".
int WriteCommonDataFile(const QString& Filename, const TSetupCommonData& Data) {
    TFastIniFileEx ini;
    // The order is part of the format: list i goes under kCommonDataSections[i]. Swapping two
    // entries here without the section names would file the lists under the wrong sections.
    const TFastStringList* lists[4] = {Data.CommonExts.get(), Data.SpecialExts.get(), Data.FileNames.get(),
                                       Data.DirNames.get()};
    const QString name = QStringLiteral("0");
    for (int i = 0; i < 4; ++i) ini.AddList(QLatin1String(kCommonDataSections[i]), name, *lists[i]);
    return ini.SaveToFile(Filename, ProtectedIniFilePassword(pifCommonData), true);
}

// Month first, unlike SetupStatsLastWrite: 5 March 2024, 14:07:09 gives "03.05.2024, 14:07:09". In
// Qt's formats "MM" is the month and "mm" the minutes, so the case of the letters matters.
QString SetupStatsDate(const QDateTime& When) {
    return When.toString(QStringLiteral("MM.dd.yyyy, HH:mm:ss"));
}

// The date as a count of days from 30 December 1899, the day zero of Delphi's and OLE's dates: 1
// January 1900 gives "2". The time of day is dropped.
QString SetupStatsDateEx(const QDateTime& When) {
    return QString::number(QDate(1899, 12, 30).daysTo(When.date()));
}

// Milliseconds to seconds with two decimals: 12340 gives "12.34". QString::number writes a decimal
// point whatever the user's locale.
QString SetupStatsRuntime(DWORD Milliseconds) {
    return QString::number(double(Milliseconds) / 1000.0, 'f', 2);
}

// Day first here: 5 March 2024, 14:07:09 gives "05.03.2024 14:07:09".
QString SetupStatsLastWrite(const QDateTime& When) {
    return When.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// --- The run -----------------------------------------------------------------------------

bool TInitialSetupForm::InHandler(const char* Name) const {
    // Compares the calling thread with the main thread. The handlers touch widgets and shared
    // caches without a lock, so they leave at once when this gives false; Name tells which handler
    // was asked.
    return AssertEx(GetCurrentThreadId(), MainThreadId(), true, QString::fromLatin1(Name));
}

// Goes through the whole start in a fixed order: window and overlay, the two collectors, the
// folder detection, the search folders, then the analysis, which needs those folders. FStarted
// turns a second call into nothing.
void TInitialSetupForm::StartAnalysis() {
    if (FStarted) return;
    FStarted = true;
    Trace(QStringLiteral("StartAnalysis"));
    // The registry shows windows at the common default size: this one has its own.
    resize(kSetupClientWidth, height());
    SetClientHeight(kSetupClientHeight);
    xf2_CenterForm(kInitialSetupWindowNumber);
    raise();
    activateWindow();
    // AnalysisDone subtracts this from the later tick count for the "Runtime" statistic, so the
    // wait for the folder detection counts as run time too.
    FStartTime = GetTickCount();
    if (Tools.Settings && Tools.Settings->GetData(QStringLiteral("Interface"), QStringLiteral("Settings"),
                                                  QStringLiteral("SimpleGUI"), true)) {
        lblFirstRunInfo2a->setText(lblFirstRunInfo2b->text());
        Env.SimpleGUImode = true;
    } else {
        Env.SimpleGUImode = false;
    }
    FSystemAnalysisDone = false;
    FFinalizationDone = false;
    // Set from the start, so that IsAnalysisDone waits for the analysis alone unless something
    // clears this flag.
    FBackupCreationDone = true;

    WorkingPanel->show();
    WorkingPanel->raise();
    SmartUpdate();
    SetFormCursor(this, QCursor(Qt::WaitCursor));
    FormOverlayCreate(this, QString(), WorkingPanel);
    // Remembers that an overlay is up, so that StopOnError takes it down once and not again on a
    // second error.
    FOverlaid = true;

    UpdateProgress();
    UpdateProgress();
    PseudoProgressTimer->SetEnabled(true);
    FileExtCollector_Start();
    if (FClosed) return;

    // The search, temporary and program folders come from the folder
    // detector, which on a first run has nothing cached: its first detection
    // is waited for before anything reads them.
    WaitForFolderDetection();
    UpdateGlobalVars_SearchDirs();
    UpdateProgress();
    SetupRegistryDataAnalyzer();
    UpdateProgress();
    SystemAnalyzer_Start();
    // An error in SystemAnalyzer_Start does not set FClosed, so the lines below still run after
    // StopOnError; a closed window ends the start here.
    if (FClosed) return;
    UpdateProgress();
    if (!RunOnceOnStartupDone) RunOnceOnStartup();
}

void TInitialSetupForm::WaitForFolderDetection() {
    TSystemDirDetector* detector = Tools.SystemDirs;
    // Returns at once when there is no detector or when its thread has already handed over.
    if (!detector || !detector->ThreadRunning()) return;
    Trace(QStringLiteral("Waiting for the folder detection"));
    detector->WaitFor();
    // The hand-over is queued behind this call: take it now.
    if (detector->ThreadRunning()) detector->OnFinished();
}

// One collector for each of the first two fixed drives: with "CDE", the first walks "C:\", the
// second "D:\", and E is left out. With a single drive the second collector exists but gets no
// walk; FileExtCollector_End still records it.
void TInitialSetupForm::FileExtCollector_Start() {
    FFileExtCollector1 = std::make_unique<TThreadedFileExtCollector>();
    FFileExtCollector2 = std::make_unique<TThreadedFileExtCollector>();
    // A CollectorTicks of 0 leaves the collectors' own value in place. It has to be set before
    // ProcessDirectory starts the walks.
    for (TThreadedFileExtCollector* collector : {FFileExtCollector1.get(), FFileExtCollector2.get()})
        if (CollectorTicks) collector->Ticks = CollectorTicks;
    const QString& drives = Env.Information.System.FixedDrives;
    if (drives.size() >= 1) FFileExtCollector1->ProcessDirectory(drives.mid(0, 1) + QStringLiteral(":\\"));
    if (drives.size() >= 2) FFileExtCollector2->ProcessDirectory(drives.mid(1, 1) + QStringLiteral(":\\"));
}

// Picks the drives, checks that the needed tools exist, makes the analyzer, hands it the folders
// and the callbacks, and starts it. A missing part ends the run through StopOnError, with its own
// ISS number to tell where.
void TInitialSetupForm::SystemAnalyzer_Start() {
    if (RunEnded()) return;
    QString drives;
    for (const QChar letter : GetFixedDrives(true).toLower()) {
        const QString root = QString(letter) + QStringLiteral(":\\");
        // A drive without a stored choice counts as wanted, since the default is true. It drops
        // out when its setting is off or when the global ignore list matches its root; the result
        // is a string of lower-case letters such as "cd".
        bool keep =
            !Tools.Settings || Tools.Settings->GetData(QStringLiteral("FileCache"),
                                                       QStringLiteral("CachedDrives"), QString(letter), true);
        if (keep && GlobalVars.GlobalIgnoreList && GlobalVars.GlobalIgnoreList->Query(root)) keep = false;
        if (keep) drives += letter;
        SmartUpdate();
        // A close can come in while SmartUpdate runs, so FClosed is looked at again after it.
        if (FClosed) return;
    }
    if (!Tools.RegistryErrorVerificator || !Tools.RegistryDataAnalyzer) {
        StopOnError(QStringLiteral("Internal Error ISS-1"));
        return;
    }
    Tools.RegistryErrorVerificator->SetSafetySettings(ssDefault);
    // Keeps messages quiet during the analysis; StopOnError lifts this again before it shows its
    // own.
    if (Tools.MsgManager) Tools.MsgManager->SetSuperSilentMode(true);

    try {
        FSystemAnalyzer = std::make_unique<TSystemHealthAnalyzer>(
            Tools.RegistryErrorVerificator, Tools.RegistryDataAnalyzer, Tools.HiveScrubIgnoreListBuilder,
            Env.AppDirs.CacheDir);
    } catch (...) {
        // An exception in the constructor ends up as an empty pointer, which the check below
        // reports as ISS-2 instead of letting it leave this method.
        FSystemAnalyzer.reset();
    }
    SmartUpdate();
    if (FClosed) return;
    if (!FSystemAnalyzer) {
        StopOnError(QStringLiteral("Internal Error ISS-2"));
        return;
    }
    // Stays empty without a folder detector. The check below stops in that case, and this is what
    // allows Tools.SystemDirs to be used further down without another test.
    std::unique_ptr<TFastStringList> tempDirs;
    if (Tools.SystemDirs) tempDirs = Tools.SystemDirs->GetTempDirs(GetIgnoredDrives2().get());
    if (!GlobalVars.SearchDirs || !tempDirs) {
        FSystemAnalyzer.reset();
        StopOnError(QStringLiteral("Internal Error ISS-3"));
        return;
    }
    // Empty when there is no global ignore list. The same words narrow the program folders and go
    // to the analyzer itself.
    TFastStringList ignoreWords;
    if (GlobalVars.GlobalIgnoreList) GlobalVars.GlobalIgnoreList->GetList(&ignoreWords);
    const std::unique_ptr<TFastStringList> programDirs = Tools.SystemDirs->GetProgramDirs(&ignoreWords);
    FSystemAnalyzer->SetSettings(GlobalVars.SearchDirs.get(), tempDirs.get(), drives, Env.AppDirs.ConfigDir,
                                 programDirs.get(), &ignoreWords);

    // The callbacks are in place before Start, so that events raised from within Start already
    // find them. They hold a plain "this", so the form must live at least as long as the analyzer
    // it owns.
    FSystemAnalyzer->OnAnalyzisDone = [this](int RegErrors, int RegErrorSeveritySum, int TempFiles) {
        SystemAnalyzer_OnTerminate(RegErrors, RegErrorSeveritySum, TempFiles);
    };
    FSystemAnalyzer->OnAddFileCacheFiles = [this](TSystemHealthAnalyzer* Sender, const TStringList& Files) {
        SystemAnalyzer_OnAddFileCacheFiles(Sender, Files);
    };
    FSystemAnalyzer->OnProgress = [this](int Progress) { SystemAnalyzer_OnProgress(Progress); };
    FSystemAnalyzer->OnScreenUpdate = [this](TSystemHealthAnalyzer* Sender) {
        SystemAnalyzer_OnScreenUpdate(Sender);
    };
    FSystemAnalyzer->OnSysCacheCreated = [this](TRegistryCache* RegCache) {
        SystemAnalyzer_CacheDone(RegCache);
    };
    // The hook gets the analyzer fully set up but not yet started, the last moment to change it.
    if (OnAnalyzerMade) OnAnalyzerMade(FSystemAnalyzer.get());
    Trace(QStringLiteral("Analysis started on the drives \"%1\"").arg(drives));
    const THandlerDepth depth(FHandlerDepth);
    FSystemAnalyzer->Start();
}

// Leaves the window open with the message. FStopped keeps AnalysisDone from reporting success
// later; the collectors keep walking until closeEvent stops them.
void TInitialSetupForm::StopOnError(const QString& Text) {
    Trace(Text);
    FStopped = true;
    PseudoProgressTimer->SetEnabled(false);
    // Quiet mode would swallow the line: the user is to read it.
    if (Tools.MsgManager) {
        Tools.MsgManager->SetSuperSilentMode(false);
        Tools.MsgManager->ShowErrorMessage(this, Text);
    }
    // While the overlay is up it refuses the close, so it has to go before the user can leave the
    // window.
    if (FOverlaid) FormOverlayDestroy(this);
    FOverlaid = false;
    SetFormCursor(this, QCursor(Qt::ArrowCursor));
}

// --- The analysis's events -----------------------------------------------------------

void TInitialSetupForm::SystemAnalyzer_OnAddFileCacheFiles(TSystemHealthAnalyzer*, const TStringList& Files) {
    if (!InHandler("IS.SystemAnalyzer_OnAddFileCacheFiles")) return;
    if (RunEnded() || FClosed) return;
    const THandlerDepth depth(FHandlerDepth);
    UpdateProgress();
    TFileSystemCache* cache = Tools.FileSystemCache;
    for (int i = 0; i < Files.Count(); ++i) {
        if (cache) cache->AddFile(Files.Strings(i));
        // Lets the screen catch up at the files 100, 200 and so on, not at 0: a batch of 250 files
        // gives two updates here and one after the loop.
        if (i > 90 && i % 100 == 0) SmartUpdate();
    }
    // Adds up over the batches and becomes "FileCount" in the statistics. Files are counted even
    // when there is no cache to take them.
    FFileCount += Files.Count();
    SmartUpdate();
}

void TInitialSetupForm::SystemAnalyzer_OnProgress(int) {
    if (!InHandler("IS.SystemAnalyzer_OnProgress")) return;
    if (FClosed) return;
    const THandlerDepth depth(FHandlerDepth);
    UpdateProgress();
}

void TInitialSetupForm::SystemAnalyzer_OnScreenUpdate(TSystemHealthAnalyzer*) {
    if (FClosed) return;
    const THandlerDepth depth(FHandlerDepth);
    UpdateProgress();
    SmartUpdate();
}

void TInitialSetupForm::SystemAnalyzer_CacheDone(TRegistryCache* RegCache) {
    if (!InHandler("IS.SystemAnalyzer_CacheDone")) return;
    if (FClosed) return;
    const THandlerDepth depth(FHandlerDepth);
    // The analyzer's registry cache goes into the shared one, which SystemAnalyzer_OnTerminate
    // later writes to "SysCache.dat". This event therefore has to come before the end of the
    // analysis.
    if (RegCache && Tools.RegistryCache) Tools.RegistryCache->CopyDataFrom(*RegCache);
    UpdateProgress();
}

// Tries a plain delete first and SafeDeleteFile when the file is still there. It looks at the file
// itself and not at the return values, and gives no result to the caller.
void TInitialSetupForm::RemoveOldCacheFile(const QString& Filename) {
    if (!SafeFileExists(Filename)) return;
    DeleteFileW(Filename);
    if (SafeFileExists(Filename)) SafeDeleteFile(Filename, false);
}

void TInitialSetupForm::SystemAnalyzer_OnTerminate(int RegErrors, int RegErrorSeveritySum, int TempFiles) {
    if (!InHandler("IS.SystemAnalyzer_OnTerminate")) return;
    // Set before the early return, so the end of the analysis is on record even when the run is
    // already ending.
    FSystemAnalysisDone = true;
    if (RunEnded() || FClosed) return;
    const THandlerDepth depth(FHandlerDepth);
    Trace(QStringLiteral("Analysis done: %1 registry errors, %2 temporary files")
              .arg(RegErrors)
              .arg(TempFiles));
    if (Tools.Settings) {
        const QString analysis = QStringLiteral("SysAnalysis");
        Tools.Settings->AddData(analysis, QStringLiteral("Data"), QStringLiteral("RegErrors"), RegErrors);
        Tools.Settings->AddData(analysis, QStringLiteral("Data"), QStringLiteral("RegErrorsSS"),
                                RegErrorSeveritySum);
        Tools.Settings->AddData(analysis, QStringLiteral("Data"), QStringLiteral("TempFiles"), TempFiles);
        Tools.Settings->AddData(analysis, QStringLiteral("Meta"), QStringLiteral("LastWrite"),
                                SetupStatsLastWrite(PlatformNow()));
        // Flushed before the cache files are written, so the results do not depend on whether
        // "FileCache.dat" can be saved.
        Tools.Settings->FlushCaches();
    }
    UpdateProgress();

    const QString fileCache = Env.AppDirs.CacheDir + QStringLiteral("FileCache.dat");
    // The old file must go first: the check further down asks only whether the file exists, and a
    // leftover would pass for a new one.
    RemoveOldCacheFile(fileCache);
    if (Tools.FileSystemCache) Tools.FileSystemCache->SaveToFile(fileCache);
    UpdateProgress();
    const QString sysCache = Env.AppDirs.CacheDir + QStringLiteral("SysCache.dat");
    // "SysCache.dat" is not checked after the save; a failure there does not stop the run, unlike
    // one with "FileCache.dat".
    RemoveOldCacheFile(sysCache);
    if (Tools.RegistryCache) Tools.RegistryCache->SaveToFile(sysCache);
    UpdateProgress();
    if (FClosed) return;
    // The file cache tells later starts that the first run is over: without
    // it the next start would come back here, so nothing may claim success.
    if (!SafeFileExists(fileCache)) {
        StopOnError(QStringLiteral("The cache file \"%1\" could not be written.").arg(fileCache));
        return;
    }
    IsAnalysisDone();
}

// The gate to the final steps: it opens when both the backup and the analysis are marked as done.
void TInitialSetupForm::IsAnalysisDone() {
    UpdateProgress();
    if (FBackupCreationDone && FSystemAnalysisDone) AnalysisDone();
}

void TInitialSetupForm::AnalysisDone() {
    if (!InHandler("IS.AnalysisDone")) return;
    // FFinalizationDone keeps the final steps from running a second time; after an error or a
    // close they do not run at all.
    if (FStopped || FClosed || FFinalizationDone) return;
    const THandlerDepth depth(FHandlerDepth);
    Trace(QStringLiteral("AnalysisDone"));
    // Comes before the statistics, so that the collectors' counts are stored by the same flush and
    // the wait for their threads is part of the run time.
    FileExtCollector_End();
    PseudoProgressTimer->SetEnabled(false);
    if (Tools.Settings) {
        const QDateTime now = PlatformNow();
        Tools.Settings->AddData(kInitialSetup, kStats, QStringLiteral("Date"), SetupStatsDate(now));
        Tools.Settings->AddData(kInitialSetup, kStats, QStringLiteral("DateEx"), SetupStatsDateEx(now));
        // Unsigned subtraction survives the wrap of the tick count after about 49.7 days: a start
        // at 4294967000 and an end at 704 give 1000 ms, stored as "1.00".
        Tools.Settings->AddData(kInitialSetup, kStats, QStringLiteral("Runtime"),
                                SetupStatsRuntime(GetTickCount() - FStartTime));
        Tools.Settings->AddData(kInitialSetup, kStats, QStringLiteral("FileCount"),
                                QString::number(FFileCount));
        Tools.Settings->FlushCaches();
    }
    FFinalizationDone = true;
    UpdateProgress();
    ShowAutoCloseMessageBox(L.Infos[61]);
    Env.DebugMode = false;
    // The program starts itself again for its first normal run, then this process ends. In develop
    // mode or under a debugger it just ends, so that the session does not go on in a second
    // process.
    if (!Env.DevelopMode && !IsDebuggerPresent()) Execute(ProgramFilePath(), QString());
    SmartUpdate();
    TerminateApplication(kSetupEndCaller, false);
}

// --- The collectors -------------------------------------------------------------------

void TInitialSetupForm::StopCollector(TThreadedFileExtCollector& Collector) {
    if (!Collector.IsProcessing()) return;
    Collector.Kill();
    // A hook between the request to stop and the wait for it.
    if (OnCollectorKilled) OnCollectorKilled(&Collector);
    // Its lists are written just before its finish notice: wait for the notice
    // itself, never a guess of how long the walk takes to stop.
    Collector.WaitFor();
}

// Stops both walks, merges what they found, adds the names of the program folders and writes
// "ComDa.dat". A walk that was cut short still gives the entries it had found by then.
void TInitialSetupForm::FileExtCollector_End() {
    TSetupCommonData merged;
    const QString subs[2] = {QStringLiteral("FEC1"), QStringLiteral("FEC2")};
    std::unique_ptr<TThreadedFileExtCollector>* collectors[2] = {&FFileExtCollector1, &FFileExtCollector2};
    for (int i = 0; i < 2; ++i) {
        TThreadedFileExtCollector* collector = collectors[i]->get();
        if (!collector) continue;
        // Read before StopCollector, as the collector is no longer processing afterwards and
        // "Killed" would then say "False".
        const bool killed = collector->IsProcessing();
        Store(subs[i], QStringLiteral("Killed"), killed ? QStringLiteral("True") : QStringLiteral("False"));
        if (killed) StopCollector(*collector);
        Store(subs[i], QStringLiteral("CE"), collector->CommonExts().Count());
        Store(subs[i], QStringLiteral("SE"), collector->SpecialExts().Count());
        Store(subs[i], QStringLiteral("FI"), collector->FilenameList().Count());
        Store(subs[i], QStringLiteral("DI"), collector->DirnameList().Count());
        merged.CommonExts->AddStrings(collector->CommonExts());
        merged.SpecialExts->AddStrings(collector->SpecialExts());
        merged.FileNames->AddStrings(collector->FilenameList());
        merged.DirNames->AddStrings(collector->DirnameList());
        // Freed as soon as its lists are merged. StopWorkers tests for an empty pointer, so a
        // later close finds nothing left to stop.
        collectors[i]->reset();
    }
    Store(kStats, QStringLiteral("CE"), merged.CommonExts->Count());
    Store(kStats, QStringLiteral("SE"), merged.SpecialExts->Count());
    Store(kStats, QStringLiteral("FI"), merged.FileNames->Count());
    // "DI0" is the number of folder names before AddProgDirs and "DI1" the number after it; the
    // difference is what the known folders added.
    Store(kStats, QStringLiteral("DI0"), merged.DirNames->Count());
    std::unique_ptr<TFastStringList> progDirs;
    // No ignore words here, unlike in SystemAnalyzer_Start. An empty list stands in when there is
    // no detector, since AddProgDirs fills the list it gets.
    if (Tools.SystemDirs) progDirs = Tools.SystemDirs->GetProgramDirs(nullptr);
    if (!progDirs) progDirs = std::make_unique<TFastStringList>();
    AddProgDirs(*progDirs, *merged.DirNames);
    Store(kStats, QStringLiteral("DI1"), merged.DirNames->Count());
    const QString file = Env.AppDirs.CacheDir + QStringLiteral("ComDa.dat");
    // A failed write is traced and the run goes on.
    if (WriteCommonDataFile(file, merged) != 0) Trace(QStringLiteral("\"%1\" not written").arg(file));
}

// Adds the system, document, program, account and process folders to ProgDirs, which is changed
// for the caller too, then puts the single folder names of all these paths into DirList.
void TInitialSetupForm::AddProgDirs(TStringList& ProgDirs, TStringList& DirList) {
    const TSystemDirs& dirs = Env.Information.Dirs;
    for (const QString& dir :
         {dirs.Windows, dirs.System, dirs.MyDocuments, GetProgramFilesDir(), GetProgramFilesDirX86()})
        ProgDirs.Add(dir);
    ProgDirs.AddStrings(*GetAllUserAccountDirs());
    ProgDirs.AddStrings(*GetProcessDirs());
    for (int i = 0; i < ProgDirs.Count(); ++i) {
        const std::unique_ptr<TFastStringList> parts =
            ListToStringList4(ProgDirs.Strings(i), QStringLiteral("\\"), false);
        // Starts at 1 to leave out the drive: "C:\Windows\System32" splits into "C:", "Windows"
        // and "System32", and the last two are added. DirList drops names it already has.
        for (int j = 1; j < parts->Count(); ++j) DirList.Add(parts->Strings(j));
    }
}

// --- Closing ---------------------------------------------------------------------------

void TInitialSetupForm::closeEvent(QCloseEvent* Event) {
    // The base class decides first; a close it refuses must leave the workers and timers alone.
    TXForm::closeEvent(Event);
    if (!Event->isAccepted() || FClosed) return;
    // Closed after an error (while the analysis runs the overlay refuses the
    // close): the program ends here, with no start anew and no cache files;
    // the walks are stopped and waited for.
    FClosed = true;
    Trace(QStringLiteral("Closed during the set-up"));
    // Both timers stop before the wait for the walks, so that no progress step falls into the
    // closing.
    PseudoProgressTimer->SetEnabled(false);
    ProgressTimer->SetEnabled(false);
    StopWorkers();
    // A close that comes while the program is already ending must not ask for the end again.
    if (!RunEnded()) TerminateApplication(kSetupEndCaller, false);
}

// Can be called more than once: stopped collectors are freed and their pointers emptied, and empty
// ones are passed over.
void TInitialSetupForm::StopWorkers() {
    for (auto* collector : {&FFileExtCollector1, &FFileExtCollector2}) {
        if (*collector) StopCollector(**collector);
        collector->reset();
    }
    // The analysis is not freed here: the close may come in one of its own
    // message pumps, and its events return early from now on. The window's
    // end, after the message loop, frees it and waits for its threads.
}
