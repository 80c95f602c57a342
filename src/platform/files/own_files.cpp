/*
 * Replaces files below a base folder as a whole: new content goes to a randomly named temporary
 * beside the target, is synced, then renamed over it. The walk from the base opens one component
 * at a time and refuses symbolic links, and later steps work relative to the folder descriptor it
 * yields. Temporaries in use are registered under a mutex, so that sweeps for leftovers spare
 * saves still running. Those sweeps run before each save of a name and can also cover a folder
 * tree to a given depth. Further helpers open regular files for reading and recognise a machine
 * folder's own entries.
 */
#include "platform/own_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <mutex>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex GSavesLock;
QSet<QByteArray> GSavesUnderWay;  // folder identity + temporary name
std::function<bool(const QByteArray&)> GInterruption;

// Device and inode identify the folder, so two descriptors opened separately on it give the same
// key, for example "2049:131/.a.~1f". The key is empty if fstat fails.
QByteArray FolderKey(int FolderFd, const QByteArray& Name) {
    struct stat st {};
    if (::fstat(FolderFd, &st) != 0) return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + '/' + Name;
}

// Sole owner of a descriptor, with -1 for none. Copying is deleted because two owners would close
// the same number twice.
class TFd {
public:
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    void Reset(int Fd) {
        if (FFd >= 0) ::close(FFd);
        FFd = Fd;
    }
    int Get() const { return FFd; }

private:
    int FFd;
};

QString HostError(const QString& Path, int Errno) {
    return QStringLiteral("Cannot write \"%1\": %2").arg(Path, QString::fromLocal8Bit(::strerror(Errno)));
}

// Opens, without following links, the folder that holds Path below Base; the file's own name in Name.
bool OpenHoldingFolder(const QString& Base, const QString& Path, TFd& Folder, QByteArray& Name,
                       QString& Error) {
    const QString base = QDir::cleanPath(Base);
    const QString path = QDir::cleanPath(Path);
    // The added slash makes the prefix end at a component: with base "/srv/m", "/srv/m2/a" is
    // refused. Since cleanPath has already folded "..", a path that climbs out fails here too.
    if (!path.startsWith(base + u'/') || base.isEmpty()) {
        Error = QStringLiteral("\"%1\" lies outside \"%2\"; it is not written.").arg(Path, Base);
        return false;
    }
    // With base "/srv/m" and path "/srv/m/a/b.txt" the parts are "a" and "b.txt". Links in the
    // base itself are followed; only the parts below it are checked.
    const QList<QByteArray> parts = QFile::encodeName(path.mid(base.size() + 1)).split('/');
    Folder.Reset(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Folder.Get() < 0) {
        Error = HostError(Path, errno);
        return false;
    }
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        if (part.isEmpty() || part == "." || part == "..") {
            Error =
                QStringLiteral("\"%1\" is no plain path below \"%2\"; it is not written.").arg(Path, Base);
            return false;
        }
        struct stat st {};
        const bool present = ::fstatat(Folder.Get(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (present && S_ISLNK(st.st_mode)) {
            Error =
                QStringLiteral("\"%1\" is a symbolic link; the machine's files are not written through it.")
                    .arg(QFile::decodeName(QFile::encodeName(base) + '/' + parts.mid(0, i + 1).join('/')));
            return false;
        }
        // The last part is not opened, only checked, and it may be missing, as for a new file. A
        // missing folder before it makes openat fail, since none is created here.
        if (i + 1 == parts.size()) {
            if (present && !S_ISREG(st.st_mode)) {
                Error = QStringLiteral("\"%1\" is no regular file; it is not written.").arg(Path);
                return false;
            }
            Name = part;
            return true;
        }
        const int next =
            ::openat(Folder.Get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            Error = errno == ELOOP
                        ? QStringLiteral("\"%1\": a folder on its way is a symbolic link.").arg(Path)
                        : HostError(Path, errno);
            return false;
        }
        // The parent is closed only now, as openat needed it to reach the child.
        Folder.Reset(next);
    }
    return false;
}

}  // namespace

