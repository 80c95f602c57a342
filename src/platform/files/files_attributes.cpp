// Attributes and times of a machine's files, kept where Wine keeps them:
// read-only is the host's write permission, hidden and system live in the
// "user.DOSATTRIB" extended attribute ("0x%x", as Wine writes it), and a file
// is due for backup (archive) unless said otherwise. What Wine cannot keep (a
// file without archive, a folder with it, temporary, offline, not indexed, a
// read-only folder) lives in an extended attribute of our own beside it.
// Where the host cannot keep extended attributes (or the machine asks for
// it) they live in the machine's own "file_attributes.json".
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/files_machine_internal.h"
#include "platform/machine.h"
#include "platform/own_files.h"

namespace {

// Hidden and system are masked out of this value on reading; whatever else it holds does not count
// here.
const char* const kDosAttrib = "user.DOSATTRIB";
// Its presence matters as well as its value: once it parses, the archive bit is taken as stated,
// so "0x0" on a file means "no archive", while an absent attribute means archive is set.
const char* const kOtherAttrib = "user.Vexlo.Attributes";
constexpr DWORD kWineBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;  // what Wine keeps in DOSATTRIB
// Holds the file time as a decimal 64-bit number in text form.
const char* const kCreationTime = "user.CreationTime";
const char* const kStoreFile = "/file_attributes.json";

// The bits kept besides read-only (which is the host's permission) and directory.
constexpr DWORD kKeptBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Reads "0x" and the hex digits after it, so "0x22" gives 2 * 16 + 2 = 34, that is hidden (0x2)
// and archive (0x20). Size bounds the reading, so Text needs no terminator. Without the prefix
// Bits stays untouched; with the prefix but no digit it becomes 0 and the answer is false.
bool ParseDosAttrib(const char* Text, ssize_t Size, DWORD& Bits) {
    if (Size < 3 || Text[0] != '0' || (Text[1] != 'x' && Text[1] != 'X')) return false;
    DWORD value = 0;
    bool any = false;
    for (ssize_t i = 2; i < Size && i < 12; ++i) {
        const char c = Text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // Anything after the digits, such as a terminator or a line break, ends the number without
        // spoiling it.
        if (digit < 0) break;
        value = value * 16 + DWORD(digit);
        any = true;
    }
    Bits = value;
    return any;
}

// Tells "this file system keeps no extended attributes" from real failures; only the former makes
// callers turn to the store.
bool IsUnsupported(int Errno) {
    return Errno == ENOTSUP || Errno == EOPNOTSUPP;
}

// Opens an entry relative to the folder's descriptor, so a renamed parent path cannot lead
// elsewhere. O_NOFOLLOW makes a link fail instead of changing its target, and O_NONBLOCK keeps a
// FIFO from waiting for a writer. The caller closes the descriptor.
int OpenEntry(const TChangeFolder& Folder, const QByteArray& Name) {
    return ::openat(Folder.Fd, Name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Shared by the whole process: after one write is refused as unsupported, UseStore answers true
// for every TMachineFiles. Nothing here clears it again.
std::atomic<bool> GXattrUnsupported{false};

// The calls that read extended attributes relative to an open folder (Linux 6.13 on).
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__riscv)
constexpr long kGetXattrAt = 464;
constexpr long kListXattrAt = 465;
// Cleared at the first refusal by the kernel, so that later readers go straight to the path
// without trying the call again.
std::atomic<bool> GRelativeXattrs{true};
#else
constexpr long kGetXattrAt = -1;
// A negative number marks a platform without these calls; SetRelativeXattrCalls then cannot switch
// them on.
constexpr long kListXattrAt = -1;
std::atomic<bool> GRelativeXattrs{false};
#endif

// The kernel's argument block for the relative read. The buffer address travels as a 64-bit
// integer, so the layout is the same 16 bytes in 32-bit and 64-bit programs; order and sizes must
// stay as they are.
struct TXattrArgs {
    quint64 Value;
    quint32 Size;
    quint32 Flags;
};

// Fails when the kernel left out a needed field, so that no zero passes for a real value. The
// block count is not among the needed fields and is copied as it comes.
bool StatFromStatx(const struct statx& X, struct stat& St) {
    constexpr unsigned kNeeded = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_ATIME |
                                 STATX_MTIME | STATX_CTIME | STATX_NLINK | STATX_UID | STATX_GID;
    if ((X.stx_mask & kNeeded) != kNeeded) return false;
    St = {};
    St.st_dev = makedev(X.stx_dev_major, X.stx_dev_minor);
    St.st_ino = ino_t(X.stx_ino);
    St.st_mode = mode_t(X.stx_mode);
    St.st_nlink = nlink_t(X.stx_nlink);
    St.st_uid = uid_t(X.stx_uid);
    St.st_gid = gid_t(X.stx_gid);
    St.st_rdev = makedev(X.stx_rdev_major, X.stx_rdev_minor);
    St.st_size = off_t(X.stx_size);
    St.st_blksize = blksize_t(X.stx_blksize);
    St.st_blocks = blkcnt_t(X.stx_blocks);
    St.st_atim = timespec{time_t(X.stx_atime.tv_sec), long(X.stx_atime.tv_nsec)};
    St.st_mtim = timespec{time_t(X.stx_mtime.tv_sec), long(X.stx_mtime.tv_nsec)};
    St.st_ctim = timespec{time_t(X.stx_ctime.tv_sec), long(X.stx_ctime.tv_nsec)};
    return true;
}

// The entry's lstat (or, with Follow, stat) and birth time through one call; false with errno.
bool StatEntry(int FolderFd, const QByteArray& Name, bool Follow, struct stat& St, timespec& Birth,
               bool& HasBirth) {
    struct statx x {};
    const int flags = AT_NO_AUTOMOUNT | (Follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(FolderFd, Name.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &x) != 0) return false;
    if (!StatFromStatx(x, St)) {
        if (::fstatat(FolderFd, Name.constData(), &St, Follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
    }
    // Not every file system records a birth time; Birth is then left untouched, and callers must
    // look at HasBirth first.
    HasBirth = (x.stx_mask & STATX_BTIME) != 0;
    if (HasBirth) Birth = timespec{time_t(x.stx_btime.tv_sec), long(x.stx_btime.tv_nsec)};
    return true;
}

}  // namespace

// Extended attributes of one entry: through its host path, or relative to an
// open folder, where one listing of the names saves reading absent ones.
class TXattrReader {
public:
    // The reader keeps a reference to Path, and the other constructor also a pointer to Name, so
    // both must outlive it.
    explicit TXattrReader(const QByteArray& Path) : FPath(Path) {}
    TXattrReader(int FolderFd, const QByteArray& Name, const QByteArray& Path)
        : FPath(Path), FFolderFd(FolderFd), FName(&Name) {}

    // As getxattr on the path.
    ssize_t Get(const char* Attribute, char* Buffer, size_t Size) {
        // The names are listed at the first request only: List always moves the state on from
        // sUnread, whatever its outcome.
        if (FFolderFd >= 0 && FState == sUnread) List();
        if (FState == sListed) {
            if (!Listed(Attribute)) {
                // The same answer getxattr gives for an absent attribute, so callers need not know
                // which way was taken.
                errno = ENODATA;
                return -1;
            }
            TXattrArgs args{quint64(quintptr(Buffer)), quint32(Size), 0};
            // The zero flags follow a link to its target, as getxattr on the path does.
            const ssize_t size = ssize_t(
                ::syscall(kGetXattrAt, FFolderFd, FName->constData(), 0, Attribute, &args, sizeof(args)));
            // Only a missing system call falls through to the path; other errors, such as a buffer
            // too small, go to the caller with errno as set.
            if (size >= 0 || errno != ENOSYS) return size;
        }
        return ::getxattr(FPath.constData(), Attribute, Buffer, Size);
    }

private:
    enum TState { sUnread, sListed, sByPath };
    const QByteArray& FPath;
    int FFolderFd = -1;
    const QByteArray* FName = nullptr;
    TState FState = sUnread;
    // Names that need more room than this make the listing fail, and the reader then works by
    // path.
    char FList[1024];
    ssize_t FListSize = 0;

    void List() {
        // Set before the attempt, so that each failure not handled below leaves the reader on the
        // path.
        FState = sByPath;
        if (!GRelativeXattrs.load(std::memory_order_relaxed)) return;
        const long size = ::syscall(kListXattrAt, FFolderFd, FName->constData(), 0, FList, sizeof(FList));
        if (size >= 0) {
            FListSize = size;
            FState = sListed;
        } else if (IsUnsupported(errno)) {
            FListSize = 0;  // the file system keeps none: getxattr would find none either
            FState = sListed;
        } else if (errno == ENOSYS || errno == EPERM) {
            GRelativeXattrs = false;  // an older kernel, or a sandbox that refuses the call
        }
    }

    // The list is a run of names, each ended by a zero byte: after "user.DOSATTRIB" (14 bytes) at
    // 0 the next name starts at 15. The length is compared too, so a name that merely begins like
    // the wanted one does not match.
    bool Listed(const char* Attribute) const {
        const size_t wanted = ::strlen(Attribute);
        for (ssize_t at = 0; at < FListSize;) {
            const char* name = FList + at;
            const size_t length = ::strnlen(name, size_t(FListSize - at));
            if (length == wanted && ::memcmp(name, Attribute, wanted) == 0) return true;
            at += ssize_t(length) + 1;
        }
        return false;
    }
};

bool RelativeXattrCalls() {
    return GRelativeXattrs.load(std::memory_order_relaxed);
}

void SetRelativeXattrCalls(bool On) {
    GRelativeXattrs = On && kListXattrAt >= 0;
}

TOpenFolder::~TOpenFolder() {
    if (Fd >= 0) ::close(Fd);
}

// Opens the folder and confirms by device and inode that it is still the one St describes, since
// another may have taken its path in between. On failure Fd is -1 while Host is already set, which
// lets DescribeEntry work by path instead.
bool TOpenFolder::Open(const QByteArray& HostPath, const struct stat& St) {
    Host = HostPath;
    Fd = ::open(HostPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return false;
    struct stat now {};
    if (::fstat(Fd, &now) == 0 && now.st_dev == St.st_dev && now.st_ino == St.st_ino) return true;
    ::close(Fd);
    Fd = -1;
    return false;
}

// Attribute records of the machine's own file, by path relative to the machine folder.
class TAttributeStore {
public:
    // The two flags tell a recorded zero from no record. An entry with neither flag is not kept in
    // the table.
    struct TEntry {
        bool HasBits = false;
        DWORD Bits = 0;
        bool HasCreated = false;
        qint64 Created = 0;
        bool Empty() const { return !HasBits && !HasCreated; }
    };

    explicit TAttributeStore(QString FileName) : FFileName(std::move(FileName)) {}

    // Reads the file anew: what was read before goes.
    bool Load(QString& Error) {
        std::lock_guard<std::mutex> guard(FLock);
        FEntries.clear();
        QFile file(FFileName);
        // A machine without the file simply has no records yet; that is no error.
        if (!file.exists()) return true;
        QJsonParseError parseError;
        // A file that cannot be opened gives an empty document and so fails the check below, like
        // one with broken JSON.
        const QJsonDocument document = file.open(QIODevice::ReadOnly)
                                           ? QJsonDocument::fromJson(file.readAll(), &parseError)
                                           : QJsonDocument();
        if (!document.isObject()) {
            Error = QStringLiteral("%1: damaged (%2)").arg(FFileName, parseError.errorString());
            return false;
        }
        const QJsonObject root = document.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            const QJsonObject o = it.value().toObject();
            TEntry entry;
            const QByteArray bits = o.value(QLatin1String("attributes")).toString().toLatin1();
            entry.HasBits = ParseDosAttrib(bits.constData(), bits.size(), entry.Bits);
            bool ok = false;
            entry.Created = o.value(QLatin1String("created")).toString().toLongLong(&ok);
            entry.HasCreated = ok;
            if (!entry.Empty()) FEntries.insert(QFile::encodeName(it.key()), entry);
        }
        return true;
    }

    bool Get(const QByteArray& Key, TEntry& Entry) const {
        std::lock_guard<std::mutex> guard(FLock);
        auto it = FEntries.find(Key);
        if (it == FEntries.end()) return false;
        Entry = it.value();
        return true;
    }

    // Has = false forgets the bits but keeps a recorded creation time; the entry goes only when
    // that is absent too.
    void SetBits(const QByteArray& Key, bool Has, DWORD Bits) {
        Update(Key, [&](TEntry& e) {
            e.HasBits = Has;
            e.Bits = Bits;
        });
    }

    void SetCreated(const QByteArray& Key, qint64 Created) {
        Update(Key, [&](TEntry& e) {
            e.HasCreated = true;
            e.Created = Created;
        });
    }

    void Remove(const QByteArray& Key) {
        std::lock_guard<std::mutex> guard(FLock);
        if (RemoveLocked(Key)) SaveLocked();
    }

    // The records of an entry that replaced another at To go with it; those of the replaced one go.
    void Rename(const QByteArray& From, const QByteArray& To) {
        if (From == To) return;
        std::lock_guard<std::mutex> guard(FLock);
        // The slash keeps neighbours apart: with From "drive_c/a", "drive_c/a/x" lies below it but
        // "drive_c/ab" does not.
        const QByteArray below = From + '/';
        // Moved records wait in a table of their own, because inserting into FEntries during the
        // walk could upset the iterator, and because the records at To must be dropped before the
        // new ones arrive. Renaming "drive_c/a" to "drive_c/b" turns "drive_c/a/x" into
        // "drive_c/b" plus "/x".
        QHash<QByteArray, TEntry> moved;
        for (auto it = FEntries.begin(); it != FEntries.end();) {
            if (it.key() == From || it.key().startsWith(below)) {
                moved.insert(To + it.key().mid(From.size()), it.value());
                it = FEntries.erase(it);
            } else {
                ++it;
            }
        }
        const bool replaced = RemoveLocked(To);
        if (moved.isEmpty() && !replaced) return;
        for (auto it = moved.begin(); it != moved.end(); ++it) FEntries.insert(it.key(), it.value());
        SaveLocked();
    }

    bool Save(QString& Error) {
        std::lock_guard<std::mutex> guard(FLock);
        // Every change already tries to write the file, so this is the second chance for a write
        // that failed, and the place where such a failure is reported.
        if (!FDirty) return true;
        if (SaveLocked()) return true;
        Error = QStringLiteral("%1: cannot be written").arg(FFileName);
        return false;
    }

private:
    QString FFileName;
    mutable std::mutex FLock;
    QHash<QByteArray, TEntry> FEntries;
    // True from the start of a write until it succeeds; it stays true after a failed one.
    bool FDirty = false;

    // Drops the records of Key and of everything below it; true when there were any.
    bool RemoveLocked(const QByteArray& Key) {
        const QByteArray below = Key + '/';
        bool changed = false;
        for (auto it = FEntries.begin(); it != FEntries.end();) {
            if (it.key() == Key || it.key().startsWith(below)) {
                it = FEntries.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        return changed;
    }

    template <class F>
    void Update(const QByteArray& Key, F Change) {
        // Reading, changing and storing the entry happen under one lock, so two threads setting
        // bits and time of the same file do not lose each other's change. A failed write is not
        // reported here; FDirty keeps it for Save.
        std::lock_guard<std::mutex> guard(FLock);
        TEntry entry = FEntries.value(Key);
        Change(entry);
        if (entry.Empty())
            FEntries.remove(Key);
        else
            FEntries.insert(Key, entry);
        SaveLocked();
    }

    // Writes the whole table, not just the change. The caller must hold FLock already; taking it
    // here again would deadlock, since the mutex is not recursive.
    bool SaveLocked() {
        FDirty = true;
        QJsonObject root;
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
            QJsonObject o;
            if (it->HasBits) o[QLatin1String("attributes")] = QStringLiteral("0x%1").arg(it->Bits, 0, 16);
            // Kept as text because file times of today, around 1.3e17, lie above 2^53, where a
            // JSON number held as a double loses its last digits.
            if (it->HasCreated) o[QLatin1String("created")] = QString::number(it->Created);
            root[QFile::decodeName(it.key())] = o;
        }
        QString error;
        if (!WriteOwnFile(QFileInfo(FFileName).absolutePath(), FFileName, QJsonDocument(root).toJson(),
                          error))
            return false;
        FDirty = false;
        return true;
    }
};

// Creates the attribute store but does not read it; LoadStore does that and can report a damaged
// file. A Windows folder that does not parse leaves FWindowsPath empty.
TMachineFiles::TMachineFiles(TMachine& Machine, bool AttributesInFile)
    : FMachine(Machine), FAttributesInFile(AttributesInFile), FSerial(NextFilesSerial()) {
    FRoot = QFile::encodeName(Machine.Folder());
    FDosDevices = FRoot + "/dosdevices";
    FStore = std::make_unique<TAttributeStore>(QFile::decodeName(FRoot) + QLatin1String(kStoreFile));
    ReadWineDriveTypes();
    if (Parse(Machine.WindowsDir(), FWindowsPath) != ERROR_SUCCESS) FWindowsPath = TWinPath();
}

bool TMachineFiles::LoadStore(QString& Error) {
    return FStore->Load(Error);
}

// Defined here because unique_ptr can destroy a TAttributeStore only where the class is complete.
TMachineFiles::~TMachineFiles() = default;

bool TMachineFiles::UseStore() const {
    return FAttributesInFile || GXattrUnsupported.load();
}

// The path below the machine folder: with FRoot "/m", "/m/drive_c/a" becomes "drive_c/a", the cut
// being at 2 + 1. The machine folder itself and anything outside it have no key, and the result is
// empty.
QByteArray TMachineFiles::StoreKey(const QByteArray& RealPath) const {
    if (!Inside(RealPath) || RealPath == FRoot) return {};
    return RealPath.mid(FRoot.size() + 1);
}

bool TMachineFiles::Flush(QString& Error) {
    return FStore->Save(Error);
}

// An empty key tells the reading methods to use extended attributes. That is the case while the
// store is not in use, and also for an entry outside the machine folder.
QByteArray TMachineFiles::StoreKeyOf(const TResolvedPath& P, TOpenFolder* Folder) const {
    if (!UseStore()) return {};
    // The real path of an entry that is no link is its folder's real path and its name.
    if (Folder && !P.IsLink && !P.Name.isEmpty() && P.Name != "." && P.Name != "..") {
        // Resolved once for each open folder and then reused, so listing a large folder does not
        // resolve the real path of every entry.
        if (!Folder->RealRead) {
            Folder->Real = RealPathOf(Folder->Host);
            Folder->RealRead = true;
        }
        return Folder->Real.isEmpty() || Folder->Real == "/" ? QByteArray()
                                                             : StoreKey(Folder->Real + '/' + P.Name);
    }
    return StoreKey(RealPathOf(P.Host));
}

// A key selects the store alone, an empty key the extended attributes alone; the two are never
// mixed. Present says whether the archive bit was stated, so that the caller knows when to apply
// the default.
static DWORD DosBitsWith(TAttributeStore& Store, TXattrReader& Xattrs, const QByteArray& Key, bool& Present) {
    Present = false;
    DWORD bits = 0;
    if (!Key.isEmpty()) {
        TAttributeStore::TEntry entry;
        if (Store.Get(Key, entry) && entry.HasBits) {
            Present = true;
            return entry.Bits;
        }
        return 0;
    }
    // Wine's bits; the others only where ours says them, which makes the bits complete.
    char text[64];
    ssize_t size = Xattrs.Get(kDosAttrib, text, sizeof(text));
    DWORD wine = 0;
    // A value of "0x22" contributes only hidden (0x2); its archive bit is dropped here, and the
    // second attribute or the default decides it.
    if (size > 0 && ParseDosAttrib(text, size, wine)) bits = wine & kWineBits;
    DWORD other = 0;
    size = Xattrs.Get(kOtherAttrib, text, sizeof(text));
    if (size > 0 && ParseDosAttrib(text, size, other)) {
        Present = true;
        bits |= other & ~kWineBits;
    }
    return bits;
}

DWORD TMachineFiles::ReadDosBits(const QByteArray& HostPath, bool& Present) {
    TXattrReader xattrs(HostPath);
    return DosBitsWith(*FStore, xattrs, UseStore() ? StoreKey(RealPathOf(HostPath)) : QByteArray(), Present);
}

DWORD TMachineFiles::Attributes(const TResolvedPath& P) {
    if (!P.Exists) return INVALID_FILE_ATTRIBUTES;
    if (P.Dangling) return FILE_ATTRIBUTE_REPARSE_POINT;
    TXattrReader xattrs(P.Host);
    return AttributesWith(P, xattrs, StoreKeyOf(P, nullptr));
}

// Puts the answer together from the host's mode, the kept bits and the defaults. P.Stat describes
// the target of a link, so a link to a folder reports both directory and reparse point.
DWORD TMachineFiles::AttributesWith(const TResolvedPath& P, TXattrReader& Xattrs, const QByteArray& Key) {
    if (!P.Exists) return INVALID_FILE_ATTRIBUTES;
    if (P.Dangling) return FILE_ATTRIBUTE_REPARSE_POINT;
    const bool dir = S_ISDIR(P.Stat.st_mode);
    DWORD attributes = dir ? FILE_ATTRIBUTE_DIRECTORY : 0;
    // Read-only means that nobody may write: mode 0444 counts, while 0644 does not because the
    // owner's bit remains.
    if ((P.Stat.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (P.IsLink && dir) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    bool present = false;
    const DWORD bits = DosBitsWith(*FStore, Xattrs, Key, present);
    // For a file read-only comes from its mode alone; for a folder a kept bit can add it, since
    // SetAttributes never touches a folder's mode.
    attributes |= bits & (kKeptBits | (dir ? FILE_ATTRIBUTE_READONLY : 0));
    if (!present && !dir) attributes |= FILE_ATTRIBUTE_ARCHIVE;
    // Wine shows the host's dot files as hidden.
    if (P.Name.startsWith('.') && P.Name != "." && P.Name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it stands in for an empty set and is never
    // combined.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Stores the complete set of kept bits for an open entry, in extended attributes or, when those
// are unsupported, in the store under Key. The descriptor stays open for the caller to close.
static DWORD WriteBitsFd(int Fd, TAttributeStore& Store, const QByteArray& Key, bool UseStore, bool IsDir,
                         DWORD Bits) {
    // The state a reader assumes without any record: archive for a file, nothing for a folder. The
    // store then needs no bits for it.
    const bool plain = IsDir ? Bits == 0 : Bits == FILE_ATTRIBUTE_ARCHIVE;
    if (!UseStore) {
        // Each attribute holds its bits, or is absent where they are the plain state.
        const auto put = [Fd](const char* Name, DWORD Value, bool Plain) {
            // Removing an attribute that is not there counts as success.
            if (Plain) return ::fremovexattr(Fd, Name) == 0 || errno == ENODATA;
            const QByteArray text = "0x" + QByteArray::number(Value, 16);
            return ::fsetxattr(Fd, Name, text.constData(), size_t(text.size()), 0) == 0;
        };
        // A file with 0x22 gets "0x2" in Wine's attribute and none in ours, as 0x20 is the plain
        // state. A file with 0 loses Wine's attribute but gets "0x0" in ours, which records the
        // missing archive bit.
        const DWORD other = Bits & ~kWineBits;
        if (put(kDosAttrib, Bits & kWineBits, (Bits & kWineBits) == 0) &&
            put(kOtherAttrib, other, IsDir ? other == 0 : other == FILE_ATTRIBUTE_ARCHIVE))
            return ERROR_SUCCESS;
        if (!IsUnsupported(errno)) return ErrorFromErrno(errno);
        GXattrUnsupported = true;
    }
    // Without a key there is nowhere to keep the bits: the entry is outside the machine folder or
    // is that folder itself.
    if (Key.isEmpty()) return ERROR_ACCESS_DENIED;
    Store.SetBits(Key, !plain, Bits);
    return ERROR_SUCCESS;
}

DWORD TMachineFiles::WriteDosBits(const TChangeFolder& Folder, const QByteArray& Name, bool IsDir,
                                  DWORD Bits) {
    const int fd = OpenEntry(Folder, Name);
    if (fd < 0) return ErrorFromErrno(errno);
    const DWORD error =
        WriteBitsFd(fd, *FStore, StoreKey(Folder.RealPath + '/' + Name), UseStore(), IsDir, Bits);
    ::close(fd);
    return error;
}

DWORD TMachineFiles::SetAttributes(const TResolvedPath& P, DWORD Attributes) {
    TChangeFolder folder;
    QByteArray name;
    DWORD error = PrepareTargetChange(P, folder, name);
    if (error != ERROR_SUCCESS) return error;
    const int fd = OpenEntry(folder, name);
    if (fd < 0) return ErrorFromErrno(errno);
    // The mode is read from the open descriptor, so it belongs to the very entry changed below,
    // even if the name is given to another meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = ErrorFromErrno(errno);
        ::close(fd);
        return error;
    }
    const bool dir = S_ISDIR(st.st_mode);
    const bool readOnly = (Attributes & FILE_ATTRIBUTE_READONLY) != 0 && Attributes != FILE_ATTRIBUTE_NORMAL;
    // A folder's mode is left alone because on the host its write permission governs creating and
    // deleting the entries inside it; read-only becomes a kept bit instead.
    if (!dir) {
        const mode_t mode = st.st_mode & 07777;
        // Setting read-only turns 0664 into 0444. Clearing it gives write permission back to the
        // owner only, 0444 becoming 0644; a mode that already has a write bit stays as it is.
        const mode_t wanted = readOnly ? (mode & ~mode_t(0222)) : ((mode & 0222) ? mode : (mode | S_IWUSR));
        if (wanted != mode && ::fchmod(fd, wanted) != 0) error = ErrorFromErrno(errno);
    }
    // FILE_ATTRIBUTE_NORMAL yields 0, which for a file also clears archive.
    DWORD bits = Attributes == FILE_ATTRIBUTE_NORMAL ? 0 : (Attributes & kKeptBits);
    if (dir && readOnly) bits |= FILE_ATTRIBUTE_READONLY;
    if (error == ERROR_SUCCESS)
        error = WriteBitsFd(fd, *FStore, StoreKey(folder.RealPath + '/' + name), UseStore(), dir, bits);
    ::close(fd);
    return error;
}

FILETIME TMachineFiles::CreationTime(const TResolvedPath& P) {
    TXattrReader xattrs(P.Host);
    return CreationTimeWith(P, xattrs, StoreKeyOf(P, nullptr), nullptr, false);
}

// Takes the first source that has an answer: the store, the extended attribute, the host's birth
// time, and last the modification time. A creation time set by a program thus wins over the host's
// own.
FILETIME TMachineFiles::CreationTimeWith(const TResolvedPath& P, TXattrReader& Xattrs, const QByteArray& Key,
                                         const timespec* Birth, bool BirthKnown) {
    TAttributeStore::TEntry entry;
    if (!Key.isEmpty() && FStore->Get(Key, entry) && entry.HasCreated) return FileTimeFromInt(entry.Created);
    char text[32];
    // One byte is held back for the terminator written below.
    const ssize_t size = Xattrs.Get(kCreationTime, text, sizeof(text) - 1);
    if (size > 0) {
        text[size] = 0;
        bool ok = false;
        const qint64 value = QByteArray(text).toLongLong(&ok);
        if (ok) return FileTimeFromInt(value);
    }
    // BirthKnown with a null Birth means the host was already asked and has none, which saves a
    // second statx.
    if (BirthKnown) {
        if (Birth) return FileTimeFromTimespec(*Birth);
    } else {
        struct statx sx {};
        if (::statx(AT_FDCWD, P.Host.constData(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
            timespec t{};
            t.tv_sec = time_t(sx.stx_btime.tv_sec);
            t.tv_nsec = long(sx.stx_btime.tv_nsec);
            return FileTimeFromTimespec(t);
        }
    }
    return FileTimeFromTimespec(P.Stat.st_mtim);
}

bool StatByPath(TResolvedPath& P) {
    if (::lstat(P.Host.constData(), &P.LinkStat) != 0) return false;
    P.Exists = true;
    P.Stat = P.LinkStat;
    P.IsLink = S_ISLNK(P.LinkStat.st_mode);
    P.Dangling = P.IsLink && ::stat(P.Host.constData(), &P.Stat) != 0;
    // A failed stat leaves no usable data, so the link's own facts take its place.
    if (P.Dangling) P.Stat = P.LinkStat;
    return true;
}

// Fills in everything a folder listing needs for one entry, relative to the open folder where
// possible, so the path is not walked again for each fact. False means the entry could not be
// examined, for instance because it vanished after its name was read.
bool TMachineFiles::DescribeEntry(TOpenFolder& Folder, const QByteArray& Name, TResolvedPath& P,
                                  DWORD& Attributes, FILETIME& Created) {
    P = TResolvedPath();
    P.Host = Folder.Host + '/' + Name;
    P.Name = Name;
    P.ParentHost = Folder.Host;
    timespec birth{};
    bool hasBirth = false;
    if (Folder.Fd < 0 || !StatEntry(Folder.Fd, Name, false, P.LinkStat, birth, hasBirth)) {
        // Only a folder that is not open or a kernel without statx leads to the path; any other
        // error is final.
        if (Folder.Fd >= 0 && errno != ENOSYS) return false;
        // The same by path.
        if (!StatByPath(P)) return false;
        // The parameter hides the method of the same name, hence "this->".
        Attributes = this->Attributes(P);
        Created = CreationTime(P);
        return true;
    }
    P.Exists = true;
    P.Stat = P.LinkStat;
    P.IsLink = S_ISLNK(P.LinkStat.st_mode);
    if (P.IsLink) {
        // Following the link replaces its birth time with the target's. For a dangling link the
        // value of the link itself would remain, so it is discarded below.
        P.Dangling = !StatEntry(Folder.Fd, Name, true, P.Stat, birth, hasBirth);
        if (P.Dangling) {
            P.Stat = P.LinkStat;
            hasBirth = false;
        }
    }
    TXattrReader xattrs(Folder.Fd, Name, P.Host);
    // A dangling link has no real path to make a key from.
    const QByteArray key = P.Dangling ? QByteArray() : StoreKeyOf(P, &Folder);
    Attributes = AttributesWith(P, xattrs, key);
    Created = CreationTimeWith(P, xattrs, key, hasBirth ? &birth : nullptr, true);
    return true;
}

DWORD TMachineFiles::SetTimes(const TChangeFolder& Folder, const QByteArray& Name, const FILETIME* Created,
                              const FILETIME* Accessed, const FILETIME* Written) {
    // A time of zero counts as not given, just like a null pointer.
    const auto given = [](const FILETIME* t) { return t && (t->dwLowDateTime || t->dwHighDateTime); };
    const int fd = OpenEntry(Folder, Name);
    if (fd < 0) return ErrorFromErrno(errno);
    DWORD error = ERROR_SUCCESS;
    if (given(Accessed) || given(Written)) {
        timespec times[2];
        // UTIME_OMIT makes futimens leave that time alone, so one of the two can be set without
        // reading the other.
        times[0] = given(Accessed) ? TimespecFromFileTime(*Accessed) : timespec{0, UTIME_OMIT};
        times[1] = given(Written) ? TimespecFromFileTime(*Written) : timespec{0, UTIME_OMIT};
        if (::futimens(fd, times) != 0) error = ErrorFromErrno(errno);
    }
    // The host has no call to set a birth time, so it is recorded beside the file, and only once
    // the other times have been set.
    if (error == ERROR_SUCCESS && given(Created)) {
        const QByteArray text = QByteArray::number(FileTimeToInt(*Created));
        const bool stored =
            !UseStore() && ::fsetxattr(fd, kCreationTime, text.constData(), size_t(text.size()), 0) == 0;
        if (!stored) {
            // errno speaks of the failed attribute write only when the store was not in use;
            // otherwise no write was tried and the store is the proper place.
            if (!UseStore() && !IsUnsupported(errno)) {
                error = ErrorFromErrno(errno);
            } else {
                if (!UseStore()) GXattrUnsupported = true;
                const QByteArray key = StoreKey(Folder.RealPath + '/' + Name);
                if (key.isEmpty())
                    error = ERROR_ACCESS_DENIED;
                else
                    FStore->SetCreated(key, FileTimeToInt(*Created));
            }
        }
    }
    ::close(fd);
    return error;
}

// Extended attributes travel with the file when the host renames it; only records in the store are
// bound to the path and must follow. Callers use this after the rename has succeeded, since it
// also drops the records of whatever stood at the new name.
void TMachineFiles::EntryRenamed(const TChangeFolder& From, const QByteArray& FromName,
                                 const TChangeFolder& To, const QByteArray& ToName) {
    if (!UseStore()) return;
    const QByteArray from = StoreKey(From.RealPath + '/' + FromName);
    const QByteArray to = StoreKey(To.RealPath + '/' + ToName);
    if (!from.isEmpty() && !to.isEmpty()) FStore->Rename(from, to);
}

// Drops the records of the entry and of everything below it; otherwise a later file of the same
// name would inherit its attributes and creation time.
void TMachineFiles::EntryRemoved(const TChangeFolder& Folder, const QByteArray& Name) {
    if (!UseStore()) return;
    const QByteArray key = StoreKey(Folder.RealPath + '/' + Name);
    if (!key.isEmpty()) FStore->Remove(key);
}
