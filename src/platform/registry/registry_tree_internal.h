#pragma once
// The in-memory registry of a machine: one tree of keys under \Registry,
// with Machine (system.reg), User\.Default (userdef.reg) and User\<SID>
// (user.reg) as the roots of the three hives. Keys are never freed while the
// tree lives, so a handle to a deleted key stays safe to use (it answers
// ERROR_KEY_DELETED). Names and data read from a file live in the tree's
// arena (QString/QByteArray over raw data): copy them before they leave the
// layer. The tree's lock guards all of it; readers share it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/win_types.h"

// Names compare without regard to case: each UTF-16 unit is folded to lower case.
char16_t RegFoldChar(char16_t C);
bool RegNamesEqual(QStringView A, QStringView B);
// Order of sub-keys: folded units, then length.
int RegCompareNames(QStringView A, QStringView B);
size_t RegNameHash(QStringView Name);
// The sub-keys of Classes that the 32-bit view keeps apart under Classes\Wow6432Node.
inline constexpr const char16_t* kRedirectedClasses[] = {u"CLSID", u"DirectShow", u"Interface", u"Media Type",
                                                         u"MediaFoundation"};
bool IsRedirectedClass(QStringView Name);
inline const char16_t* RegChars(const QString& Text) {
    return reinterpret_cast<const char16_t*>(Text.utf16());
}

// The key of the name indexes; it points into a name owned by the key or value.
struct TRegNameRef {
    QStringView Name;
};
inline bool operator==(TRegNameRef A, TRegNameRef B) {
    return RegNamesEqual(A.Name, B.Name);
}
inline size_t qHash(TRegNameRef Key, size_t Seed = 0) {
    return RegNameHash(Key.Name) ^ Seed;
}

// Memory that lives as long as the tree: the keys, their names, value data
// and lists, as read from the hive files. It comes in large blocks (huge
// pages where the system has them) and is given back only as a whole.
class TRegArena {
public:
    TRegArena() = default;
    TRegArena(const TRegArena&) = delete;
    TRegArena& operator=(const TRegArena&) = delete;
    ~TRegArena();
    void* Allocate(size_t Length, size_t Alignment);

private:
    struct TBlock {
        char* Start;
        size_t Length;
    };
    std::vector<TBlock> FBlocks;
    char* FNext = nullptr;
    char* FEnd = nullptr;
};

// Lists of keys take their memory from the tree's arena; what they give back is not reused.
template <class T>
class TArenaAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    TArenaAllocator() = default;
    explicit TArenaAllocator(TRegArena* Arena) : FArena(Arena) {}
    template <class U>
    TArenaAllocator(const TArenaAllocator<U>& Other) : FArena(Other.Arena()) {}
    T* allocate(size_t Count) {
        if (FArena) return static_cast<T*>(FArena->Allocate(Count * sizeof(T), alignof(T)));
        return std::allocator<T>().allocate(Count);
    }
    void deallocate(T* Items, size_t Count) {
        if (!FArena) std::allocator<T>().deallocate(Items, Count);
    }
    TRegArena* Arena() const { return FArena; }
    template <class U>
    bool operator==(const TArenaAllocator<U>& Other) const {
        return FArena == Other.Arena();
    }

private:
    TRegArena* FArena = nullptr;
};

struct TRegValue {
    QString Name;  // empty: the default value
    DWORD Type = 0;
    QByteArray Data;
};

struct THive;

// Where a key stands in the WOW64 layout of a 64-bit machine.
enum TRegKeyRole : quint8 {
    rkNormal,
    rkRedirectParent,  // Machine\Software or <hive>\Software\Classes: its Wow6432Node is the 32-bit view
    rkWowNode,         // the Wow6432Node child of Machine\Software
    rkWowShared,       // <hive>\Software\Classes\Wow6432Node: holds only the redirected class keys
};

struct TRegKey;
using TRegKeyList = std::vector<TRegKey*, TArenaAllocator<TRegKey*>>;
using TRegValueList = std::vector<TRegValue, TArenaAllocator<TRegValue>>;

struct TRegKey {
    TRegKey() = default;
    explicit TRegKey(TRegArena* Arena)
        : Children(TArenaAllocator<TRegKey*>(Arena)), Values(TArenaAllocator<TRegValue>(Arena)) {}

