#pragma once
// Caches that remember the answer to an expensive question asked with a text.
// The 32-bit Murmur2 hash of the key is the index; the key text itself is kept
// too (lowered A-Z unless the cache is case-sensitive) and compared on every
// look-up, so two texts whose hashes collide keep answers of their own.
//
// A cache can bound the number of its stores and the age of its values (tick
// counts of the platform clock). A trimmed value is released and its key reads
// as absent; the key's slot stays, so a cache never shrinks until Clear. One
// thread at a time: there is no lock.
#include <QHash>
#include <QString>
#include <QStringView>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/fast_string_list.h"
#include "platform/clock.h"
#include "platform/win_types.h"

// The index of a key: Murmur2 of the text's ANSI bytes, A-Z lowered first
// unless CaseSensitive. Allocates nothing for keys of up to 512 characters.
quint32 FastCacheHash(QStringView AInput, bool CaseSensitive);
// Key equality of a cache: ordinal when CaseSensitive, else with A-Z folded.
bool FastCacheSameKey(QStringView Stored, QStringView AInput, bool CaseSensitive);
// The key text a cache keeps: AInput, lowered A-Z unless CaseSensitive.
QString FastCacheKeyText(QStringView AInput, bool CaseSensitive);

// No practical bound on the size or the age (ms) of a cache.
constexpr int FAST_CACHE_NO_LIMIT = 2147483647;

template <typename T>
class TFastCache {
public:
    TFastCache(bool ACaseSensitiveInput, int AMaxCacheSize, DWORD ATimeToLive)
        : FCaseSensitiveInput(ACaseSensitiveInput), FMaxCacheSize(AMaxCacheSize), FTimeToLive(ATimeToLive) {}
    virtual ~TFastCache() = default;
    TFastCache(const TFastCache&) = delete;
    TFastCache& operator=(const TFastCache&) = delete;

    // Stores AOutput under AInput, replacing the value the same text held.
    // An empty AInput is ignored. Every call counts as one store for the size bound.
    void Add(QStringView AInput, T AOutput) {
        if (AInput.isEmpty()) return;
        TrimCache();
        const quint32 hash = FastCacheHash(AInput, FCaseSensitiveInput);
        int index = Lookup(AInput, hash);
        if (index < 0) index = NewEntry(AInput, hash);
        TEntry& entry = FEntries[std::size_t(index)];
        entry.FData = std::move(AOutput);
        entry.FTimeAdded = FTimeToLive == FAST_CACHE_NO_LIMIT ? 0 : GetTickCount();
        entry.FLastStore = ++FStores;
        // Without a size bound no store is ever dropped for its age in stores.
        if (FMaxCacheSize != FAST_CACHE_NO_LIMIT) FCacheBits.push_back({index, FStores});
        ++FCount;
    }

    // The stored value of AInput, or nullptr when it is absent (also for an
    // empty AInput). The pointer is good until the next Add, Query or Clear.
    T* Find(QStringView AInput) {
        if (AInput.isEmpty()) return nullptr;
        const quint32 hash = FastCacheHash(AInput, FCaseSensitiveInput);
        TrimCache();
        const int index = Lookup(AInput, hash);
        if (index < 0) return nullptr;
        std::optional<T>& data = FEntries[std::size_t(index)].FData;
        return data ? &*data : nullptr;
    }

    // True with a copy of the stored value when AInput holds one.
    bool Query(QStringView AInput, T& AOutput) {
        T* found = Find(AInput);
        if (!found) return false;
        AOutput = *found;
        return true;
    }

    // Releases every key and value; the store count goes back to 0.
    void Clear() {
        FEntries.clear();
        FIndex.clear();
        FCacheBits.clear();
        FCount = 0;
    }

    // Number of Add calls since creation or the last Clear.
    int Count() const { return FCount; }
    bool CaseSensitiveInput() const { return FCaseSensitiveInput; }

private:
    struct TEntry {
        QString FKey;
        std::optional<T> FData;
        DWORD FTimeAdded = 0;
        quint64 FLastStore = 0;  // serial of the latest Add of this key
        int FNext = -1;          // next key with the same hash
    };
    struct TStore {
        int FEntry;
        quint64 FSerial;
    };

