#pragma once
// The targeted scans: instead of crawling the whole registry, each looks at
// a known place (the uninstall lists, the start-up lists, the software keys,
// the shared components, the programs the software meta database describes,
// the history lists) and adds findings to the object's own list. No scan
// changes the registry.
//
// One object belongs to one scan module thread: the thread creates it, gives
// it the options before each run, runs the scans of its module (on 64-bit
// Windows first in the 64-bit pass, then in the normal pass) and takes the
// finding list over. Nothing in the object is shared but the registry
// accessor cache, which locks itself.
//
// The conventions every scan keeps:
// - keys are full paths beginning with the root name; the finding list adds
//   the trailing backslash;
// - each scan opens keys read-only through accessors of its own attached to
//   the shared cache; in the 64-bit pass they are bound to the 64-bit view,
//   otherwise they see the program's own (the 32-bit) view, and neither
//   retries in the other view; a key that cannot be opened is skipped;
// - a finding names its key as the 64-bit view spells it: a key the 32-bit
//   view reached through "Wow6432Node" carries it, a key the views share
//   keeps its native text (SpellKey);
// - every key and value examined is counted, progress goes out at most once
//   a second (DoUpdateValues), and every loop stops at its next key or value
//   once the owner's stop query says so.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/fast_cache.h"
#include "hivescrub/reg_error_list.h"
#include "platform/string_list.h"
#include "platform/win_types.h"

class TFastIniFileEx;
class TFastRegistry;
class TFastRegistryCache;
class TRegDataList;
class TRegistryDataAnalyzer;
class TStringList;

class TRegistrySpecialScanners {
public:
    // Progress: the keys and values examined since the previous report.
    using TOnUpdateValues =
        std::function<void(TRegistrySpecialScanners* Sender, const QString& SessionID, int Keys, int Values)>;
    // True once the scans are to stop (the thread was killed or timed out).
    using TStopQuery = std::function<bool()>;

    // The finding list (room for 300), the three result caches and an
    // analyzer of its own filled from RDA (CopyFrom). The cache may be
    // absent; when given it is shared and must outlive the object. The
    // options come only through SetOptions.
    TRegistrySpecialScanners(TRegistryDataAnalyzer* RDA, TFastRegistryCache* FastRegistryCache,
                             const QString& SessionID);
    static std::unique_ptr<TRegistrySpecialScanners> Create(TRegistryDataAnalyzer* RDA,
                                                            TFastRegistryCache* FastRegistryCache,
                                                            const QString& SessionID);
    virtual ~TRegistrySpecialScanners();
    TRegistrySpecialScanners(const TRegistrySpecialScanners&) = delete;
    TRegistrySpecialScanners& operator=(const TRegistrySpecialScanners&) = delete;

    // A copy of Options, handed on to the analyzer too.
    void SetOptions(const TScanOptions& Options);
    const TScanOptions& Options() const { return FOptions; }

    // Reports the counts when a second or more has passed since the last
    // report (by the tick count) and starts counting anew; otherwise nothing.
    void DoUpdateValues();
    TOnUpdateValues OnUpdateValues;
    // Asked inside every loop; absent means never stop.
    void SetStopQuery(TStopQuery Query) { FStopQuery = std::move(Query); }
    bool Stopped() const { return FStopQuery && FStopQuery(); }
    // The counts not yet reported, handed to the caller and set to 0.
    void TakeCounts(int& Keys, int& Values);

