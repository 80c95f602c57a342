#pragma once
// What the registry accessors of one scan have already read: sub-key names
// and value names of keys, and values read as text. One cache is shared by
// the accessors of every scan thread; each operation holds one lock for its
// whole run (shared by the queries, alone for the changes) and copies in or
// out, so no caller ever holds a reference into the cache. Nothing is
// evicted until Clear.
//
// Key texts that differ only in the case of A-Z or in a final backslash
// share an entry; value names differ only in the case of A-Z. Texts are kept
// and compared in full, the hash is only the index: two different keys never
// share an entry.
#include <QString>
#include <QStringList>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "platform/string_list.h"

class TFastRegistryCache {
public:
    TFastRegistryCache() = default;
    TFastRegistryCache(const TFastRegistryCache&) = delete;
    TFastRegistryCache& operator=(const TFastRegistryCache&) = delete;

    void Clear();

    // Store a copy of the names, replacing what the key held; a name that
    // repeats (A-Z folded) is kept once, the order given is kept.
    void AddSubKeys(const QString& BaseKey, const TStringList& SubKeyNames);
    void AddEntries(const QString& BaseKey, const TStringList& EntryNames);
    void AddValue(const QString& Key, const QString& EntryName, const QString& EntryValue);

    // On a hit: the stored names replace the contents of the list, true.
    // On a miss: false, the list is untouched. A stored empty list is a hit.
    bool QuerySubKeys(const QString& BaseKey, TStringList& SubKeyNames);
    bool QueryEntries(const QString& BaseKey, TStringList& EntryNames);
    bool QueryValue(const QString& Key, const QString& EntryName, QString& EntryValue);
    // True when sub-key names are stored for the key.
    bool QueryKey(const QString& Key);

private:
    // A-Z folded, and for key texts one final backslash ignored.
    template <bool IsKey>
    struct TFoldedHash {
        size_t operator()(const QString& Text) const;
    };
    template <bool IsKey>
    struct TFoldedEqual {
        bool operator()(const QString& A, const QString& B) const;
    };
    using TValues = std::unordered_map<QString, QString, TFoldedHash<false>, TFoldedEqual<false>>;
    struct TKeyEntry {
        std::optional<QStringList> FSubKeys;
        std::optional<QStringList> FEntries;
        TValues FValues;
    };

    TKeyEntry& EntryFor(const QString& Key);
    const TKeyEntry* FindEntry(const QString& Key) const;
    static void StoreNames(std::optional<QStringList>& Target, const TStringList& Names);
    static bool CopyNames(const std::optional<QStringList>& Source, TStringList& Names);

    std::unordered_map<QString, TKeyEntry, TFoldedHash<true>, TFoldedEqual<true>> FKeys;
    std::shared_mutex FGuard;
};
