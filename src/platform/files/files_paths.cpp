// Windows paths of a machine: parsing, WOW64 redirection, resolution to host
// paths through dosdevices with cached folder listings, and drives.
#include <QFile>
#include <algorithm>

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <shared_mutex>
#include <unordered_map>

#include "platform/files.h"
#include "platform/files_machine_internal.h"
#include "platform/machine.h"
#include "platform/own_files.h"
#include "platform/registry_api.h"

namespace {

// Turns the text of a Windows path into a host path and back. Text is parsed into a drive and
// components, redirected for 32-bit callers, then walked folder by folder from the drive's host
// root, with names matched regardless of case through folder listings. Listings and resolved
// folders are cached per process and per thread, and each use is checked against a fresh stat of
// the folder. Drive roots are read from the dosdevices links under their own lock. The short-name
// code numbers entries in the order of the sorted listing, so path lookup and path spelling agree.
thread_local bool GRedirectionOff = false;

constexpr qint64 kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970
// A listing is kept only when its folder's last change is older than this,
// so that a later change always gives the folder a new change time.
constexpr qint64 kSettleNanoseconds = 50'000'000;
// On reaching this size the shared map is emptied as a whole rather than trimmed; listings still
// in use live on through their shared pointers.
constexpr size_t kMaxCachedListings = 50000;
std::atomic<bool> GKeepListingsAtOnce{false};

// The colon is refused too, so "a.txt:b" is no valid name. A slash matters for literal paths
// alone: in other paths Parse has already turned it into a backslash.
bool IsInvalidNameChar(char16_t c, bool Literal) {
    if (c < 32) return true;
    switch (c) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'|':
        case u'?':
        case u'*':
            return true;
        case u'/':
            return Literal;
        default:
            return false;
    }
}

// Windows drops the dots and spaces that end a component, so no component can
// come out as "." or "..".
QString StripTrailing(const QString& Part) {
    QString part = Part;
    while (!part.isEmpty() && (part.endsWith(u'.') || part.endsWith(u' '))) part.chop(1);
    return part;
}

