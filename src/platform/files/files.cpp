// The Win32 file calls over the current machine's TMachineFiles.
#include "platform/files.h"
#include "platform/call_charge_internal.h"
#include "platform/registry_api.h"

#include <QFile>
#include <algorithm>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/file_locks_internal.h"
#include "platform/files_machine_internal.h"
#include "platform/handles.h"
#include "platform/machine.h"
#include "platform/own_files.h"

namespace {

constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
const char* const kCopiedXattrs[] = {"user.DOSATTRIB", "user.Vexlo.Attributes", "user.CreationTime"};

BOOL Fail(DWORD Error) {
    SetLastError(Error);
    return 0;
}

BOOL Succeed() {
    SetLastError(ERROR_SUCCESS);
    return 1;
}

TMachineFiles* Files() {
    TMachine* machine = CurrentMachine();
    return machine ? &machine->Files() : nullptr;
}

bool IsReadOnlyFile(const TResolvedPath& P) {
    return P.Exists && !P.Dangling && !S_ISDIR(P.Stat.st_mode) && (P.Stat.st_mode & 0222) == 0;
}

class TFileHandle final : public THandleObject {
public:
    ~TFileHandle() override {
        UnregisterFileOpen(OpenToken);
        if (DeleteOnClose && Folder.Fd >= 0) ::unlinkat(Folder.Fd, Name.constData(), 0);
        if (Fd >= 0) ::close(Fd);
    }
    int Fd = -1;
    DWORD Access = 0;
    DWORD ShareMode = 0;
    quint64 OpenToken = 0;  // the entry in the open-file table
    bool IsDir = false;
    bool DeleteOnClose = false;
    bool RouteOutside = false;  // opened along a way that changes may not take
    TChangeFolder Folder;       // where the file lies, for deletion on close
    QByteArray Name;
};

std::shared_ptr<TFileHandle> FileOf(HANDLE Handle) {
    return LookupHandleAs<TFileHandle>(Handle);
}

bool Writable(const TFileHandle& F) {
    return (F.Access & kWriteAccess) != 0;
}
bool Readable(const TFileHandle& F) {
    return (F.Access & kReadAccess) != 0;
}

void FillAttributeData(TMachineFiles& Files, const TResolvedPath& P, WIN32_FILE_ATTRIBUTE_DATA& Data) {
    Data.dwFileAttributes = Files.Attributes(P);
    Data.ftCreationTime = Files.CreationTime(P);
    Data.ftLastAccessTime = FileTimeFromTimespec(P.Stat.st_atim);
    Data.ftLastWriteTime = FileTimeFromTimespec(P.Stat.st_mtim);
    const quint64 size = S_ISDIR(P.Stat.st_mode) || P.Dangling ? 0 : quint64(P.Stat.st_size);
    Data.nFileSizeHigh = DWORD(size >> 32);
    Data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
}

// Copies the Windows attributes and the creation time of one open file to another.
void CopyKeptAttributes(int From, int To) {
    for (const char* name : kCopiedXattrs) {
        char value[64];
        const ssize_t size = ::fgetxattr(From, name, value, sizeof(value));
        if (size > 0) ::fsetxattr(To, name, value, size_t(size), 0);
    }
}

bool WriteAll(int Fd, const char* Data, qint64 Size) {
    while (Size > 0) {
        const ssize_t written = ::write(Fd, Data, size_t(std::min<qint64>(Size, 1 << 20)));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Data += written;
        Size -= written;
    }
    return true;
}

bool CopyContent(int From, int To) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(From, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(To, buffer, got)) return false;
    }
}

// Every extended attribute of one open file set on another.
void CopyAllXattrs(int From, int To) {
    char names[4096];
    const ssize_t size = ::flistxattr(From, names, sizeof(names));
    for (ssize_t at = 0; at < size;) {
        const char* name = names + at;
        at += ssize_t(strlen(name)) + 1;
        char value[4096];
        const ssize_t length = ::fgetxattr(From, name, value, sizeof(value));
        if (length >= 0) ::fsetxattr(To, name, value, size_t(length), 0);
    }
}

// Renames without replacing an entry that is there; ERROR_ALREADY_EXISTS when one is.
DWORD RenameEntry(const TChangeFolder& From, const QByteArray& FromName, const TChangeFolder& To,
                  const QByteArray& ToName, bool Replace) {
    const int result =
        Replace ? ::renameat(From.Fd, FromName.constData(), To.Fd, ToName.constData())
                : ::renameat2(From.Fd, FromName.constData(), To.Fd, ToName.constData(), RENAME_NOREPLACE);
    return result == 0 ? DWORD(ERROR_SUCCESS) : ErrorFromErrno(errno);
}

// Copies the open file Source to a new temporary beside Name, with the permission and
// last-write time of Model and the access time Accessed (every extended attribute too
// with AllXattrs), and renames it over Name.
DWORD CopyThroughTemporary(TMachineFiles& F, int Source, const TChangeFolder& Folder, const QByteArray& Name,
                           const struct stat& Model, const timespec& Accessed, bool AllXattrs, bool Replace) {
    RemoveStrayTemporaries(Folder.Fd, Name);
    const TSaveTemporary saving(Folder.Fd, Name);
    const QByteArray& temporary = saving.Name();
    const int target = ::openat(Folder.Fd, temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0) return ErrorFromErrno(errno);
    bool ok = CopyContent(Source, target);
    const int savedErrno = errno;
    if (ok) {
        if (AllXattrs) CopyAllXattrs(Source, target);
        ok = ::fchmod(target, Model.st_mode & 07777) == 0;
        const timespec times[2] = {Accessed, Model.st_mtim};
        ::futimens(target, times);
    }
    ok = ::fsync(target) == 0 && ok;
    ::close(target);
    DWORD error = ok ? RenameEntry(Folder, temporary, Folder, Name, Replace) : ErrorFromErrno(savedErrno);
    if (error != ERROR_SUCCESS) ::unlinkat(Folder.Fd, temporary.constData(), 0);
    F.Changed(Folder);
    return error;
}