    // --- Module 2 ---------------------------------------------------------
    // The uninstall lists of the machine and of the user against their
    // programs' uninstallers, and their ARP caches against the lists:
    // codes 111 (uninstaller missing), 112 (empty entry), 113 (orphan cache).
    void Scan_AddRemove(bool Do64BitView);
    // --- Module 6 ---------------------------------------------------------
    // Uninstall entries that hold nothing (code 210).
    void Scan_UninstallKeys(bool Do64BitView);
    // Run and RunOnce values naming missing programs by a common extension (210).
    void Scan_RunKeys(bool Do64BitView);
    // Software keys whose files are gone (210).
    void Scan_Software(bool Do64BitView);
    // --- Module 7 ---------------------------------------------------------
    // What the programs of the software meta database ("MetaDB.xdat" in the
    // options' ConfDir) left behind when they are judged gone (210).
    void Scan_SoftwareLeftOvers(bool Do64BitView);
    // --- Module 11 --------------------------------------------------------
    // Shared Tools entries all of whose files are gone (200).
    void Scan_Shared1(bool Do64BitView);
    // SharedDlls counts of 0 to -9 (201) and missing shared files (202).
    void Scan_Shared2(bool Do64BitView);

    // --- Modules 12 and 15: history lists ---------------------------------
    // Both scans report code 220. Their accessors see the default view and
    // retry in the other one, so the two passes see the same keys (the
    // module thread drops the repeats); Do64BitView has no effect.
    //
    // The names under which a history list keeps the order of its
    // one-letter values: "Index", then "MRUIndex".
    static const QStringList& Indexes();
    // The software branches of the user and of the machine, walked from
    // level 1 to 3 (FastMode) or 5; keys with more than 4 values are judged.
    void Scan_MRUs1(bool FastMode, bool Do64BitView);
    // One key of the walk and, below the level limit, its sub-keys.
    void Scan_MRU_AnalyzeBranch(const QString& Key, int Level, int MaxLevel);
    // The values of Key that look like a history list, each a finding.
    void Scan_MRU_AnalyzeKey(const QString& Key);
    // What "HistoryCleaner.xdat" in the options' ConfDir describes, program
    // by program; a missing, damaged or foreign file gives nothing.
    void Scan_MRUs2(bool Do64BitView);
    // Marks in Results what one definition (the key lines of its
    // sub-section, "name=value" anywhere in them) names on this machine.
    void Scan_MRU_AnalyzeDBRegData(const TStringList& Definition, TRegDataList& Results);
    // The filters of a key's value names: by name pattern and neighbours,
    // by the files the data names (DataOf reads a value's data as text),
    // and, for keys named like a history list, by order value and files.
    using TValueReader = std::function<QString(const QString& Name)>;
    static void DeleteNonMRUs1(TStringList& Names);
    void DeleteNonMRUs2(TStringList& Names, const TValueReader& DataOf);
    void DeleteNonMRUs3(TStringList& Names, const TValueReader& DataOf);
    // Two names of one list: equal beginnings, lengths within 2, at most 20 characters.
    static bool SimilarStrings(const QString& A, const QString& B);
    // The longest part shared by pairs of the items that half of them hold
    // (lower-case, trimmed, one trailing "-" removed); empty when none.
    static QString ExtractStringPattern(const TStringList& Data);
    // The share of the items naming a program file (.exe, .dll, .vxd, .xll,
    // .xla, .drv), as a rounded percentage; 0 for no items.
    int CriticalFilePerCent(const TStringList& List);

    // --- For the scans and their owner ------------------------------------
    TRegErrorList& Errors() { return *FErrors; }
    const TRegErrorList& Errors() const { return *FErrors; }
    TRegistryDataAnalyzer& Analyzer() { return *FRDA; }
    const QString& SessionID() const { return FSessionID; }
    TFastRegistryCache* FastRegistryCache() const { return FFastRegistryCache; }
    // Result caches of the path and COM routines; keys without case, no
    // size limit, no expiry; they live as long as the object.
    TFastIntStringCache& ContainsValidPathsCache() { return *FContainsValidPathsCache; }
    TFastStringListCache& ListPathsCache() { return *FListPathsCache; }
    TFastStringCache& GetOleDataCache() { return *FGetOleDataCache; }