// A UTF-16 unit of a surrogate pair standing alone: no host name tells it from another.
bool HasLoneSurrogate(const QString& Part) {
    for (qsizetype i = 0; i < Part.size(); ++i) {
        const QChar c = Part[i];
        // A high unit followed by a low one is a proper pair; both are stepped over, so what
        // isSurrogate finds below stands alone.
        if (c.isHighSurrogate() && i + 1 < Part.size() && Part[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) return true;
    }
    return false;
}

// A drive may lead to "/" itself; the test gives "/a" there instead of "//a".
QByteArray JoinHost(const QByteArray& Folder, const QByteArray& Name) {
    if (Folder.endsWith('/')) return Folder + Name;
    return Folder + '/' + Name;
}

qint64 Nanoseconds(const timespec& T) {
    return qint64(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

bool SameTime(const timespec& A, const timespec& B) {
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

// Letter case is ignored, and a text not listed here, an empty one included, counts as a fixed
// disk.
UINT WineDriveType(const QString& Name) {
    const QString name = Name.toLower();
    if (name == QLatin1String("cdrom")) return DRIVE_CDROM;
    if (name == QLatin1String("floppy")) return DRIVE_REMOVABLE;
    if (name == QLatin1String("network")) return DRIVE_REMOTE;
    if (name == QLatin1String("ramdisk")) return DRIVE_RAMDISK;
    return DRIVE_FIXED;
}

// Listings by folder identity. A listing is checked against the folder's
// change times at every use, so a cached one is never stale; a thread keeps
// the listings it used in a cache of its own, so that scan threads looking
// up the same folders do not meet at a lock.
struct TDirKey {
    dev_t Dev;
    ino_t Ino;
    bool operator==(const TDirKey& O) const { return Dev == O.Dev && Ino == O.Ino; }
};
struct TDirKeyHash {
    size_t operator()(const TDirKey& K) const {
        return std::hash<quint64>()(quint64(K.Ino) * 31 + quint64(K.Dev));
    }
};
struct TCachedListing {
    timespec MTime;
    timespec CTime;
    std::shared_ptr<const TDirListing> Listing;
};
using TListingMap = std::unordered_map<TDirKey, TCachedListing, TDirKeyHash>;

struct TSharedListings {
    std::shared_mutex Lock;
    TListingMap Map;
};

// Built at first use, which C++ makes safe between threads; the map inside may be touched only
// with Lock held.
TSharedListings& SharedListings() {
    static TSharedListings listings;
    return listings;
}

thread_local TListingMap tListings;
// Checked only when a resolution begins, not on insertion, because CachedListing hands out bare
// pointers into this map that must hold until then.
constexpr size_t kMaxThreadListings = 8192;

// Both times must match. A program can set a folder's modification time back, but doing so moves
// its change time, so the pair still differs.
bool StillValid(const TCachedListing& C, const struct stat& St) {
    return SameTime(C.MTime, St.st_mtim) && SameTime(C.CTime, St.st_ctim);
}

// A listing in the caches for the folder, or nullptr. The object stays alive
// at least until this thread's next resolution begins.
const TDirListing* CachedListing(const struct stat& St) {
    // The thread's own map is asked first and needs no lock. On a miss, or when the local entry is
    // out of date, the shared map is read under a shared lock and its entry replaces the local
    // one.
    const TDirKey key{St.st_dev, St.st_ino};
    auto local = tListings.find(key);
    if (local != tListings.end() && StillValid(local->second, St)) return local->second.Listing.get();
    TCachedListing found;
    {
        TSharedListings& shared = SharedListings();
        std::shared_lock<std::shared_mutex> guard(shared.Lock);
        auto it = shared.Map.find(key);
        if (it == shared.Map.end() || !StillValid(it->second, St)) return nullptr;
        found = it->second;
    }
    // Copying the entry into the thread's map also gives the thread a share in the listing, so the
    // pointer stays good if another thread clears the shared map.
    return (tListings[key] = found).Listing.get();
}

// St must be the stat taken before the folder was read: if the folder changes during the reading,
// its new times no longer match the entry and the listing is not used again.
void RememberListing(const struct stat& St, const std::shared_ptr<const TDirListing>& Listing) {
    const TDirKey key{St.st_dev, St.st_ino};
    const TCachedListing entry{St.st_mtim, St.st_ctim, Listing};
    {
        TSharedListings& shared = SharedListings();
        std::unique_lock<std::shared_mutex> guard(shared.Lock);
        if (shared.Map.size() >= kMaxCachedListings) shared.Map.clear();
        shared.Map[key] = entry;
    }
    tListings[key] = entry;
}

}  // namespace

namespace {

// This thread's copy of the known folders of the machine it last asked about.
struct TThreadFolders {
    // Zero matches no machine, since NextFilesSerial starts at 1; a thread's first lookup
    // therefore always sets the map up for its machine.
    quint64 Serial = 0;
    QHash<QString, TKnownFolder> Map;
};
thread_local TThreadFolders tFolders;
constexpr int kMaxKnownFolders = 100000;
std::atomic<quint64> GNextSerial{1};

}  // namespace

quint64 NextFilesSerial() {
    return GNextSerial.fetch_add(1);
}

// A hit is only a hint: the folder may since have been moved or replaced, so the caller must stat
// Host and compare Dev and Ino before relying on it, as Resolve does.
bool TMachineFiles::FindFolder(const QString& Key, TKnownFolder& Folder) const {
    // Paths of two machines can read the same, such as "C:\WINDOWS", so a thread that turns to
    // another machine drops the folders of the last one.
    if (tFolders.Serial != FSerial) {
        tFolders.Map.clear();
        tFolders.Serial = FSerial;
    }
    auto local = tFolders.Map.constFind(Key);
    if (local != tFolders.Map.constEnd()) {
        Folder = local.value();
        return true;
    }
    std::shared_lock<std::shared_mutex> guard(FFolderLock);
    auto it = FFolders.constFind(Key);
    if (it == FFolders.constEnd()) return false;
    // The bytes are copied rather than shared, so this thread's later uses of Host do not touch a
    // reference count that other threads use.
    Folder = TKnownFolder{QByteArray(it->Host.constData(), it->Host.size()), it->Dev, it->Ino};
    if (tFolders.Map.size() >= kMaxKnownFolders) tFolders.Map.clear();
    tFolders.Map.insert(Key, Folder);
    return true;
}

void TMachineFiles::RememberFolder(const QString& Key, const QByteArray& Host, const struct stat& St) {
    const TKnownFolder folder{Host, St.st_dev, St.st_ino};
    {
        std::unique_lock<std::shared_mutex> guard(FFolderLock);
        if (FFolders.size() >= kMaxKnownFolders) FFolders.clear();
        FFolders.insert(Key, folder);
    }
    // When the thread's map still belongs to another machine it is left alone; FindFolder switches
    // it over at its next call.
    if (tFolders.Serial == FSerial) tFolders.Map.insert(Key, folder);
}

std::shared_ptr<const TDirListing> TMachineFiles::KnownListing(const struct stat& St) {
    // A successful CachedListing has put the entry into the thread's map, so the lookup below
    // finds it. The shared pointer returned, unlike the bare one, outlives a clearing of that map.
    if (!CachedListing(St)) return nullptr;
    return tListings[TDirKey{St.st_dev, St.st_ino}].Listing;
}

// Removes the listing from the shared map and from this thread's. Copies in other threads' maps
// stay and are judged by StillValid when those threads next use them.
void TMachineFiles::ForgetListing(const struct stat& St) {
    const TDirKey key{St.st_dev, St.st_ino};
    tListings.erase(key);
    TSharedListings& shared = SharedListings();
    std::unique_lock<std::shared_mutex> guard(shared.Lock);
    shared.Map.erase(key);
}

std::shared_ptr<const TDirListing> TMachineFiles::ReadListing(const QByteArray& HostDir,
                                                              const struct stat& DirStat) {
    // The clock is read before the folder is opened, so the age worked out below does not grow
    // with the time the reading takes.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    DIR* dir = ::opendir(HostDir.constData());
    // A folder that cannot be opened gives a null pointer, not an empty listing; callers must tell
    // the two apart.
    if (!dir) return nullptr;
    auto listing = std::make_shared<TDirListing>();
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        const QString shown = QFile::decodeName(name);
        const QString folded = FoldName(shown);
        listing->Sorted.push_back(TDirListing::TEntry{name, shown, folded, entry->d_type});
        auto found = listing->ByFolded.find(folded);
        if (found == listing->ByFolded.end()) {
            listing->ByFolded.insert(folded, name);
        } else {
            // Host names such as "a.txt" and "A.TXT" share one folded name. Resolve sees the mark
            // and tries the caller's exact spelling first, so both stay reachable; ByFolded holds
            // the bytewise smaller one as the fallback.
            listing->Collisions.insert(folded);
            if (name < found.value()) found.value() = name;  // the same one of them every time
        }
    }
    ::closedir(dir);
    // readdir promises no order. Sorting by folded name and then host name makes the order depend
    // on the names alone, which the numbers in short names rest on.
    std::sort(listing->Sorted.begin(), listing->Sorted.end(),
              [](const TDirListing::TEntry& a, const TDirListing::TEntry& b) {
                  return a.Folded != b.Folded ? a.Folded < b.Folded : a.Host < b.Host;
              });
    // A folder changed 20 ms ago has its listing returned but not kept, as a further change might
    // fall on the same time stamp; one changed 60 ms ago is past the 50 ms limit and its listing
    // is kept.
    if (GKeepListingsAtOnce.load(std::memory_order_relaxed) ||
        Nanoseconds(now) - Nanoseconds(DirStat.st_ctim) > kSettleNanoseconds)
        RememberListing(DirStat, listing);
    return listing;
}

bool KeepListingsAtOnce() {
    return GKeepListingsAtOnce.load(std::memory_order_relaxed);
}

void SetKeepListingsAtOnce(bool On) {
    GKeepListingsAtOnce = On;
}

// HKLM\Software\Wine\Drives: "d:"="cdrom" and the like.
void TMachineFiles::ReadWineDriveTypes() {
    QHash<QChar, UINT>& types = FWineDriveTypes;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wine\\Drives"), 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        QString name;
        BYTE data[256];
        DWORD size = sizeof(data), type = 0;
        const LONG result = RegEnumValueW(key, index, &name, nullptr, nullptr, &type, data, &size);
        if (result == ERROR_NO_MORE_ITEMS) break;
        // Values that are not a string or whose name is not two characters ending in a colon are
        // passed over, and the loop goes on with the next index.
        if (result != ERROR_SUCCESS || type != REG_SZ || name.size() != 2 || name[1] != u':') continue;
        // size counts bytes: "cdrom" stored with its end mark is 12 bytes, so 6 units are taken
        // and the zero at the end is cut off below.
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), int(size / 2));
        while (text.endsWith(QChar(0))) text.chop(1);
        types.insert(name[0].toUpper(), WineDriveType(text));
    }
    RegCloseKey(key);
}