// Writes Data to a new temporary file in Folder and renames it over Name.
DWORD ReplaceWithContent(TMachineFiles& Files, const TChangeFolder& Folder, const QByteArray& Name, int Model,
                         const char* Data, qint64 Size, bool Replace) {
    RemoveStrayTemporaries(Folder.Fd, Name);
    const TSaveTemporary saving(Folder.Fd, Name);
    const QByteArray& temporary = saving.Name();
    const int fd = ::openat(Folder.Fd, temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    bool ok = WriteAll(fd, Data, Size);
    if (ok && Model >= 0) {
        struct stat st {};
        if (::fstat(Model, &st) == 0) ::fchmod(fd, st.st_mode & 07777);
        CopyKeptAttributes(Model, fd);
    }
    const int savedErrno = errno;
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (ok && SaveInterrupted(temporary)) return ERROR_OPERATION_ABORTED;
    DWORD error = ok ? RenameEntry(Folder, temporary, Folder, Name, Replace) : ErrorFromErrno(savedErrno);
    if (error != ERROR_SUCCESS) ::unlinkat(Folder.Fd, temporary.constData(), 0);
    Files.Changed(Folder);
    return error;
}

}  // namespace

DWORD SeparateHardLink(TMachineFiles& Files, const TChangeFolder& Folder, const QByteArray& Name) {
    const int source = ::openat(Folder.Fd, Name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) return ErrorFromErrno(errno);
    struct stat st {};
    DWORD error = ERROR_SUCCESS;
    // The name now stands for a file of its own; the other names keep the shared one unchanged.
    if (::fstat(source, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
        error = CopyThroughTemporary(Files, source, Folder, Name, st, st.st_atim, true, true);
    ::close(source);
    return error;
}

namespace {

QString NtPath(const TWinPath& P) {
    return QLatin1String("\\??\\") + P.Text();
}

// Appends one pair to PendingFileRenameOperations, keeping the value's present bytes.
DWORD RecordPendingRename(const TWinPath& From, const TWinPath* To, bool Replace) {
    HKEY key = 0;
    LONG result = RegCreateKeyExW(
        HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager"), 0,
        QString(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return DWORD(result);
    const QString valueName = QStringLiteral("PendingFileRenameOperations");
    DWORD type = 0, size = 0;
    QByteArray data;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        data.resize(int(size));
        if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
            ERROR_SUCCESS)
            data.clear();
        data.resize(int(size & ~1u));
    }
    QString units = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
    if (units.endsWith(QLatin1String("\0\0", 2))) units.chop(1);  // the list's closing terminator
    if (!units.isEmpty() && !units.endsWith(QChar(0))) units += QChar(0);
    units += NtPath(From) + QChar(0);
    if (To) units += (Replace ? QLatin1String("!") : QLatin1String("")) + NtPath(*To);
    units += QChar(0);
    units += QChar(0);
    result = RegSetValueExW(key, valueName, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(units.utf16()),
                            DWORD(units.size() * 2));
    RegCloseKey(key);
    return DWORD(result);
}

BOOL MoveLater(TMachineFiles& F, const QString& Existing, const QString& New, DWORD Flags) {
    if (Flags & MOVEFILE_COPY_ALLOWED) return Fail(ERROR_INVALID_PARAMETER);
    if (!F.Machine().Facts().Administrator) return Fail(ERROR_ACCESS_DENIED);
    TResolvedPath from, to;
    DWORD error = F.Resolve(Existing, from);
    if (error == ERROR_SUCCESS && !from.Exists) error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) return Fail(error);
    TChangeFolder fromFolder, toFolder;
    QByteArray name;
    if ((error = F.PrepareEntryChange(from, fromFolder, name)) != ERROR_SUCCESS) return Fail(error);
    if (!New.isEmpty()) {
        if ((error = F.Resolve(New, to)) != ERROR_SUCCESS) return Fail(error);
        if ((error = F.PrepareEntryChange(to, toFolder, name)) != ERROR_SUCCESS) return Fail(error);
    }
    error =
        RecordPendingRename(from.Path, New.isEmpty() ? nullptr : &to.Path, Flags & MOVEFILE_REPLACE_EXISTING);
    return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

// Copies a file's bytes, permission and kept attributes; the copy keeps the
// last-write time of the original.
DWORD CopyFileTo(TMachineFiles& F, const TResolvedPath& From, const TChangeFolder& Folder,
                 const QByteArray& Name, bool Replace) {
    const int source = OpenRegularFile(From.Host);
    if (source < 0) return ErrorFromErrno(errno);
    const DWORD error =
        CopyThroughTemporary(F, source, Folder, Name, From.Stat, {0, UTIME_NOW}, false, Replace);
    ::close(source);
    if (error == ERROR_SUCCESS) {
        // The copy has the original's attributes; as a file just written it is also due for backup.
        bool present = false;
        const DWORD bits = F.ReadDosBits(From.Host, present);
        F.WriteDosBits(Folder, Name, false, bits | FILE_ATTRIBUTE_ARCHIVE);
    }
    return error;
}

DWORD OpenExisting(TMachineFiles& F, const TResolvedPath& P, DWORD Access, TFileHandle& H, int Flags) {
    const bool write = (Access & kWriteAccess) != 0;
    if (H.IsDir && write) {
        TChangeFolder folder;
        QByteArray name;
        const DWORD error = F.PrepareTargetChange(P, folder, name);
        if (error != ERROR_SUCCESS) return error;
    }
    if (!write || H.IsDir) {
        const int fd = H.IsDir ? ::open(P.Host.constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY)
                               : OpenRegularFile(P.Host);
        if (fd < 0) return ErrorFromErrno(errno);
        H.Fd = fd;
        return ERROR_SUCCESS;
    }
    TChangeFolder folder;
    QByteArray name;
    const DWORD error = F.PrepareTargetChange(P, folder, name);
    if (error != ERROR_SUCCESS) return error;
    const int mode = (Access & kReadAccess) ? O_RDWR : O_WRONLY;
    // Opened without blocking, so that a FIFO or a device that took the file's place is refused at once.
    const int fd =
        ::openat(folder.Fd, name.constData(), mode | Flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENXIO ? DWORD(ERROR_ACCESS_DENIED) : ErrorFromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    H.Fd = fd;
    return ERROR_SUCCESS;
}

bool SamePath(const TWinPath& A, const TWinPath& B) {
    return A.Drive == B.Drive && A.Parts.size() == B.Parts.size() &&
           std::equal(
               A.Parts.begin(), A.Parts.end(), B.Parts.begin(),
               [](const QString& X, const QString& Y) { return X.compare(Y, Qt::CaseInsensitive) == 0; });
}

// A file the system holds open (the machine's locked files), which answers
// every attribute read, open and deletion with a sharing violation.
bool HeldBySystem(TMachineFiles& F, const TResolvedPath& P) {
    if (!P.Exists || P.IsDir() || P.Path.Parts.isEmpty()) return false;
    const QString& name = P.Path.Parts.last();
    const QString windows = F.Machine().WindowsDir();
    for (const QString& entry : F.Machine().Facts().LockedFiles) {
        if (!entry.endsWith(name, Qt::CaseInsensitive) || entry.size() == name.size()) continue;
        QString path = entry;
        path.replace(QLatin1String("%SystemRoot%"), windows, Qt::CaseInsensitive);
        path.replace(QLatin1String("%SystemDrive%"), windows.left(2), Qt::CaseInsensitive);
        TWinPath locked;
        if (F.Parse(path, locked) == ERROR_SUCCESS && SamePath(locked, P.Path)) return true;
    }
    return false;
}

bool DeniedToUser(TMachineFiles& F, const TResolvedPath& P) {
    return IsDeniedToUser(F, P.Path);
}

// Below the Windows folder or a Program Files folder, where a standard user
// makes no new files or folders.
bool CreationRefused(TMachineFiles& F, const TResolvedPath& P) {
    if (!F.Machine().Facts().StandardUser) return false;
    TWinPath windows;
    if (F.Parse(F.Machine().WindowsDir(), windows) != ERROR_SUCCESS || P.Path.Drive != windows.Drive ||
        P.Path.Parts.isEmpty())
        return false;
    const QString& top = P.Path.Parts.first();
    if (top.compare(QLatin1String("Program Files"), Qt::CaseInsensitive) == 0 ||
        top.compare(QLatin1String("Program Files (x86)"), Qt::CaseInsensitive) == 0)
        return true;
    if (P.Path.Parts.size() <= windows.Parts.size()) return false;
    TWinPath above = P.Path;
    above.Parts = P.Path.Parts.mid(0, windows.Parts.size());
    return SamePath(above, windows);
}

}  // namespace

DWORD GetFileAttributesW(const QString& lpFileName) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return SetLastError(ERROR_NOT_READY), INVALID_FILE_ATTRIBUTES;
    TResolvedPath p;
    DWORD error = F->Resolve(lpFileName, p);
    if (error == ERROR_SUCCESS && DeniedToUser(*F, p)) error = ERROR_ACCESS_DENIED;
    if (error == ERROR_SUCCESS && !p.Exists) error = ERROR_FILE_NOT_FOUND;
    if (error == ERROR_SUCCESS && HeldBySystem(*F, p)) error = ERROR_SHARING_VIOLATION;
    if (error != ERROR_SUCCESS) return SetLastError(error), INVALID_FILE_ATTRIBUTES;
    SetLastError(ERROR_SUCCESS);
    return F->Attributes(p);
}

BOOL SetFileAttributesW(const QString& lpFileName, DWORD dwFileAttributes) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    TResolvedPath p;
    DWORD error = F->Resolve(lpFileName, p);
    if (error == ERROR_SUCCESS && !p.Exists) error = ERROR_FILE_NOT_FOUND;
    if (error == ERROR_SUCCESS) error = F->SetAttributes(p, dwFileAttributes);
    return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

BOOL GetFileAttributesExW(const QString& lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                          void* lpFileInformation) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return Fail(ERROR_INVALID_PARAMETER);
    TResolvedPath p;
    DWORD error = F->Resolve(lpFileName, p);
    if (error == ERROR_SUCCESS && DeniedToUser(*F, p)) error = ERROR_ACCESS_DENIED;
    if (error == ERROR_SUCCESS && !p.Exists) error = ERROR_FILE_NOT_FOUND;
    if (error == ERROR_SUCCESS && HeldBySystem(*F, p)) error = ERROR_SHARING_VIOLATION;
    if (error != ERROR_SUCCESS) return Fail(error);
    FillAttributeData(*F, p, *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation));
    return Succeed();
}

