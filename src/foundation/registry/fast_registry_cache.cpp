/*
 * Keeps registry names and values in memory for several threads, in hash maps split into shards
 * under reader-writer locks. An operation turns its key text into a hash and shard without a lock,
 * then locks that shard, finds or makes the entry, and copies names or text in or out. The
 * thread-local TLast lets a repeated key skip hashing and look-up; it holds a bare entry pointer,
 * so the code relies on map nodes that stay put and on a generation number that changes with
 * Clear. Forgetting instead walks all shards and empties matching entries.
 */
#include "foundation/fast_registry_cache.h"

#include <QSet>
#include <atomic>
#include <cstring>
#include <mutex>

#include "foundation/fast_string_utils.h"

namespace {

// A key text loses a single final backslash here, so that hash and comparison agree; a value name
// may itself end in a backslash and is left whole. The view points into Text, which must outlive
// it.
QStringView KeyPart(const QString& Text, bool IsKey) {
    QStringView view(Text);
    if (IsKey && view.endsWith(u'\\')) view.chop(1);
    return view;
}

// Every stored text is a buffer of the cache's own, shared with no caller.
QString OwnCopy(const QString& Text) {
    return QString(Text.constData(), Text.size());
}

QString LowerAsciiText(const QString& S) {
    QString result = OwnCopy(S);
    for (QChar& c : result) c = QChar(LowerAscii(c.unicode()));
    return result;
}

}  // namespace

namespace {

// Four code units a step, with bit 5 of each cleared: a and A (and every
// other pair that differs only there) hash alike, so texts that are equal
// with A-Z folded always do; the rest is left to the comparison.
size_t FoldedHash(QStringView Text) {
    constexpr quint64 kFold = ~0x0020002000200020ull;
    const char16_t* p = Text.utf16();
    const qsizetype n = Text.size();
    quint64 hash = 0x9E3779B97F4A7C15ull ^ quint64(n);
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        std::memcpy(&word, p + i, sizeof word);
        hash = (hash ^ (word & kFold)) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    quint64 rest = 0;
    // At most three units are left, 16 bits each, so they fit in rest. A text of 10 units takes
    // two steps of four and leaves two here.
    for (; i < n; ++i) rest = rest << 16 | (p[i] & ~0x20u);
    hash = (hash ^ rest) * 0xC4CEB9FE1A85EC53ull;
    return size_t(hash ^ (hash >> 29));
}

// Raised before it is used, so a cache gets at least 1 and the Generation 0 of a fresh TLastKey
// matches none.
std::atomic<quint64> GGenerations{0};

// The last key a thread found, in which cache and fill, and where.
struct TLastKey {
    const void* Cache = nullptr;
    quint64 Generation = 0;
    QString Key;
    size_t Hash = 0;
    int Shard = 0;
    // A TKeyEntry in the shard's map, not owned. It may be followed only while that shard is
    // locked and Generation equals the cache's own.
    void* Entry = nullptr;
};
thread_local TLastKey TLast;

}  // namespace

template <bool IsKey>
TFastRegistryCache::TProbe TFastRegistryCache::ProbeOf(const QString& Text) {
    const QStringView part = KeyPart(Text, IsKey);
    return {part, FoldedHash(part)};
}

template <bool IsKey>
size_t TFastRegistryCache::TFoldedHash<IsKey>::operator()(const QString& Text) const {
    return ProbeOf<IsKey>(Text).Hash;
}

template <bool IsKey>
bool TFastRegistryCache::TFoldedEqual<IsKey>::operator()(const QString& A, const QString& B) const {
    return StringCompare(KeyPart(A, IsKey), KeyPart(B, IsKey));
}

template <bool IsKey>
bool TFastRegistryCache::TFoldedEqual<IsKey>::operator()(const TProbe& A, const QString& B) const {
    return StringCompare(A.Text, KeyPart(B, IsKey));
}

TFastRegistryCache::TFastRegistryCache() : FGeneration(++GGenerations) {}