bool RedirectionDisabledOnThisThread() {
    return GRedirectionOff;
}
// Changes the calling thread's state alone; whoever switches redirection off must switch it on
// again on the same thread.
void SetRedirectionDisabledOnThisThread(bool Disabled) {
    GRedirectionOff = Disabled;
}

// Works unit by unit, so the length never changes and a letter whose upper case takes two
// characters stays as it is. Surrogates are left alone, which means characters outside the basic
// plane compare by exact value. Keys of listings and of known folders are made with this function,
// so lookups must use it too.
QString FoldName(const QString& Name) {
    QString folded = Name;
    // data() detaches the copy, so writing through the pointer leaves the caller's string
    // unchanged.
    char16_t* p = reinterpret_cast<char16_t*>(folded.data());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c >= u'a' && c <= u'z') p[i] = char16_t(c - 32);
        } else if (!QChar::isSurrogate(c)) {
            p[i] = char16_t(QChar::toUpper(char32_t(c)));
        }
    }
    return folded;
}

FILETIME FileTimeFromInt(qint64 V) {
    FILETIME f;
    f.dwLowDateTime = DWORD(quint64(V) & 0xFFFFFFFFu);
    f.dwHighDateTime = DWORD(quint64(V) >> 32);
    return f;
}

qint64 FileTimeToInt(const FILETIME& F) {
    return qint64((quint64(F.dwHighDateTime) << 32) | F.dwLowDateTime);
}

FILETIME FileTimeFromTimespec(const timespec& T) {
    // Times a FILETIME cannot hold (tmpfs keeps them) come out as the nearest one it can.
    constexpr qint64 kLastSecond = std::numeric_limits<qint64>::max() / 10'000'000 - kEpochDifference;
    // The comparison includes the last whole second, because its fraction could still push the sum
    // past the largest 64-bit value.
    if (qint64(T.tv_sec) >= kLastSecond) return FileTimeFromInt(std::numeric_limits<qint64>::max());
    if (qint64(T.tv_sec) < -kEpochDifference) return FileTimeFromInt(0);
    // FILETIME counts steps of 100 ns from 1601, so 1970 with 250 ns becomes 116444736000000002;
    // the 50 ns left over are dropped.
    return FileTimeFromInt((qint64(T.tv_sec) + kEpochDifference) * 10'000'000 + T.tv_nsec / 100);
}

// The reverse of FileTimeFromTimespec to 100 ns: 116444736000000002 gives second 0 and 200 ns.
// Times between 1601 and 1970 give negative seconds with a fraction that still counts forward.
timespec TimespecFromFileTime(const FILETIME& F) {
    const qint64 v = FileTimeToInt(F);
    timespec t{};
    qint64 seconds = v / 10'000'000 - kEpochDifference;
    qint64 rest = v % 10'000'000;
    t.tv_sec = time_t(seconds);
    t.tv_nsec = long(rest * 100);
    return t;
}

// Many host errors fall together into access denied, so the host's reason cannot be read back from
// the result. NotFound lets the caller choose the code for ENOENT, as when the missing thing is a
// folder on the way.
DWORD ErrorFromErrno(int Errno, DWORD NotFound) {
    switch (Errno) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return NotFound;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ELOOP:
        case EBUSY:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        default:
            return ERROR_GEN_FAILURE;
    }
}

