#pragma once
// The few file tests the system information and file creation routines need,
// with the same rules as the program's file helpers: valid names only,
// sharing and lock violations count as existing, and on 64-bit Windows a miss
// is tried again with redirection off.
#include <QString>
#include <memory>

#include "foundation/fast_string_list.h"

namespace SystemInfoFiles {

bool FileExists(const QString& Filename);
bool DirectoryExists(const QString& Dir);
// The sub-folders of Dir (no recursion) as full paths with a backslash, sorted;
// reparse points are left out.
std::unique_ptr<TFastStringList> ListSubDirs(const QString& Dir);
// The first of the folders (each ending with a backslash) that holds the file;
// empty when none does.
QString FindFileInDirs(const QString& Filename, const TStringList& Dirs);
// Clears the read-only bit of a file; false when the file cannot be changed.
bool ClearReadOnly(const QString& Filename);
// Deletes a file the safety net and the global ignore list allow to delete
// (read-only bit cleared first; on 64-bit Windows tried with redirection off, then normally).
bool DeleteCheckedFile(const QString& Filename);

}  // namespace SystemInfoFiles