// All shards are locked before the first is emptied, so no thread is inside an entry that is
// destroyed. The new generation is set with the locks still held, because FindEntry reads it under
// just one of them.
void TFastRegistryCache::Clear() {
    std::array<std::unique_lock<std::shared_mutex>, kShards> locks;
    for (int i = 0; i < kShards; ++i) locks[size_t(i)] = std::unique_lock(FShards[size_t(i)].Guard);
    for (TShard& shard : FShards) shard.Keys.clear();
    FGeneration = ++GGenerations;
}

// Runs without a lock and so leaves FGeneration alone: Last says that text and cache match, not
// that the entry still exists. Hash and shard depend on the text alone and stay right after a
// Clear. The remembered key is compared exactly; another spelling is hashed anew and reaches the
// same entry through the map.
TFastRegistryCache::TKeyPlace TFastRegistryCache::PlaceOf(const QString& Key) const {
    if (TLast.Cache == this && TLast.Key == Key) return {{KeyPart(Key, true), TLast.Hash}, TLast.Shard, true};
    const TProbe probe = ProbeOf<true>(Key);
    // The shift leaves the top 6 of 64 bits, 0 to 63, which is the range of FShards; kShards and
    // this shift have to change together.
    return {probe, int((probe.Hash * 0x9E3779B97F4A7C15ull) >> 58), false};  // 64 shards
}

TFastRegistryCache::TKeyEntry* TFastRegistryCache::FindEntry(const QString& Key, const TKeyPlace& Place) {
    if (Place.Last && TLast.Generation == FGeneration) return static_cast<TKeyEntry*>(TLast.Entry);
    TKeys& keys = FShards[size_t(Place.Shard)].Keys;
    auto it = keys.find(Place.Probe);
    if (it == keys.end()) return nullptr;
    // Writes thread-local data only, so a shared lock is enough. The pointer survives later
    // insertions because unordered_map moves no elements when it rehashes.
    TLast = {this, FGeneration, Key, Place.Probe.Hash, Place.Shard, &it->second};
    return &it->second;
}

TFastRegistryCache::TKeyEntry& TFastRegistryCache::EntryFor(const QString& Key, const TKeyPlace& Place) {
    if (TKeyEntry* entry = FindEntry(Key, Place)) return *entry;
    auto it = FShards[size_t(Place.Shard)].Keys.emplace(OwnCopy(Key), TKeyEntry()).first;
    TLast = {this, FGeneration, Key, Place.Probe.Hash, Place.Shard, &it->second};
    return it->second;
}

namespace {

// A value record: hash, name size, text room and text size (32 bits each,
// two code units), then the name, then the room for the text.
constexpr qsizetype kHeader = 8;

quint32 Field(const std::u16string& Records, qsizetype At) {
    quint32 field;
    std::memcpy(&field, Records.data() + At, sizeof field);
    return field;
}

void SetField(std::u16string& Records, qsizetype At, quint32 Field) {
    std::memcpy(Records.data() + At, &Field, sizeof Field);
}

}  // namespace

// Walks from one header to the next. A name "Path" with text "abc" takes 8 + 4 + 3 = 15 code
// units, so the following record starts at 15. The hash is cut to 32 bits here and in SetValue
// alike; it spares comparisons, the name decides.
qsizetype TFastRegistryCache::TKeyEntry::FindValue(const TProbe& Name) const {
    const quint32 hash = quint32(Name.Hash);
    for (qsizetype at = 0; at < qsizetype(FValues.size());) {
        const qsizetype nameSize = Field(FValues, at + 2), room = Field(FValues, at + 4);
        if (Field(FValues, at) == hash && nameSize == Name.Text.size() &&
            StringCompare(QStringView(FValues.data() + at + kHeader, nameSize), Name.Text))
            return at;
        // Steps by room, not by text size: a shortened text leaves its record as long as before.
        at += kHeader + nameSize + room;
    }
    return -1;
}