BOOL CreateDirectoryW(const QString& lpPathName, const void*) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    TResolvedPath p;
    DWORD error = F->Resolve(lpPathName, p);
    if (error != ERROR_SUCCESS) return Fail(error);
    if (p.Exists) return Fail(ERROR_ALREADY_EXISTS);
    if (CreationRefused(*F, p)) return Fail(ERROR_ACCESS_DENIED);
    TChangeFolder folder;
    QByteArray name;
    if ((error = F->PrepareEntryChange(p, folder, name)) != ERROR_SUCCESS) return Fail(error);
    const bool made = ::mkdirat(folder.Fd, name.constData(), 0777) == 0;
    const int savedErrno = errno;
    F->Changed(folder);
    return made ? Succeed() : Fail(ErrorFromErrno(savedErrno, ERROR_PATH_NOT_FOUND));
}

BOOL RemoveDirectoryW(const QString& lpPathName) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    TResolvedPath p;
    DWORD error = F->Resolve(lpPathName, p);
    if (error == ERROR_SUCCESS && !p.Exists) error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) return Fail(error);
    if (!p.IsDir()) return Fail(ERROR_DIRECTORY);
    TChangeFolder folder;
    QByteArray name;
    error = F->PrepareEntryChange(p, folder, name);
    // A read-only folder is refused before anything else goes wrong; a folder
    // the boundary refuses gets that same answer without its attributes read.
    if (error != ERROR_ACCESS_DENIED && (F->Attributes(p) & FILE_ATTRIBUTE_READONLY))
        return Fail(ERROR_ACCESS_DENIED);
    if (error != ERROR_SUCCESS) return Fail(error);
    // A link to a folder is removed as Windows removes a junction: the link goes, its target stays.
    const bool removed = ::unlinkat(folder.Fd, name.constData(), p.IsLink ? 0 : AT_REMOVEDIR) == 0;
    const int savedErrno = errno;
    F->Changed(folder);
    if (!removed) return Fail(savedErrno == EEXIST ? DWORD(ERROR_DIR_NOT_EMPTY) : ErrorFromErrno(savedErrno));
    F->EntryRemoved(folder, name);
    return Succeed();
}

