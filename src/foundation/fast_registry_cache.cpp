/*
 * Keeps registry names and values in a two-level hash map: a key text leads to one entry holding
 * two optional name lists and a map of values. The Add methods create the entry on demand through
 * EntryFor, while the queries only look it up through FindEntry. Both helpers rely on the caller
 * already holding FGuard, since they take no lock themselves.
 */
#include "foundation/fast_registry_cache.h"

#include <QSet>
#include <mutex>

#include "foundation/fast_string_utils.h"

namespace {

// The view points into Text, which must outlive it. Only one backslash goes: "A\B\" becomes "A\B",
// but "A\B\\" still ends in one.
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

// Hash and equality must both go through KeyPart and the same folding; otherwise equal keys could
// land in different buckets and be missed.
template <bool IsKey>
size_t TFastRegistryCache::TFoldedHash<IsKey>::operator()(const QString& Text) const {
    size_t hash = 14695981039346656037ull;  // FNV-1a over the folded units
    for (QChar c : KeyPart(Text, IsKey)) {
        hash ^= LowerAscii(c.unicode());
        hash *= 1099511628211ull;
    }
    return hash;
}

template <bool IsKey>
bool TFastRegistryCache::TFoldedEqual<IsKey>::operator()(const QString& A, const QString& B) const {
    return StringCompare(KeyPart(A, IsKey), KeyPart(B, IsKey));
}

void TFastRegistryCache::Clear() {
    std::lock_guard lock(FGuard);
    FKeys.clear();
}

// May insert, so the caller needs the exclusive lock. The first spelling of a key stays as the
// stored one.
TFastRegistryCache::TKeyEntry& TFastRegistryCache::EntryFor(const QString& Key) {
    auto it = FKeys.find(Key);
    if (it == FKeys.end()) it = FKeys.emplace(OwnCopy(Key), TKeyEntry()).first;
    return it->second;
}

// Never inserts, which lets the queries run under a shared lock. The pointer is good only while
// that lock is held.
const TFastRegistryCache::TKeyEntry* TFastRegistryCache::FindEntry(const QString& Key) const {
    auto it = FKeys.find(Key);
    return it == FKeys.end() ? nullptr : &it->second;
}

// An empty Names still sets Target, which tells "read, nothing there" from "not read yet". For
// "Run", "RUN", "Foo" the result is "Run", "Foo".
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
    // Must come before the Clear below, so that a miss leaves the caller's list as it was.
    if (!Source) return false;
    Names.Clear();
    for (const QString& name : *Source) Names.Add(OwnCopy(name));
    return true;
}

void TFastRegistryCache::AddSubKeys(const QString& BaseKey, const TStringList& SubKeyNames) {
    std::lock_guard lock(FGuard);
    StoreNames(EntryFor(BaseKey).FSubKeys, SubKeyNames);
}

void TFastRegistryCache::AddEntries(const QString& BaseKey, const TStringList& EntryNames) {
    std::lock_guard lock(FGuard);
    StoreNames(EntryFor(BaseKey).FEntries, EntryNames);
}

void TFastRegistryCache::AddValue(const QString& Key, const QString& EntryName, const QString& EntryValue) {
    std::lock_guard lock(FGuard);
    // A key first seen here gets an entry whose name lists stay unset, so QuerySubKeys and
    // QueryEntries still miss.
    TValues& values = EntryFor(Key).FValues;
    auto it = values.find(EntryName);
    if (it == values.end())
        values.emplace(OwnCopy(EntryName), OwnCopy(EntryValue));
    else
        it->second = OwnCopy(EntryValue);
}

bool TFastRegistryCache::QuerySubKeys(const QString& BaseKey, TStringList& SubKeyNames) {
    std::shared_lock lock(FGuard);
    const TKeyEntry* entry = FindEntry(BaseKey);
    return entry && CopyNames(entry->FSubKeys, SubKeyNames);
}

bool TFastRegistryCache::QueryEntries(const QString& BaseKey, TStringList& EntryNames) {
    std::shared_lock lock(FGuard);
    const TKeyEntry* entry = FindEntry(BaseKey);
    return entry && CopyNames(entry->FEntries, EntryNames);
}

bool TFastRegistryCache::QueryValue(const QString& Key, const QString& EntryName, QString& EntryValue) {
    std::shared_lock lock(FGuard);
    const TKeyEntry* entry = FindEntry(Key);
    if (!entry) return false;
    auto it = entry->FValues.find(EntryName);
    if (it == entry->FValues.end()) return false;
    EntryValue = OwnCopy(it->second);
    return true;
}

bool TFastRegistryCache::QueryKey(const QString& Key) {
    std::shared_lock lock(FGuard);
    const TKeyEntry* entry = FindEntry(Key);
    // An entry made only by AddEntries or AddValue does not count; a stored empty sub-key list
    // does.
    return entry && entry->FSubKeys.has_value();
}
