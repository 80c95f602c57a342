#pragma once
// What the installed-program lister knows about program names: the fixed
// tables of well-known products, generic words, registry value names and
// name clutter; the two word lists built from them; and the name routines
// that judge, clean, vary and compare names.
//
// Every text is UTF-16 and every case-blind test folds only the letters A-Z.
// The word lists and the verdict caches are built once, on first use, by
// whichever thread asks first; the lists are then only read, and the caches
// take a lock of their own, so any thread may call every routine here.
#include <QString>
#include <QStringView>
#include <array>
#include <memory>

#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"

namespace InstalledApps {

// Well-known program names, in table order with their repeats and typos.
extern const std::array<QStringView, 179> KnownNames;
// Generic words that name no product.
extern const std::array<QStringView, 199> DangerousNames;
// The value names the lister reads a program's data from, one family per datum:
// install folder (the first is the default value), name, main executable,
// publisher, uninstaller, install date and last-use date.
extern const std::array<QStringView, 11> sw1;
extern const std::array<QStringView, 11> sw2;
extern const std::array<QStringView, 6> sw3;
extern const std::array<QStringView, 2> sw4;
extern const std::array<QStringView, 7> sw5;
extern const std::array<QStringView, 7> sw6;
extern const std::array<QStringView, 5> sw7;
// What FilterSoftwareName removes: bracketed words, a phrase, three signs.
extern const std::array<QStringView, 5> FilterRemoveStrings;
extern const std::array<QStringView, 1> FilterRemoveStrings2;
extern const std::array<QStringView, 3> FilterRemoveChars;
// What KnownSoftwareNameTrim removes: bit-width and edition notes, three signs.
extern const std::array<QStringView, 26> TrimRemoveStrings;
// Version markers; KnownSoftwareNameTrim deletes the first occurrence of each.
extern const std::array<QStringView, 16> VerStr;
// Base names of uninstaller programs.
extern const std::array<QStringView, 6> UninstallerNames;
// Version-resource items read from a program's main executable.
extern const std::array<QStringView, 5> InfoNames;
// One row per letter a to z: a character of a row stands for the row's letter.
extern const std::array<QStringView, 26> CharSubstitutes;

// The word lists, built on first use. Contained mode: every KnownNames entry
// and its KnownSoftwareNameTrim form.
const TIgnoreList& IA_KnownSoftwareNames();
// Exact mode: every DangerousNames word with its suffixed, "shared"-prefixed
// and doubled forms.
const TIgnoreList& IA_GenericSoftwareNames();
// Builds both lists now (start-up calls it so the first look-up is not slow).
void BuildKnownSoftwareNameList();
void BuildGenericSoftwareNameList();
// How many verdicts the two caches hold (one per name, whatever its case).
int KnownSoftwareCacheCount();
int GenericSoftwareCacheCount();

// A well-known product occurs in Name (or in its trimmed form). Names of
// 2 characters or fewer, or of more than 100, are never known.
bool IsKnownSoftwareName(const QString& Name);
// Name is a generic word, or words, that denote no product.
bool IsGenericSoftwareName(const QString& Name);
// The letters A-Z of Data once bit-width notes, signs and the first of each
// version marker are gone: "7-zip" and "7zip" both give "zip".
QString KnownSoftwareNameTrim(const QString& Data);
// Accented Latin letters and a few look-alike signs folded to their base letter.
QString PlainText(const QString& S);

// Software without clutter: doubled and outer spaces, trademark signs, the
// bracketed edition or version note, "(demo)" and the like. Empty when fewer
// than 2 characters are neither digits nor separators.
QString FilterSoftwareName(const QString& Software);
// The ASCII letters of Data, in order.
QString RemoveNonLetterChars(const QString& Data);
// Spellings of a program name to look for in folders, keys and shortcuts:
// separator variants with cleaned and folded forms. A one-word name without
// separators has none. Sorted, case ignored, without repeats.
std::unique_ptr<TFastStringList> GenerateSoftwareNameVariations(const QString& Software);
// The same for a program record: its name, publisher and name, and the parts
// of its install folder from the third on that are no generic words, each also
// with the version and the publisher. Empty Publisher or Version add nothing.
std::unique_ptr<TFastStringList> GenerateSoftwareNameVariations(const QString& Name, const QString& Publisher,
                                                                const QString& InstallPath,
                                                                const QString& Version);
// Name stripped of outer spaces and slashes and of every " _-.,:\/<>%|".
QString SoftwareNameTrim(const QString& Name);
// Do the two names denote the same program?
bool SoftwareNameCompare(const QString& Name1, const QString& Name2);
// Is s a plausible program name (mostly letters, not one repeated character)?
bool IsValidSoftwareName(const QString& s);

}  // namespace InstalledApps
