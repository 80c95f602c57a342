#pragma once
// The registry data analyzer: does a path exist, does a registry text name an
// existing file, is a key empty, obsolete, a file-type key or one that must
// never be touched. One shared analyzer is set up at start-up; every thread
// that judges registry data works on its own copy (CopyFrom), because an
// analyzer has no lock. Each analyzer keeps its own result caches, which grow
// until ClearAnalyzeDataCache; a copy starts with empty caches. The caches of
// texts are keyed on the text as the extraction sees it, letter case
// included, so an analyzer's answer never depends on what it judged before:
// a copy and the original agree on every text. Only the existence answers of
// paths, which the file system gives without regard to case, fold it.
//
// Existence tests count access-denied, sharing and lock violations as
// existing and, on 64-bit Windows, test again with file-system redirection off
// for the calling thread only, around that single test.
#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "foundation/env_variable_extender.h"
#include "foundation/fast_cache.h"
#include "foundation/fast_string_list.h"
#include "foundation/filename_extractor.h"
#include "foundation/ignore_list.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/installed_programs.h"
#include "hivescrub/redundancy_system.h"
#include "hivescrub/reg_error_list.h"

enum TAnalyzerResultFilenameType : int {
    arValid = 0,          // the text refers to an existing file or folder
    arNotFilename = 1,    // no usable file name in the text
    arInvalid = 2,        // it refers to a file or folder that does not exist
    arIgnored = 3,        // it would be invalid, but the whole-data ignore list matches it
    arInternalError = 4,  // never produced by the analyzer
};

struct TAnalyzerResult {
    TAnalyzerResultFilenameType Filename = arNotFilename;
    QString Info;     // the likeliest file name of an arInvalid text (kept when the verdict changed)
    QString Ignored;  // not filled by the analyzer
    bool operator==(const TAnalyzerResult&) const = default;
};

// The text GetAssociatedProgram answers when the probe file cannot be made:
// the type may well be registered, so it must not read as "no program".
inline const QString ASSOCIATION_NOT_TESTED = QStringLiteral("?");

class TRegistryDataAnalyzer {
public:
    TRegistryDataAnalyzer();
    ~TRegistryDataAnalyzer();
    TRegistryDataAnalyzer(const TRegistryDataAnalyzer&) = delete;
    TRegistryDataAnalyzer& operator=(const TRegistryDataAnalyzer&) = delete;

    // --- Set-up and data ------------------------------------------------
    // The options, folders, lists, builder and search-path files of Source;
    // the caches stay as they are (a new copy's are empty). The builder's
    // words are read anew only on the main thread, which is the one that
    // rebuilds them; a copy made on any other thread (a crawl's judges) takes
    // the words Source read, and never reads the builder.
    void CopyFrom(TRegistryDataAnalyzer& Source);
    // A deep copy of Options; CommonExtList is not used.
    void SetOptions(const TScanOptions& Options, const TStringList* CommonExtList = nullptr);
    void SetSafetySetting(TSafetySetting SafetySetting) { FOptions.SafetySetting = SafetySetting; }
    // Keeps the builder (not owned) and loads its whole-data and whole-path
    // ignore words; an absent builder changes nothing.
    void SetHSILB(THiveScrubIgnoreListBuilder* HSILB);
    THiveScrubIgnoreListBuilder* GetHSILB() const { return FHSILB; }
    void SetGenericDirs(const TStringList* Dirs);
    // Each list given and not empty replaces the one of its role; all five go
    // on to the extractor. Nothing happens when all are absent.
    void SetCommonData(const TStringList* CommonFileExts, const TStringList* SpecialFileExts,
                       const TStringList* CommonFileNames, const TStringList* CommonDirNames,
                       const TStringList* JunkData);
    void GetFileExts(TStringList* List1, TStringList* List2) const;
    int GetCommonFileExtCount() const { return FCommonFileExts.Count(); }
    int GetSpecialFileExtCount() const { return FSpecialFileExts.Count(); }
    bool IsReady() const;
    // While set, the key tests (file references, empty and software keys,
    // file-type keys) open keys in the 64-bit view only; otherwise in the
    // default view, trying the 64-bit view when that fails. A scan's 64-bit
    // pass sets it so that the keys it judges are the ones it listed.
    void SetKeysIn64BitView(bool Value) { FKeysIn64BitView = Value; }
    bool KeysIn64BitView() const { return FKeysIn64BitView; }
    void ClearAnalyzeDataCache();
    // The lower-case names of the files directly in the search path's folders.
    void InitEnvPathFiles();
    void GetEnvPathFiles(TStringList& Files);
    void SetEnvPathFiles(const TStringList& Files);
    int GetEnvPathFileCount() const { return FEnvPathFiles.Count(); }

