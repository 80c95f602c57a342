#pragma once
// What the registry accessors of one scan have already read: sub-key names
// and value names of keys, and values read as text. One cache is shared by
// the accessors of every scan thread. Keys are spread over shards, each with
// its own lock (shared by the queries, alone for the changes), so that scan
// threads asking about different keys seldom meet; every operation holds the
// lock of its key's shard for its whole run and copies in or out, so no
// caller ever holds a reference into the cache. Nothing is evicted until
// Clear.
//
// A thread remembers the last key it found: an accessor asks about one key
// several times in a row (names, then values), and the repeated questions
// skip the key's look-up.
//
// Key texts that differ only in the case of A-Z or in a final backslash
// share an entry; value names differ only in the case of A-Z. Texts are kept
// and compared in full, the hash is only the index: two different keys never
// share an entry.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/string_list.h"

class TFastRegistryCache {
public:
    TFastRegistryCache();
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

    // The accessors tell the cache of their changes, so that no later read is
    // served what is gone. Key is a full path ("HKEY_LOCAL_MACHINE\..."); the
    // entries of every access mask that name it are meant (a stored text is
    // the mask in decimal, then the path). A value written or deleted: the
    // key's value names and values are dropped.
    void ForgetValues(const QString& Key);
    // A key deleted: it and every key below it lose what they held, its
    // parent its sub-key names.
    void ForgetKey(const QString& Key);
    // A key created: the sub-key names of the key and of every key above it
    // are dropped (the missing parents were created with it).
    void ForgetNewKey(const QString& Key);

private:
    // A text with its hash: A-Z folded, and for key texts one final
    // backslash ignored. The maps look up with it, so a text is hashed once.
    struct TProbe {
        QStringView Text;
        size_t Hash;
    };
    template <bool IsKey>
    struct TFoldedHash {
        using is_transparent = void;
        size_t operator()(const QString& Text) const;
        size_t operator()(const TProbe& Probe) const { return Probe.Hash; }
    };
    template <bool IsKey>
    struct TFoldedEqual {
        using is_transparent = void;
        bool operator()(const QString& A, const QString& B) const;
        bool operator()(const TProbe& A, const QString& B) const;
        bool operator()(const QString& A, const TProbe& B) const { return (*this)(B, A); }
    };
    template <bool IsKey>
    static TProbe ProbeOf(const QString& Text);
    // The values of a key lie in one buffer of the entry, one record after
    // the other: the name's hash, the sizes, the name, then room for the text.
    // A read touches that one block, found by hash and then by name, and
    // hands out a copy made from it.
    struct TKeyEntry {
        std::optional<QStringList> FSubKeys;
        std::optional<QStringList> FEntries;
        std::u16string FValues;
        // The offset of the record of Name, or -1.
        qsizetype FindValue(const TProbe& Name) const;
        QStringView TextAt(qsizetype Record) const;
        void SetValue(const TProbe& Name, const QString& Text);
    };

    using TKeys = std::unordered_map<QString, TKeyEntry, TFoldedHash<true>, TFoldedEqual<true>>;
    struct alignas(64) TShard {
        std::shared_mutex Guard;
        TKeys Keys;
    };
    static constexpr int kShards = 64;

    // Where a key is looked for: its probe and shard, and whether it is the
    // calling thread's last key found.
    struct TKeyPlace {
        TProbe Probe;
        int Shard;
        bool Last;
    };
    TKeyPlace PlaceOf(const QString& Key) const;
    // The entry at Place, whose shard's lock the caller holds; null when
    // absent. Remembered as the thread's last key when found or made.
    TKeyEntry* FindEntry(const QString& Key, const TKeyPlace& Place);
    TKeyEntry& EntryFor(const QString& Key, const TKeyPlace& Place);
    enum TForget { fgValues, fgKeyTree, fgNewKey };
    void Forget(const QString& Key, TForget How);
    static void StoreNames(std::optional<QStringList>& Target, const TStringList& Names);
    static bool CopyNames(const std::optional<QStringList>& Source, TStringList& Names);

    std::array<TShard, kShards> FShards;
    // Unique over every cache and every Clear, so that a thread's memory of
    // an entry is never taken for an entry of another cache or of an earlier
    // fill. Written with every shard locked.
    quint64 FGeneration;
};
