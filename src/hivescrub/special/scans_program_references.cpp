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
    for (const char* base : {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help",
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\HTML Help"}) {
        if (Stopped()) return;
        const bool opened =
            ForEachValue(Do64BitView, QLatin1String(base),
                         [this](TFastRegistry& Reg, const QString& HelpKey, const QString& Name) {
                             const QString data = Reg.ReadStringEx(Name);
                             if (Name.isEmpty() || data.isEmpty()) return;
                             const QString dir = WithTrailingBackslash(data);
                             if (IsInvalid(dir + Name))
                                 FErrors->AddError(HelpKey, Name, dir,
                                                   TFileReference{Name, HelpKey, Name, frltEntry}, 170);
                         });
        if (!opened) return;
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
    std::unique_ptr<TFastRegistry> sub = NewAccessor(Do64BitView);
    ForEachSubKey(Do64BitView, base, [&](const QString& Name, const QString& Key) {
        if (!sub->OpenKey(base + u'\\' + Name)) return true;
        const QString lower = Name.toLower();
        if (lower.contains(QLatin1String(".dll")) || lower == u"explorer.exe" || lower == u"wab.exe")
            return true;
        const QString cmstp = sub->ReadValueEx(QStringLiteral("CmstpExtensionDll"));
        QString path = sub->ReadValueEx(QStringLiteral("Path"));
        if (path.endsWith(u';')) path.chop(1);
        if (!path.isEmpty()) path = WithTrailingBackslash(path);
        const QString program = sub->ReadValueEx(QString());
        for (int i = 0; i < 3; ++i) CountValue();
        struct TItem {
            QString Text;  // what is judged; empty: the item is absent
            int Code;
            QString Referenced, Container;
        } items[] = {
            {program, 131, program, QString()},
            {path, 132, path, QStringLiteral("Path")},
            {cmstp, 133, cmstp, QStringLiteral("CmstpExtensionDll")},
            {path.isEmpty() || Name.isEmpty() ? QString() : path + Name, 134, path, QStringLiteral("Path")},
        };
        const TItem* firstInvalid = nullptr;
        for (const TItem& item : items) {
            if (item.Text.isEmpty()) continue;
            const TAnalyzerResultFilenameType verdict = FRDA->AnalyzeData(item.Text).Filename;
            if (verdict == arValid) return true;
            if (verdict == arInvalid && !firstInvalid) firstInvalid = &item;
        }
        if (firstInvalid)
            FErrors->AddError(
                Key, TFileReference{firstInvalid->Referenced, Key, firstInvalid->Container, frltValue},
                firstInvalid->Code);
        return true;
    });
}

// --- Module 10 --------------------------------------------------------------

void TRegistrySpecialScanners::Scan_OpenWith(bool Do64BitView) {
    const QString base = QStringLiteral("HKEY_CLASSES_ROOT\\Applications");
    std::unique_ptr<TFastRegistry> sub = NewAccessor(Do64BitView);
    ForEachSubKey(Do64BitView, base, [&](const QString& Name, const QString& Key) {
        if (IsSkippedOpenWithProgram(Name)) return true;
        if (!sub->OpenKey(base + u'\\' + Name) || sub->HasSubKeys()) return true;
        TStringList values;
        sub->GetValueNames(values);
        if (values.Count() == 0 ||
            (values.Count() == 1 && values[0].compare(u"NoOpenWith", Qt::CaseInsensitive) == 0))
            FErrors->AddError(Key, TFileReference{}, 190);
        return true;
    });
}
