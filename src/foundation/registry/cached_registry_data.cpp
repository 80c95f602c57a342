/*
 * Fills and serves in-memory snapshots of registry keys. A question goes through Snapshot, which
 * returns the stored record or has BuildCache read the key into a fresh TRegData. BuildCache
 * stores that record only after the key and the levels asked for below it are done, so an aborted
 * read leaves no half-filled record. FKeys holds the records by the hash of their full path, and
 * FKeysTD leads from the hash of a key's last name to that first hash. The abort flag is tested
 * again after the message pumping, because a handler run there may have set it.
 */
#include "foundation/cached_registry_data.h"

#include "foundation/fast_registry.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"

namespace {

constexpr int kCallerId = 2401;

// Keys that are read whatever the ignore words say.
const QString kAlwaysCached[] = {
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"),
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\"),
};

// The entries of kAlwaysCached end with a backslash, so the uninstall key itself matches one only
// in this form.
QString WithBackslash(const QString& Key) {
    return Key.endsWith(u'\\') ? Key : Key + u'\\';
}

// A key of hundreds of values or sub-keys (a Run key, Uninstall) takes a
// while: the window's messages are handled between them.
void ReadKey(TFastRegistry& Reg, TRegData& Data, const bool* Abort) {
    TFastStringList names(false, true, false);
    Reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        if (i % 16 == 0) SmartUpdate();
        // Data may be left half filled here, and the caller has to test the flag again and drop
        // it.
        if (Abort && *Abort) return;
        Data.Entries.Put(names[i], std::make_unique<QString>(Reg.ReadValueEx(names[i])));
    }
    Reg.GetKeyNames(Data.SubKeys);
    for (int i = 0; i < Data.SubKeys.Count(); ++i) {
        if (i % 16 == 0) SmartUpdate();
        if (Abort && *Abort) return;
        // RealAccess carries the view in which the key really opened, which after a retry is the
        // 64-bit one and not the accessor's own.
        if (IsRegistryLinkKey(Reg.CurrentKey(), Data.SubKeys[i], Reg.RealAccess()))
            Data.LinkSubKeys.Add(Data.SubKeys[i]);
    }
}

void AddName(TFastStringList& Dest, const QString& Name) {
    if (!Name.isEmpty()) Dest.Add(Name);
}

}  // namespace

TCachedRegistryData::TCachedRegistryData(const TStringList* IgnoreWords, int RegistryView)
    : FRegistryView(RegistryView) {
    FIgnoreList.SetData(IgnoreWords, false);
}

bool TCachedRegistryData::MayBeCached(const QString& Key) const {
    for (const QString& always : kAlwaysCached)
        if (FastPosEx(always, Key) > 0) return true;
    return !FIgnoreList.Query(Key);
}

void TCachedRegistryData::BuildCache(const QString& Key, int MaxSubKeys) {
    if (Key.isEmpty() || Aborted()) return;
    const QString key = WithBackslash(Key);
    if (!MayBeCached(key)) return;
    // A chosen view is read alone: a key missing there must not be found in the other.
    TFastRegistry reg(true, kCallerId, FRegistryView == REGISTRY_VIEW_64,
                      FRegistryView != REGISTRY_VIEW_NONE);
    // Counted before the open, so a missing key counts too, while an ignored one does not.
    ++FKeysOpened;
    if (!reg.OpenKey(key, false)) return;
    auto data = std::make_unique<TRegData>();
    data->Key = key;
    ReadKey(reg, *data, FAbort);
    if (Aborted()) return;
    // With MaxSubKeys 2 the sub-keys are read with 1 and theirs with 0, where the walk ends. Each
    // level keeps its own accessor open meanwhile, and sub-keys are stored before their parent.
    if (MaxSubKeys > 0) {
        for (int i = 0; i < data->SubKeys.Count(); ++i) {
            // A key of thousands of sub-keys (Uninstall, the Installer's data) takes a while.
            SmartUpdate();
            if (Aborted()) return;
            int at = 0;
            if (!data->LinkSubKeys.Find(data->SubKeys[i], at))
                BuildCache(key + data->SubKeys[i], MaxSubKeys - 1);
        }
    }
    reg.CloseKey();
    SmartUpdate();
    if (Aborted()) return;
    const QString hash = InputHash(key);
    FKeys.Put(hash, std::move(data));
    FKeysTD.Put(InputHash(ExtractTopDir(key)), std::make_unique<QString>(hash));
}

// The depth matters only for a key not yet known: a record read with depth 0 also answers a deeper
// request, and ListKeysInto fetches the lower levels itself. The result is null when BuildCache
// stored nothing. The record stays owned by FKeys.
const TRegData* TCachedRegistryData::Snapshot(const QString& Key, int MaxSubKeys) {
    if (Key.isEmpty()) return nullptr;
    if (const TRegData* known = FKeys.Get(InputHash(Key))) return known;
    BuildCache(Key, MaxSubKeys);
    return FKeys.Get(InputHash(Key));
}

std::unique_ptr<TFastStringList> TCachedRegistryData::ListEntries(const QString& Key) {
    auto result = std::make_unique<TFastStringList>();
    if (const TRegData* data = Snapshot(Key, 0))
        for (int i = 0; i < data->Entries.Count(); ++i) result->Add(data->Entries.Strings(i));
    return result;
}

QString TCachedRegistryData::ReadValue(const QString& Key, const QString& Entry) {
    const TRegData* data = Snapshot(Key, 0);
    if (!data) return QString();
    // The default value is stored under the empty name, as the enumeration gives it.
    const QString* value = data->Entries.Get(Entry == QStringLiteral("@") ? QString() : Entry);
    return value ? *value : QString();
}

// Adds one whole level before going down. With MaxSubKeys 1 it lists the sub-keys, then theirs
// with 0, and the call with -1 ends the walk.
void TCachedRegistryData::ListKeysInto(TFastStringList& Dest, const QString& Key, int MaxSubKeys,
                                       bool FullKeyPaths) {
    if (MaxSubKeys < 0) return;
    const TRegData* data = Snapshot(Key, MaxSubKeys);
    if (!data) return;
    const QString parent = data->Key;
    // Copied: walking the sub-keys may take new snapshots, and a later one of
    // the same path would replace this one.
    const QStringList subKeys = data->SubKeys.ToStringList();
    QStringList walked;
    for (const QString& name : subKeys) {
        // The links are sorted out before the recursion, while data still points to a live record.
        int at = 0;
        if (!data->LinkSubKeys.Find(name, at)) walked << name;
    }
    for (const QString& name : subKeys) AddName(Dest, FullKeyPaths ? parent + name : name);
    for (const QString& name : walked) ListKeysInto(Dest, parent + name, MaxSubKeys - 1, FullKeyPaths);
}

std::unique_ptr<TFastStringList> TCachedRegistryData::ListKeys(const QString& Key, int MaxSubKeys,
                                                               bool FullKeyPaths) {
    auto result = std::make_unique<TFastStringList>(false, true, false);
    ListKeysInto(*result, Key, MaxSubKeys, FullKeyPaths);
    return result;
}

QString TCachedRegistryData::GetFullKeyPathFromTopKey(const QString& TopKey) {
    const QString* hash = FKeysTD.Get(InputHash(TopKey));
    if (!hash) return QString();
    // The record may have been freed by DeleteCacheItem, which leaves the entry in FKeysTD, so
    // this second lookup can fail.
    const TRegData* data = FKeys.Get(*hash);
    return data ? data->Key : QString();
}

void TCachedRegistryData::DeleteCacheItem(int Index) {
    FKeys.Delete(Index);
}
