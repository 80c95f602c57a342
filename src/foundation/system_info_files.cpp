/*
 * Tests for files and folders, lists sub-folders and deletes files on a Windows that may redirect
 * system paths. The existence tests share one helper, which asks with the thread's current
 * redirection first and with it off only after a miss. Deletion starts with the same test, then
 * passes the protection checks before it touches the file.
 */
#include "foundation/system_info_files.h"

#include "foundation/core_services.h"
#include "foundation/filename_extractor.h"
#include "foundation/ignore_list.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "platform/last_error.h"

namespace SystemInfoFiles {
namespace {

// The attributes of an entry; locked files count as present (attributes 0).
bool Attributes(const QString& Path, DWORD& Attributes) {
    Attributes = GetFileAttributesW(Path);
    if (Attributes != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    if (error == DWORD(ERROR_SHARING_VIOLATION) || error == DWORD(ERROR_LOCK_VIOLATION)) {
        // With 0 the directory bit is clear, so a locked entry counts as a file and not as a
        // folder.
        Attributes = 0;
        return true;
    }
    return false;
}

bool Exists(const QString& Path, bool WantDir) {
    if (!IsValidFilename(Path)) return false;
    DWORD attributes = 0;
    auto test = [&] {
        return Attributes(Path, attributes) && bool(attributes & FILE_ATTRIBUTE_DIRECTORY) == WantDir;
    };
    if (test()) return true;
    if (!Is64bitWindows()) return false;
    TWow64FsRedirectionOff off;
    // If nothing was switched, a second test would only repeat the first.
    return off.Switched() && test();
}

bool DeleteOnce(const QString& Filename) {
    ClearReadOnly(Filename);
    return DeleteFileW(Filename) != 0;
}

}  // namespace

bool FileExists(const QString& Filename) {
    return Exists(Filename, false);
}

bool DirectoryExists(const QString& Dir) {
    // IsValidFilename rejects doubled backslashes, so the trailing ones go: "C:\Temp\\" becomes
    // "C:\Temp". Three characters stay, which keeps the root "C:\" whole.
    QString dir = Dir;
    while (dir.size() > 3 && dir.endsWith(u'\\')) dir.chop(1);
    return Exists(dir, true);
}

std::unique_ptr<TFastStringList> ListSubDirs(const QString& Dir) {
    auto list = std::make_unique<TFastStringList>(false, true, false);
    QString dir = Dir;
    if (!dir.endsWith(u'\\')) dir += u'\\';
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(dir + QStringLiteral("*.*"), &data);
    if (find == INVALID_HANDLE_VALUE) return list;
    do {
        // Reparse points can lead back to a parent folder, so a caller that descends through the
        // list would risk a loop. The continue still runs the loop condition, which fetches the
        // next entry.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || data.cFileName == QLatin1String(".") ||
            data.cFileName == QLatin1String(".."))
            continue;
        list->Add(dir + data.cFileName + u'\\');
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return list;
}

QString FindFileInDirs(const QString& Filename, const TStringList& Dirs) {
    for (int i = 0; i < Dirs.Count(); ++i)
        if (FileExists(Dirs[i] + Filename)) return Dirs[i] + Filename;
    return QString();
}

bool ClearReadOnly(const QString& Filename) {
    const DWORD attributes = GetFileAttributesW(Filename);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
    // The directory bit cannot be set through SetFileAttributesW. With no other attribute left,
    // NORMAL stands for the empty set: 0x21 becomes 0x20, but 0x01 leaves 0 and becomes NORMAL.
    const DWORD rest = attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
    return SetFileAttributesW(Filename, rest ? rest : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool DeleteCheckedFile(const QString& Filename) {
    if (!FileExists(Filename)) return false;
    const TCoreServices& services = CoreServices();
    // Both checks come before DeleteOnce, which already changes the file when it clears the
    // read-only bit.
    if (services.IsDangerousFile(Filename)) return false;
    const TIgnoreList* ignore = services.GlobalIgnoreList();
    if (ignore && ignore->Query(Filename)) return false;
    if (Is64bitWindows()) {
        // The guard ends with this block, so the attempt below runs with redirection restored.
        TWow64FsRedirectionOff off;
        if (off.Switched() && DeleteOnce(Filename)) return true;
    }
    return DeleteOnce(Filename);
}

}  // namespace SystemInfoFiles
