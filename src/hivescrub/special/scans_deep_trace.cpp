// Module 14, the deep trace: application keys and COM class, AppID, ProgID
// and type-library keys whose files are all gone and whose program is not
// installed, and firewall rules of programs that are gone.
#include "foundation/fast_registry.h"
#include "foundation/string_utils.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "hivescrub/software_functions.h"
#include "platform/string_list.h"

namespace {

QString WithoutBackslash(const QString& Key) {
    return Key.endsWith(u'\\') ? Key.chopped(1) : Key;
}

// Sets a flag for as long as it lives.
class TFlagOn {
public:
    TFlagOn(bool& Flag, bool Value) : FFlag(Flag), FBefore(Flag) { FFlag = Value; }
    ~TFlagOn() { FFlag = FBefore; }
    TFlagOn(const TFlagOn&) = delete;
    TFlagOn& operator=(const TFlagOn&) = delete;

private:
    bool& FFlag;
    bool FBefore;
};

}  // namespace

bool TRegistrySpecialScanners::OnSearchPath(const QString& Name) {
    if (!FSearchPathRead) {
        FSearchPathRead = true;
        TStringList files;
        FRDA->GetEnvPathFiles(files);
        for (int i = 0; i < files.Count(); ++i) FSearchPathFiles.insert(files[i].toLower());
    }
    return FSearchPathFiles.contains(Name.trimmed().toLower());
}

void TRegistrySpecialScanners::Scan_DeepSoftwareTraceScan(bool Do64BitView) {
    const TKeyView view(*FRDA, Do64BitView);
    // The keys handed to the path routines are spelled for the 64-bit view,
    // which therefore opens them as listed in either pass.
    const TFlagOn paths(FPathsIn64BitView, Do64BitView);
    Scan_Generic(Do64BitView, QStringLiteral("HKEY_CLASSES_ROOT\\Applications"), false);
    const QString rules =
        QStringLiteral("\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules");
    for (const char* set : {"ControlSet000", "ControlSet001", "ControlSet002", "ControlSet003",
                            "ControlSet004", "ControlSet005", "CurrentControlSet"}) {
        if (Stopped()) return;
        Scan_FirewallRules(Do64BitView,
                           QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\") + QLatin1String(set) + rules);
    }
    for (const char* base : {"HKEY_CLASSES_ROOT\\CLSID\\", "HKEY_CLASSES_ROOT\\APPID\\",
                             "HKEY_CLASSES_ROOT\\ProgID\\", "HKEY_CLASSES_ROOT\\TypeLib\\"}) {
        if (Stopped()) return;
        Scan_SimpleActiveXCom(Do64BitView, QLatin1String(base));
    }
}

void TRegistrySpecialScanners::Scan_SimpleActiveXCom(bool Do64BitView, const QString& BaseKey) {
    ForEachSubKey(Do64BitView, BaseKey, [&](const QString&, const QString& Key) {
        Scan_Generic(Do64BitView, Key, true);
        return true;
    });
}

void TRegistrySpecialScanners::Scan_Generic(bool Do64BitView, const QString& BaseKey, bool ReportEntireKey) {
    const QString base = WithoutBackslash(BaseKey);
    // A key reported whole goes with every sub-key: only when none of them
    // names a file that is there. Beside a sound sub-key (a class's server
    // that exists) only the sub-keys that fail are reported.
    QStringList failed;
    bool sound = false;
    ForEachSubKey(Do64BitView, base, [&](const QString& Name, const QString& Key) {
        QString software = Name;
        const qsizetype dot = Name.indexOf(u'.');
        if (dot >= 0) {
            // A program file that exists, or one found on the search path
            // (named bare, as application keys are).
            if (FRDA->FileOrDirExistsEx(Name) == 1 || OnSearchPath(Name)) return true;
            software = Name.left(dot);
        }
        TStringList paths;
        bool aborted = false;
        ListPaths(Key, 3, paths, aborted, true, false);
        // A walk cut short (a valid path, or more below than it reads) may
        // hold what is there: the key is not deleted whole for its siblings.
        if (aborted) {
            sound = true;
            return true;
        }
        int valid = 0, invalid = 0;
        CheckPaths(paths, valid, true, invalid);
        if (valid > 0) sound = true;
        if (valid > 0 || invalid == 0) return true;
        if (IsSoftwareInstalledToSystem(software, *FRDA, nullptr)) return true;
        if (ReportEntireKey)
            failed << Key;
        else
            FErrors->AddError(Key, TFileReference{}, 300);
        return true;
    });
    if (!ReportEntireKey || failed.isEmpty() || Stopped()) return;
    if (!sound) {
        FErrors->AddError(base, TFileReference{}, 300);
        return;
    }
    for (const QString& key : failed) FErrors->AddError(key, TFileReference{}, 300);
}

void TRegistrySpecialScanners::Scan_FirewallRules(bool Do64BitView, const QString& BaseKey) {
    ForEachValue(Do64BitView, BaseKey, [this](TFastRegistry& Reg, const QString& Key, const QString& Name) {
        const QString rule = Reg.ReadStringEx(Name);
        const qsizetype at = rule.indexOf(QLatin1String("App="), 0, Qt::CaseInsensitive);
        if (at < 0) return;
        const qsizetype bar = rule.indexOf(u'|', at + 4);
        QString app = bar < 0 ? QString() : rule.mid(at + 4, bar - at - 4);
        if (!app.contains(QLatin1String(".exe"), Qt::CaseInsensitive) &&
            !app.contains(QLatin1String(".dll"), Qt::CaseInsensitive) && !app.contains(u'\\'))
            return;
        if (!app.contains(QLatin1String(":\\")) && app.contains(u'%')) app = ExpandEnvironmentStringEx(app);
        // A drive path no longer than a program's path can be.
        if (app.indexOf(QLatin1String(":\\")) != 1 || app.size() >= MAX_PATH) return;
        if (app.contains(QLatin1String("FirewallAPI.dll"), Qt::CaseInsensitive)) return;
        // The program's folder as this process spells it may be the x86 one
        // of a 64-bit program: the existence test tries the other spellings.
        if (FRDA->FileOrDirExistsEx(app) != 0) return;
        FErrors->AddError(Key, Name, rule, 300);
    });
}