    int Lookup(QStringView AInput, quint32 Hash) const {
        const auto it = FIndex.constFind(Hash);
        if (it == FIndex.constEnd()) return -1;
        for (int i = it.value(); i >= 0; i = FEntries[std::size_t(i)].FNext)
            if (FastCacheSameKey(FEntries[std::size_t(i)].FKey, AInput, FCaseSensitiveInput)) return i;
        return -1;
    }

    int NewEntry(QStringView AInput, quint32 Hash) {
        const int index = int(FEntries.size());
        TEntry entry;
        entry.FKey = FastCacheKeyText(AInput, FCaseSensitiveInput);
        auto it = FIndex.find(Hash);
        if (it == FIndex.end()) {
            FIndex.insert(Hash, index);
        } else {
            entry.FNext = it.value();
            it.value() = index;
        }
        FEntries.push_back(std::move(entry));
        return index;
    }

    // Drops the oldest stores beyond the size bound, and every so often
    // releases the values that have outlived the time to live. A store that
    // a later Add of the same key has superseded releases nothing.
    void TrimCache() {
        while (FMaxCacheSize >= 0 && FCacheBits.size() > std::size_t(FMaxCacheSize)) {
            const TStore oldest = FCacheBits.front();
            FCacheBits.pop_front();
            TEntry& entry = FEntries[std::size_t(oldest.FEntry)];
            if (entry.FLastStore == oldest.FSerial) entry.FData.reset();
        }
        // Without a time to live the clock is not read: caches that hold
        // everything are asked for every item of a scan.
        if (FTimeToLive == FAST_CACHE_NO_LIMIT) return;
        const DWORD now = GetTickCount();
        if (DWORD(now - FLastTrimTTL) < FTimeToLive) return;
        FLastTrimTTL = now;
        for (TEntry& entry : FEntries)
            if (entry.FData && DWORD(now - entry.FTimeAdded) > FTimeToLive) entry.FData.reset();
    }

    std::vector<TEntry> FEntries;
    QHash<quint32, int> FIndex;     // hash to the newest key of that hash
    std::deque<TStore> FCacheBits;  // every Add, oldest first
    bool FCaseSensitiveInput;
    int FMaxCacheSize;
    DWORD FTimeToLive;
    DWORD FLastTrimTTL = 0;
    quint64 FStores = 0;
    int FCount = 0;
};

// Text to integer.
class TFastIntStringCache : public TFastCache<int> {
public:
    TFastIntStringCache(bool ACaseSensitiveInput, int AMaxCacheSize, DWORD ATimeToLive)
        : TFastCache<int>(ACaseSensitiveInput, AMaxCacheSize, ATimeToLive) {}
};

// Text to text.
class TFastStringCache : public TFastCache<QString> {
public:
    TFastStringCache(bool ACaseSensitiveInput, int AMaxCacheSize, DWORD ATimeToLive)
        : TFastCache<QString>(ACaseSensitiveInput, AMaxCacheSize, ATimeToLive) {}
};

// The texts seen so far.
class TFastAntiDupe : public TFastStringCache {
public:
    TFastAntiDupe(bool ACaseSensitiveInput, int AMaxCacheSize, DWORD ATimeToLive)
        : TFastStringCache(ACaseSensitiveInput, AMaxCacheSize, ATimeToLive) {}
    void Add(QStringView AInput) { TFastStringCache::Add(AInput, QString()); }
    // True when AInput was recorded and has not been trimmed since.
    bool Query(QStringView AInput) { return Find(AInput) != nullptr; }
};

// Text to a string list; lists go in and come out as copies.
class TFastStringListCache : public TFastCache<std::unique_ptr<TFastStringList>> {
public:
    TFastStringListCache(bool ACaseSensitiveInput, int AMaxCacheSize, DWORD ATimeToLive)
        : TFastCache<std::unique_ptr<TFastStringList>>(ACaseSensitiveInput, AMaxCacheSize, ATimeToLive) {}
    // Stores a copy of AOutput (an empty list when AOutput is null).
    void Add(QStringView AInput, const TStringList* AOutput);
    // On a hit, AOutput becomes a new copy of the stored list, owned by the caller.
    bool Query(QStringView AInput, std::unique_ptr<TFastStringList>& AOutput);
};