    const TScanOptions& Options() const { return FOptions; }
    const TFastStringList& GenericDirs() const { return FGenericDirs; }
    const TFastStringList& CommonFileExts() const { return FCommonFileExts; }
    const TFastStringList& SpecialFileExts() const { return FSpecialFileExts; }
    const TFastStringList& CommonFileNames() const { return FCommonFileNames; }
    const TFastStringList& CommonDirNames() const { return FCommonDirNames; }
    const TFastStringList& JunkData() const { return FJunkData; }
    // The lower-case letters of the drives that are not fixed disks (and of
    // letters without a drive): paths on them are never probed.
    const QString& NotToAccessDrives() const { return FNotToAccessDrives; }
    const QString& TempDir() const { return FTempDir; }
    const TRedundancySystem* RedundancySystem() const { return FRedudancySys.get(); }

    // --- Tests ----------------------------------------------------------
    // 1 exists, 0 missing, -1 not a drive path (or the test failed).
    int FileOrDirExistsEx(const QString& Filename);
    static bool LooksLikeValidCLSID(const QString& ID);
    // The values, value names and sub-keys below Key that name files (the
    // caller owns the records).
    std::vector<TFileReference> FindFileReferences(const QString& Key, bool BreakOnFirst);
    bool IsGenericSoftwareKey(const QString& Key) const;
    bool IsSoftwareBaseKey(const QString& Key) const;
    bool IsImportantLookingEntry(const QString& Entry) const;
    bool IsGenericFilename(const QString& Filename) const;
    bool IsFileExtensionKey(const QString& Key) const;
    // False for a key of a program the machine lists as installed (TInstalledPrograms).
    bool IsInvalidSoftwareKey(const QString& Key, const QString& Software,
                              int EmphasizeFileReferenceValidity);
    bool IsEmptyKey(const QString& Key, bool AnalyzeSubKeys, const QString& IgnoreKey);
    bool IsEmptyFileExtKey(const QString& Key);
    bool IsInvalidFileExtensionEx(const QString& ExtKey, const QString& Software, int& ReasonCode);
    bool IsInvalidFileExtension(const QString& ExtKey, const QString& Software);
    bool IsDangerousFileExtKey(const QString& ExtKey) const;

    // --- File names in registry data -------------------------------------
    // The verdict on one registry text; DataPreFiltered has no effect.
    TAnalyzerResult AnalyzeData(const QString& Data, bool DataPreFiltered = false);
    // The single likeliest file path in Data, or empty; empty too for a text
    // longer than the verdict reads (AnalyzeData's bound).
    QString ExtractFilenameEx(const QString& Data);
    // The file a finding on Data reports: the likeliest path as Data writes
    // it, with its own extension and folder, never a spelling the existence
    // test tried besides; empty when Data names none.
    QString ReportedFilename(const QString& Data);
    bool IsCommonFileExt(const QString& Ext) const;
    bool ContainsCommonFileExt(const QString& Data) const;

    // The program the system associates with an extension ("." added when
    // missing); empty when none, ASSOCIATION_NOT_TESTED when no probe could be made.
    QString GetAssociatedProgram(const QString& Extension);
    // Whether a file-type key (full path) has a verb with a command of its own
    // or through its class ClassName, looked for first in the key's own
    // classes tree, then in the classes root.
    bool HasOwnVerb(const QString& ExtKey, const QString& ClassName) const;
    // 0..100: how much Input looks like a real file name.
    int AnalyzeFilenameValidity(const QString& Input);

    // How many attribute reads the existence test has made (for tests and benches).
    quint64 PathProbes() const { return FPathProbes; }
    // How many texts the file-name extractor has been given.
    quint64 Extractions() const { return FExtractions; }
    // The probe file of GetAssociatedProgram without its extension; one per analyzer.
    const QString& ProbeBaseName() const { return FProbeBase; }

private:
    void SetupDefaultCommonFileExts();
    void InitNotToAccessDrives();
    int CachedPathCheck(const QString& Path);
    int TestOnePath(const QString& Path);
    // 1 or 0 from the listing of the path's folder, -1 when the listing cannot answer.
    // Native: the listing read with redirection off (the caller has switched it off).
    int ListedAnswer(const QString& Path, qsizetype Slash, bool Native);
    // The folded names of Folder's entries; false when the listing cannot answer for it.
    bool ReadFolderNames(const QString& Folder, QSet<QString>& Names);
    // The other spellings of a path, each once (A-Z folded).
    static void AlternativePaths(const QString& Name, std::vector<QString>& Alternatives);
    void FindFileReferencesIn(const QString& Key, bool BreakOnFirst, std::vector<TFileReference>& Found,
                              bool& Stop);
    void ScoreList(const TStringList& Lines, const QString& Software, int& Good, int& Bad, int& N);
    bool IsEmptyKeyImpl(const QString& Key, bool AnalyzeSubKeys, const QString& IgnoreKey);
    // The index of the best of several candidates. Answers: what the
    // existence test gave for each (-2: not asked), or none; Answer: its
    // answer for the best one, -2 when it was not asked.
    int BestCandidate(const TStringList& Candidates, const std::vector<int>* Answers, int& Answer);
    // Extracted: the candidates of Data, which is no existing path, as the
    // verdict has them, with the existence test's Answers for them;
    // NameAnswer: the test's answer for the name when it is known (else -2).
    QString ExtractFilenameEx(const QString& Data, const TFastStringList* Extracted,
                              const std::vector<int>* Answers, int* NameAnswer);
    void ExtractCandidates(const QString& Data, TFastStringList& Candidates);
    // The name to report of Data's candidates: Guess when Data names it as
    // written, else the best of the candidates Data names as written (its
    // own extension and folder), else Guess.
    QString AsWritten(const QString& Data, const TFastStringList& Candidates, const QString& Guess);
    bool IsCommonExtOf(const QString& Name) const;

