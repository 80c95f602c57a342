#pragma once
// The machine's registry files (system.reg, user.reg, userdef.reg) read into
// one tree and written back, and which of them the Reg* calls act on.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/win_types.h"

struct TRegistryLoadOptions {
    // Not empty: the machine is opened read-only; every change fails with
    // ERROR_ACCESS_DENIED and this text says why.
    QString ReadOnlyReason;
    // The current user; HKEY_USERS\<UserSid> is HKEY_CURRENT_USER.
    QString UserSid = QStringLiteral("S-1-5-21-0-0-0-1000");
    // Used only when system.reg does not exist yet: whether the new machine is 64-bit.
    bool Win64WhenNew = true;
    // Not empty: the hive files are read from this folder (a copy of them made
    // elsewhere) though they stay the machine folder's.
    QString HiveFolder;
};

// One change of the registry, as another holder of the same registry must
// make it: the key by its stored path ("HKEY_LOCAL_MACHINE\..." or
// "HKEY_USERS\<sid>\...", every redirection already taken), and for a value
// its name, type and data.
struct TRegistryChange {
    enum class TKind { CreateKey, DeleteKey, SetValue, DeleteValue };
    TKind Kind = TKind::CreateKey;
    QString KeyPath;
    QString ValueName;
    DWORD Type = 0;
    QByteArray Data;
};
// Makes a change in the other holder; ERROR_SUCCESS once it is made there.
using TRegistryForwarder = std::function<LONG(const TRegistryChange&)>;

class TRegistryTree;

// The three hive files of a machine folder, read into one tree.
class TMachineRegistry {
public:
    // Reads system.reg, user.reg and userdef.reg; a missing file is an empty
    // hive. A damaged file gives nullptr and Error names the file and line;
    // nothing on disk changes. A 64-bit machine that lacks the WOW64 layout of
    // a win64 prefix (Wow6432Node with its shared links) gets it in memory
    // only; it is written once something in it changes.
    static std::unique_ptr<TMachineRegistry> Load(const QString& MachineFolder,
                                                  const TRegistryLoadOptions& Options, QString& Error);
    ~TMachineRegistry();
    TMachineRegistry(const TMachineRegistry&) = delete;
    TMachineRegistry& operator=(const TMachineRegistry&) = delete;

    // Writes every changed hive, each atomically (temporary file in the same
    // folder, then rename); unchanged hives are not touched. A hive file that
    // is a symbolic link is not written through. On a read-only machine with
    // nothing changed, true.
    bool Save(QString& Error);
    // Writes the three hives, changed or not, into another folder.
    bool SaveCopyTo(const QString& Folder, QString& Error);
    bool Modified() const;

    bool Is64BitMachine() const;
    // Whether the program runs as a 32-bit process under WOW64 here: a 64-bit
    // machine, unless SetNative64Process said it has no 32-bit half.
    bool Wow64Process() const;
    // The program is a 64-bit process on this machine: the registry's default
    // view is the native one (KEY_WOW64_32KEY still reaches the 32-bit view).
    void SetNative64Process(bool Value);
    bool ReadOnly() const;
    QString ReadOnlyReason() const;
    // Refuses every change from now on, with Reason (a lent machine).
    void SetReadOnlyReason(const QString& Reason);
    QString MachineFolder() const;
    QString UserSid() const;

    // The registry is another's too (Wine's server, while it runs programs
    // that are not ours): every change is first made there by Forwarder and
    // fails, unmade here, when that fails; the hive files are the other
    // holder's to write, so Save writes nothing. An empty forwarder keeps the
    // files the other's and leaves the changes to the read-only reason.
    void HoldElsewhere(TRegistryForwarder Forwarder);
    bool HeldElsewhere() const;
    // The forwarder while the registry is held elsewhere; empty otherwise.
    TRegistryForwarder Forwarder() const;

    TRegistryTree& Tree() { return *FTree; }

private:
    TMachineRegistry();
    std::unique_ptr<TRegistryTree> FTree;
    QString FFolder;
    mutable std::mutex FForwarderLock;
    bool FHeldElsewhere = false;
    TRegistryForwarder FForwarder;
};

// The registry the predefined roots stand for; nullptr (the start) makes
// calls on them fail with ERROR_INVALID_HANDLE. An opened handle keeps acting
// on the registry it was opened in, until that registry is destroyed (then it
// is ERROR_INVALID_HANDLE). The caller keeps ownership. Any thread may call.
void SetCurrentRegistry(TMachineRegistry* Registry);
TMachineRegistry* CurrentRegistry();