    QString Name;
    QString Class;
    QWORD Modified = 0;  // last write, FILETIME ticks
    TRegKey* Parent = nullptr;
    THive* Hive = nullptr;  // nullptr for \Registry and \Registry\User
    bool HasClass = false;
    bool Link = false;
    bool Volatile = false;
    bool Deleted = false;
    bool Explicit = false;           // had a line of its own in the file it was read from
    bool Implied = false;            // added by the layer itself; written only once something changes it
    bool HoldsImpliedLinks = false;  // some sub-key is (or was) a link the layer added
    TRegKeyRole Role = rkNormal;
    TRegKeyList Children;
    std::unique_ptr<QHash<TRegNameRef, TRegKey*>> ChildIndex;
    TRegValueList Values;
    std::unique_ptr<QHash<TRegNameRef, int>> ValueIndex;
    std::vector<QByteArray> ExtraLines;  // options of the file this layer does not know, kept as read

    TRegKey* FindChild(QStringView ChildName) const;
    int FindValue(QStringView ValueName) const;  // -1 when absent
    TRegKey* WowChild() const;                   // the Wow6432Node child of a redirect parent, if any
};

struct THive {
    QString FileName;   // full host path of the .reg file
    QByteArray Header;  // the lines between the first line and the first key, as read
    TRegKey* Root = nullptr;
    bool Is64Bit = false;  // its header says #arch=win64
    std::atomic<bool> Dirty{false};
};

// Result of following a path from a key.
struct TRegLookup {
    LONG Error = ERROR_SUCCESS;
    TRegKey* Key = nullptr;               // the key reached, when Error is ERROR_SUCCESS
    TRegKey* Deepest = nullptr;           // else: the key below which the missing part would be created
    int Missing = 0;                      // ... and the index of the first missing path element
    const TRegKey* BrokenLink = nullptr;  // or the link whose target is missing
};

class TMachineRegistry;
struct TLinkWalk;

// Steps this thread's resolutions through link keys took so far (each link
// followed and each path element walked for one); for tests that count work.
quint64 LinkStepsTaken();

class TRegistryTree {
public:
    TRegistryTree(const QString& UserSid, bool Is64Bit, const QString& ReadOnlyReason);
    TRegistryTree(const TRegistryTree&) = delete;
    TRegistryTree& operator=(const TRegistryTree&) = delete;

    mutable std::shared_mutex Lock;

    TMachineRegistry* Owner() const { return FOwner; }
    void SetOwner(TMachineRegistry* Owner) { FOwner = Owner; }
    bool Is64Bit() const { return FIs64Bit; }
    void SetIs64Bit(bool Value) { FIs64Bit = Value; }
    // Whether the program is a 32-bit process under WOW64 on this 64-bit tree
    // (the default); false on a 64-bit machine without its 32-bit half, where
    // the program runs as a 64-bit process: its default view is the native one.
    bool Wow64Process() const { return FIs64Bit && !FNative64Process; }
    void SetNative64Process(bool Value) { FNative64Process = Value; }
    const QString& ReadOnlyReason() const { return FReadOnlyReason; }
    // Makes the tree read-only (a lent machine); set on the main thread while no call runs.
    void SetReadOnlyReason(const QString& Reason) {
        std::unique_lock guard(Lock);
        FReadOnlyReason = Reason;
    }
    const QString& UserSid() const { return FUserSid; }

    TRegKey* RegistryRoot() const { return FRoot; }
    TRegKey* Machine() const { return FMachine; }
    TRegKey* Users() const { return FUsers; }
    TRegKey* CurrentUser() const { return FCurrentUser; }
    TRegKey* DefaultUser() const { return FDefaultUser; }
    THive& SystemHive() { return FSystemHive; }
    THive& UserHive() { return FUserHive; }
    THive& DefaultHive() { return FDefaultHive; }

    // Bumped by every change of the key structure (create, delete).
    quint64 Generation() const { return FGeneration.load(std::memory_order_acquire); }