BOOL DeleteFileW(const QString& lpFileName) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    TResolvedPath p;
    DWORD error = F->Resolve(lpFileName, p);
    if (error == ERROR_SUCCESS && !p.Exists) error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) return Fail(error);
    if (p.IsDir() || IsReadOnlyFile(p)) return Fail(ERROR_ACCESS_DENIED);
    if (HeldBySystem(*F, p)) return Fail(ERROR_SHARING_VIOLATION);
    if (!p.IsLink && (error = CheckFileDeletable({p.Stat.st_dev, p.Stat.st_ino})) != ERROR_SUCCESS)
        return Fail(error);
    TChangeFolder folder;
    QByteArray name;
    if ((error = F->PrepareEntryChange(p, folder, name)) != ERROR_SUCCESS) return Fail(error);
    const bool removed = ::unlinkat(folder.Fd, name.constData(), 0) == 0;
    const int savedErrno = errno;
    F->Changed(folder);
    if (!removed) return Fail(ErrorFromErrno(savedErrno));
    F->EntryRemoved(folder, name);
    return Succeed();
}

BOOL MoveFileExW(const QString& lpExistingFileName, const QString& lpNewFileName, DWORD dwFlags) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return MoveLater(*F, lpExistingFileName, lpNewFileName, dwFlags);
    if (lpNewFileName.isEmpty()) return Fail(ERROR_INVALID_PARAMETER);
    TResolvedPath from, to;
    DWORD error = F->Resolve(lpExistingFileName, from);
    if (error == ERROR_SUCCESS && !from.Exists) error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS || (error = F->Resolve(lpNewFileName, to)) != ERROR_SUCCESS)
        return Fail(error);
    // Moving takes delete access to the file, so every open of it must share deletion.
    if (!from.IsLink && (error = CheckFileDeletable({from.Stat.st_dev, from.Stat.st_ino})) != ERROR_SUCCESS)
        return Fail(error);
    const bool sameEntry = to.Exists && to.LinkStat.st_ino == from.LinkStat.st_ino &&
                           to.LinkStat.st_dev == from.LinkStat.st_dev && to.ParentHost == from.ParentHost;
    if (to.Exists && !sameEntry) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (to.IsDir() || from.IsDir() || IsReadOnlyFile(to)) return Fail(ERROR_ACCESS_DENIED);
        // ... and so does replacing the file that stands at the new name.
        if (!to.IsLink && (error = CheckFileDeletable({to.Stat.st_dev, to.Stat.st_ino})) != ERROR_SUCCESS)
            return Fail(error);
    }
    TChangeFolder fromFolder, toFolder;
    QByteArray fromName, toName;
    if ((error = F->PrepareEntryChange(from, fromFolder, fromName)) != ERROR_SUCCESS ||
        (error = F->PrepareEntryChange(to, toFolder, toName)) != ERROR_SUCCESS)
        return Fail(error);
    // A change of letter case only keeps the caller's new spelling.
    if (sameEntry) toName = QFile::encodeName(to.Path.Parts.last());
    error = RenameEntry(fromFolder, fromName, toFolder, toName, to.Exists);
    if (error == ERROR_NOT_SAME_DEVICE && (dwFlags & MOVEFILE_COPY_ALLOWED) && !from.IsDir()) {
        error = CopyFileTo(*F, from, toFolder, toName, to.Exists);
        if (error == ERROR_SUCCESS) ::unlinkat(fromFolder.Fd, fromName.constData(), 0);
    }
    F->Changed(fromFolder);
    F->Changed(toFolder);
    if (error != ERROR_SUCCESS) return Fail(error);
    F->EntryRenamed(fromFolder, fromName, toFolder, toName);
    return Succeed();
}

BOOL MoveFileW(const QString& lpExistingFileName, const QString& lpNewFileName) {
    const TChargedCall charged;
    return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileW(const QString& lpExistingFileName, const QString& lpNewFileName, BOOL bFailIfExists) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    TResolvedPath from, to;
    DWORD error = F->Resolve(lpExistingFileName, from);
    if (error == ERROR_SUCCESS && !from.Exists) error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS || (error = F->Resolve(lpNewFileName, to)) != ERROR_SUCCESS)
        return Fail(error);
    if (from.IsDir()) return Fail(ERROR_ACCESS_DENIED);
    if (to.Exists) {
        if (bFailIfExists) return Fail(ERROR_FILE_EXISTS);
        if (to.IsDir() || IsReadOnlyFile(to)) return Fail(ERROR_ACCESS_DENIED);
        if (to.Stat.st_ino == from.Stat.st_ino && to.Stat.st_dev == from.Stat.st_dev)
            return Fail(ERROR_SHARING_VIOLATION);
    }
    TChangeFolder folder;
    QByteArray name;
    if ((error = F->PrepareEntryChange(to, folder, name)) != ERROR_SUCCESS) return Fail(error);
    error = CopyFileTo(*F, from, folder, name, !bFailIfExists);
    if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
    return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

