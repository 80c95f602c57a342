#pragma once
// The installed-program lister: gathers candidate programs from the Uninstall
// keys, the Windows Installer's product keys, the vendor keys below each
// root's Software key, the program folders of the fixed drives and the
// shortcuts of the start menus and desktops; then verifies, merges and fills
// them in (installed_apps_process.cpp) and writes its trace to "Software.log".
//
// It only reads the machine; its one write is the trace file in the program's
// folder. On 64-bit Windows each view of the registry is read through a cache
// of its own, and every key a record keeps is spelled as the 64-bit view
// names it ("...\Wow6432Node\..." for a redirected 32-bit key), so one text
// names one key for everyone who later opens it. Main thread only.
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/cached_file_system_data.h"
#include "foundation/cached_registry_data.h"
#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"
#include "software/installed_apps_types.h"
#include "software/similar_names.h"

class TSafetyNet;

// What ReadRegistryData looks for.
enum TReadRegData {
    rrdInstallationDir = 0,
    rrdSoftwareName = 1,
    rrdMainExe = 2,
    rrdPublisher = 3,
    rrdUninstaller = 4,
    rrdInstallDate = 5,
    rrdLastUseDate = 6,
};

struct TInstalledAppListerOptions {
    bool ListUnknownItems = false;  // not read by the lister
    bool DebugInfo = false;         // adds the merge messages to the trace
    bool ScanRegistryUninstallKey = true;
    bool ScanRegistryGeneric = true;
    bool ScanDrives = true;
    bool ScanForShortcuts = true;
};

using TInstalledAppFilter = std::function<bool(const TInstalledApp&)>;

class TInstalledAppLister {
public:
    // GetDates: read and derive install and last-use dates (the wizard does not).
    explicit TInstalledAppLister(bool GetDates);
    ~TInstalledAppLister();
    TInstalledAppLister(const TInstalledAppLister&) = delete;
    TInstalledAppLister& operator=(const TInstalledAppLister&) = delete;

    // The installed programs as (name, TInstalledApp*) lines, unsorted; the
    // records belong to the lister and live as long as it does. Entries with
    // Deleted set are to be skipped. Null when *Aborted was set before the
    // lists were joined. IgnoreDirsList (may be null) replaces the folders
    // to ignore; FilterCallback (may be empty) decides on each candidate.
    std::unique_ptr<TFastStringList> GetInstalledApps(const TStringList* StartMenuFileList,
                                                      const TStringList* DesktopFileList,
                                                      const TStringList* IgnoreDirsList,
                                                      TInstalledAppFilter FilterCallback, bool* Aborted);

    TInstalledAppListerOptions Options;
    // The trace of every run of this lister, the lines of "Software.log".
    TFastStringList DebugSL;

    // --- Parts of a run, open to the tests --------------------------------
    void SetupRootKeys();
    void Init();
    const TStringList& RootKeys() const { return FRootKeys; }
    const TStringList& SoftInstDirs() const { return FSoftInstDirs; }
    const TStringList& DangerousInstDirs() const { return FDangerousInstDirs; }
    bool IsDangerousInstallationDir(const QString& Dir) const;
    // Key as a record spells it; the first acceptable value of the family.
    QString ReadRegistryData(const QString& Key, TReadRegData ReadData, bool ReqNonGeneric, bool ReqFilename);
    static QString FixFilePath(const QString& Path);
    // YYYYMMDD; 0 for anything else.
    static TDateTime ConvertDate(const QString& s);
    bool CanSoftwareBeAdded(const TInstalledApp& CurApp);
    bool CanSoftwareBeAdded(const QString& Name);
    QString FindMainExeFromDirectory(const QString& Dir, const QString& Software);
    void SearchDirForInstallLogFiles(const QString& Dir, TInstalledApp& CurApp, int MaxSubDirs);
    void GetDataFromLogFile(const QString& Filename, TInstalledApp& CurApp);
    bool SeemsLikeInstallationPath(const QString& Dir, const TInstalledApp& CurApp);
    // Fills Name, Version and Publisher from the main executable's version resource.
    void ExtractAppMainExeData(TInstalledApp& CurApp);
    // "name=value" lines of the version items, or why there are none.
    static QStringList GetAppVersionInfo(const QString& ExeName);
    // How many pairs the merging scored in the last run (the bench reads it).
    qint64 MergePairsScored() const { return FMergePairsScored; }
    // Scores every pair when false (the plain way; the tests compare the two).
    bool MergeCandidatesOnly = true;
    // Reads every desktop and start-menu shortcut again for each record when
    // false (the plain way; the tests compare the two).
    bool IndexedShortcuts = true;

    // Adds S to the trace only with Options.DebugInfo.
    void Debug(const QString& S);

private:
    struct TDirEntry {
        QString Name;
        QString Path;
    };

    // A key's value names as the cache lists them, and the same sorted for look-ups.
    struct TEntryNames {
        std::unique_ptr<TFastStringList> Names;
        TFastStringList Present{false, true, false};
    };
    // The desktops' and start menus' shortcuts of a run, each read once: the
    // places in the joined lists (desktops first) by the target as the
    // comparison folds it, and by the target's folder likewise.
    struct TShortcutIndex {
        bool Built = false;
        QStringList Links;
        QHash<QString, std::vector<int>> ByTarget;
        QHash<QString, std::vector<int>> ByFolder;
    };
    void BuildShortcutIndex();
    const TEntryNames& EntryNames(TCachedRegistryData& Cache, const QString& Native);
    TInstalledApp* NewApp();
    // The machine's files as this run found them: the passes ask about the
    // same folders and programs again and again, and a run changes nothing.
    bool FileExists(const QString& Filename);
    bool DirExists(const QString& Dir);
    bool Aborted() const { return FAborted && *FAborted; }
    // The cache that reads Key (spelled as a record spells it), and the path to ask it for.
    TCachedRegistryData& CacheFor(const QString& Key, QString& Native);
    // A key listed by the cache of View, spelled as a record keeps it.
    QString SpellKey(const QString& NativeKey, int View) const;
    TCachedRegistryData& ViewCache(int View);
    void InitDangerousInstDirs();
    void InitProgramInstDirs();
    bool TestValue(const QString& Value, TReadRegData ReadData, bool ReqNonGeneric, bool ReqFilename,
                   QString& Result);

