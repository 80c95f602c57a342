// The scans of the uninstall lists, the start-up lists and the software keys
// (modules 2 and 6).
#include "foundation/fast_registry.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/string_list.h"

namespace {

// Deeper sub-keys than this are not looked into: such a key is not empty.
constexpr int kMaxEmptyKeyDepth = 64;

// Matched as whole names without regard to case: "microsoft" is skipped, "Microsoft Tools" is not.
const char* const kSoftwareNamesSkipped[] = {"Windows 3.1 Migration Status",
                                             "Microsoft",
                                             "Windows",
                                             "Classes",
                                             "Clients",
                                             "Software",
                                             "RegisteredApplications",
                                             "Registered Applications",
                                             "Debug",
                                             "C07ft5Y",
                                             "Wow6432node",
                                             "Wow3264node",
                                             "Local AppWizard-Generated Applications",
                                             "Policies"};

// Names of one or two characters are skipped too, measured after trimming, so " AB " counts as
// two.
bool IsSkippedSoftwareName(const QString& Name) {
    const QString trimmed = Name.trimmed();
    if (trimmed.size() <= 2) return true;
    for (const char* skipped : kSoftwareNamesSkipped)
        if (trimmed.compare(QLatin1String(skipped), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

// --- Module 2 ---------------------------------------------------------------

void TRegistrySpecialScanners::Scan_AddRemove(bool Do64BitView) {
    // Each call pairs an uninstall list with the cache of the same root key, so a machine entry is
    // not matched against a user's list.
    DoAnalyze(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
              QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
                             "Management\\ARPCache"),
              Do64BitView);
    if (Stopped()) return;
    DoAnalyze(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
              QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
                             "Management\\ARPCache"),
              Do64BitView);
}

// Works in two passes. The first walks the uninstall entries and reports an invalid
// UninstallString (111) or an empty key (112); the second reports cache entries that have no
// uninstall entry of the same name (113). If the uninstall key cannot be opened the cache is not
// examined either, since with no names to compare every cached entry would look orphaned.
void TRegistrySpecialScanners::DoAnalyze(const QString& UninstallKey, const QString& ARPCacheKey,
                                         bool Do64BitView) {
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    if (!reg->OpenKey(UninstallKey)) return;
    CountKey();
    TStringList names;
    reg->GetKeyNames(names);
    // Registry key names ignore case, so both sides are lower-cased: a cached "FOO" matches an
    // uninstall key "Foo". The set is filled before the loop and so also holds entries whose key
    // later fails to open.
    QSet<QString> lowered;
    for (int i = 0; i < names.Count(); ++i) lowered.insert(names[i].toLower());

    // IsEmptyRegKey() moves the accessor it is given from key to key, so it gets one of its own.
    std::unique_ptr<TFastRegistry> sub = NewAccessor(Do64BitView);
    for (int i = 0; i < names.Count(); ++i) {
        if (Stopped()) return;
        const QString key = UninstallKey + u'\\' + names[i];
        if (!reg->OpenKey(key)) continue;
        CountKey();
        const QString spelled = SpellKey(key, reg->RealAccess());
        const QString uninstall = reg->ReadValueEx(QStringLiteral("UninstallString"));
        CountValue();
        // An entry yields one finding at most: the emptiness test runs only when the uninstall
        // string is absent or not invalid.
        if (!uninstall.isEmpty() && IsInvalid(uninstall)) {
            FErrors->AddError(
                spelled, TFileReference{uninstall, spelled, QStringLiteral("UninstallString"), frltValue},
                111);
        } else if (IsEmptyRegKey(*sub, key)) {
            FErrors->AddError(spelled, TFileReference{}, 112);
        }
        DoUpdateValues();
    }

    if (Stopped() || !reg->OpenKey(ARPCacheKey)) return;
    CountKey();
    TStringList cached;
    reg->GetKeyNames(cached);
    // Read while the accessor still stands on the cache key; the loop below opens nothing, so one
    // value serves all entries.
    const DWORD access = reg->RealAccess();
    for (int i = 0; i < cached.Count(); ++i) {
        if (Stopped()) return;
        CountKey();
        if (!lowered.contains(cached[i].toLower()))
            FErrors->AddError(SpellKey(ARPCacheKey + u'\\' + cached[i], access), TFileReference{}, 113);
        DoUpdateValues();
    }
}

// Walks the key depth first and returns true only if no value in the whole subtree has a name or
// data. A key that cannot be opened, lies too deep or is met after a stop counts as not empty, so
// doubt never leads to a finding. For example, a key without values whose sub-key holds a value
// "Version" is not empty.
bool TRegistrySpecialScanners::IsEmptyRegKey(TFastRegistry& Reg, const QString& Key, int Depth) {
    if (Depth > kMaxEmptyKeyDepth || Stopped()) return false;
    if (!Reg.OpenKey(Key)) return false;
    TStringList values;
    Reg.GetValueNames(values);
    for (int i = 0; i < values.Count(); ++i) {
        CountValue();
        // A value with a blank name, such as the default value, is tolerated as long as its data
        // is empty too.
        if (!values[i].trimmed().isEmpty()) return false;
        if (!Reg.ReadValueEx(values[i]).isEmpty()) return false;
    }
    // The list is complete before the recursion starts, because each nested call reopens Reg on
    // another key and nothing returns it to this one.
    TStringList subKeys;
    Reg.GetKeyNames(subKeys);
    for (int i = 0; i < subKeys.Count(); ++i) {
        CountKey();
        if (!IsEmptyRegKey(Reg, Key + u'\\' + subKeys[i], Depth + 1)) return false;
    }
    return true;
}

// --- Module 6 ---------------------------------------------------------------

void TRegistrySpecialScanners::Scan_UninstallKeys(bool Do64BitView) {
    const TKeyView view(*FRDA, Do64BitView);
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    for (const char* base : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                             "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
        if (Stopped()) return;
        const QString key = QLatin1String(base);
        // A list that cannot be opened is passed over, so the user's list is still scanned when
        // the machine's is not available.
        if (!reg->OpenKey(key)) continue;
        CountKey();
        const DWORD access = reg->RealAccess();
        TStringList names;
        reg->GetKeyNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            if (Stopped()) return;
            CountKey();
            const QString spelled = SpellKey(key + u'\\' + names[i], access);
            // The test is left to the analyzer and takes the spelled key, unlike DoAnalyze(),
            // which walks the plain path with its own accessor.
            if (FRDA->IsEmptyKey(spelled, true, QString())) FErrors->AddError(spelled, TFileReference{}, 210);
            DoUpdateValues();
        }
    }
}

// Judges both the name and the data of each start-up value, and reports a value once even if both
// are invalid. The finding holds the value name and its data, so a single value can be told apart
// from its neighbours in the key.
void TRegistrySpecialScanners::Scan_RunKeys(bool Do64BitView) {
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    // Text without a common file extension is not judged. Value names are often mere labels, which
    // would otherwise be taken for missing files.
    const auto invalidRunItem = [this](const QString& Text) {
        return FRDA->ContainsCommonFileExt(Text) && IsInvalid(Text);
    };
    for (const char* base : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                             "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                             "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"}) {
        if (Stopped()) return;
        const QString key = QLatin1String(base);
        if (!reg->OpenKey(key)) continue;
        CountKey();
        const QString spelled = SpellKey(key, reg->RealAccess());
        TStringList values;
        reg->GetValueNames(values);
        for (int i = 0; i < values.Count(); ++i) {
            if (Stopped()) return;
            CountValue();
            const QString data = reg->ReadValueEx(values[i]);
            if (invalidRunItem(values[i]) || invalidRunItem(data))
                FErrors->AddError(spelled, values[i], data, 210);
            DoUpdateValues();
        }
    }
}

// Goes through the direct sub-keys of both software keys and lets the analyzer judge each one that
// IsSkippedSoftwareName() does not hold back.
void TRegistrySpecialScanners::Scan_Software(bool Do64BitView) {
    const TKeyView view(*FRDA, Do64BitView);
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    for (const char* base : {"HKEY_LOCAL_MACHINE\\Software\\", "HKEY_CURRENT_USER\\Software\\"}) {
        if (Stopped()) return;
        const QString key = QLatin1String(base);
        // The base keeps its trailing backslash for joining names below, but is opened without it:
        // "HKEY_CURRENT_USER\Software\" is opened as "HKEY_CURRENT_USER\Software", and the name
        // "Foo" gives "HKEY_CURRENT_USER\Software\Foo".
        if (!reg->OpenKey(key.chopped(1))) continue;
        CountKey();
        const DWORD access = reg->RealAccess();
        TStringList names;
        reg->GetKeyNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            if (Stopped()) return;
            CountKey();
            // Comes after CountKey(), so skipped names still count as scanned keys.
            if (IsSkippedSoftwareName(names[i])) continue;
            const QString spelled = SpellKey(key + names[i], access);
            if (FRDA->IsInvalidSoftwareKey(spelled, names[i], 0))
                FErrors->AddError(spelled, TFileReference{}, 210);
            DoUpdateValues();
        }
    }
}
