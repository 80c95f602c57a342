#pragma once
// The file side of one machine: Windows paths parsed and resolved to host
// paths (cached listings, WOW64 redirection), attributes and times as Wine
// keeps them, and the machine boundary that every change passes. The
// Win32-shaped calls of files.h are thin layers over this class.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <sys/stat.h>

#include "platform/win_types.h"

class TMachine;

// A Windows path taken apart: drive letter (upper case) and components.
struct TWinPath {
    QChar Drive;
    QStringList Parts;
    QString Text() const;  // "C:\a\b"; "C:\" for the root
    bool IsRoot() const { return Parts.isEmpty(); }
};

// Where a Windows path leads on the host.
struct TResolvedPath {
    TWinPath Path;          // after redirection
    QByteArray Host;        // the entry's host path
    QByteArray ParentHost;  // the host folder that holds the entry; empty for a drive root
    QByteArray Name;        // the entry's host name (the caller's spelling when absent)
    bool Exists = false;
    bool IsLink = false;      // the entry itself is a symbolic link
    bool Dangling = false;    // ... whose target does not exist
    struct stat LinkStat {};  // the entry itself (lstat)
    struct stat Stat {};      // what it leads to (stat); equals LinkStat for a non-link
    bool IsDir() const { return Exists && !Dangling && S_ISDIR(Stat.st_mode); }
};

// The names of one host folder, for matching without regard to case.
struct TDirListing {
    struct TEntry {
        QByteArray Host;     // the host name
        QString Name;        // ... as Windows shows it
        QString Folded;      // ... folded for comparing
        unsigned char Type;  // the kind readdir told (DT_DIR, DT_REG, DT_LNK, DT_UNKNOWN, ...)
    };
    QHash<QString, QByteArray> ByFolded;  // folded name -> host name
    QSet<QString> Collisions;             // folded names that more than one host name has
    std::vector<TEntry> Sorted;           // every entry, by folded name, then host name
};

// Whether attributes are read relative to an open folder (newer kernels) or
// through each entry's path. The first is chosen when the kernel has it; tests
// switch it off to exercise the path the older kernels take.
bool RelativeXattrCalls();
void SetRelativeXattrCalls(bool On);

// Whether a folder's listing is kept as soon as it is read. Normally it is kept
// only once the folder has stayed unchanged for a while, so that a later change
// always gives the folder a new change time; tests switch this on to exercise
// the kept listings, in folders that do not change after they are listed.
bool KeepListingsAtOnce();
void SetKeepListingsAtOnce(bool On);

// A host folder opened once to describe many of its entries.
class TOpenFolder {
public:
    TOpenFolder() = default;
    ~TOpenFolder();
    TOpenFolder(const TOpenFolder&) = delete;
    TOpenFolder& operator=(const TOpenFolder&) = delete;
    // Opens Host when it still is the folder St describes; false otherwise.
    bool Open(const QByteArray& Host, const struct stat& St);
    int Fd = -1;
    QByteArray Host;
    QByteArray Real;  // its real path, once asked for
    bool RealRead = false;
};

class TXattrReader;

// A machine folder opened for a change, its place checked to lie inside the machine.
class TChangeFolder {
public:
    TChangeFolder() = default;
    ~TChangeFolder();
    TChangeFolder(const TChangeFolder&) = delete;
    TChangeFolder& operator=(const TChangeFolder&) = delete;
    int Fd = -1;
    QByteArray RealPath;
};

class TAttributeStore;

// A host folder a Windows folder resolved to, with its identity, checked at every use.
struct TKnownFolder {
    QByteArray Host;
    dev_t Dev = 0;
    ino_t Ino = 0;
};

class TMachineFiles {
public:
    TMachineFiles(TMachine& Machine, bool AttributesInFile);
    ~TMachineFiles();

    TMachine& Machine() { return FMachine; }
    const QByteArray& Root() const { return FRoot; }

