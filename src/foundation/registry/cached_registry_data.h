#pragma once
// Snapshots of registry keys taken on demand: a key is read once, with its
// values as text and its sub-key names, and every later question about it is
// answered from memory. A snapshot is never refreshed. Keys are full paths
// with their root name ("HKEY_LOCAL_MACHINE\Software\X"), matched with A-Z
// folded. A cache reads one registry view: the 32-bit or the 64-bit one, each
// without looking into the other, or (by default) the accessor's own view with
// its retry in the 64-bit view. Main thread only.
#include <QString>
#include <memory>

#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"
#include "foundation/snapshot_keys.h"

struct TRegData {
    QString Key;                         // full path with a trailing backslash
    TOwningStringList<QString> Entries;  // value name -> its data as text
    TFastStringList SubKeys{false, true, false};
    // The sub-keys that are link keys: listed, but never walked into, so a
    // link back to a parent cannot make a walk go round.
    TFastStringList LinkSubKeys{false, true, false};
};

class TCachedRegistryData {
public:
    // Keys containing one of IgnoreWords (may be null) are not read, except
    // those below the uninstall and installer user-data keys.
    // RegistryView: REGISTRY_VIEW_32, REGISTRY_VIEW_64 or REGISTRY_VIEW_NONE
    // (the accessor's default); on 32-bit Windows every view is the one registry.
    explicit TCachedRegistryData(const TStringList* IgnoreWords, int RegistryView = 0);
    ~TCachedRegistryData() = default;
    TCachedRegistryData(const TCachedRegistryData&) = delete;
    TCachedRegistryData& operator=(const TCachedRegistryData&) = delete;

    // Reads Key, and with MaxSubKeys > 0 its sub-keys that many levels down;
    // a key read before is read again and replaces the older snapshot. Once
    // the abort flag is set, it stops at the next key and keeps no snapshot
    // of the keys it had not finished.
    void BuildCache(const QString& Key, int MaxSubKeys);
    // The flag that ends a build early (null: none); it must outlive the builds it is set for.
    void SetAbortFlag(const bool* Abort) { FAbort = Abort; }
    // The value names in sorted order (the list itself is unsorted); empty
    // when the key cannot be opened or is ignored.
    std::unique_ptr<TFastStringList> ListEntries(const QString& Key);
    // Strings as stored, numbers as decimal text; empty when missing. "@" or
    // an empty Entry is the default value.
    QString ReadValue(const QString& Key, const QString& Entry);
    // Sorted, without duplicates: sub-key names, or parent path + name
    // without a trailing backslash when FullKeyPaths.
    std::unique_ptr<TFastStringList> ListKeys(const QString& Key, int MaxSubKeys, bool FullKeyPaths);
    // The full path (with a trailing backslash) of the key last read whose
    // last part is TopKey; empty when none. Reads nothing.
    QString GetFullKeyPathFromTopKey(const QString& TopKey);
    // Frees one snapshot; out-of-range indexes are ignored.
    void DeleteCacheItem(int Index);

    // How many times this cache has asked the registry to open a key.
    int KeysOpened() const { return FKeysOpened; }
    int RegistryView() const { return FRegistryView; }

private:
    const bool* FAbort = nullptr;
    bool Aborted() const { return FAbort && *FAbort; }
    const TRegData* Snapshot(const QString& Key, int MaxSubKeys);
    bool MayBeCached(const QString& Key) const;
    void ListKeysInto(TFastStringList& Dest, const QString& Key, int MaxSubKeys, bool FullKeyPaths);
    QString InputHash(const QString& Data) { return ::InputHash(Data, FLastCacheInput, FLastCacheOutput); }

    TOwningStringList<TRegData> FKeys;
    TOwningStringList<QString> FKeysTD;
    TIgnoreList FIgnoreList{false};
    QString FLastCacheInput;
    QString FLastCacheOutput;
    int FKeysOpened = 0;
    int FRegistryView = 0;
};