HANDLE CreateFileW(const QString& lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, const void*,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    const TChargedCall charged;
    const auto failed = [](DWORD error) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    TMachineFiles* F = Files();
    if (!F) return failed(ERROR_NOT_READY);
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING)
        return failed(ERROR_INVALID_PARAMETER);
    const bool write = (dwDesiredAccess & kWriteAccess) != 0;
    if (dwCreationDisposition == TRUNCATE_EXISTING && !write) return failed(ERROR_INVALID_PARAMETER);
    TResolvedPath p;
    DWORD error = F->Resolve(lpFileName, p);
    if (error != ERROR_SUCCESS) return failed(error);
    auto handle = std::make_shared<TFileHandle>();
    if ((dwDesiredAccess & (kWriteAccess | FILE_WRITE_ATTRIBUTES)) && p.Exists && !p.ParentHost.isEmpty())
        handle->RouteOutside = F->CheckRoute(p) != ERROR_SUCCESS;
    handle->Access = dwDesiredAccess;
    handle->ShareMode = dwShareMode;
    const bool creates = dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING;
    DWORD lastError = ERROR_SUCCESS;
    if (p.Exists && !p.Dangling) {
        if (dwCreationDisposition == CREATE_NEW) return failed(ERROR_FILE_EXISTS);
        if (HeldBySystem(*F, p)) return failed(ERROR_SHARING_VIOLATION);
        handle->IsDir = p.IsDir();
        if (handle->IsDir && !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))
            return failed(ERROR_ACCESS_DENIED);
        const bool truncates =
            dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
        if (handle->IsDir && truncates) return failed(ERROR_ACCESS_DENIED);
        // FIFOs, devices and sockets are no files of Windows.
        if (!handle->IsDir && !S_ISREG(p.Stat.st_mode)) return failed(ERROR_ACCESS_DENIED);
        if ((write || truncates) && IsReadOnlyFile(p)) return failed(ERROR_ACCESS_DENIED);
        if (dwCreationDisposition == CREATE_ALWAYS) {
            // Windows will not overwrite a hidden or system file unless the caller asks for the same bits.
            const DWORD bits = F->Attributes(p) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            if ((dwFlagsAndAttributes & bits) != bits) return failed(ERROR_ACCESS_DENIED);
        }
        if (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
            lastError = ERROR_ALREADY_EXISTS;
        // A file that shares its content with other names is made one of its own before it may change.
        if (!handle->IsDir && (write || truncates) && p.Stat.st_nlink > 1) {
            TChangeFolder folder;
            QByteArray name;
            const TWinPath path = p.Path;
            if ((error = F->PrepareTargetChange(p, folder, name)) != ERROR_SUCCESS ||
                (error = F->Resolve(path, p)) != ERROR_SUCCESS)
                return failed(error);
            if (!p.Exists) return failed(ERROR_FILE_NOT_FOUND);
        }
        if (!handle->IsDir &&
            (error = RegisterFileOpen({p.Stat.st_dev, p.Stat.st_ino},
                                      truncates ? (dwDesiredAccess | GENERIC_WRITE) : dwDesiredAccess,
                                      dwShareMode, handle->OpenToken)) != ERROR_SUCCESS)
            return failed(error);
        error = OpenExisting(*F, p, truncates ? (dwDesiredAccess | GENERIC_WRITE) : dwDesiredAccess, *handle,
                             truncates ? O_TRUNC : 0);
        if (error != ERROR_SUCCESS) return failed(error);
    } else {
        if (!creates) return failed(p.Exists ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        if (CreationRefused(*F, p)) return failed(ERROR_ACCESS_DENIED);
        TChangeFolder folder;
        QByteArray name;
        if ((error = F->PrepareEntryChange(p, folder, name)) != ERROR_SUCCESS) return failed(error);
        const int mode = (dwDesiredAccess & kReadAccess) && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
        const int fd = ::openat(folder.Fd, name.constData(), mode | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666);
        if (fd < 0) return failed(ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND));
        handle->Fd = fd;
        F->Changed(folder);
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            RegisterFileOpen({st.st_dev, st.st_ino}, dwDesiredAccess, dwShareMode, handle->OpenToken);
        const DWORD bits =
            dwFlagsAndAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY |
                                    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (bits) F->WriteDosBits(folder, name, false, bits | FILE_ATTRIBUTE_ARCHIVE);
    }
    if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) {
        if ((error = F->PrepareEntryChange(p, handle->Folder, handle->Name)) != ERROR_SUCCESS)
            return failed(error);
        handle->DeleteOnClose = true;
    }
    const HANDLE result = AllocateHandle(handle);
    SetLastError(lastError);
    return result;
}

