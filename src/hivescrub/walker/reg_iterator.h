#pragma once
// The registry walker: visits one branch depth-first, leaves out ignored keys
// and values, reads what the caller asks for (value names, types, text and
// number data, key owners, last-write times) and reports each key and value
// through events. It judges nothing. One walker is used by one thread; only
// Kill may come from another.
//
// Keys in events are full paths: the root name as the caller spelled it in
// the start key, a backslash, the path and a trailing backslash. Ignore keys
// are compared with them in that form. All text tests fold A-Z only.
#include <QMap>
#include <QString>
#include <atomic>
#include <functional>
#include <initializer_list>

#include "foundation/ignore_list.h"
#include "hivescrub/reg_error_list.h"
#include "platform/conversions.h"
#include "platform/win_registry_types.h"

class TFastRegistryCache;
class TStringList;

enum TDataPullItem {
    dpKeyOwner = 0,
    dpKeyLastModified = 1,
    dpEntryNames = 2,
    dpEntryDataType = 3,
    dpStringValues = 4,
    dpIntegerValues = 5,
    dpAllValues = 6
};

// What the walker reads: a set of TDataPullItem.
class TDataPull {
public:
    TDataPull() = default;
    TDataPull(std::initializer_list<TDataPullItem> Items) {
        for (TDataPullItem item : Items) FBits |= Bit(item);
    }
    bool Has(TDataPullItem Item) const { return FBits & Bit(Item); }
    // Values are listed when any of the value items is in the set ...
    bool ListsValues() const {
        return FBits & (Bit(dpEntryNames) | Bit(dpEntryDataType) | Bit(dpStringValues) |
                        Bit(dpIntegerValues) | Bit(dpAllValues));
    }
    // ... and their data read when any but dpEntryNames is.
    bool ReadsData() const {
        return FBits & (Bit(dpEntryDataType) | Bit(dpStringValues) | Bit(dpIntegerValues) | Bit(dpAllValues));
    }

private:
    static quint8 Bit(TDataPullItem Item) { return quint8(1u << Item); }
    quint8 FBits = 0;
};

// Where a search word was found.
enum TMatchedData { mdEntry = 0, mdValue = 1, mdKey = 2, mdNone = 3 };

using TOnKeyEvent = std::function<void(const QString& Key)>;
using TOnKeyEventEx = std::function<void(const QString& Key, const QString& KeyOwner,
                                         const QString& MatchedSearchWord, TDateTime LastModified)>;
using TOnKeyEventEx2 =
    std::function<void(const QString& Key, const QString& KeyOwner, const QString& MatchedSearchWord,
                       TDateTime LastModified, int DataSize, int RegistryView)>;
using TOnKeyEventEx3 =
    std::function<void(const QString& Key, const QString& KeyOwner, const QString& MatchedSearchWord,
                       TDateTime LastModified, int DataSize, int RegistryView, int EntryCount)>;
using TOnEntryEvent = std::function<void(const QString& Key, const QString& Entry, const QString& Value)>;
using TOnEntryEventEx =
    std::function<void(const QString& Key, const QString& Entry, const QString& Value,
                       const QString& MatchedSearchWord, TMatchedData HitType, DWORD EntryType)>;
using TOnEntryEventEx2 = std::function<void(const QString& Key, const QString& Entry, const QString& Value,
                                            const QString& MatchedSearchWord, TMatchedData HitType,
                                            DWORD EntryType, int DataSize, int RegistryView)>;
using TOnProgress = std::function<void(int KeysAnalyzed, int EntriesAnalyzed)>;

class TRegIterator {
public:
    // Start's results besides 0 (the start key opened).
    static constexpr int UnknownRoot = -1;
    static constexpr int NotOpened32BitWindows = -2;
    static constexpr int NotOpened32BitView = -3;
    static constexpr int NotOpened64BitView = -4;
    // Deeper keys are left out: a chain of link keys that leads back into
    // itself ends here.
    static constexpr int MaxDepth = 512;