QString TWinPath::Text() const {
    QString text = QString(Drive) + QLatin1String(":\\");
    text += Parts.join(u'\\');
    return text;
}

// Works on text alone and never asks the host. Relative forms are completed with the current
// folder and parsed again, so "." and ".." are settled over the whole path. Out is filled as
// parsing goes and may hold some components after an error; use it only on ERROR_SUCCESS.
DWORD TMachineFiles::Parse(const QString& Path, TWinPath& Out, bool WildcardLast) const {
    Out = TWinPath();
    if (Path.isEmpty()) return ERROR_PATH_NOT_FOUND;
    bool literal = false;
    QString rest = Path;
    // Tested before slashes are turned, so only the spelling with backslashes makes a path
    // literal. Literal paths skip the trimming of dots and spaces and the handling of "." and
    // "..".
    if (rest.startsWith(QLatin1String("\\\\?\\")) || rest.startsWith(QLatin1String("\\??\\"))) {
        literal = true;
        rest = rest.mid(4);
        if (rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive)) return ERROR_BAD_NETPATH;
    } else {
        rest.replace(u'/', u'\\');
        // Must come before the test for two backslashes, which would report a device path as a
        // network path.
        if (rest.startsWith(QLatin1String("\\\\.\\"))) return ERROR_PATH_NOT_FOUND;
        if (rest.startsWith(QLatin1String("\\\\"))) return ERROR_BAD_NETPATH;
    }
    QString tail;
    // isLetter also accepts letters outside ASCII, hence the limit on the code; a drive is one of
    // A to Z.
    const bool hasDrive =
        rest.size() >= 2 && rest[1] == u':' && rest[0].unicode() < 0x80 && rest[0].isLetter();
    if (hasDrive) {
        Out.Drive = rest[0].toUpper();
        tail = rest.mid(2);
        if (!literal && !tail.startsWith(u'\\')) {
            // Drive-relative: against the current folder when it is on that drive, else the root.
            const QString current = CurrentDirectory();
            // With "C:\a" current, "C:x" becomes "C:\a\x". "D:x" skips this and is taken as
            // "D:\x", and a bare "C:" becomes the drive's root.
            if (current[0].toUpper() == Out.Drive && !tail.isEmpty())
                return Parse(current + u'\\' + tail, Out, WildcardLast);
        }
    } else if (literal) {
        return ERROR_INVALID_NAME;
    } else if (rest.startsWith(u'\\')) {
        // A path such as "\a" has no drive of its own and takes that of the current folder.
        Out.Drive = CurrentDirectory()[0].toUpper();
        tail = rest;
    } else {
        return Parse(CurrentDirectory() + u'\\' + rest, Out, WildcardLast);
    }
    // Skipping empty parts makes doubled and trailing backslashes harmless: "C:\a\\b\" gives the
    // components "a" and "b".
    const QStringList parts = tail.split(u'\\', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        QString part = parts[i];
        if (literal) {
            // A literal path is taken as it stands; its "." and ".." are no names of anything.
            if (part == QLatin1String(".") || part == QLatin1String("..")) return ERROR_INVALID_NAME;
        } else {
            if (part == QLatin1String(".")) continue;
            if (part == QLatin1String("..")) {
                // At the root ".." changes nothing, so "C:\a\..\..\b" is "C:\b" and a path cannot
                // climb above its drive.
                if (!Out.Parts.isEmpty()) Out.Parts.removeLast();
                continue;
            }
            part = StripTrailing(part);
            // A component of nothing but dots and spaces, such as "...", is dropped from the path
            // rather than refused.
            if (part.isEmpty()) continue;
        }
        if (part.size() > 255 || HasLoneSurrogate(part)) return ERROR_INVALID_NAME;
        for (const QChar c : part) {
            const char16_t u = c.unicode();
            // Wildcards pass in the last component only, so "C:\a*\b" fails even with WildcardLast
            // set.
            if ((u == u'*' || u == u'?') && WildcardLast && last) continue;
            if (IsInvalidNameChar(u, literal)) return ERROR_INVALID_NAME;
        }
        Out.Parts.append(part);
    }
    return ERROR_SUCCESS;
}

