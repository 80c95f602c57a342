// The machine boundary: a change is made only through a descriptor of a
// folder whose real place (links resolved, and checked again on the open
// descriptor) lies inside the machine folder.
#include <QFile>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/files_machine_internal.h"
#include "platform/machine.h"

namespace {

constexpr int kMaxLinkDepth = 40;

QByteArray ParentOf(const QByteArray& Path) {
    const int slash = Path.lastIndexOf('/');
    if (slash <= 0) return QByteArrayLiteral("/");
    return Path.left(slash);
}

QByteArray BaseName(const QByteArray& Path) {
    return Path.mid(Path.lastIndexOf('/') + 1);
}

// Where an open descriptor really is, as the kernel tells; empty when it cannot tell.
QByteArray PlaceOfDescriptor(int Fd) {
    char buffer[PATH_MAX];
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(Fd);
    const ssize_t size = ::readlink(proc.constData(), buffer, sizeof(buffer) - 1);
    return size > 0 ? QByteArray(buffer, int(size)) : QByteArray();
}

}  // namespace

QByteArray RealPathOf(const QByteArray& Path) {
    char real[PATH_MAX];
    return ::realpath(Path.constData(), real) ? QByteArray(real) : QByteArray();
}

TChangeFolder::~TChangeFolder() {
    if (Fd >= 0) ::close(Fd);
}

bool TMachineFiles::Inside(const QByteArray& RealPath) const {
    if (RealPath.isEmpty()) return false;
    return RealPath == FRoot ||
           (RealPath.startsWith(FRoot) && RealPath.size() > FRoot.size() && RealPath[FRoot.size()] == '/');
}

bool TMachineFiles::ChangeAllowed(const QByteArray& RealPath) {
    if (RealPath.isEmpty()) return false;
    std::lock_guard<std::mutex> guard(FDriveLock);
    if (!FDrivesRead) ReadDrives();
    for (const QByteArray& root : std::as_const(FChangeRoots))
        if (RealPath == root || (RealPath.startsWith(root) && RealPath[root.size()] == '/')) return true;
    return false;
}

// A change is made only along a way that stays in the drives: the Windows path's drive must be
// one whose folder lies in the machine, and no link on the way may lead elsewhere, even where
// the place it reaches would be inside a drive again (a drive or link to the machine folder).
DWORD TMachineFiles::CheckRoute(const TResolvedPath& P) {
    if (P.Path.Drive.isNull()) return ERROR_SUCCESS;  // an open handle's file, checked by its real place
    const QByteArray root = DriveRoot(P.Path.Drive);
    const QByteArray& way = P.ParentHost;
    if (root.isEmpty() || !ChangeAllowed(root) || !way.startsWith(root)) return ERROR_ACCESS_DENIED;
    for (qsizetype at = root.size() + 1; at <= way.size(); ++at) {
        if (at < way.size() && way[at] != '/') continue;
        const QByteArray prefix = way.left(at);
        struct stat st {};
        if (::lstat(prefix.constData(), &st) == 0 && S_ISLNK(st.st_mode) &&
            !ChangeAllowed(RealPathOf(prefix)))
            return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

static DWORD OpenFolderChecked(TMachineFiles& Files, const QByteArray& HostFolder, TChangeFolder& Out) {
    const QByteArray real = RealPathOf(HostFolder);
    if (real.isEmpty()) return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    if (!Files.ChangeAllowed(real)) return ERROR_ACCESS_DENIED;
    const int fd = ::open(real.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    // A folder on the way may have been swapped for a link since realpath looked.
    const QByteArray place = PlaceOfDescriptor(fd);
    if (!place.isEmpty() && !Files.ChangeAllowed(place)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    Out.Fd = fd;
    Out.RealPath = place.isEmpty() ? real : place;
    return ERROR_SUCCESS;
}

DWORD TMachineFiles::CheckInsideLink(const QByteArray& LinkHost, int Depth) {
    if (Depth > kMaxLinkDepth) return ERROR_ACCESS_DENIED;
    const QByteArray real = RealPathOf(LinkHost);
    if (!real.isEmpty()) return ChangeAllowed(real) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    // A link to nothing: judge where its target would be.
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(LinkHost.constData(), buffer, sizeof(buffer) - 1);
    if (size <= 0) return ERROR_ACCESS_DENIED;
    QByteArray target(buffer, int(size));
    if (!target.startsWith('/')) target = RealPathOf(ParentOf(LinkHost)) + '/' + target;
    while (target.endsWith('/') && target.size() > 1) target.chop(1);
    const QByteArray name = BaseName(target);
    if (name.isEmpty() || name == "." || name == "..") return ERROR_ACCESS_DENIED;
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return CheckInsideLink(target, Depth + 1);
    const QByteArray parent = RealPathOf(ParentOf(target));
    return !parent.isEmpty() && ChangeAllowed(parent + '/' + name) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

DWORD TMachineFiles::PrepareEntryChange(const TResolvedPath& P, TChangeFolder& Folder, QByteArray& Name) {
    if (FMachine.Lent()) FMachine.TakeBackForChange();
    if (FMachine.ReadOnly() || P.Path.IsRoot() || P.ParentHost.isEmpty()) return ERROR_ACCESS_DENIED;
    if (CheckRoute(P) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
    const DWORD error = OpenFolderChecked(*this, P.ParentHost, Folder);
    if (error != ERROR_SUCCESS) return error;
    Name = P.Name;
    if (P.Exists && P.IsLink) return CheckInsideLink(P.Host, 0);
    return ERROR_SUCCESS;
}

DWORD TMachineFiles::PrepareTargetChange(const TResolvedPath& P, TChangeFolder& Folder, QByteArray& Name) {
    if (FMachine.Lent()) FMachine.TakeBackForChange();
    if (FMachine.ReadOnly()) return ERROR_ACCESS_DENIED;
    if (!P.Exists || P.Dangling) return ERROR_FILE_NOT_FOUND;
    if (!P.ParentHost.isEmpty() && CheckRoute(P) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
    const QByteArray real = RealPathOf(P.Host);
    if (real.isEmpty()) return ErrorFromErrno(errno);
    if (!ChangeAllowed(real)) return ERROR_ACCESS_DENIED;
    const DWORD error = OpenFolderChecked(*this, ParentOf(real), Folder);
    if (error != ERROR_SUCCESS) return error;
    Name = BaseName(real);
    struct stat st {};
    if (::fstatat(Folder.Fd, Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrorFromErrno(errno);
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) return SeparateHardLink(*this, Folder, Name);
    return ERROR_SUCCESS;
}