namespace {

// What ReadFile and WriteFile check before they move bytes: a file handle
// open for the access, no overlapped request, no lock of another handle on
// the range from the current position. 0 when the transfer may go ahead.
DWORD TransferCheck(HANDLE hFile, bool Write, DWORD Count, void* lpOverlapped,
                    std::shared_ptr<TFileHandle>& File) {
    File = FileOf(hFile);
    if (!File) return ERROR_INVALID_HANDLE;
    if (lpOverlapped) return ERROR_INVALID_PARAMETER;
    if (!(Write ? Writable(*File) : Readable(*File)) || File->IsDir) return ERROR_ACCESS_DENIED;
    const off_t position = ::lseek(File->Fd, 0, SEEK_CUR);
    return CheckFileRange(File->OpenToken, quint64(qMax<off_t>(position, 0)), Count);
}

}  // namespace

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped) {
    const TChargedCall charged;
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    std::shared_ptr<TFileHandle> file;
    if (const DWORD error = TransferCheck(hFile, false, nNumberOfBytesToRead, lpOverlapped, file))
        return Fail(error);
    char* out = static_cast<char*>(lpBuffer);
    DWORD total = 0;
    while (total < nNumberOfBytesToRead) {
        const ssize_t got = ::read(file->Fd, out + total, nNumberOfBytesToRead - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(ErrorFromErrno(errno));
        if (got == 0) break;
        total += DWORD(got);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
    return Succeed();
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped) {
    const TChargedCall charged;
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    std::shared_ptr<TFileHandle> file;
    if (const DWORD error = TransferCheck(hFile, true, nNumberOfBytesToWrite, lpOverlapped, file))
        return Fail(error);
    if (!WriteAll(file->Fd, static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite))
        return Fail(ErrorFromErrno(errno));
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return Succeed();
}

BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize) {
    const TChargedCall charged;
    auto file = FileOf(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    struct stat st {};
    if (::fstat(file->Fd, &st) != 0) return Fail(ErrorFromErrno(errno));
    if (lpFileSize) lpFileSize->QuadPart = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
    return Succeed();
}

DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh) {
    const TChargedCall charged;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(quint64(size.QuadPart) >> 32);
    return DWORD(quint64(size.QuadPart) & 0xFFFFFFFFu);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer,
                      DWORD dwMoveMethod) {
    const TChargedCall charged;
    auto file = FileOf(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (dwMoveMethod > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
    const int whence =
        dwMoveMethod == FILE_BEGIN ? SEEK_SET : (dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END);
    const off_t current = ::lseek(file->Fd, 0, SEEK_CUR);
    const off_t end = whence == SEEK_END ? ::lseek(file->Fd, 0, SEEK_END) : 0;
    const qint64 base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? qint64(current) : qint64(end));
    const qint64 target = base + liDistanceToMove.QuadPart;
    if (target < 0) {
        ::lseek(file->Fd, current, SEEK_SET);
        return Fail(ERROR_NEGATIVE_SEEK);
    }
    if (::lseek(file->Fd, off_t(target), SEEK_SET) < 0) return Fail(ErrorFromErrno(errno));
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = target;
    return Succeed();
}

BOOL SetEndOfFile(HANDLE hFile) {
    const TChargedCall charged;
    auto file = FileOf(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (!Writable(*file)) return Fail(ERROR_ACCESS_DENIED);
    const off_t position = ::lseek(file->Fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->Fd, position) != 0) return Fail(ErrorFromErrno(errno));
    return Succeed();
}

BOOL FlushFileBuffers(HANDLE hFile) {
    const TChargedCall charged;
    auto file = FileOf(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (!Writable(*file)) return Fail(ERROR_ACCESS_DENIED);
    return ::fsync(file->Fd) == 0 ? Succeed() : Fail(ErrorFromErrno(errno));
}

BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                 FILETIME* lpLastWriteTime) {
    const TChargedCall charged;
    auto file = FileOf(hFile);
    TMachineFiles* F = Files();
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    struct stat st {};
    if (::fstat(file->Fd, &st) != 0) return Fail(ErrorFromErrno(errno));
    if (lpLastAccessTime) *lpLastAccessTime = FileTimeFromTimespec(st.st_atim);
    if (lpLastWriteTime) *lpLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    if (lpCreationTime) {
        TResolvedPath p;
        p.Host = "/proc/self/fd/" + QByteArray::number(file->Fd);
        p.Exists = true;
        p.Stat = p.LinkStat = st;
        *lpCreationTime = F ? F->CreationTime(p) : FileTimeFromTimespec(st.st_mtim);
    }
    return Succeed();
}

BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
    const TChargedCall charged;
    auto file = FileOf(hFile);
    TMachineFiles* F = Files();
    if (!file) return Fail(ERROR_INVALID_HANDLE);
    if (!F) return Fail(ERROR_NOT_READY);
    if (!(file->Access & (kWriteAccess | FILE_WRITE_ATTRIBUTES)) || file->RouteOutside)
        return Fail(ERROR_ACCESS_DENIED);
    TResolvedPath p;
    p.Host = "/proc/self/fd/" + QByteArray::number(file->Fd);
    p.Exists = ::fstat(file->Fd, &p.Stat) == 0;
    p.LinkStat = p.Stat;
    TChangeFolder folder;
    QByteArray name;
    DWORD error = F->PrepareTargetChange(p, folder, name);
    if (error == ERROR_SUCCESS)
        error = F->SetTimes(folder, name, lpCreationTime, lpLastAccessTime, lpLastWriteTime);
    return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

bool PathLeavesMachine(const QString& Path, QString* Reason) {
    TMachineFiles* F = Files();
    if (!F) return false;
    const auto leaves = [&](const QString& Why) {
        if (Reason) *Reason = QStringLiteral("%1 is not the machine's: %2.").arg(Path, Why);
        return true;
    };
    TWinPath parsed;
    if (F->Parse(Path, parsed) != ERROR_SUCCESS) return false;
    if (F->DriveRoot(parsed.Drive).isEmpty())
        return leaves(QStringLiteral("its drive does not lead to a folder (a loop or a missing target)"));
    TResolvedPath p;
    // A missing entry is judged by the folder that would hold it; a missing way, by its drive.
    QByteArray host = F->DriveRoot(parsed.Drive);
    if (F->Resolve(Path, p) == ERROR_SUCCESS) host = p.Exists ? p.Host : p.ParentHost;
    if (p.Exists && p.Dangling) host = p.ParentHost;
    char real[PATH_MAX];
    if (host.isEmpty() || !::realpath(host.constData(), real))
        return leaves(QStringLiteral("its links do not lead to a folder (a loop or a missing target)"));
    const QByteArray place(real);
    if (F->ChangeAllowed(place)) return false;
    if (place == F->Root()) return leaves(QStringLiteral("it leads to the machine folder itself"));
    if (F->Inside(place)) return leaves(QStringLiteral("it leads to the machine's own files"));
    return leaves(
        QStringLiteral("it leads to \"%1\", outside the machine folder").arg(QFile::decodeName(place)));
}

UINT GetDriveTypeW(const QString& lpRootPathName) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return DRIVE_UNKNOWN;
    QString root = lpRootPathName;
    if (root.startsWith(QLatin1String("\\\\?\\"))) root = root.mid(4);
    root.replace(u'/', u'\\');
    if (root.size() < 2 || root.size() > 3 || root[1] != u':' || (root.size() == 3 && root[2] != u'\\'))
        return DRIVE_NO_ROOT_DIR;
    return F->DriveType(root[0]);
}

DWORD GetLogicalDrives() {
    TMachineFiles* F = Files();
    if (!F) return SetLastError(ERROR_NOT_READY), 0;
    SetLastError(ERROR_SUCCESS);
    return F->LogicalDrives();
}

namespace {

// The drive letter of a root path "X:\"; a null QChar when the path is no root.
QChar RootLetter(const QString& Root) {
    QString root = Root;
    if (root.startsWith(QLatin1String("\\\\?\\"))) root = root.mid(4);
    root.replace(u'/', u'\\');
    if (root.size() != 3 || root[1] != u':' || root[2] != u'\\' || !root[0].isLetter()) return QChar();
    return root[0].toUpper();
}

// ERROR_SUCCESS when the drive's root can be read; the facts drive when the machine lists it.
DWORD DriveReady(TMachineFiles& F, QChar Letter, const TMachineDrive*& Drive, QByteArray& Root) {
    Drive = F.Machine().Facts().Drive(Letter);
    Root = F.DriveRoot(Letter);
    struct stat st {};
    const bool present = !Root.isEmpty() && ::stat(Root.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    if (present) return ERROR_SUCCESS;
    if (Drive || F.DriveType(Letter) != DRIVE_NO_ROOT_DIR) return ERROR_NOT_READY;
    return ERROR_PATH_NOT_FOUND;
}

bool PutText(const QString& Text, QString* Buffer, DWORD Size) {
    if (!Buffer) return true;
    if (DWORD(Text.size()) + 1 > Size) return false;
    *Buffer = Text;
    return true;
}

}  // namespace

BOOL GetVolumeInformationW(const QString& lpRootPathName, QString* lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           DWORD* lpVolumeSerialNumber, DWORD* lpMaximumComponentLength,
                           DWORD* lpFileSystemFlags, QString* lpFileSystemNameBuffer,
                           DWORD nFileSystemNameSize) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    const QChar letter = RootLetter(lpRootPathName);
    if (letter.isNull()) return Fail(ERROR_INVALID_NAME);
    const TMachineDrive* drive = nullptr;
    QByteArray root;
    const DWORD error = DriveReady(*F, letter, drive, root);
    if (error != ERROR_SUCCESS) return Fail(error);
    struct stat st {};
    ::stat(root.constData(), &st);
    const QString label = drive ? drive->Label : QString();
    const QString fileSystem = drive ? drive->FileSystem : QStringLiteral("NTFS");
    if (!PutText(label, lpVolumeNameBuffer, nVolumeNameSize) ||
        !PutText(fileSystem, lpFileSystemNameBuffer, nFileSystemNameSize))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (lpVolumeSerialNumber)
        *lpVolumeSerialNumber = drive ? drive->Serial : DWORD(st.st_dev ^ (st.st_ino << 8));
    if (lpMaximumComponentLength) *lpMaximumComponentLength = 255;
    if (lpFileSystemFlags)
        *lpFileSystemFlags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | FILE_PERSISTENT_ACLS |
                             FILE_SUPPORTS_REPARSE_POINTS;
    return Succeed();
}

BOOL GetDiskFreeSpaceExW(const QString& lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                         ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    TWinPath path;
    DWORD error = F->Parse(lpDirectoryName, path);
    if (error != ERROR_SUCCESS) return Fail(error);
    const TMachineDrive* drive = nullptr;
    QByteArray root;
    if ((error = DriveReady(*F, path.Drive, drive, root)) != ERROR_SUCCESS) return Fail(error);
    quint64 total = 0, free = 0, available = 0;
    if (drive) {
        total = quint64(drive->TotalSize);
        free = available = quint64(drive->FreeSize);
    } else {
        struct statvfs vfs {};
        if (::statvfs(root.constData(), &vfs) != 0) return Fail(ErrorFromErrno(errno));
        total = quint64(vfs.f_blocks) * vfs.f_frsize;
        free = quint64(vfs.f_bfree) * vfs.f_frsize;
        available = quint64(vfs.f_bavail) * vfs.f_frsize;
    }
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = available;
    if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = total;
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = free;
    return Succeed();
}

DWORD GetCurrentDirectoryW(DWORD nBufferLength, QString* lpBuffer) {
    TMachineFiles* F = Files();
    if (!F) return SetLastError(ERROR_NOT_READY), 0;
    const QString current = F->CurrentDirectory();
    if (!lpBuffer || DWORD(current.size()) + 1 > nBufferLength) return DWORD(current.size()) + 1;
    *lpBuffer = current;
    return DWORD(current.size());
}

BOOL SetCurrentDirectoryW(const QString& lpPathName) {
    TMachineFiles* F = Files();
    if (!F) return Fail(ERROR_NOT_READY);
    TWinPath path;
    DWORD error = F->Parse(lpPathName, path);
    if (error != ERROR_SUCCESS) return Fail(error);
    TWinPath redirected = path;
    F->Redirect(redirected);
    TResolvedPath p;
    if ((error = F->Resolve(redirected, p)) != ERROR_SUCCESS) return Fail(error);
    if (!p.Exists) return Fail(ERROR_FILE_NOT_FOUND);
    if (!p.IsDir()) return Fail(ERROR_DIRECTORY);
    F->SetCurrentDirectory(path.Text());
    return Succeed();
}

DWORD GetFullPathNameW(const QString& lpFileName, DWORD nBufferLength, QString* lpBuffer) {
    const TChargedCall charged;
    TMachineFiles* F = Files();
    if (!F) return SetLastError(ERROR_NOT_READY), 0;
    TWinPath path;
    const DWORD error = F->Parse(lpFileName, path, true);
    if (error != ERROR_SUCCESS) return SetLastError(error), 0;
    QString full = path.Text();
    const bool trailing = lpFileName.endsWith(u'\\') || lpFileName.endsWith(u'/');
    if (trailing && !path.IsRoot()) full += u'\\';
    if (!lpBuffer || DWORD(full.size()) + 1 > nBufferLength) return DWORD(full.size()) + 1;
    *lpBuffer = full;
    return DWORD(full.size());
}

namespace {

DWORD SpelledPath(const QString& Path, bool Short, QString* Buffer, DWORD Size) {
    TMachineFiles* F = Files();
    if (!F) return SetLastError(ERROR_NOT_READY), 0;
    QString spelled;
    const DWORD error = F->SpellPath(Path, Short, spelled);
    if (error != ERROR_SUCCESS) return SetLastError(error), 0;
    if (Path.size() > 3 && (Path.endsWith(u'\\') || Path.endsWith(u'/')) && !spelled.endsWith(u'\\'))
        spelled += u'\\';
    if (!Buffer || DWORD(spelled.size()) + 1 > Size) return DWORD(spelled.size()) + 1;
    *Buffer = spelled;
    SetLastError(ERROR_SUCCESS);
    return DWORD(spelled.size());
}

}  // namespace

DWORD GetLongPathNameW(const QString& lpszShortPath, QString* lpszLongPath, DWORD cchBuffer) {
    const TChargedCall charged;
    return SpelledPath(lpszShortPath, false, lpszLongPath, cchBuffer);
}

DWORD GetShortPathNameW(const QString& lpszLongPath, QString* lpszShortPath, DWORD cchBuffer) {
    const TChargedCall charged;
    return SpelledPath(lpszLongPath, true, lpszShortPath, cchBuffer);
}

BOOL Wow64DisableWow64FsRedirection(void** OldValue) {
    TMachine* machine = CurrentMachine();
    if (!machine || !machine->Is64Bit()) return Fail(ERROR_INVALID_FUNCTION);
    if (OldValue) *OldValue = reinterpret_cast<void*>(quintptr(RedirectionDisabledOnThisThread() ? 1 : 0));
    SetRedirectionDisabledOnThisThread(true);
    return Succeed();
}

BOOL Wow64RevertWow64FsRedirection(void* OldValue) {
    TMachine* machine = CurrentMachine();
    if (!machine || !machine->Is64Bit()) return Fail(ERROR_INVALID_FUNCTION);
    SetRedirectionDisabledOnThisThread(OldValue != nullptr);
    return Succeed();
}

BOOL Wow64EnableWow64FsRedirection(BOOL Wow64FsEnableRedirection) {
    TMachine* machine = CurrentMachine();
    if (!machine || !machine->Is64Bit()) return Fail(ERROR_INVALID_FUNCTION);
    SetRedirectionDisabledOnThisThread(!Wow64FsEnableRedirection);
    return Succeed();
}

bool ReadWholeFile(const QString& WindowsPath, QByteArray& Data, DWORD* Error) {
    const TChargedCall charged;
    const auto result = [&](DWORD code) {
        if (Error) *Error = code;
        SetLastError(code);
        return code == ERROR_SUCCESS;
    };
    Data.clear();
    TMachineFiles* F = Files();
    if (!F) return result(ERROR_NOT_READY);
    TResolvedPath p;
    DWORD error = F->Resolve(WindowsPath, p);
    if (error == ERROR_SUCCESS && (!p.Exists || p.Dangling)) error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) return result(error);
    if (p.IsDir()) return result(ERROR_ACCESS_DENIED);
    const int fd = OpenRegularFile(p.Host);
    if (fd < 0) return result(ErrorFromErrno(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) Data.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int savedErrno = errno;
            ::close(fd);
            Data.clear();
            return result(savedErrno == EIO ? DWORD(ERROR_READ_FAULT) : ErrorFromErrno(savedErrno));
        }
        if (got == 0) break;
        Data.append(buffer, got);
    }
    ::close(fd);
    return result(ERROR_SUCCESS);
}