// Apply it once to a path as the caller named it. In a 32-bit process "Sysnative" becomes
// "System32", and a second pass would carry that on to "SysWOW64".
void TMachineFiles::Redirect(TWinPath& P) const {
    if (GRedirectionOff || !FMachine.Is64Bit()) return;
    // A 64-bit process (a machine without its 32-bit half) sees the folders as they are;
    // a path named through Sysnative still reaches the native folder.
    const bool wow64 = FMachine.Wow64Process();
    const TWinPath& windows = FWindowsPath;
    if (windows.Drive.isNull()) return;
    const int n = int(windows.Parts.size());
    // Something must follow the Windows folder: that folder itself, and paths on other drives, are
    // never redirected.
    if (P.Drive != windows.Drive || P.Parts.size() <= n) return;
    for (int i = 0; i < n; ++i)
        if (FoldName(P.Parts[i]) != FoldName(windows.Parts[i])) return;
    const QString next = FoldName(P.Parts[n]);
    const QString sub = P.Parts.size() > n + 1 ? FoldName(P.Parts[n + 1]) : QString();
    if (!wow64) {
        if (next == QLatin1String("SYSNATIVE")) P.Parts[n] = QStringLiteral("System32");
        return;
    }
    if (next == QLatin1String("SYSTEM32")) {
        static const QStringList kExempt = {QStringLiteral("CATROOT"), QStringLiteral("CATROOT2"),
                                            QStringLiteral("DRIVERSTORE"), QStringLiteral("LOGFILES"),
                                            QStringLiteral("SPOOL")};
        if (kExempt.contains(sub)) return;
        // For a 32-bit process "System32\drivers\etc\hosts" stays native, while
        // "System32\drivers\x.sys" goes to SysWOW64.
        if (sub == QLatin1String("DRIVERS") && P.Parts.size() > n + 2 &&
            FoldName(P.Parts[n + 2]) == QLatin1String("ETC"))
            return;
        P.Parts[n] = QStringLiteral("SysWOW64");
    } else if (next == QLatin1String("SYSNATIVE")) {
        P.Parts[n] = QStringLiteral("System32");
    } else if (next == QLatin1String("LASTGOOD") && sub == QLatin1String("SYSTEM32")) {
        P.Parts[n + 1] = QStringLiteral("SysWOW64");
    } else if (next == QLatin1String("REGEDIT.EXE") && P.Parts.size() == n + 1) {
        // Here a component is added rather than replaced: "C:\windows\regedit.exe" becomes
        // "C:\windows\SysWOW64\regedit.exe". The size test keeps a folder of that name, with
        // something below it, out of this.
        P.Parts.insert(n, QStringLiteral("SysWOW64"));
    }
}

// The result is already redirected, so a 32-bit caller must not send it through Redirect again.
QString TMachineFiles::NativePath(const QString& Path) const {
    TWinPath parsed;
    if (Parse(Path, parsed) != ERROR_SUCCESS) return Path;
    Redirect(parsed);
    return parsed.Text();
}

DWORD TMachineFiles::Resolve(const QString& Path, TResolvedPath& Out, bool WildcardLast) {
    TWinPath parsed;
    const DWORD error = Parse(Path, parsed, WildcardLast);
    if (error != ERROR_SUCCESS) return error;
    Redirect(parsed);
    return Resolve(parsed, Out);
}