    // A read-only accessor on the shared cache in the scans' view: the
    // 64-bit view while Do64BitView, else the default one; no retry in the
    // other view.
    std::unique_ptr<TFastRegistry> NewAccessor(bool Do64BitView) const;
    // A read-only accessor on the shared cache in the default view that
    // retries in the 64-bit view.
    std::unique_ptr<TFastRegistry> NewRetryingAccessor() const;
    // Key (full path, the text an accessor opened) as the 64-bit view spells
    // it, given the view that opened it (RealAccess of the accessor): a key
    // the 32-bit view reached below "Wow6432Node" gets it written; a key the
    // two views share, and any key of a view that does not redirect, keeps
    // its text.
    static QString SpellKey(const QString& Key, DWORD RealAccess);
    // Whether the 32-bit view redirects keys of this path (full, long root
    // names) at all: the machine's software branch and the classes root. A
    // user's software branch is the same in both views, whatever keys named
    // "Wow6432Node" it may hold, and a user's own classes are left as spelled.
    static bool ViewRedirects(const QString& Key);
    // True for arInvalid, the analyzer's verdict that Data names a missing file.
    bool IsInvalid(const QString& Data);
    void CountKey() { ++FKeysAnalyzed; }
    void CountValue() { ++FEntriesAnalyzed; }

    // --- Modules 3, 4, 5, 8, 9, 10: file types and program references -----
    // File types whose programs or types are gone (140 + reason) and file
    // types whose "OpenWithList" holds nothing (301), under the six bases.
    void Scan_FileExtensions(bool Do64BitView);
    // Registered fonts whose files are in no font folder (150).
    void Scan_Fonts(bool Do64BitView);
    // Start-menu and favourites order entries of removed folders or empty (180).
    void Scan_MenuOrder(bool Do64BitView);
    // Help files whose folder or file is gone (170).
    void Scan_HelpFiles(bool Do64BitView);
    // Application paths whose program, folder or extension file is gone (131-134).
    void Scan_AppPaths(bool Do64BitView);
    // "Open With" programs that hold nothing (190).
    void Scan_OpenWith(bool Do64BitView);

    // --- Modules 13 and 14: COM registrations, firewall rules, deep trace ---
    // The COM identifiers found under one key: lower-cased, in braces, or empty.
    struct TOleData {
        QString AppID, CLSID, ProgID, TypeLib, InterfaceVal;
        bool IsEmpty() const;
    };
    // The registered and the broken identifiers of one COM scan (lower-cased)
    // and the keys found broken with their kind (1 to 11), in order.
    struct TOleLists {
        QSet<QString> GoodCLSIDs, GoodTypeLibs, GoodInterfaces, GoodProgIDs, GoodAppIDs;
        QSet<QString> BadCLSIDs, BadTypeLibs, BadInterfaces, BadProgIDs, BadAppIDs;
        std::vector<std::pair<QString, int>> Results;
    };
    // Appends to Paths the value names and data below Key, down to
    // MaxSubKeyLevel levels, that look like file names. Aborted is set when
    // the walk left sub-keys unvisited: the depth ran out at a key that still
    // has sub-keys, or a path stopped it early (AbortOnAnyPath: any path of
    // the key; AbortOnValidPath: a valid one). Each key's own answer is cached.
    void ListPaths(const QString& Key, int MaxSubKeyLevel, TStringList& Paths, bool& Aborted,
                   bool AbortOnValidPath, bool AbortOnAnyPath);
    // Counts the valid and the invalid paths (other verdicts count nowhere);
    // AbortOnValidPath stops at the first valid one.
    void CheckPaths(const TStringList& Paths, int& ValidPaths, bool AbortOnValidPath, int& InvalidPaths);
    // Whether a value name or text of Key, or of a key down to MaxSubKeyLevel
    // levels below it, is valid.
    bool ContainsValidPaths(const QString& Key, int MaxSubKeyLevel);
    // The identifiers Key names by value or by the default value of a sub-key
    // of that name.
    void GetOLEdata(const QString& Key, QString& AppID, QString& CLSID, QString& ProgID, QString& TypeLib,
                    QString& InterfaceVal);
    TOleData GetOLEdata(const QString& Key);
    // The first file Key names within three levels, or an empty reference.
    void GetOLEfileReference(const QString& Key, TFileReference& Result);
    // Judges one class key against the lists; true when it is broken (its
    // identifiers then move to the bad lists and the key to the results).
    bool ValidateOLEkey(const QString& Key, TOleLists& Lists);
    // Module 13: class keys naming unregistered or broken identifiers, or
    // whose files are all gone (271-281). Runs once; it lists both views.
    void Scan_OLE();
    // Module 14: application and COM keys whose files are all gone and whose
    // program is not installed, and firewall rules of missing programs (300).
    void Scan_DeepSoftwareTraceScan(bool Do64BitView);
    void Scan_Generic(bool Do64BitView, const QString& BaseKey, bool ReportEntireKey);
    void Scan_SimpleActiveXCom(bool Do64BitView, const QString& BaseKey);
    void Scan_FirewallRules(bool Do64BitView, const QString& BaseKey);

private:
    // One analysis of Scan_AddRemove: an uninstall list and its ARP cache.
    void DoAnalyze(const QString& UninstallKey, const QString& ARPCacheKey, bool Do64BitView);
    // Empty: no value with a name or text and every sub-key empty the same
    // way; a key that cannot be opened is not empty.
    bool IsEmptyRegKey(TFastRegistry& Reg, const QString& Key, int Depth = 0);
    // The analyzer's key tests in the scan's view for as long as it lives.
    class TKeyView {
    public:
        TKeyView(TRegistryDataAnalyzer& RDA, bool Do64BitView);
        ~TKeyView();

