// The scans of the places that name a program by its file: help files,
// application paths and the "Open With" programs (modules 8, 9 and 10).
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/string_list.h"

namespace {

// Programs of Windows itself that the "Open With" list may hold bare.
const char* const kOpenWithProgramsSkipped[] = {
    "drwatson.exe", "fontview.exe", "clipbrd.exe", "accwiz.exe",   "cmmgr32.exe", "hypertrm.exe",
    "mmc.exe",      "msimn.exe",    "regedit.exe", "winhlp32.exe", "osa.exe",     "outlook.exe",
    "wab.exe",      "themes.exe",   "wb32.exe",    "rasphone.exe", "msiexec.exe", "ntbackup.exe",
    "explorer.exe", "msinfo32.exe", "wscript.exe"};

bool IsSkippedOpenWithProgram(const QString& Name) {
    const QString lower = Name.toLower();
    for (const char* part : {".dll", ".cpl", ".vxd", ".ocx"})
        if (lower.contains(QLatin1String(part))) return true;
    for (const char* skipped : kOpenWithProgramsSkipped)
        if (lower == QLatin1String(skipped)) return true;
    return false;
}

}  // namespace

// --- Module 8 ---------------------------------------------------------------

void TRegistrySpecialScanners::Scan_HelpFiles(bool Do64BitView) {
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    for (const char* base : {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help",
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\HTML Help"}) {
        if (Stopped()) return;
        const QString helpKey = QLatin1String(base);
        if (!reg->OpenKey(helpKey)) return;
        CountKey();
        const QString spelled = SpellKey(helpKey, reg->RealAccess());
        TStringList values;
        reg->GetValueNames(values);
        for (int i = 0; i < values.Count(); ++i) {
            if (Stopped()) return;
            CountValue();
            const QString& name = values[i];
            const QString data = reg->ReadStringEx(name);
            if (name.isEmpty() || data.isEmpty()) continue;
            const QString dir = WithTrailingBackslash(data);
            if (IsInvalid(dir + name))
                FErrors->AddError(spelled, name, dir, TFileReference{name, spelled, name, frltEntry}, 170);
            DoUpdateValues();
        }
    }
}

// --- Module 9 ---------------------------------------------------------------

// A key is reported when at least one of its items that is not empty names
// a missing file and none names an existing one; the finding carries the
// first such item's code and reference. A key whose program exists but
// whose extension file is gone is left alone: the program still runs.
void TRegistrySpecialScanners::Scan_AppPaths(bool Do64BitView) {
    const QString base =
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths");
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    if (!reg->OpenKey(base)) return;
    CountKey();
    const DWORD baseAccess = reg->RealAccess();
    TStringList names;
    reg->GetKeyNames(names);
    std::unique_ptr<TFastRegistry> sub = NewAccessor(Do64BitView);
    for (int i = 0; i < names.Count(); ++i) {
        if (Stopped()) return;
        const QString& name = names[i];
        const QString listed = base + u'\\' + name;
        if (!sub->OpenKey(listed)) continue;
        CountKey();
        const QString lower = name.toLower();
        if (lower.contains(QLatin1String(".dll")) || lower == u"explorer.exe" || lower == u"wab.exe")
            continue;
        const QString key = SpellKey(listed, baseAccess);
        const QString cmstp = sub->ReadValueEx(QStringLiteral("CmstpExtensionDll"));
        QString path = sub->ReadValueEx(QStringLiteral("Path"));
        if (path.endsWith(u';')) path.chop(1);
        if (!path.isEmpty()) path = WithTrailingBackslash(path);
        const QString program = sub->ReadValueEx(QString());
        CountValue();
        CountValue();
        CountValue();
        struct TItem {
            QString Text;  // what is judged; empty: the item is absent
            int Code;
            QString Referenced, Container;
        } items[] = {
            {program, 131, program, QString()},
            {path, 132, path, QStringLiteral("Path")},
            {cmstp, 133, cmstp, QStringLiteral("CmstpExtensionDll")},
            {path.isEmpty() || name.isEmpty() ? QString() : path + name, 134, path, QStringLiteral("Path")},
        };
        const TItem* firstInvalid = nullptr;
        bool anyValid = false;
        for (const TItem& item : items) {
            if (item.Text.isEmpty()) continue;
            const TAnalyzerResultFilenameType verdict = FRDA->AnalyzeData(item.Text).Filename;
            if (verdict == arValid) {
                anyValid = true;
                break;
            }
            if (verdict == arInvalid && !firstInvalid) firstInvalid = &item;
        }
        if (firstInvalid && !anyValid)
            FErrors->AddError(
                key, TFileReference{firstInvalid->Referenced, key, firstInvalid->Container, frltValue},
                firstInvalid->Code);
        DoUpdateValues();
    }
}

// --- Module 10 --------------------------------------------------------------

void TRegistrySpecialScanners::Scan_OpenWith(bool Do64BitView) {
    const QString base = QStringLiteral("HKEY_CLASSES_ROOT\\Applications");
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    if (!reg->OpenKey(base)) return;
    CountKey();
    const DWORD baseAccess = reg->RealAccess();
    TStringList names;
    reg->GetKeyNames(names);
    std::unique_ptr<TFastRegistry> sub = NewAccessor(Do64BitView);
    for (int i = 0; i < names.Count(); ++i) {
        if (Stopped()) return;
        CountKey();
        const QString& name = names[i];
        if (IsSkippedOpenWithProgram(name)) continue;
        const QString listed = base + u'\\' + name;
        if (!sub->OpenKey(listed) || sub->HasSubKeys()) continue;
        TStringList values;
        sub->GetValueNames(values);
        if (values.Count() == 0 ||
            (values.Count() == 1 && values[0].compare(u"NoOpenWith", Qt::CaseInsensitive) == 0))
            FErrors->AddError(SpellKey(listed, baseAccess), TFileReference{}, 190);
        DoUpdateValues();
    }
}