// Walks the components from the drive root, or from the parent folder when that is known. current
// and st always describe the same folder and must move together, since st is what finds and checks
// the folder's listing. Path must have been redirected already. A missing last component is a
// success with Exists false.
DWORD TMachineFiles::Resolve(const TWinPath& Path, TResolvedPath& Out) {
    Out = TResolvedPath();
    Out.Path = Path;
    // The one place where the thread's listings are cleared for size: no pointer from
    // CachedListing is in use on this thread yet.
    if (tListings.size() > kMaxThreadListings) tListings.clear();
    QByteArray current;
    struct stat st {};
    // The folder that holds the entry, when it was resolved before and is still the same folder.
    const int count = int(Path.Parts.size());
    QString folderKey = QString(Path.Drive) + u':';
    // The key names the parent, not the entry: for "C:\Program Files\a.txt" it is "C:\PROGRAM
    // FILES", so files of one folder share a single cache entry.
    for (int i = 0; i + 1 < count; ++i) folderKey += u'\\' + FoldName(Path.Parts[i]);
    int first = 0;
    TKnownFolder known;
    // One stat stands in for the whole walk. Device and inode must still match, or a folder put in
    // the old one's place would be taken for it; on a mismatch the walk starts again from the
    // root.
    if (count > 1 && FindFolder(folderKey, known) && ::stat(known.Host.constData(), &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_dev == known.Dev && st.st_ino == known.Ino) {
        current = known.Host;
        // Only the last component is left to look up.
        first = count - 1;
    } else {
        current = DriveRoot(Path.Drive);
        if (current.isEmpty() || ::stat(current.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
    }
    if (Path.IsRoot()) {
        Out.Host = current;
        Out.Exists = true;
        Out.LinkStat = Out.Stat = st;
        return ERROR_SUCCESS;
    }
    for (int i = first; i < count; ++i) {
        const bool last = i == count - 1;
        // The host is never asked for "." or "..": they would climb out of the drive.
        if (Path.Parts[i] == QLatin1String(".") || Path.Parts[i] == QLatin1String("..") ||
            Path.Parts[i].isEmpty())
            return ERROR_INVALID_NAME;
        const QString folded = FoldName(Path.Parts[i]);
        // Here current is the parent folder, reached by a full walk. It is remembered before the
        // entry is looked up, so asking for absent files gains from it as well.
        if (last && first == 0 && count > 1) RememberFolder(folderKey, current, st);
        // The component's host name: from a cached listing when there is one, else the exact
        // spelling first, as Wine looks, and the folder's listing when that is absent.
        QByteArray name;
        struct stat link {};
        int result = -1;
        const TDirListing* listing = CachedListing(st);
        // A valid listing without collisions settles the matter alone: when the name is not in it,
        // name stays empty and the component counts as absent without a call to the host.
        if (listing && !listing->Collisions.contains(folded)) {
            const auto found = listing->ByFolded.constFind(folded);
            if (found != listing->ByFolded.constEnd()) {
                name = QByteArray(found->constData(),
                                  found->size());  // a copy of its own, shared with no thread
                result = ::lstat(JoinHost(current, name).constData(), &link);
            }
        } else {
            name = QFile::encodeName(Path.Parts[i]);
            result = ::lstat(JoinHost(current, name).constData(), &link);
            // Other failures, such as a refused access, keep their errno and are reported below;
            // reading the listing would only hide them.
            if (result != 0 && errno == ENOENT) {
                const auto fresh = Listing(current, st);
                name = fresh ? fresh->ByFolded.value(folded) : QByteArray();
                if (!name.isEmpty()) result = ::lstat(JoinHost(current, name).constData(), &link);
            }
        }
        // Reached only when the lookup by name found nothing, so an entry really called "PROGRA~1"
        // wins over a long name whose short form is the same.
        if (result != 0 && name.isEmpty() && folded.contains(u'~')) {
            // An 8.3 name ("PROGRA~1") stands for the entry that Windows gives that short name.
            const auto fresh = Listing(current, st);
            name = fresh ? HostNameOfShortName(*fresh, folded) : QByteArray();
            if (!name.isEmpty()) result = ::lstat(JoinHost(current, name).constData(), &link);
        }
        if (result != 0) {
            // An empty name means a listing had no match. errno may then be left over from some
            // other call, so it is not read.
            const int error = name.isEmpty() ? ENOENT : errno;
            if (error != ENOENT) return error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error);
            if (!last) return ERROR_PATH_NOT_FOUND;
            // The caller's spelling becomes the host name, so an entry created at Host gets the
            // letter case the caller wrote.
            Out.Name = QFile::encodeName(Path.Parts[i]);
            Out.Host = JoinHost(current, Out.Name);
            Out.ParentHost = current;
            return ERROR_SUCCESS;
        }
        const QByteArray candidate = JoinHost(current, name);
        struct stat target = link;
        const bool isLink = S_ISLNK(link.st_mode);
        // stat follows the link and lstat did not; a failure for whatever reason, a target that
        // cannot be reached included, counts as dangling.
        const bool dangling = isLink && ::stat(candidate.constData(), &target) != 0;
        if (!last) {
            if (dangling || !S_ISDIR(target.st_mode)) return ERROR_PATH_NOT_FOUND;
            // The path through the link is kept rather than its real path, so Host may run through
            // links; only the identity in st is that of the target.
            current = candidate;
            st = target;
            continue;
        }
        Out.Host = candidate;
        Out.ParentHost = current;
        Out.Name = name;
        Out.Exists = true;
        Out.IsLink = isLink;
        Out.Dangling = dangling;
        Out.LinkStat = link;
        // After a failed stat the content of target is not to be relied on, so the link's own data
        // is used.
        Out.Stat = dangling ? link : target;
    }
    return ERROR_SUCCESS;
}

std::shared_ptr<const TDirListing> TMachineFiles::Listing(const QByteArray& HostDir,
                                                          const struct stat& DirStat) {
    if (auto known = KnownListing(DirStat)) return known;
    return ReadListing(HostDir, DirStat);
}

// The folder is identified through its open descriptor, so the right listing is dropped even if
// the path has been renamed meanwhile.
void TMachineFiles::Changed(const TChangeFolder& Folder) {
    struct stat st {};
    if (Folder.Fd >= 0 && ::fstat(Folder.Fd, &st) == 0) ForgetListing(st);
}

// Needs FDriveLock held, as it rebuilds both drive lists in place.
void TMachineFiles::ReadDrives() {
    FDriveRoots.clear();
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        const QByteArray link = FDosDevices + '/' + char(letter) + ':';
        struct stat st {};
        // lstat asks for the link itself, so a drive whose target is gone is still entered, with
        // an empty root. It then has a drive type, but Resolve finds no folder on it.
        if (::lstat(link.constData(), &st) != 0) continue;
        char real[PATH_MAX];
        const QChar upper = QChar(letter).toUpper();
        FDriveRoots.insert(upper, ::realpath(link.constData(), real) ? QByteArray(real) : QByteArray());
    }
    // A drive that leads to the machine folder itself, or into its own files, gives no place for changes.
    FChangeRoots.clear();
    for (const QByteArray& root : std::as_const(FDriveRoots)) {
        // The slash test keeps a neighbour out: with the machine at "/m/one", "/m/one2/c" begins
        // with the same text but lies outside. The size test comes first so that the index is
        // within the text.
        if (root.size() <= FRoot.size() + 1 || !root.startsWith(FRoot) || root[FRoot.size()] != '/') continue;
        const QByteArray below = root.mid(FRoot.size() + 1);
        if (!IsMachineOwnEntry(below.left(below.indexOf('/')))) FChangeRoots.append(root);
    }
    FDrivesRead = true;
}

QByteArray TMachineFiles::DriveRoot(QChar Letter) {
    std::lock_guard<std::mutex> guard(FDriveLock);
    if (!FDrivesRead) ReadDrives();
    return FDriveRoots.value(Letter.toUpper());
}

// Reads the links anew at each call, unlike DriveRoot and DriveType, so a drive added or removed
// while running shows up here and then in the others.
DWORD TMachineFiles::LogicalDrives() {
    std::lock_guard<std::mutex> guard(FDriveLock);
    ReadDrives();
    DWORD mask = 0;
    for (auto it = FDriveRoots.begin(); it != FDriveRoots.end(); ++it)
        mask |= 1u << (it.key().unicode() - u'A');
    // Drives from the machine's facts count even without a dosdevices link. Bit 0 is A, so C and D
    // alone give 12.
    for (const TMachineDrive& drive : FMachine.Facts().Drives) mask |= 1u << (drive.Letter.unicode() - u'A');
    return mask;
}

UINT TMachineFiles::DriveType(QChar Letter) {
    const QChar upper = Letter.toUpper();
    if (upper < u'A' || upper > u'Z') return DRIVE_NO_ROOT_DIR;
    // The machine's facts come first, ahead of the dosdevices link and the type set in the
    // registry.
    if (const TMachineDrive* drive = FMachine.Facts().Drive(upper)) return drive->Type;
    std::lock_guard<std::mutex> guard(FDriveLock);
    if (!FDrivesRead) ReadDrives();
    if (!FDriveRoots.contains(upper)) return DRIVE_NO_ROOT_DIR;
    return FWineDriveTypes.value(upper, DRIVE_FIXED);
}

QString TMachineFiles::CurrentDirectory() const {
    std::lock_guard<std::mutex> guard(FCurrentDirLock);
    return FCurrentDir;
}

// Stores the text unchecked. Parse reads its first character as the drive and puts relative paths
// behind it, so Path must be a full path with a drive letter.
void TMachineFiles::SetCurrentDirectory(const QString& Path) {
    std::lock_guard<std::mutex> guard(FCurrentDirLock);
    FCurrentDir = Path;
}

QString TMachineFiles::WindowsPathOf(const QByteArray& HostPath) {
    char real[PATH_MAX];
    // Drive roots are real paths, so the path must be one too for the comparison. One that does
    // not exist cannot be resolved and is compared as given.
    QByteArray path = ::realpath(HostPath.constData(), real) ? QByteArray(real) : HostPath;
    QHash<QChar, QByteArray> roots;
    {
        std::lock_guard<std::mutex> guard(FDriveLock);
        if (!FDrivesRead) ReadDrives();
        // Working on a copy lets the lock go before the search.
        roots = FDriveRoots;
    }
    QChar best;
    QByteArray bestRoot;
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        const QByteArray& root = it.value();
        if (root.isEmpty() || root.size() <= bestRoot.size()) continue;
        // With drives at "/" and "/m/c", the path "/m/c/a.txt" lies in both and the longer root
        // wins, giving "a.txt" at that drive's root. The added slash keeps "/m/cd" from matching
        // "/m/c".
        const bool holds = path == root || root == "/" || path.startsWith(root + '/');
        if (holds) {
            best = it.key();
            bestRoot = root;
        }
    }
    // No drive holds the path: the result is an empty string.
    if (best.isNull()) return {};
    QByteArray rest = path.mid(bestRoot == "/" ? 1 : bestRoot.size());
    while (rest.startsWith('/')) rest.remove(0, 1);
    QString text = QString(best) + QLatin1String(":\\") + QFile::decodeName(rest);
    text.replace(u'/', u'\\');
    return text;
}