// The view lies in FValues and is invalid after the next SetValue or clear, so QueryValue copies
// it before its lock ends.
QStringView TFastRegistryCache::TKeyEntry::TextAt(qsizetype Record) const {
    const qsizetype nameSize = Field(FValues, Record + 2);
    return QStringView(FValues.data() + Record + kHeader + nameSize, qsizetype(Field(FValues, Record + 6)));
}

void TFastRegistryCache::TKeyEntry::SetValue(const TProbe& Name, const QString& Text) {
    const auto* text = reinterpret_cast<const char16_t*>(Text.utf16());
    const qsizetype at = FindValue(Name);
    if (at >= 0) {
        const qsizetype nameSize = Field(FValues, at + 2), room = Field(FValues, at + 4);
        if (Text.size() <= room) {  // the same text again, or a shorter one: in its place
            std::copy(text, text + Text.size(), FValues.begin() + at + kHeader + nameSize);
            SetField(FValues, at + 6, quint32(Text.size()));
            return;
        }
        // Too long for its place: the record is dropped and made anew at the end.
        FValues.erase(size_t(at), size_t(kHeader + nameSize + room));
    }
    const qsizetype record = qsizetype(FValues.size());
    FValues.resize(size_t(record + kHeader));
    SetField(FValues, record, quint32(Name.Hash));
    SetField(FValues, record + 2, quint32(Name.Text.size()));
    // A new record has no spare room. After "abc" is replaced by "x" the room stays 3 and the text
    // size is 1, so a text of up to 3 units fits again.
    SetField(FValues, record + 4, quint32(Text.size()));
    SetField(FValues, record + 6, quint32(Text.size()));
    FValues.append(reinterpret_cast<const char16_t*>(Name.Text.utf16()), size_t(Name.Text.size()));
    FValues.append(text, size_t(Text.size()));
}

// Repeats are found by their folded text but kept in the first spelling: Run, RUN, Apps becomes
// Run, Apps. Target is set even from an empty list, which tells a key known to have no names from
// one not yet read.
void TFastRegistryCache::StoreNames(std::optional<QStringList>& Target, const TStringList& Names) {
    QStringList copy;
    copy.reserve(Names.Count());
    QSet<QString> seen;
    for (int i = 0; i < Names.Count(); ++i) {
        const QString folded = LowerAsciiText(Names[i]);
        if (seen.contains(folded)) continue;
        seen.insert(folded);
        copy.append(OwnCopy(Names[i]));
    }
    Target = std::move(copy);
}

bool TFastRegistryCache::CopyNames(const std::optional<QStringList>& Source, TStringList& Names) {
    if (!Source) return false;
    Names.Clear();
    for (const QString& name : *Source) Names.Add(OwnCopy(name));
    return true;
}

void TFastRegistryCache::AddSubKeys(const QString& BaseKey, const TStringList& SubKeyNames) {
    const TKeyPlace place = PlaceOf(BaseKey);
    std::lock_guard lock(FShards[size_t(place.Shard)].Guard);
    StoreNames(EntryFor(BaseKey, place).FSubKeys, SubKeyNames);
}

void TFastRegistryCache::AddEntries(const QString& BaseKey, const TStringList& EntryNames) {
    const TKeyPlace place = PlaceOf(BaseKey);
    std::lock_guard lock(FShards[size_t(place.Shard)].Guard);
    StoreNames(EntryFor(BaseKey, place).FEntries, EntryNames);
}

void TFastRegistryCache::AddValue(const QString& Key, const QString& EntryName, const QString& EntryValue) {
    const TKeyPlace place = PlaceOf(Key);
    const TProbe name = ProbeOf<false>(EntryName);
    std::lock_guard lock(FShards[size_t(place.Shard)].Guard);
    EntryFor(Key, place).SetValue(name, EntryValue);
}

bool TFastRegistryCache::QuerySubKeys(const QString& BaseKey, TStringList& SubKeyNames) {
    const TKeyPlace place = PlaceOf(BaseKey);
    std::shared_lock lock(FShards[size_t(place.Shard)].Guard);
    const TKeyEntry* entry = FindEntry(BaseKey, place);
    return entry && CopyNames(entry->FSubKeys, SubKeyNames);
}

