#pragma once
// The last two checks between a registry finding and the user: may this key,
// value name and data be reported at all (the built-in full-data, full-path
// and entry-value words), and is a completed finding still true in the live
// registry.
//
// Findings name their keys as the 64-bit view spells them: a key the 32-bit
// view redirects is written with its "Wow6432Node", a key both views share is
// written natively. The live test therefore opens each key in the 64-bit view
// exactly as it is spelled and never moves a finding onto another key of
// the same name: a key gone since the scan is refused, not looked for in the
// other view. The one exception is the per-user copy of the machine's classes
// (HKEY_CURRENT_USER\Software\Classes and its Wow6432Node), where Windows
// keeps what HKEY_CLASSES_ROOT shows of the same class.
//
// A verifier belongs to one thread; copies are made with CopyFrom.
#include <QString>

#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"
#include "hivescrub/reg_error_list.h"

class THiveScrubIgnoreListBuilder;

class TRegistryErrorVerificator {
public:
    // The lists of HSILB at its level of this moment; no builder, no lists.
    explicit TRegistryErrorVerificator(THiveScrubIgnoreListBuilder* HSILB);
    virtual ~TRegistryErrorVerificator() = default;
    TRegistryErrorVerificator(const TRegistryErrorVerificator&) = delete;
    TRegistryErrorVerificator& operator=(const TRegistryErrorVerificator&) = delete;

    // Kept for the callers; no check depends on it.
    void SetSafetySettings(TSafetySetting SafetySetting) { FSafetySetting = SafetySetting; }
    TSafetySetting SafetySettings() const { return FSafetySetting; }
    // The setting and the three lists of Source, in place of this one's.
    void CopyFrom(const TRegistryErrorVerificator& Source);

    // False for a bare root (or a user's hive alone) and for data one of the
    // lists' words occurs in.
    bool CanAddAsRegError(const QString& Key, const QString& Entry, const QString& Value) const;
    // The live check of a completed finding: false for an empty key, a bare
    // root, a protected key name, a whole-key finding on one of Windows' own
    // main keys, and a key or value that does not exist. The key is set to the
    // spelling that exists (and ShowKey made from it: Abbreviation 1 shortens
    // the root only, 2 the whole path, 0 nothing) when it differs.
    bool ValidateError(TRegistryErrorEx& Error, int Abbreviation) const;

    const TStringList& FullData() const { return FFullData; }
    const TStringList& FullPath() const { return FFullPath; }
    const TStringList& EntryValue() const { return FEntryValue; }

private:
    void LoadTries();

    TSafetySetting FSafetySetting = ssDefault;
    TIgnoreList FFullDataIL{false};
    TIgnoreList FFullPathIL{false};
    TIgnoreList FEntryValueIL{false};
    TFastStringList FFullData{false, true, false};
    TFastStringList FFullPath{false, true, false};
    TFastStringList FEntryValue{false, true, false};
};

// The key as it exists, opened in the 64-bit view as spelled (or, for a key of
// the machine's classes, the user's copy of it), with doubled backslashes made
// single; empty when it does not exist.
QString VerifyRegistryKey(const QString& Key);
// The same for a key that has a value named Entry ("" or "@": the default value).
QString VerifyRegistryEntry(const QString& Key, const QString& Entry);