// --- 8.3 names ---------------------------------------------------------------

namespace {

// Printable ASCII that an 8.3 name may hold. The dot is left out because callers treat it apart,
// and lower case is not refused, so names should come folded.
bool IsShortNameLetter(char16_t C) {
    if (C < 0x21 || C >= 0x7F) return false;
    return !QStringView(u"\"*+,/:;<=>?[\\]|.").contains(QChar(C));
}

// The stem of a long name's short name: the base's letters (at most six are
// used) and the extension's first three, both folded.
void ShortStem(const QString& Folded, QString& Base, QString& Extension) {
    Base.clear();
    Extension.clear();
    const qsizetype dot = Folded.lastIndexOf(u'.');
    // A dot at the very start begins no extension: ".PROFILE" is all base, and with its dot
    // dropped gives "PROFILE".
    const QString base = dot > 0 ? Folded.left(dot) : Folded;
    const QString ext = dot > 0 ? Folded.mid(dot + 1) : QString();
    for (const QChar c : base) {
        if (c == u' ' || c == u'.') continue;
        // Forbidden ASCII becomes "_" and letters beyond ASCII are kept, so "A+B.HTML" gives the
        // base "A_B" and the extension "HTM".
        Base += IsShortNameLetter(c.unicode()) || c.unicode() >= 0x80 ? c : QChar(u'_');
    }
    for (const QChar c : ext) {
        if (c == u' ' || c == u'.') continue;
        if (Extension.size() == 3) break;
        Extension += IsShortNameLetter(c.unicode()) || c.unicode() >= 0x80 ? c : QChar(u'_');
    }
}

// Every entry's short name, in listing order, until Stop says enough.
template <typename TStop>
void WalkShortNames(const TDirListing& Listing, TStop Stop) {
    // Names that are their own short names are gathered first, wherever they sort, so that no made
    // name can take one of them. The numbers depend on the whole listing: an entry added earlier
    // in the order can shift those after it, so a made name holds only for this state of the
    // folder.
    QSet<QString> taken;
    for (const TDirListing::TEntry& entry : Listing.Sorted)
        if (FitsEightDotThree(entry.Folded)) taken.insert(entry.Folded);
    QHash<QString, int> numbers;
    for (const TDirListing::TEntry& entry : Listing.Sorted) {
        if (FitsEightDotThree(entry.Folded)) {
            if (Stop(entry, entry.Folded)) return;
            continue;
        }
        QString base, ext;
        ShortStem(entry.Folded, base, ext);
        // A base of only blanks and dots leaves nothing, so " .TXT" becomes "_~1.TXT".
        if (base.isEmpty()) base = QStringLiteral("_");
        const QString stem = base.left(6) + u'.' + ext;
        // Each stem counts on its own. "PROGRAM FILES" and "PROGRAM FILES (X86)" share "PROGRA."
        // and become "PROGRA~1" and "PROGRA~2".
        int& number = numbers[stem];
        QString name;
        do {
            ++number;
            const QString digits = QString::number(number);
            // The base gives way as the number grows, keeping eight characters: number 9 gives
            // "PROGRA~9", number 10 "PROGR~10".
            name = base.left(qMax(1, 7 - int(digits.size()))) + u'~' + digits;
            if (!ext.isEmpty()) name += u'.' + ext;
        } while (taken.contains(name));
        // A shortened base can meet the name of another stem, so made names are reserved as well.
        taken.insert(name);
        if (Stop(entry, name)) return;
    }
}

}  // namespace