    // Parsing and resolving. Parse fails with ERROR_INVALID_NAME, ERROR_PATH_NOT_FOUND or
    // ERROR_BAD_NETPATH; with WildcardLast the last component may hold "*" and "?".
    DWORD Parse(const QString& Path, TWinPath& Out, bool WildcardLast = false) const;
    // WOW64 redirection of the calling thread applied to a parsed path.
    void Redirect(TWinPath& Path) const;
    // The path as a 64-bit process of the machine names the same file: the
    // calling thread's redirection applied (a 32-bit program's
    // "C:\windows\system32\x.exe" is "C:\windows\SysWOW64\x.exe", its
    // "C:\windows\Sysnative\x.exe" is "C:\windows\System32\x.exe"). A path
    // that does not parse is given back unchanged.
    QString NativePath(const QString& Path) const;
    // ERROR_SUCCESS when every folder on the way exists (the entry itself may be
    // absent: Exists tells), ERROR_PATH_NOT_FOUND when a folder is missing.
    DWORD Resolve(const TWinPath& Path, TResolvedPath& Out);
    // Parse, redirect and resolve.
    DWORD Resolve(const QString& Path, TResolvedPath& Out, bool WildcardLast = false);
    // The listing of a host folder (stat of the folder given), from the cache while the folder is
    // unchanged. Listings are cached per process and per thread, by the folder's identity, and
    // checked against its change times at every use.
    std::shared_ptr<const TDirListing> Listing(const QByteArray& HostDir, const struct stat& DirStat);
    // The path with each component spelled as its folder lists it: the long
    // names (Short false) or the 8.3 names (Short true). ERROR_SUCCESS, or the
    // error of the first component that is missing.
    DWORD SpellPath(const QString& Path, bool Short, QString& Out);

    // Drives: the host folder of a drive's root (links resolved), empty when it has none.
    QByteArray DriveRoot(QChar Letter);
    DWORD LogicalDrives();
    UINT DriveType(QChar Letter);

    // Attributes and times of an existing entry.
    DWORD Attributes(const TResolvedPath& P);
    DWORD SetAttributes(const TResolvedPath& P, DWORD Attributes);
    FILETIME CreationTime(const TResolvedPath& P);
    // An entry of an open folder resolved and described as Resolve, Attributes and
    // CreationTime would give it, with calls relative to the folder; false when it is gone.
    bool DescribeEntry(TOpenFolder& Folder, const QByteArray& Name, TResolvedPath& P, DWORD& Attributes,
                       FILETIME& Created);
    // Times of a change folder's entry; a null time stays.
    DWORD SetTimes(const TChangeFolder& Folder, const QByteArray& Name, const FILETIME* Created,
                   const FILETIME* Accessed, const FILETIME* Written);
    // Keeps the Windows attribute bits of an entry (not read-only, not directory).
    DWORD WriteDosBits(const TChangeFolder& Folder, const QByteArray& Name, bool IsDir, DWORD Bits);
    DWORD ReadDosBits(const QByteArray& HostPath, bool& Present);

    // The boundary. Changing an entry itself (create, delete, rename): its
    // folder must lie inside the machine, and so must a link's target.
    DWORD PrepareEntryChange(const TResolvedPath& P, TChangeFolder& Folder, QByteArray& Name);
    // Changing what the entry is (content, attributes, times): the link followed.
    DWORD PrepareTargetChange(const TResolvedPath& P, TChangeFolder& Folder, QByteArray& Name);
    bool Inside(const QByteArray& RealPath) const;
    // ERROR_ACCESS_DENIED when the way to P's folder leaves the drives (see ChangeAllowed).
    DWORD CheckRoute(const TResolvedPath& P);
    // Whether a change may land at RealPath (links resolved): inside the folder of a drive
    // that lies in the machine folder, never on the machine's own files.
    bool ChangeAllowed(const QByteArray& RealPath);
    // After a change in a folder: its listing is read again.
    void Changed(const TChangeFolder& Folder);
    // Attribute records of the machine's own file follow renames and deletions.
    void EntryRenamed(const TChangeFolder& From, const QByteArray& FromName, const TChangeFolder& To,
                      const QByteArray& ToName);
    void EntryRemoved(const TChangeFolder& Folder, const QByteArray& Name);

    // The current folder of the process.
    QString CurrentDirectory() const;
    void SetCurrentDirectory(const QString& Path);

    // The Windows path of a host path, through the innermost drive that holds it.
    QString WindowsPathOf(const QByteArray& HostPath);

    // Reads the machine's own attribute file; false when it is damaged.
    bool LoadStore(QString& Error);
    bool Flush(QString& Error);

private:
    TMachine& FMachine;
    QByteArray FRoot;  // the machine folder, links resolved
    QByteArray FDosDevices;
    std::unique_ptr<TAttributeStore> FStore;
    bool FAttributesInFile;

