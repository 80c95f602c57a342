#pragma once
// What the left-over removal of an uninstalled program needs beside the
// runner: the checks that turn a record's file and key texts into paths and
// keys it may work on, and the collection of the program's registry keys with
// every other spelling under which the same keys are found.
//
// The removal itself is TAppUninstaller's (FinalizeUninstallation and the
// routines it runs, in leftover_removal.cpp).
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "foundation/fast_string_list.h"

class THiveScrubIgnoreListBuilder;

// A file or folder text of a record that the removal may work on: a path on a
// drive ("X:\..."), longer than three characters and at most 32,767, without
// "." or ".." parts, wild cards, streams, quotes, forward slashes or control
// characters. A share ("\\server\..."), a relative path or a bare drive is not.
bool IsRemovablePathText(const QString& Path);

// A registry key text of a record as a key the removal may work on: trimmed,
// a short root name (HKLM, HKCU, HKCR, HKU, HKCC) written out, and at least
// one key name below the root; at most 1,024 characters. False (Key emptied)
// for a bare root, a text without a known root, or one that is too long.
bool RemovableRegKeyText(const QString& Text, QString& Key);

// The program's registry keys in every spelling: each base key, its forms
// under the three roots' Software keys, the builder's alias spellings, and the
// same again for the key without an "_is1" ending and without the Uninstall
// part. The list is sorted, ignores case and holds each key once.
//
// Each call spells out only what is new since the last one: the lines the
// call adds, and the lines the previous call's spelling added (which the
// whole-list form would spell at this call), so a long list of base keys
// costs about its own length instead of its square. WholeList true spells the
// whole list at every call instead, as a yardstick.
class TRegPathExpander {
public:
    // HSILB may be null: then no alias spellings are added.
    explicit TRegPathExpander(THiveScrubIgnoreListBuilder* HSILB, bool WholeList = false);

    // Recurse 2 spells the key without its "_is1" and Uninstall forms.
    void ExpandRegPaths(const QString& BaseKey, int Recurse);
    const TStringList& Keys() const;

private:
    void Add(const QString& Key);
    void Spell();

    THiveScrubIgnoreListBuilder* FHSILB;
    bool FWholeList;
    // Every key once (A-Z folded), in the order found; sorted into FKeys when asked.
    std::vector<QString> FAdded;
    QSet<QString> FSeen;
    // Keys that no spelling has been run on yet.
    std::vector<QString> FUnspelled;
    mutable TFastStringList FKeys{false, true, false};
    mutable bool FDirty = false;
};
