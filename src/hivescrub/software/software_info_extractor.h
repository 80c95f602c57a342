#pragma once
// The software registry-data extractor: given a software's name, the registry
// keys and values that belong to it. Its own keys under "Software", the keys
// the software meta database ("MetaDB.xdat") names for it, its uninstall,
// application-path and ARP cache entries, file types, shell extensions, COM
// classes, start-up values and so on, each found by name and, where a name
// alone proves little, kept only when the key's data speaks of the software.
//
// A line of a listing is a key ("HKEY_CURRENT_USER\Software\Foo") or a value
// (the key, " : " and the value's name), never with a trailing backslash.
// The extractor only reads the registry, each search with a read-only
// accessor of its own that no registry cache serves.
//
// One thread at a time uses an extractor; progress events run on it. The
// listing cache of the ownership test lives as long as the extractor, so a
// key judged for one software is not read again for the next.
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/fast_string_list.h"
#include "platform/string_list.h"
#include "platform/win_types.h"

class TFastRegistry;
class TLineIndex;

class TSoftwareInfoExtractor {
public:
    using TProgressEvent = std::function<void(TSoftwareInfoExtractor* Sender, int Progress)>;

    // No meta database, no time limit, "[Unknown]" for an unknown publisher,
    // no abort flag, both lists empty.
    TSoftwareInfoExtractor();
    virtual ~TSoftwareInfoExtractor();
    TSoftwareInfoExtractor(const TSoftwareInfoExtractor&) = delete;
    TSoftwareInfoExtractor& operator=(const TSoftwareInfoExtractor&) = delete;

    // The listing; a new unsorted list the caller owns. Author is the
    // publisher, InstallationPath the software's folder and MainExecutable
    // the file name (or path) of its main program; each may be empty.
    std::unique_ptr<TStringList> ListSoftwaresRegData(const QString& Author, const QString& Software,
                                                      const QString& InstallationPath,
                                                      const QString& MainExecutable);

    // The text that stands for an unknown publisher.
    const QString& L_Misc_3() const { return FL_Misc_3; }
    void SetL_Misc_3(const QString& Value) { FL_Misc_3 = Value; }
    // Milliseconds one listing may take; 0: no limit.
    DWORD MaxExecutionTime() const { return FMaxExecutionTime; }
    void SetMaxExecutionTime(DWORD Value) { FMaxExecutionTime = Value; }
    // The full file name of the software meta database; empty: none.
    const QString& MetaDBFilename() const { return FMetaDBFilename; }
    void SetMetaDBFilename(const QString& Value) { FMetaDBFilename = Value; }
    TProgressEvent OnProgress;

    // The names of the other installed software; a listing then drops every
    // line whose key names one of them.
    void SetOtherInstalledSoftware(const TStringList& Names);
    // An abort flag owned by the caller (null: none); a set flag ends a
    // listing as its time limit does.
    void SetKillSignal(const std::atomic<bool>* Aborted) { FpAborted = Aborted; }

    // --- The steps of a listing ----------------------------------------------
    // The clock of the time limit restarts; one progress report.
    void StartOperation();
    void ReportOnProgress();
    // The time limit has passed or the abort flag is set.
    bool IsTimeout() const;
    // How loosely the name may be matched: 0 (no name searches) to 3
    // (substring matches allowed).
    static int GetSearchLevel(const QString& Software);
    // The sub-keys of Key that are named like the software (the loose ones
    // only when their data belongs to it), SubKeyDepth levels down.
    void DoAnalyzeKey(TStringList& Result, const QString& Key, const QString& Software, int SubKeyDepth);
    // The keys the meta database names for the software and that exist.
    void AnalyzeAppDB(TStringList& Result, const QString& Software);