bool TFastRegistryCache::QueryEntries(const QString& BaseKey, TStringList& EntryNames) {
    const TKeyPlace place = PlaceOf(BaseKey);
    std::shared_lock lock(FShards[size_t(place.Shard)].Guard);
    const TKeyEntry* entry = FindEntry(BaseKey, place);
    return entry && CopyNames(entry->FEntries, EntryNames);
}

bool TFastRegistryCache::QueryValue(const QString& Key, const QString& EntryName, QString& EntryValue) {
    const TKeyPlace place = PlaceOf(Key);
    const TProbe name = ProbeOf<false>(EntryName);
    std::shared_lock lock(FShards[size_t(place.Shard)].Guard);
    TKeyEntry* entry = FindEntry(Key, place);
    const qsizetype record = entry ? entry->FindValue(name) : -1;
    if (record < 0) return false;
    EntryValue = entry->TextAt(record).toString();
    return true;
}

bool TFastRegistryCache::QueryKey(const QString& Key) {
    const TKeyPlace place = PlaceOf(Key);
    std::shared_lock lock(FShards[size_t(place.Shard)].Guard);
    const TKeyEntry* entry = FindEntry(Key, place);
    return entry && entry->FSubKeys.has_value();
}

namespace {

// The path of a stored key text: the text after the access mask's digits,
// without a final backslash.
QStringView StoredPath(const QString& Text) {
    QStringView view(Text);
    qsizetype digits = 0;
    while (digits < view.size() && view[digits] >= u'0' && view[digits] <= u'9') ++digits;
    view = view.mid(digits);
    if (view.endsWith(u'\\')) view.chop(1);
    return view;
}

}  // namespace

void TFastRegistryCache::ForgetValues(const QString& Key) {
    Forget(Key, fgValues);
}
void TFastRegistryCache::ForgetKey(const QString& Key) {
    Forget(Key, fgKeyTree);
}
void TFastRegistryCache::ForgetNewKey(const QString& Key) {
    Forget(Key, fgNewKey);
}

// Entries are emptied, never erased: a thread's memory of its last key may
// point at one.
void TFastRegistryCache::Forget(const QString& Key, TForget How) {
    QStringView path(Key);
    while (path.endsWith(u'\\')) path.chop(1);
    if (path.isEmpty()) return;
    const qsizetype parentEnd = path.lastIndexOf(u'\\');
    const QStringView parent = parentEnd < 0 ? QStringView() : path.left(parentEnd);
    // The access mask is part of the hashed text, so one path may be stored in several shards
    // under different masks; hence the walk over all of them, one lock at a time.
    for (TShard& shard : FShards) {
        std::lock_guard lock(shard.Guard);
        for (auto& [text, entry] : shard.Keys) {
            const QStringView stored = StoredPath(text);
            const bool same = StringCompare(stored, path);
            switch (How) {
                case fgValues:
                    if (same) {
                        entry.FEntries.reset();
                        entry.FValues.clear();
                    }
                    break;
                case fgKeyTree: {
                    // The backslash test keeps HKEY_USERS\AB from counting as below HKEY_USERS\A;
                    // the length test before it guards the index.
                    const bool below = stored.size() > path.size() && stored[path.size()] == u'\\' &&
                                       StringCompare(stored.left(path.size()), path);
                    if (same || below) {
                        entry.FSubKeys.reset();
                        entry.FEntries.reset();
                        entry.FValues.clear();
                    } else if (!parent.isEmpty() && StringCompare(stored, parent)) {
                        entry.FSubKeys.reset();
                    }
                    break;
                }
                case fgNewKey: {
                    // The mirror of below: for HKEY_USERS\A\B the stored paths HKEY_USERS and
                    // HKEY_USERS\A are above. Their values stay, since a new sub-key changes none
                    // of them.
                    const bool above = stored.size() < path.size() && path[stored.size()] == u'\\' &&
                                       StringCompare(path.left(stored.size()), stored);
                    if (same || above) entry.FSubKeys.reset();
                    break;
                }
            }
        }
    }
}