    TScanOptions FOptions;
    bool FKeysIn64BitView = false;
    QString FNotToAccessDrives;
    TFastStringList FGenericDirs;
    TStringListSearcher FGenericDirsSLS;
    std::unique_ptr<TRedundancySystem> FRedudancySys;
    QString FTempDir;
    bool FIgnoreDriveA = false;
    bool FIgnoreDriveB = false;
    TFastStringList FCommonFileExts;
    TStringListSearcher FCommonFileExtsSLS;
    TFastStringList FSpecialFileExts;
    TStringListSearcher FSpecialFileExtsSLS;
    TFastStringList FCommonFileNames;
    TFastStringList FCommonDirNames;
    TFastStringList FJunkData;
    THiveScrubIgnoreListBuilder* FHSILB = nullptr;
    TIgnoreList FFullDataIL;
    TIgnoreList FFullPathIL;
    TFastCache<TAnalyzerResult> FAnalyzeDataCache;
    TFastStringCache FExtractFilenameExCache;
    TFastStringCache FGetAssocieatedProgramCache;
    TFastStringListCache FExtractFilenamesEx2xCache;   // of the spare extractor: stays empty
    TFastStringListCache FExtractFilenamesExLEOCache;  // of the spare extractor: stays empty
    TFastStringCache FPerformAnalysis1Cache;           // unused
    TFastStringCache FExpandEnvironmentStringCache;    // unused
    TFastIntStringCache FFileOrDirExistsExCache;
    TFastIntStringCache FAnalyzeFilenameValidityCache;
    TFastIntStringCache FIsInvalidFileExtensionExCache;
    TFastIntStringCache FIsEmptyKeyCache;
    TFastIntStringCache FIsInvalidSoftwareKeyCache;
    // The programs the machine lists, read on first need and again after the caches are cleared.
    std::unique_ptr<TInstalledPrograms> FInstalledPrograms;
    TEnvVariableExtender FEVE;
    TFilenameExtractor FFilenameExtracator;
    TFastStringList FEnvPathFiles;

    QString FProbeBase;
    quint64 FPathProbes = 0;
    quint64 FExtractions = 0;
    TFastStringList FCandidates;         // kept for its capacity
    std::vector<int> FCandidateAnswers;  // ... and what the existence test gave for each

    // The names of folders many paths were asked about, read once with a
    // listing and kept with the other caches (cleared with them).
    struct TFolderNames {
        int Reads = 0;        // attribute reads of paths in the folder so far
        bool Listed = false;  // the listing was tried
        bool Usable = false;  // ... and answers for the folder's names
        QSet<QString> Names;  // folded as the file system compares them
    };
    QHash<QString, std::shared_ptr<TFolderNames>> FFolderNames;  // by folded folder path
    QString FLastFolder;                                         // the folder last asked about, as spelled
    std::shared_ptr<TFolderNames> FLastFolderNames;              // ... and its names
    bool FLastNative = false;                                    // ... in which view
    QString FFoldedName;                                         // room for folding names
    static constexpr int kParentsAtHand = 4;
    QString FLastParents[kParentsAtHand];      // the folders last checked for a path in them, latest first
    int FLastParentAnswers[kParentsAtHand]{};  // ... and their answers
    qsizetype FListedNames = 0;
};

// The gate that keeps the engine and the wizard away from keys that must
// never be reported or deleted: true means dangerous.
bool IsDangerousKey(const QString& Key);
// A full key path of a known root whose names are all non-blank.
bool isValidLookingRegistryKey(const QString& Key);
bool IsTempFileData(const QString& Data);
// History data (recent files, typed addresses, menu orders).
bool IsMRUData(const QString& Data);
bool IsRegEntryRelatingTo(const QString& Entry, const QString& Value, const QString& SearchWord);
bool IsImportantFont(const QString& Font);

// The 29 default common extensions (without dots).
extern const char* const KnownFileExtensions[29];