// The result is a dot, the name, ".~" and a 32-bit number in hex without leading zeros, so one to
// eight digits.
QByteArray SaveTemporaryName(const QByteArray& Name) {
    return '.' + Name + ".~" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
}

// Must stay in step with SaveTemporaryName. For ".a.~1f" the marker is at index 2, which is the
// size of "a" plus one, and "1f" passes as lowercase hex. An empty Name accepts temporaries of
// whichever file.
bool IsSaveTemporary(const QByteArray& Entry, const QByteArray& Name) {
    const int tilde = Entry.lastIndexOf(".~");
    if (!Entry.startsWith('.') || tilde < 2 || tilde + 2 >= Entry.size() || tilde + 2 + 8 < Entry.size())
        return false;
    for (int i = tilde + 2; i < Entry.size(); ++i) {
        const char c = Entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return Name.isEmpty() || (tilde == Name.size() + 1 && Entry.mid(1, Name.size()) == Name);
}

// Registers the name before the caller creates the file, so a sweep cannot find the file while its
// key is still absent.
TSaveTemporary::TSaveTemporary(int FolderFd, const QByteArray& Name) : FName(SaveTemporaryName(Name)) {
    FKey = FolderKey(FolderFd, FName);
    std::lock_guard<std::mutex> guard(GSavesLock);
    GSavesUnderWay.insert(FKey);
}

TSaveTemporary::~TSaveTemporary() {
    std::lock_guard<std::mutex> guard(GSavesLock);
    GSavesUnderWay.remove(FKey);
}

namespace {

// The names in an open folder that Keep accepts (given each name and the kind readdir told).
QList<QByteArray> EntryNames(int FolderFd,
                             const std::function<bool(const QByteArray&, unsigned char)>& Keep) {
    QList<QByteArray> names;
    const int copy = ::dup(FolderFd);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);  // the copy shares its position with the folder's descriptor
    // The kind may be DT_UNKNOWN on file systems that don't report it, so Keep has to allow for
    // that.
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != ".." && Keep(name, entry->d_type)) names.append(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace

void RemoveStrayTemporaries(int FolderFd, const QByteArray& Name) {
    const QList<QByteArray> strays = EntryNames(
        FolderFd, [&](const QByteArray& Entry, unsigned char) { return IsSaveTemporary(Entry, Name); });
    // Held across both the check and the unlink, so no save can register one of these names in
    // between. A listed temporary whose save has since finished simply fails the fstatat.
    std::lock_guard<std::mutex> guard(GSavesLock);
    for (const QByteArray& stray : strays) {
        if (GSavesUnderWay.contains(FolderKey(FolderFd, stray))) continue;
        struct stat st {};
        if (::fstatat(FolderFd, stray.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            ::unlinkat(FolderFd, stray.constData(), 0);
    }
}

namespace {

// Depth 0 sweeps just this folder. Entries of unknown kind are tried as well, and O_DIRECTORY with
// O_NOFOLLOW turns away files and links.
void RemoveStraysBelow(int FolderFd, int Depth) {
    RemoveStrayTemporaries(FolderFd);
    if (Depth <= 0) return;
    const QList<QByteArray> folders = EntryNames(
        FolderFd, [](const QByteArray&, unsigned char Type) { return Type == DT_DIR || Type == DT_UNKNOWN; });
    for (const QByteArray& name : folders) {
        TFd sub(::openat(FolderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.Get() >= 0) RemoveStraysBelow(sub.Get(), Depth - 1);
    }
}

}  // namespace

void RemoveStrayTemporaries(const QString& Folder, int Depth) {
    TFd folder(
        ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() >= 0) RemoveStraysBelow(folder.Get(), Depth);
}

void SetSaveInterruption(std::function<bool(const QByteArray& Temporary)> Interrupt) {
    std::lock_guard<std::mutex> guard(GSavesLock);
    GInterruption = std::move(Interrupt);
}

bool SaveInterrupted(const QByteArray& Temporary) {
    std::function<bool(const QByteArray&)> interrupt;
    {
        std::lock_guard<std::mutex> guard(GSavesLock);
        // Copied so that the callback runs without the lock; the mutex is not recursive, and a
        // callback that calls SetSaveInterruption would otherwise deadlock.
        interrupt = GInterruption;
    }
    return interrupt && interrupt(Temporary);
}

// On failure the target keeps its old content, because only the final rename touches it. Write
// must return true for the save to go on.
bool WriteOwnFile(const QString& Base, const QString& Path, const std::function<bool(QIODevice&)>& Write,
                  QString& Error) {
    TFd folder;
    QByteArray name;
    if (!OpenHoldingFolder(Base, Path, folder, name, Error)) return false;
    struct stat old {};
    const bool replaces = ::fstatat(folder.Get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    RemoveStrayTemporaries(folder.Get(), name);
    // Declared before the descriptor and so destroyed after it: the name stays registered until
    // the rename or unlink is done.
    TSaveTemporary temporary(folder.Get(), name);
    const QByteArray temp = temporary.Name();
    TFd fd(
        ::openat(folder.Get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        Error = HostError(Path, errno);
        return false;
    }
    bool ok = false;
    {
        QFile file;
        // DontCloseHandle leaves the descriptor open for fchmod and fsync below. The flush hands
        // Qt's buffer to the kernel, without which fsync would miss that data.
        ok = file.open(fd.Get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) && Write(file) &&
             file.flush();
        if (!ok) Error = QStringLiteral("Cannot write \"%1\": %2").arg(Path, file.errorString());
    }
    // Carries over the replaced file's permissions: 0100640 masked with 07777 gives 0640. A new
    // file keeps 0666 less the umask.
    if (ok && replaces) ::fchmod(fd.Get(), old.st_mode & 07777);
    if (ok && ::fsync(fd.Get()) != 0) {
        Error = HostError(Path, errno);
        ok = false;
    }
    fd.Reset(-1);
    // Leaves the temporary on disk, as a save cut short would. Its key is dropped on return, so
    // the next save of this name sweeps it.
    if (ok && SaveInterrupted(temp)) {
        Error = QStringLiteral("The save of \"%1\" was interrupted.").arg(Path);
        return false;
    }
    // Both names are in the same folder, so the rename swaps the file in atomically and readers
    // see either the old or the new content.
    if (ok && ::renameat(folder.Get(), temp.constData(), folder.Get(), name.constData()) != 0) {
        Error = HostError(Path, errno);
        ok = false;
    }
    if (!ok) ::unlinkat(folder.Get(), temp.constData(), 0);
    return ok;
}

bool WriteOwnFile(const QString& Base, const QString& Path, const QByteArray& Data, QString& Error) {
    // A short write counts as failure, as does the -1 that write returns on error.
    return WriteOwnFile(
        Base, Path, [&](QIODevice& File) { return File.write(Data) == Data.size(); }, Error);
}

// Returns a descriptor the caller must close, -1 if the open fails, or -2 if the path is no
// regular file or fstat fails; errno is set in both failures. O_NONBLOCK keeps the open from
// waiting on a FIFO without a writer and is cleared again before success.
int OpenRegularFile(const QByteArray& HostPath) {
    const int fd = ::open(HostPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        // Set after the close, which may itself change errno.
        errno = error;
        return -2;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool IsMachineOwnEntry(const QByteArray& Name) {
    static const char* const kOwn[] = {"system.reg",           "user.reg",         "userdef.reg",
                                       "machine.json",         "dosdevices",       kRestorePointsFolder,
                                       "file_attributes.json", ".update-timestamp"};
    for (const char* own : kOwn)
        if (Name == own) return true;
    // Leftovers of these files count as the machine's own too, so ".user.reg.~1a" matches through
    // "user.reg".
    for (const char* own : kOwn)
        if (IsSaveTemporary(Name, own)) return true;
    return false;
}

void RemoveMachineStrays(const QString& MachineFolder) {
    RemoveStrayTemporaries(MachineFolder, 0);
    // Depth 1 takes in the restore points folder and its direct subfolders, but nothing deeper.
    RemoveStrayTemporaries(MachineFolder + u'/' + QLatin1String(kRestorePointsFolder), 1);
}
