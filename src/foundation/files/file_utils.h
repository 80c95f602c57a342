#pragma once
// The toolbox for files and folders of the machine: existence tests that also
// look past the WOW64 redirection of 64-bit Windows, sizes, dates, attributes,
// recursive listing and counting with a small mask language, waiting until a
// file can be opened, and one-value reads of INI files.
//
// A folder given here may end with a backslash or not. Nothing raises; a
// missing file or folder gives the neutral result (false, -1, empty). Every
// list returned is new and belongs to the caller. Any thread may call these
// routines; only the main thread pumps messages.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <memory>

#include "foundation/fast_string_list.h"
#include "foundation/filename_extractor.h"  // IsValidFilename
#include "platform/win_types.h"

// Existence and facts.
bool SafeFileExists(const QString& Filename);
bool SafeDirectoryExists(const QString& Dir);
// -1 when the file is missing.
qint64 GetFileSize(const QString& Filename);
// Times in the machine's local time, in two-second steps (years 1980 to 2107);
// all three null when the file cannot be found.
void GetFileDates(const QString& Filename, QDateTime& dateAccessed, QDateTime& dateModified,
                  QDateTime& dateCreated);
// "major.minor.release.build" of the file's version resource; empty without one.
QString GetFileVersion(const QString& Filename);
bool HasAttrib(const QString& Filename, DWORD Attr);
void ClearAttrib(const QString& Filename, DWORD Attr);
// True when the folder exists and no file lies anywhere below it (links to folders not entered).
bool IsEmptyDir(const QString& Dir);
// Sum of the sizes of the files ListFiles finds (depth 10), in 64 bits.
qint64 GetDirSize(const QString& Dir, bool SubDirs, int MaxRunTimeSecs);

// Listing, counting, finding. A time limit of 0 or less means none; otherwise
// the whole walk, sub-folders included, stops once that many seconds have
// passed since it began. A depth of 0 lists only Dir itself; folders that are
// reparse points (links) are never entered.
std::unique_ptr<TFastStringList> ListFiles(const QString& Dir, bool SubDirs, const QString& SimpleMask,
                                           bool FullFileNames, int MaxSubDirDepth, int MaxRunTimeSecs);
int CountFiles(const QString& Dir, int MaxSubDirs, const QString& SimpleMask, int MaxRunTimeSecs);
// Sorted (A-Z folded, no duplicates); full paths end with a backslash.
std::unique_ptr<TFastStringList> ListDirs(const QString& Dir, bool SubDirs, bool FullDirNames);
std::unique_ptr<TFastStringList> ListDirsEx(const QString& Dir, int MaxResults);
// Every existing search folder + Filename, sorted, each once; SearchDirs may be null.
std::unique_ptr<TFastStringList> FindFile(const QString& Filename, const TStringList* SearchDirs);
QString FindIniFile(const QString& Dir, bool SubDirs, const QString& Section, const QString& Name,
                    const QString& Value);
// The name against a wildcard pattern, or a list "a;b -c;d" (inclusions, then
// exclusions; an item without wildcards tests for contained text). Answers
// are cached per name and mask; the cache is shared by all threads.
bool FilenameParser(const QString& FileName, const QString& Mask);
// Forgets the remembered verdicts of FilenameParser, as a new process has none.
void ClearFilenameParserCache();
// One wildcard pattern, compared as it stands (callers fold the letter case of
// both): "*" any run, "?" one character, "[set]" / "[!set]" / "[a-z]" one
// character of (not of) the set; a "[" without its "]" is a plain character.
bool WildcardMatch(QStringView Name, QStringView Pattern);

// Access and content. Waits go through the platform clock.
bool VerifyFileAccess(const QString& Filename, bool WriteAccess);
void WaitForFile(const QString& Filename, DWORD MaxTime, bool WriteAccess);
// The bytes through the ANSI code page, at most MaxLen characters when MaxLen >= 0.
QString RawReadFile(const QString& Filename, int MaxLen);
QString ReadIniFile(const QString& Filename, const QString& Section, const QString& Name);

// Dir with one trailing backslash.
QString WithTrailingBackslash(const QString& Dir);
// The machine's time zone, from its Windows key name; UTC when the machine
// names none, names "UTC" or names one the time-zone database does not know.
QTimeZone MachineTimeZone();