bool WriteWholeFileAtomic(const QString& WindowsPath, const QByteArray& Data, DWORD* Error) {
    const TChargedCall charged;
    const auto result = [&](DWORD code) {
        if (Error) *Error = code;
        SetLastError(code);
        return code == ERROR_SUCCESS;
    };
    TMachineFiles* F = Files();
    if (!F) return result(ERROR_NOT_READY);
    TResolvedPath p;
    DWORD error = F->Resolve(WindowsPath, p);
    if (error != ERROR_SUCCESS) return result(error);
    if (p.IsDir() || IsReadOnlyFile(p)) return result(ERROR_ACCESS_DENIED);
    TChangeFolder folder;
    QByteArray name;
    if (p.Exists && !p.Dangling) {
        error = F->PrepareTargetChange(p, folder, name);
        if (error != ERROR_SUCCESS) return result(error);
        const int model =
            ::openat(folder.Fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (model < 0) return result(ErrorFromErrno(errno));
        error = ReplaceWithContent(*F, folder, name, model, Data.constData(), Data.size(), true);
        ::close(model);
        return result(error);
    }
    if ((error = F->PrepareEntryChange(p, folder, name)) != ERROR_SUCCESS) return result(error);
    // A link to nothing is replaced by the file; an absent name is never overwritten by a racing creator.
    return result(ReplaceWithContent(*F, folder, name, -1, Data.constData(), Data.size(), p.Exists));
}

QString HostPathOfWindowsPath(const QString& WindowsPath) {
    TMachineFiles* F = Files();
    if (!F) return {};
    TResolvedPath p;
    if (F->Resolve(WindowsPath, p) != ERROR_SUCCESS) return {};
    return QFile::decodeName(p.Host);
}

QString WindowsPathOfHostPath(const QString& HostPath) {
    TMachineFiles* F = Files();
    return F ? F->WindowsPathOf(QFile::encodeName(HostPath)) : QString();
}

namespace {

quint64 Join(DWORD Low, DWORD High) {
    return (quint64(High) << 32) | Low;
}

}  // namespace

BOOL LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToLockLow,
              DWORD nNumberOfBytesToLockHigh) {
    const TChargedCall charged;
    auto file = FileOf(hFile);
    if (!file || file->IsDir) return Fail(ERROR_INVALID_HANDLE);
    const DWORD error = LockFileRange(file->OpenToken, Join(dwFileOffsetLow, dwFileOffsetHigh),
                                      Join(nNumberOfBytesToLockLow, nNumberOfBytesToLockHigh));
    return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

BOOL UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToUnlockLow,
                DWORD nNumberOfBytesToUnlockHigh) {
    const TChargedCall charged;
    auto file = FileOf(hFile);
    if (!file || file->IsDir) return Fail(ERROR_INVALID_HANDLE);
    const DWORD error = UnlockFileRange(file->OpenToken, Join(dwFileOffsetLow, dwFileOffsetHigh),
                                        Join(nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh));
    return error == ERROR_SUCCESS ? Succeed() : Fail(error);
}

// A path the user may not look into (the machine's denied paths, and what
// lies below them): attribute reads and searches there answer access denied.
bool IsDeniedToUser(TMachineFiles& F, const TWinPath& Path) {
    const QStringList& denied = F.Machine().Facts().DeniedPaths;
    if (denied.isEmpty()) return false;
    const QString windows = F.Machine().WindowsDir();
    for (QString path : denied) {
        path.replace(QLatin1String("%SystemRoot%"), windows, Qt::CaseInsensitive);
        path.replace(QLatin1String("%SystemDrive%"), windows.left(2), Qt::CaseInsensitive);
        TWinPath listed;
        if (F.Parse(path, listed) != ERROR_SUCCESS || listed.Drive != Path.Drive ||
            listed.Parts.size() > Path.Parts.size())
            continue;
        TWinPath above = Path;
        above.Parts = Path.Parts.mid(0, listed.Parts.size());
        if (SamePath(above, listed)) return true;
    }
    return false;
}
