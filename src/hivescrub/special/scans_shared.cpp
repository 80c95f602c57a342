// Module 11: the shared components, the Shared Tools entries and the
// shared-DLL use counts.
#include "foundation/fast_registry.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/string_list.h"

// Reports Shared Tools sub-keys whose file references are all invalid, and SharedDlls values whose
// use count has run out or whose named file is invalid. Both scans open their key through an
// accessor, take one list of names and walk it, asking Stopped() before each entry and calling
// DoUpdateValues() after it. Findings go to FErrors under the key as SpellKey() gives it, which
// needs the access that RealAccess() returns once the key is open.
void TRegistrySpecialScanners::Scan_Shared1(bool Do64BitView) {
    const TKeyView view(*FRDA, Do64BitView);
    const QString base = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools");
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    if (!reg->OpenKey(base)) return;
    CountKey();
    const DWORD access = reg->RealAccess();
    TStringList names;
    reg->GetKeyNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        if (Stopped()) return;
        CountKey();
        const QString key = SpellKey(base + u'\\' + names[i], access);
        const std::vector<TFileReference> references = FRDA->FindFileReferences(key, false);
        const TFileReference* firstInvalid = nullptr;
        // Starts out false for a key without references, so a key that names no file is not
        // reported.
        bool allInvalid = !references.empty();
        for (const TFileReference& reference : references) {
            CountValue();
            // One reference that is not invalid clears the whole key, so the rest need no look.
            if (!IsInvalid(reference.ReferencedFilename)) {
                allInvalid = false;
                break;
            }
            if (!firstInvalid) firstInvalid = &reference;
        }
        if (allInvalid && firstInvalid) FErrors->AddError(key, *firstInvalid, 200);
        DoUpdateValues();
    }
}

void TRegistrySpecialScanners::Scan_Shared2(bool Do64BitView) {
    const QString base =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls");
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    if (!reg->OpenKey(base)) return;
    CountKey();
    const QString key = SpellKey(base, reg->RealAccess());
    TStringList names;
    reg->GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        if (Stopped()) return;
        CountValue();
        const QString& name = names[i];
        bool number = false;
        int useCount = reg->ReadValueEx(name).trimmed().toInt(&number);
        // Data that is not a number counts as 1, which leaves the decision to the file check
        // below.
        if (!number) useCount = 1;
        const QString count = QString::number(useCount);
        // Counts from -9 to 0 give 201 whether or not the file exists; 3 or -10 goes on to the
        // file check.
        if (useCount >= -9 && useCount <= 0) {
            FErrors->AddError(key, name, count, 201);
        } else if (IsInvalid(name)) {
            FErrors->AddError(key, name, count,
                              TFileReference{FRDA->ReportedFilename(name), key, name, frltEntry}, 202);
        }
        DoUpdateValues();
    }
}
