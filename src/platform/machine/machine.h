#pragma once
// The Windows machine the program works on: a folder laid out as a Wine
// prefix (system.reg, user.reg, userdef.reg, dosdevices/, drive_c/), its
// registry, its files and the facts that the hive files do not hold.
//
// The facts live in "machine.json" in the machine folder; without that file
// the machine is a plain single-user 64-bit one (user "user", an
// administrator, drive C: fixed). What Windows keeps in the registry
// (version, shell folders, environment) is read from the registry.
//
// Only the program's start and the tests' fixtures open a machine; everything
// else reaches it through the Win32-shaped calls of the current one.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/machine_registry.h"
#include "platform/win_types.h"

class TMachineFiles;
class TMachineEnvironment;
class TProgramLauncher;

struct TMachineDrive {
    QChar Letter = u'C';  // upper case
    UINT Type = 3;        // DRIVE_FIXED; the DRIVE_* codes of files.h
    QString Label;
    DWORD Serial = 0x1C2D3E4F;
    QString FileSystem = QStringLiteral("NTFS");
    qint64 TotalSize = qint64(64) << 30;
    qint64 FreeSize = qint64(32) << 30;
};

struct TMachineProcess {
    DWORD Pid = 0;
    DWORD ParentPid = 0;
    QString ExePath;      // a Windows path, or a bare name for processes whose path is hidden
    QStringList Modules;  // Windows paths of the loaded modules, the program file first
    bool Is64Bit = false;
};

// Who owns a registry key, as its security information tells: an account's
// SID, a SID whose account was deleted, is invalid or of a kind the system
// cannot tell, or no security information the program may read.
enum TKeyOwnerKind { koAccount, koDeletedAccount, koInvalidAccount, koUnknownAccount, koNoSecurity };

struct TKeyOwner {
    TKeyOwnerKind Kind = koAccount;
    // "S-1-..."; empty: the well-known SID of the account's name, or one
    // made from the name. A text that is no SID leaves the key without owner.
    QString Sid;
    QString Account;  // the name without its domain
    QString Domain;
};

struct TMachineFacts {
    QString UserName = QStringLiteral("user");
    QString UserSid = QStringLiteral("S-1-5-21-0-0-0-1000");
    bool Administrator = true;
    // A standard user's rights: the machine-wide registry (every hive but the
    // user's own) refuses changes, and the Windows and Program Files folders
    // refuse new files and folders, with ERROR_ACCESS_DENIED.
    bool StandardUser = false;
    bool BackupPrivilege = true;
    bool RestorePrivilege = true;
    bool ShutdownPrivilege = true;
    QList<TMachineDrive> Drives = {TMachineDrive()};
    // Owners of registry keys, by key path in the form SetKeyOwner keeps them
    // (long root name, upper case, no trailing backslash), each for that key
    // only. A key without one is owned by Administrators, or by the user in
    // the user's own hive. In machine.json a value is an account name or an
    // object {"kind": "account" | "deleted" | "invalid" | "unknown" |
    // "noSecurity", "sid", "account", "domain"}.
    QHash<QString, TKeyOwner> KeyOwners;
    QList<TMachineProcess> Processes;
    QString Locale = QStringLiteral("en-US");
    UINT AnsiCodePage = 1252;
    UINT OemCodePage = 437;
    QString TimeZone = QStringLiteral("UTC");  // a Windows time-zone key name
    // The program's own file (a Windows path); empty: %ProgramFiles%\Vexlo\Vexlo.exe.
    QString ProgramFile;
    // The platform id the version call reports (2: the NT family).
    UINT PlatformId = 2;
    // Whether a debugger is attached to the program: -1 asks the host, 0 no, 1 yes.
    int DebuggerPresent = -1;
    // Files the system holds open: reading their attributes, opening and
    // deleting them answer ERROR_SHARING_VIOLATION. Windows paths, which may
    // start with %SystemDrive% or %SystemRoot%.
    QStringList LockedFiles = DefaultLockedFiles();
    static QStringList DefaultLockedFiles();
    // Paths the user may not look into: reading the attributes of one of them,
    // or of anything below it, answers ERROR_ACCESS_DENIED whether or not it
    // exists, and so does a search in one of them (FindFirstFileW, the folder walk). Windows paths, which may
    // start with %SystemDrive% or %SystemRoot%.
    QStringList DeniedPaths;
    // Registry keys that refuse every change to themselves and to the keys
    // below them (values set or deleted, keys made or deleted) with
    // ERROR_ACCESS_DENIED, as a key whose security lets the user read only.
    // Paths as the hives store them: "HKEY_LOCAL_MACHINE\..." (a 32-bit view's
    // key under its Wow6432Node), "HKEY_USERS\..." or "HKEY_CURRENT_USER\..."
    // for the user's own hive; short roots accepted, letter case ignored.
    QStringList ReadOnlyKeys;
    // What runs the machine's Windows programs ("programRunner" in
    // machine.json): empty chooses Wine for a prefix Wine made when wine is
    // installed, "wine" asks for Wine, "stand-ins" for the scripted stand-ins only.
    QString ProgramRunner;

