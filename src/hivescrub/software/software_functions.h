#pragma once
// The engine's knowledge of software names: the known names and the generic
// words, the publisher and main-executable tables, and the routines that find
// a software name in a registry path or value, judge whether a name is
// specific enough to search the registry by, guess a program's publisher and
// main executable, and decide whether a program is still on the machine.
//
// Name comparisons and substring searches fold ASCII letter case only.
// Everything here is a pure function of its arguments and of the machine,
// except three process-wide caches behind IsSoftwareInstalledToSystem. Each
// of them is built once, under a lock, by the first call that needs it (the
// folders of that first call decide what it holds); afterwards it is only
// read, so any thread may call any routine at any time.
#include <QString>
#include <QStringList>
#include <vector>

class TRegistryDataAnalyzer;
class TStringList;

// The fixed word lists, verbatim and in their order (repeats and all).
const QStringList& KnownNames();      // 164 software names
const QStringList& DangerousNames();  // 143 generic words

// One row of the publisher table. A word-end row matches when Key occurs in
// the name (first occurrence) and a space or the name's end follows it; a
// whole row needs the whole name to equal Key.
struct TSoftwareAuthorRow {
    QString Key;
    bool WholeName = false;
    QString Author;
};
const std::vector<TSoftwareAuthorRow>& SoftwareAuthorTable();  // 63 rows

// One row of the main-executable table: an empty Author matches any
// publisher, an empty Software any name; both must match.
struct TSoftwareMainExeRow {
    QString Author;
    QString Software;
    QString Exename;
};
const std::vector<TSoftwareMainExeRow>& SoftwareMainExeTable();  // 86 rows

// Removes #0, tab and line breaks, "!", "-", "_", the years 2000 to 2009 and
// one each of the markers "ver ", " version", " ver", " v.", then doubled spaces.
QString FilterSoftwareName(const QString& Data);
// The filtered name (3 to 50 characters) equals an entry of KnownNames that
// does not equal IgnoreSoftware.
bool IsKnownSoftwareName(const QString& SoftwareName, const QString& IgnoreSoftware);
// One word of the text (split at space & , - . / \ _) is a known name.
bool ContainsKnownSoftwareName(const QString& SoftwareName, const QString& IgnoreSoftware);
// The name scores above 0 against DangerousNames.
bool IsGenericSoftwareName(const QString& SoftwareName);
// The name is specific enough to search the registry by.
bool IsSafeSoftwareName(const QString& SoftwareName);
// The key part or word of a registry finding that is a known name; empty when none.
QString GetProbableSoftwareName(const QString& Key, const QString& Entry, const QString& Value);
// The publisher from the publisher table (last matching row), or empty.
QString GetSoftwareAuthor(const QString& Soft);
// The probable main executable's file name: the table's last matching row,
// else GuessMainExecName; empty only for an empty Software.
QString GetSoftwareMainExeFilename(const QString& Author, const QString& Software);
// A file name made of the software name: the word before "version" or
// "edition" and the keyword dropped, everything but letters (å ä ö too),
// "-", "+" and spaces removed, ".exe" appended.
QString GuessMainExecName(const QString& Software);
// The software is judged still present: a sub-key of a "Software" branch of
// that name, a sound link or a program file of its name in ProgramDirs (may be
// null), the start menu, the desktop or the documents, or a folder of its name
// holding files.
bool IsSoftwareInstalledToSystem(const QString& SoftwareName, TRegistryDataAnalyzer& RDA,
                                 const TStringList* ProgramDirs);
// The link's target is missing on a fixed drive (FixedDrives: the letters).
bool IsBrokenShortcut(const QString& Filename, const QString& FixedDrives, TRegistryDataAnalyzer& RDA);
// A value of BaseKey or of a key below it names the software (its main
// executable, its name or short name as a file type).
bool IsSoftwaresFileExtension(const QString& BaseKey, const QString& MainExecutable, const QString& Software,
                              const QString& SoftwareShort, bool SwSearch1, bool SwSearch2, int SearchLevel);

// The process-wide caches. Each Build* call builds its cache the first time
// and does nothing later; the getters give null until then. The lists never
// change once built.
// The direct sub-key names of the machine's and the user's "Software" keys,
// and the full paths one and two levels below them (sorted, folded).
void BuildSoftwareKeysCache();
const TStringList* SoftwareKeysCache();
// Full names of "*.lnk" and "*.exe" files in the folders (10 levels, 2 s a folder).
const TStringList* SoftwareInstalledCache1();
// Full paths (trailing backslash) of every sub-folder of the same folders.
const TStringList* SoftwareInstalledCache2();

// How often each cache has been built since the last release (0 or 1 each).
struct TSoftwareCachesBuilds {
    int KeysCache = 0;
    int InstalledCache1 = 0;
    int InstalledCache2 = 0;
};
TSoftwareCachesBuilds SoftwareCachesBuilds();
// Frees the three caches; the next call that needs one builds it again. Only
// for the end of the process and for tests: no other thread may be inside a
// routine of this unit meanwhile.
void ReleaseSoftwareCaches();