    // The place searches, each adding its lines to Result.
    void AnalyzeHKEY_Users(TStringList& Result, const QString& SearchWord);
    void AnalyzeHKEY_ClassesRoot(TStringList& Result, const QString& SearchWord, int SearchLevel);
    void AnalyzeShellExtensions(TStringList& Result, const QString& Author, const QString& SearchWord);
    void AnalyzeHKEY_LocalMachine(TStringList& Result, const QString& SearchWord, int SearchLevel);
    void AnalyzeHKEY_CurrentUser(TStringList& Result, const QString& SearchWord);
    void AnalyzeSoundEffects(TStringList& Result, const QString& Software);
    void AnalyzeTwain(TStringList& Result, const QString& Software, int SearchLevel);
    void AnalyzeMUICache(TStringList& Result, const QString& MainExecutable, const QString& Software,
                         bool PartialSearch);
    void AnalyzeOpenWithMenu(TStringList& Result, const QString& MainExecutable);
    void AnalyzeARPCache(TStringList& Result, const QString& MainExecutable, const QString& Software,
                         bool PartialSearch);
    void AnalyzeCreateNewMenu(TStringList& Result, const QString& Author, const QString& Software);
    void AnalyzeApprovedShellExtensions(TStringList& Result, const QString& Software);
    void AnalyzeRunKeys(TStringList& Result, const QString& Software, int SearchLevel);
    void AnalyzeFileExtensions(TStringList& Result, const QString& MainExecutable, const QString& Software,
                               int SearchLevel);
    void AnalyzeFileExtensions2(TStringList& Result, const QString& Software, const QString& ExeName);
    void AnalyzeCLSIDEntries(TStringList& Result, const QString& MainExecutable, const QString& Software);

    // The data of RegKey and everything below it, as lines (value names and
    // data, or full value paths with IncludeFullPath), cached per key for the
    // extractor's life; MaxExecutionTime in seconds (0: none) bounds the first read.
    std::unique_ptr<TStringList> ListRegistryData_CACHED(const QString& RegKey, int MaxExecutionTime,
                                                         bool IncludeFullPath);
    // Whether a key found by its name really belongs to the software: its
    // data must name the software often enough and other software seldom.
    bool DoesKeyBelongToSoftware_CACHED(const QString& RegKey, const QString& SoftwareName);
    // Drops the lines whose key names another installed software.
    void FinalizeResultList(TStringList& Result, const QString& Software);
    // No trailing backslash on a key, no dangerous key, no repeats (sorted).
    static void FilterSoftwareEntryList(TStringList& List);
    // Shortest line first.
    static int LengthSort(const TStringList& List, int Index1, int Index2);

    // How many keys the listing cache holds.
    int CachedKeyCount() const { return int(DKBTS_Cache.size()); }

private:
    // The level rule: Text contains Word at level 3, or equals it at level 2 or more.
    static bool LevelMatch(const QString& Text, const QString& Word, int SearchLevel);
    // Adds Key and every key below it (each with a trailing backslash).
    static void AddSubKeys(TStringList& Result, const QString& Key);
    // Adds the open key's full path, " : " and Name.
    static void AddValueLine(TStringList& Result, const TFastRegistry& Reg, const QString& Name);
    bool Belongs(const QString& RegKey, const QString& SoftwareName);
    // What the ownership test asks of a line whatever the software: whether it
    // counts at all (has a letter, is not generic) and whether it names a known software.
    static constexpr quint8 kCounts = 1, kNamesKnown = 2;
    quint8 LineFacts(const QString& Line);
    // The sub-key names of HKEY_CLASSES_ROOT, read once per listing.
    const QStringList& ClassRootNames();
    void ListKeyData(TStringList& Lines, const QString& Key, bool IncludeFullPath, int MaxSeconds,
                     DWORD Start);

    int FProgress = 0;
    QString FL_Misc_3;
    QString FMetaDBFilename;
    DWORD FMaxExecutionTime = 0;
    TFastStringList FOtherInstalledSoftware;
    const std::atomic<bool>* FpAborted = nullptr;
    // Key path (with a trailing backslash, A-Z lowered) -> the lines of its data.
    QHash<QString, QStringList> DKBTS_Cache;
    // Key and name, as asked -> whether the key belongs to that software.
    QHash<QString, bool> FVerdicts;
    QHash<QString, quint8> FLineFacts;
    bool FListing = false;
    bool FClassNamesRead = false;
    QStringList FClassNames;
    DWORD FStartTime = 0;
    // What a key's analysis has added so far, and how deep it has gone.
    std::unique_ptr<TLineIndex> FResultIndex;
    int FAnalyzeDepth = 0;
};