    // The facts drive of a letter (either case); nullptr when none is listed.
    const TMachineDrive* Drive(QChar Letter) const;
    // The owner of a key, matched without regard to case, a trailing
    // backslash ignored, "HKLM\" and the other short roots accepted; empty when unknown.
    QString KeyOwner(const QString& KeyPath) const;
    // The owner fact of a key; nullptr when none is given.
    const TKeyOwner* KeyOwnerFact(const QString& KeyPath) const;
    // Whether a key (a path as ReadOnlyKeys names them) is one of ReadOnlyKeys or lies below one.
    bool KeyRefusesChanges(const QString& KeyPath) const;
    // An account of that name, with its SID made from the name.
    void SetKeyOwner(const QString& KeyPath, const QString& Owner);
    void SetKeyOwner(const QString& KeyPath, const TKeyOwner& Owner);
};

// machine.json: reading and writing. A missing file gives the defaults; a
// damaged one gives false and an error naming the file and the fault.
bool LoadMachineFacts(const QString& FileName, TMachineFacts& Facts, QString& Error);
bool SaveMachineFacts(const QString& FileName, const TMachineFacts& Facts, QString& Error);
QByteArray MachineFactsToJson(const TMachineFacts& Facts);

struct TMachineOptions {
    // Opens the machine read-only whatever else is true.
    bool ReadOnly = false;
    // Where Wine's servers keep their sockets; empty means "/tmp/.wine-<uid>".
    QString ServerRoot;
    // Keeps file attributes in the machine's own "file_attributes.json" even
    // where the host could keep them in extended attributes.
    bool AttributesInFile = false;
};

class TMachine {
public:
    // The machine of the real program: the folder named by WINEPREFIX, else ~/.wine.
    static QString DefaultFolder();
    // Opens a machine folder. A folder that is not a machine, damaged hives or
    // a damaged machine.json give nullptr and a clear Error. While a
    // wineserver serves the machine it is opened read-only and
    // ReadOnlyReason says so.
    static std::unique_ptr<TMachine> Open(const QString& Folder, const TMachineOptions& Options,
                                          QString& Error);
    // Why a wineserver would make the machine read-only; empty when none serves it.
    // Besides ServerRoot, the server folder the prefix's "wineserver" file names
    // is looked at: a bare name lies in TempFolder (empty: TMPDIR, else /tmp).
    static QString WineServerReason(const QString& Folder, const QString& ServerRoot = QString(),
                                    const QString& TempFolder = QString());

    // Saves what changed; a machine that is current stops being current.
    ~TMachine();
    TMachine(const TMachine&) = delete;
    TMachine& operator=(const TMachine&) = delete;

    // The machine folder, with links resolved.
    const QString& Folder() const { return FFolder; }
    bool ReadOnly() const { return !FReadOnlyReason.isEmpty(); }
    const QString& ReadOnlyReason() const { return FReadOnlyReason; }
    bool Is64Bit() const;
    // Whether the program is a 32-bit process under WOW64 here (every 64-bit
    // machine with its 32-bit half). A 64-bit machine whose SysWOW64 holds no
    // system DLLs and whose 32-bit registry view has no version facts (a prefix
    // of 64-bit Wine alone) cannot run a 32-bit program: there the program runs
    // as a 64-bit process, with the native views and no file redirection.
    bool Wow64Process() const;
    // Whether Wine made the machine (its kernel32.dll is Wine's), read when it opens.
    bool WineMade() const { return FWineMade; }
    // Why the program runs as a 64-bit process on this 64-bit machine; empty otherwise.
    const QString& Wow64Decision() const { return FWow64Decision; }

