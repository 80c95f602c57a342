#pragma once
// Creating files and folders: whether a file can be made at a place, empty
// files, folder paths, free file names and one value written into an INI
// file. Only existing fixed drives are written to; nothing throws; any thread.
#include <QString>

// The name of the file made and removed again to see whether a folder can be written.
extern const QString kWriteTestFilename;  // "zq88HX_temp.tmp"

// A valid file name on a drive with a root folder that is not a CD-ROM. With
// Extended, when its folder holds no test file yet, a test file is made
// there, looked for and deleted, and that decides.
bool CanBeCreated(const QString& Filename, bool Extended);
// Writes an empty file, replacing one of that name; false when that fails.
// A name that CanBeCreated refuses is still tried, after an error box when
// called on the main thread.
bool CreateFile(const QString& Filename);
// Creates the folder when missing and an empty file, when the name has a
// folder part and CanBeCreated allows it; failures are ignored.
void CreateEmptyFile(const QString& Filename);
// Creates a folder path level by level on a fixed drive; the first failure
// ends it silently and the levels made stay.
void CreateDirEx(const QString& Dir);
// Dir + Header + eight upper-case hexadecimal digits of the tick count + Extension,
// a name no file has yet.
QString CreateUniqueFilename(const QString& Dir, const QString& Header, const QString& Extension);
// Sets Name in section Section of the INI file (the program's INI store) and
// writes it at once, creating the folder and file when missing and clearing
// the read-only bit; a name without a folder is ignored, as are failures.
void WriteIniFile(const QString& Filename, const QString& Section, const QString& Name, const QString& Value);