    private:
        TRegistryDataAnalyzer& FRDA;
        bool FBefore;
    };

    TScanOptions FOptions;
    std::unique_ptr<TRegErrorList> FErrors;
    std::unique_ptr<TRegistryDataAnalyzer> FRDA;
    QString FSessionID;
    int FKeysAnalyzed = 0;
    int FEntriesAnalyzed = 0;
    std::unique_ptr<TFastIntStringCache> FContainsValidPathsCache;
    std::unique_ptr<TFastStringListCache> FListPathsCache;
    std::unique_ptr<TFastStringCache> FGetOleDataCache;
    TFastRegistryCache* FFastRegistryCache = nullptr;
    DWORD FLastValueUpdate = 0;
    TStopQuery FStopQuery;
    // The loops of modules 3 to 14: Key opened in the scan's view (false when
    // it does not open), each sub-key name with the sub-key as the 64-bit view
    // spells it (Visit false: stop), or each value name with the key so
    // spelled and the accessor that has it open; each counted, the stop query
    // polled and progress reported.
    using TSubKeyVisit = std::function<bool(const QString& Name, const QString& SubKey)>;
    using TValueVisit = std::function<void(TFastRegistry& Reg, const QString& Key, const QString& Name)>;
    bool ForEachSubKey(bool Do64BitView, const QString& Key, const TSubKeyVisit& Visit);
    bool ForEachValue(bool Do64BitView, const QString& Key, const TValueVisit& Visit);
    // Module 5: one menu-order key against its folders, and its emptiness.
    void ValidateKey(const QString& RegPath, const QString& Dir1, const QString& Dir2, bool CheckFolders,
                     int Depth = 0);
    bool EmptySubKey(TFastRegistry& Reg, const QString& Key, int Depth = 0);
    // The accessor of the path routines: the 64-bit view during the deep
    // trace's 64-bit pass, the default view retrying in the other otherwise.
    std::unique_ptr<TFastRegistry> NewPathAccessor() const;
    bool FPathsIn64BitView = false;
    // Name is a file directly in a folder of the search path (the
    // analyzer's list, read once per object).
    bool OnSearchPath(const QString& Name);
    QSet<QString> FSearchPathFiles;
    bool FSearchPathRead = false;

    // The software meta database as the first left-over scan read it; the
    // second pass uses it again (nullptr: not read yet, or unreadable).
    std::unique_ptr<TFastIniFileEx> FMetaDB;
    bool FMetaDBRead = false;
};