bool FitsEightDotThree(const QString& Folded) {
    if (Folded.isEmpty() || Folded == QLatin1String(".") || Folded == QLatin1String("..")) return false;
    const qsizetype dot = Folded.indexOf(u'.');
    // Two dots or more never fit; with none, both searches give -1 and the test passes.
    if (dot != Folded.lastIndexOf(u'.')) return false;
    const qsizetype baseLength = dot < 0 ? Folded.size() : dot;
    const qsizetype extLength = dot < 0 ? 0 : Folded.size() - dot - 1;
    // "A.TXT" fits, while ".TXT" has no base and "A." an empty extension, so both get a made name.
    if (baseLength < 1 || baseLength > 8 || extLength > 3 || (dot >= 0 && extLength == 0)) return false;
    for (const QChar c : Folded) {
        if (c == u'.') continue;
        if (c == u'~') continue;
        if (!IsShortNameLetter(c.unicode())) return false;
    }
    return true;
}

// Whether a name has the shape of a made short name: one to seven letters,
// "~" and digits (eight at most together), and an extension of up to three.
bool HasShortNameShape(const QString& Folded) {
    const qsizetype tilde = Folded.indexOf(u'~');
    const qsizetype dot = Folded.indexOf(u'.');
    const qsizetype baseEnd = dot < 0 ? Folded.size() : dot;
    // For "PROGRA~1" the tilde is at 6 and the base ends at 8, which passes. The 4 allows for the
    // dot and three letters.
    if (tilde < 1 || tilde + 1 >= baseEnd || baseEnd > 8 || Folded.size() - baseEnd > 4) return false;
    for (qsizetype i = tilde + 1; i < baseEnd; ++i)
        if (Folded[i] < u'0' || Folded[i] > u'9') return false;
    return true;
}

QByteArray HostNameOfShortName(const TDirListing& Listing, const QString& Folded) {
    // Most names are turned away by shape alone, which spares the numbering of the whole folder.
    if (!HasShortNameShape(Folded)) return {};
    QByteArray found;
    WalkShortNames(Listing, [&](const TDirListing::TEntry& Entry, const QString& Short) {
        if (Short != Folded) return false;
        found = Entry.Host;
        return true;
    });
    return found;
}

QString ShortNameInListing(const TDirListing& Listing, const QByteArray& Host) {
    QString found;
    WalkShortNames(Listing, [&](const TDirListing::TEntry& Entry, const QString& Short) {
        // Compares host names, since two entries may share a folded name but have different short
        // names.
        if (Entry.Host != Host) return false;
        found = Short;
        return true;
    });
    return found;
}

// Goes down one component at a time, resolving both the folder and the entry and then taking the
// entry's spelling from the folder's listing. Out stays empty on an error.
DWORD TMachineFiles::SpellPath(const QString& Path, bool Short, QString& Out) {
    Out.clear();
    TWinPath parsed;
    DWORD error = Parse(Path, parsed);
    if (error != ERROR_SUCCESS) return error;
    TWinPath prefix;
    prefix.Drive = parsed.Drive;
    QString spelled = QString(parsed.Drive) + QLatin1String(":");
    for (const QString& part : parsed.Parts) {
        TResolvedPath folder;
        // prefix stays as the caller named it and only copies are redirected; redirecting it in
        // place would redirect the same folders again at each further component.
        TWinPath redirected = prefix;
        Redirect(redirected);
        error = Resolve(redirected, folder);
        if (error != ERROR_SUCCESS) return error;
        if (!folder.Exists || !folder.IsDir()) return ERROR_PATH_NOT_FOUND;
        prefix.Parts.append(part);
        TWinPath entryPath = prefix;
        Redirect(entryPath);
        TResolvedPath entry;
        error = Resolve(entryPath, entry);
        if (error != ERROR_SUCCESS) return error;
        if (!entry.Exists) return ERROR_FILE_NOT_FOUND;
        const auto listing = Listing(folder.Host, folder.Stat);
        if (!listing) return ERROR_ACCESS_DENIED;
        QString name;
        for (const TDirListing::TEntry& e : listing->Sorted)
            if (e.Host == entry.Name) {
                name = e.Name;
                break;
            }
        if (name.isEmpty()) return ERROR_FILE_NOT_FOUND;
        // A folder that redirection put in the place of the one named keeps the name given.
        if (!part.contains(u'~') && FoldName(name) != FoldName(part)) name = part;
        if (Short) {
            const QString folded = FoldName(name);
            // A name that already fits keeps the letter case of the listing; a made short name
            // comes out in upper case.
            name = FitsEightDotThree(folded) ? name : ShortNameInListing(*listing, entry.Name);
        }
        spelled += u'\\' + name;
    }
    // Without components the loop adds no backslash, and "C:" alone would mean the current folder
    // of the drive instead of its root.
    if (parsed.Parts.isEmpty()) spelled += u'\\';
    Out = spelled;
    return ERROR_SUCCESS;
}