    void ScanUninstallRegistryKey(const QString& Key, bool Do64bitView);
    void ScanInstallerRegistryKey(const QString& Key, bool Do64bitView);
    void ScanRegistryKey(const QString& Key, bool Do64bitView);
    void ScanDrivesForPrograms();
    void ScanStartmenuAndDesktop();
    void ScanShortcuts(const QString& Dir, QStringList& ExeList, QStringList& LinkList,
                       TFastStringList& LinkListSorted);
    QString FilterShortcutSoftwareName(const QString& Name);
    bool IsValidShortcutSoftware(const QString& Name, const QString& Folder);
    bool ValidateRes(QString& R) const;

    // installed_apps_process.cpp
    void ProcessAppList_VerifyResults1(TFastStringList& List);
    void ProcessAppList_MergeSimilar(TFastStringList& List);
    void ProcessAppList_MergeAllPairs(TFastStringList& List);
    int MergeScore(const TInstalledApp& A, const TInstalledApp& B);
    bool MergeApps(TFastStringList& List, int Old, int New);
    QString UseBetterData(const QString& D1, const QString& D2, const TInstalledApp& NewApp,
                          const TInstalledApp& OldApp, std::shared_ptr<const TFastStringList>& NewVariations,
                          std::shared_ptr<const TFastStringList>& OldVariations);
    void ProcessAppList_FinalFilterAndMerge(TFastStringList& Generic, TFastStringList& AddRemove,
                                            TFastStringList& Result);
    void ProcessAppList_DoFinalFiltering(TFastStringList& List);
    bool GetSoftwareDates(const TInstalledApp& CurApp, TDateTime& LastUsed, TDateTime& Installation);
    void FindSoftwaresFiles(TInstalledApp& CurApp);
    void ProcessAppList_FillMissingInfo(TFastStringList& List);
    QString FindRegistryKey(const TInstalledApp& CurApp);
    QString FindInstallationDir(const TInstalledApp& CurApp);
    QString FindMainExecutable(const TInstalledApp& CurApp);
    QString FindUninstaller(const QString& InstallPath, const TInstalledApp& CurApp, int Depth = 0);
    void ProcessAppList_VerifyResults2(TFastStringList& List);
    void ProcessAppList_VerifyResults3(TFastStringList& List);
    // Adds each program's settings keys below the Software keys (both views)
    // and its data folders below the application-data folders, found by its
    // name (alone or below its publisher's) and its folder's name; a folder or
    // key that another program claims too, or that holds another program's, is left out.
    void ProcessAppList_AddDataPlaces(TFastStringList& List);
    // Whether the key exists, through the cache; Children keeps each parent's sub-key names for the caller.
    static bool CachedKeyExists(TCachedRegistryData& Cache, const QString& Native,
                                QHash<QString, QSet<QString>>& Children);
    // Clears a folder the removal of left-overs must never take as the program's own.
    void ClearUnsafeInstallPath(TInstalledApp& CurApp);
    void Trace(const QString& Prefix, const TInstalledApp& CurApp);
    void WriteTrace();

    bool FIs64BitOS = false;
    TFastStringList FAppList_Generic;
    TFastStringList FAppList_AddRemove;
    TFastStringList FDangerousInstDirs{false, true, false};
    TFastStringList FSoftInstDirs;
    TFastStringList FSoftInstDirs2{false, true, false};
    std::vector<TDirEntry> FSoftInstDirs3;  // sorted by name, the first folder of a name kept
    bool* FAborted = nullptr;
    TCachedFileSystemData FFileAndDirCache;
    std::unique_ptr<TCachedRegistryData> FRegCache;    // the default view (32-bit on 64-bit Windows)
    std::unique_ptr<TCachedRegistryData> FRegCache64;  // 64-bit Windows only
    QHash<QString, std::shared_ptr<const TEntryNames>> FEntryNames;  // by view and key, for one run
    QHash<QString, bool> FExists;  // by 'f' or 'd' and the path, for one run
    bool FInitDone = false;
    TInstalledAppFilter FFilterCallback;
    bool FGetDates = false;
    std::unique_ptr<TFastStringList> FSoftwareRegKeys;
    std::unique_ptr<TSimilarNames> FSoftwareRegKeyNames;  // FSoftwareRegKeys by similar names
    std::unique_ptr<TSimilarNames> FSoftInstDirNames;     // FSoftInstDirs2 by similar names
    std::unique_ptr<TSafetyNet> FSafety;                  // one per run
    TFastStringList FStartMenuFileList{false, true, false};
    TFastStringList FDesktopFileList{false, true, false};
    TShortcutIndex FShortcuts;  // for one run
    TStringListSearcher FSoftInstDirSLS;
    TIgnoreList FIgnoreDirs{true};
    TFastStringList FRootKeys{false, true, false};
    std::vector<std::unique_ptr<TInstalledApp>> FRecords;
    qint64 FMergePairsScored = 0;
};