    mutable std::mutex FDriveLock;
    QHash<QChar, QByteArray> FDriveRoots;  // letter -> real host root ("" when none)
    QList<QByteArray> FChangeRoots;        // the drive roots that changes may reach
    bool FDrivesRead = false;
    QHash<QChar, UINT> FWineDriveTypes;  // HKLM\Software\Wine\Drives

    mutable std::mutex FCurrentDirLock;
    QString FCurrentDir = QStringLiteral("C:\\");

    TWinPath FWindowsPath;  // the Windows folder, for redirection

    // Folders already resolved, by folded Windows path, such as "C:\\PROGRAM FILES\\VENDOR".
    quint64 FSerial;  // tells this machine's folders from another's in the threads' caches
    mutable std::shared_mutex FFolderLock;
    QHash<QString, TKnownFolder> FFolders;
    bool FindFolder(const QString& Key, TKnownFolder& Folder) const;
    void RememberFolder(const QString& Key, const QByteArray& Host, const struct stat& St);

    void ReadDrives();
    void ReadWineDriveTypes();
    std::shared_ptr<const TDirListing> KnownListing(const struct stat& St);
    std::shared_ptr<const TDirListing> ReadListing(const QByteArray& HostDir, const struct stat& DirStat);
    void ForgetListing(const struct stat& St);
    bool UseStore() const;
    QByteArray StoreKeyOf(const TResolvedPath& P, TOpenFolder* Folder) const;
    DWORD AttributesWith(const TResolvedPath& P, TXattrReader& Xattrs, const QByteArray& Key);
    // Birth: the entry's (followed) birth time when already known, null when it is to be read.
    FILETIME CreationTimeWith(const TResolvedPath& P, TXattrReader& Xattrs, const QByteArray& Key,
                              const timespec* Birth, bool BirthKnown);
    QByteArray StoreKey(const QByteArray& RealPath) const;
    DWORD CheckInsideLink(const QByteArray& LinkHost, int Depth);
};

// Makes a regular file of a change folder whose name it shares with others
// (hard links) a file of its own, in place and atomically, so that a change
// of it reaches no other name.
DWORD SeparateHardLink(TMachineFiles& Files, const TChangeFolder& Folder, const QByteArray& Name);

// The host path with every link resolved; empty when it does not exist.
QByteArray RealPathOf(const QByteArray& Path);

// The stat fields of P from its host path (lstat, then stat through a link); false when it is absent.
bool StatByPath(TResolvedPath& P);
// Whether the user may not look into Path: it, or a folder above it, is one of the
// machine's denied paths (TMachineFacts::DeniedPaths).
bool IsDeniedToUser(TMachineFiles& F, const TWinPath& Path);

// Folding of names as Windows compares them: each UTF-16 unit upper-cased on its own.
QString FoldName(const QString& Name);

// 8.3 names as Windows makes them on a volume that keeps them: a name that
// already fits 8.3 is its own short name; any other gets the first six
// letters of its base (blanks and dots dropped, "+,;=[]" as "_"), "~" and a
// number, and the first three letters of its extension. Names of the same
// stem are numbered in the order of the folder's listing (by folded name).
// Both texts folded; the host name of the entry whose short name is Folded,
// or empty.
bool FitsEightDotThree(const QString& Folded);
QByteArray HostNameOfShortName(const TDirListing& Listing, const QString& Folded);
// The short name of one entry of the listing (folded).
QString ShortNameInListing(const TDirListing& Listing, const QByteArray& Host);

// FILETIME and host time.
FILETIME FileTimeFromTimespec(const timespec& T);
timespec TimespecFromFileTime(const FILETIME& F);
qint64 FileTimeToInt(const FILETIME& F);
FILETIME FileTimeFromInt(qint64 V);

// Win32's error code for a host errno.
DWORD ErrorFromErrno(int Errno, DWORD NotFound = 2 /* ERROR_FILE_NOT_FOUND */);

// A number of its own for each TMachineFiles.
quint64 NextFilesSerial();

// Thread state of WOW64 redirection: true while the calling thread switched it off.
bool RedirectionDisabledOnThisThread();
void SetRedirectionDisabledOnThisThread(bool Disabled);