    const TMachineFacts& Facts() const { return FFacts; }
    // Changes stay in memory until SaveFacts.
    TMachineFacts& MutableFacts() { return FFacts; }
    bool SaveFacts(QString& Error);

    TMachineRegistry& Registry() { return *FRegistry; }
    TMachineFiles& Files() { return *FFiles; }
    TMachineEnvironment& Environment() { return *FEnvironment; }
    // The programs started on the machine (made at the first call).
    TProgramLauncher& Launcher();

    // The Windows folder ("C:\windows"), from the registry's SystemRoot.
    const QString& WindowsDir() const { return FWindowsDir; }

    // Writes what changed (registry hives, file attributes kept in the
    // machine's own file), each file atomically.
    bool Flush(QString& Error);

    // Lends the machine to another writer of its files (Wine running its
    // programs): saves what changed, then refuses every change with Reason
    // until TakeBack. False, and nothing lent, when the save failed.
    bool Lend(const QString& Reason, QString& Error);
    bool Lent() const { return FLent; }
    // Run on the main thread at the start of every Lend (see launcher.h).
    static void SetBeforeLendHook(std::function<void()> Hook);
    // Ends a lending: reads the hives, the facts and the attributes again
    // from disk, as the other writer left them, and allows changes again.
    // Registry handles opened before answer ERROR_INVALID_HANDLE afterwards.
    bool TakeBack(QString& Error);
    // Wine's server stays up for programs that are not ours (the user's own,
    // left open), so the lending cannot end: the registry is taken as Wine
    // holds it now instead, from the three hive files Wine saved into
    // HiveFolder, and every registry change from then on is made in Wine too
    // (Forwarder) and the hive files stay Wine's to write. Files and the rest
    // change again as usual. The machine stays lent; TakeBack still ends it.
    bool TakeLiveCopy(const QString& HiveFolder, TRegistryForwarder Forwarder, QString& Error);
    // Whether the registry is such a live copy.
    bool Live() const { return FLive; }
    // Changes can no longer be made in Wine (its agent ended): the registry
    // refuses them with Reason until TakeBack.
    void EndLiveCopy(const QString& Reason);
    // A change asked for while the machine is lent: takes it back first, when
    // no program the borrower runs for us is still running. Only on the main
    // thread, as the take-back ends the agent and replaces the registry tree.
    // True too when the registry has become a live copy (see TakeLiveCopy).
    // False when the machine stays lent (the change then fails as on any
    // read-only machine).
    bool TakeBackForChange();
    // How many changes were asked for while the machine was lent: each may
    // wait for the borrower, so a caller that can keep its change (a log)
    // asks none.
    int ChangesAskedWhileLent() const { return FChangesAskedWhileLent; }

private:
    TMachine() = default;
    QString FFolder;
    QString FReadOnlyReason;
    bool FLent = false;
    bool FLive = false;
    int FChangesAskedWhileLent = 0;
    TMachineOptions FOptions;
    TMachineFacts FFacts;
    QString FWindowsDir;
    QString FWow64Decision;
    bool FWineMade = false;
    std::unique_ptr<TMachineRegistry> FRegistry;
    std::unique_ptr<TMachineFiles> FFiles;
    std::unique_ptr<TMachineEnvironment> FEnvironment;
    std::unique_ptr<TProgramLauncher> FLauncher;

    bool LoadParts(const TMachineOptions& Options, QString& Error);
    // Makes Registry the machine's (and the current one, where the old one
    // was), and the process's view and environment follow it.
    void AdoptRegistry(std::unique_ptr<TMachineRegistry> Registry);
    void DecideWow64();
};

// The machine the Win32-shaped calls act on; making a machine current also
// makes its registry current. The caller keeps ownership.
TMachine* CurrentMachine();
void SetCurrentMachine(TMachine* Machine);
