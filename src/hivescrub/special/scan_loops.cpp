// The loops the scans of modules 3 to 14 share: a key's sub-keys or values
// in the scan's view, counted and stoppable.
#include "foundation/fast_registry.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/string_list.h"

// Walks the sub-keys or the values of one key for the scans, which supply just the callback. The
// names are read in full before the first callback, and the stop query is polled before each one.
// The result tells whether the key opened: a walk cut short by the stop query or by the callback
// still returns true.
bool TRegistrySpecialScanners::ForEachSubKey(bool Do64BitView, const QString& Key,
                                             const TSubKeyVisit& Visit) {
    const QString base = Key.endsWith(u'\\') ? Key.chopped(1) : Key;
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    if (!reg->OpenKey(base)) return false;
    CountKey();
    const DWORD access = reg->RealAccess();
    TStringList names;
    reg->GetKeyNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        if (Stopped()) break;
        CountKey();
        if (!Visit(names[i], SpellKey(base + u'\\' + names[i], access))) break;
        DoUpdateValues();
    }
    return true;
}

bool TRegistrySpecialScanners::ForEachValue(bool Do64BitView, const QString& Key, const TValueVisit& Visit) {
    // Without its trailing backslash the key has one form for opening and for spelling, however
    // the caller wrote it.
    const QString base = Key.endsWith(u'\\') ? Key.chopped(1) : Key;
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    if (!reg->OpenKey(base)) return false;
    CountKey();
    const QString spelled = SpellKey(base, reg->RealAccess());
    TStringList names;
    reg->GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        if (Stopped()) break;
        CountValue();
        Visit(*reg, spelled, names[i]);
        DoUpdateValues();
    }
    return true;
}