    // A new child key at the end of Parent's sub-keys (the order of a file being read)
    // or at its sorted place (keys created later).
    TRegKey* AddChild(TRegKey* Parent, QStringView Name, bool Sorted) {
        return AddChild(Parent, Name.toString(), Sorted);
    }
    TRegKey* AddChild(TRegKey* Parent, const QString& Name, bool Sorted);
    void RemoveChild(TRegKey* Key);
    void SetValue(TRegKey* Key, QStringView Name, DWORD Type, QByteArray Data);
    bool DeleteValue(TRegKey* Key, QStringView Name);
    // Records a change: the key's time and its hive's dirty flag.
    void Touch(TRegKey* Key, QWORD Now);
    // Gives a key its values at once (the key has none yet), as a file is read.
    template <class TIterator>
    void AdoptValues(TRegKey* Key, TIterator First, TIterator Last);

    // Follows Path (elements separated by backslashes) from Base. In the
    // 32-bit view of a 64-bit machine the WOW64 redirection applies. Links
    // are followed unless OpenLink (for the last element).
    TRegLookup Lookup(TRegKey* Base, QStringView Path, bool View32, bool OpenLink) const;
    // The key a link points at (\Registry\...), nullptr when it is missing.
    TRegKey* FollowLink(const TRegKey* Key) const;
    // A path below \Registry (native view, links followed), nullptr when missing.
    TRegKey* ResolveRegistryPath(QStringView Path) const;
    // The 32-bit twin of Key (its place under Wow6432Node), Key itself where
    // nothing is redirected, nullptr when the twin does not exist.
    TRegKey* Twin32(TRegKey* Key) const;
    // Whether Child shows among Parent's sub-keys: not a link the layer added
    // whose target is missing, nor, in the 32-bit view, a redirected class key
    // whose Wow6432Node twin is missing.
    bool Listed(const TRegKey* Parent, const TRegKey* Child, bool View32) const;
    // Whether some sub-key of Key may be left out of its list in that view.
    bool MayHideChildren(const TRegKey* Key, bool View32) const;
    // A Classes key (of the machine or a user) whose Wow6432Node holds the redirected class keys.
    bool IsClassesKey(const TRegKey* Key) const {
        return Key->Role == rkRedirectParent && Key->Parent != FMachine;
    }

    bool ViewIs32(DWORD Access) const;
    static QWORD NowFileTime();

    // Text and bytes that live as long as the tree, without an allocation of
    // their own (what a hive file holds). Copy them before they leave the layer.
    QString StoreName(const char16_t* Text, qsizetype Length);
    QByteArray StoreBytes(const char* Bytes, qsizetype Length);

    ~TRegistryTree();

private:
    TRegKey* NewKey();
    void IndexValues(TRegKey* Key);
    TRegKey* Child(const TRegKey* Key, QStringView Name) const;
    TRegKey* FollowLink(const TRegKey* Key, TLinkWalk& Walk) const;
    TRegKey* ResolvePath(QStringView Path, TLinkWalk& Walk) const;
    void SetRole(TRegKey* Key) const;

    static constexpr size_t kKeysPerBlock = 4096;
    TMachineRegistry* FOwner = nullptr;
    TRegArena FArena;
    std::vector<TRegKey*> FKeyBlocks;  // blocks of keys in the arena; keys live until the tree goes
    size_t FKeysInLastBlock = 0;
    QString FUserSid;
    QString FReadOnlyReason;
    bool FIs64Bit;
    bool FNative64Process = false;
    std::atomic<quint64> FGeneration{1};
    THive FSystemHive;
    THive FUserHive;
    THive FDefaultHive;
    TRegKey* FRoot = nullptr;
    TRegKey* FMachine = nullptr;
    TRegKey* FUsers = nullptr;
    TRegKey* FCurrentUser = nullptr;
    TRegKey* FDefaultUser = nullptr;
};

template <class TIterator>
void TRegistryTree::AdoptValues(TRegKey* Key, TIterator First, TIterator Last) {
    Key->Values.assign(First, Last);
    IndexValues(Key);
}

// Every handle opened in Tree stops acting on it; the registry calls keep the
// table of handles, the tree's owner calls this as it goes.
void ForgetHandlesOfTree(const TRegistryTree* Tree);