    // Each list may be absent. Ignore keys match whole full paths, key ignore
    // words the "\name\" of a key, ignore words a key's path, a value's name
    // or its text. The cache is kept for the caller; the walk does not use it.
    TRegIterator(const TStringList* IgnoreKeys, const TStringList* KeyIgnoreWords,
                 const TStringList* IgnoreWords, const TStringList* SearchWords, TDataPull PullData,
                 TFastRegistryCache* FastRegistryCache = nullptr);
    TRegIterator(const TRegIterator&) = delete;
    TRegIterator& operator=(const TRegIterator&) = delete;

    // Walks the branch at Key (a full path or a root name alone): 0, or
    // UnknownRoot, or the NotOpened... code of the view when the start key
    // does not open. A walk of HKEY_LOCAL_MACHINE leaves out its
    // Software\Classes from then on. Keys below that do not open are skipped.
    int Start(const QString& Key, T64BitRegSettings Do64BitRegistry);
    // Ends the walk at the next key or value; stays set.
    void Kill() { FKilled.store(true, std::memory_order_release); }
    // A second flag that ends the walk as Kill does (the walking thread's
    // own stop); it must outlive the walk.
    void SetAlsoStoppedBy(const std::atomic<bool>* Flag) { FAlsoStoppedBy = Flag; }
    bool Killed() const {
        return FKilled.load(std::memory_order_acquire) ||
               (FAlsoStoppedBy && FAlsoStoppedBy->load(std::memory_order_acquire));
    }

    // "REG_NONE" .. "REG_QWORD" for the types 0 to 11, "REG_UNKNOWN" else.
    static QString RegEntryTypToString(DWORD EntryType);

    int RegistryView() const { return FRegistryView; }

    // Off by default: a walk visits what an enumeration lists. On, a walk of
    // the 64-bit view does not enter a link key below a Wow6432Node (the way
    // the 32-bit view reaches a key both views share, or the 32-bit classes):
    // what it leads to is walked where it lies, under its own name, so each
    // key is reported once. Set before Start.
    void SetSharedKeysOnce(bool On) { FSharedKeysOnce = On; }
    bool SharedKeysOnce() const { return FSharedKeysOnce; }

    TOnKeyEvent OnKey;
    TOnKeyEventEx OnKeyEx;
    TOnKeyEventEx2 OnKeyEx2;
    TOnKeyEventEx3 OnKeyEx3;
    TOnEntryEvent OnEntry;
    TOnEntryEventEx OnEntryEx;
    TOnEntryEventEx2 OnEntryEx2;
    TOnProgress OnProgress;

private:
    struct TKeyFacts;
    struct TValueRead;

    void VisitKey(HKEY Opened, const QString& Path, int Depth, bool Checked);
    bool Skipped(const QString& Full, const QString& Path) const;
    bool WowRejected(const QString& Full) const;
    int ListValues(HKEY Key, const QString& Full);
    void AnalyseEntry(HKEY Key, const QString& Full, const QString& Entry, const TValueRead& Value);
    QString DataText(HKEY Key, const QString& Entry, const TValueRead& Value);
    void ReadKeyFacts(HKEY Key, TKeyFacts& Facts);
    QString KeyOwner(HKEY Key);
    static TDateTime LastWriteTime(HKEY Key);
    QString FirstSearchWord(const QString& Text) const;
    void CountForProgress(int& Counter);

    QString FStartKey;
    TDataPull FPullData;
    bool FSearchWordsMode = false;
    int FRegistryView = 0;
    TFastRegistryCache* FFastRegistryCache;
    T64BitRegSettings FDo64BitRegistry = rsBothViews;
    bool FSharedKeysOnce = false;
    DWORD FLastProgress = 0;
    TIgnoreList FIgnoreList{false};
    TIgnoreList FKeyIgnoreList{false};
    QStringList FSearchWords;
    TIgnoreList FIgnoreKeys{true};
    QMap<QByteArray, QString> FCachedSIDs;  // owner SID (its binary form) -> account name
    int FKeysAnalyzed = 0;
    int FEntriesAnalyzed = 0;
    QString FLastEntryKey;  // the last value reported: its key and name
    QString FLastEntry;
    std::atomic<bool> FKilled{false};
    const std::atomic<bool>* FAlsoStoppedBy = nullptr;

    HKEY FRoot = 0;
    QString FRootName;
    DWORD FAccess = 0;
};
