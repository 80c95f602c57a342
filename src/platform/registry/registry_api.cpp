/*
 * Answers the Win32 Reg* calls on the in-memory tree of a TMachineRegistry. A call turns its HKEY
 * into a TKeyRef, locks the tree (shared to read, exclusive to change), fills in the keys of a
 * predefined root, and then looks up, lists or changes keys and values. Opened keys live in one
 * sharded handle table; its locks are held briefly and no tree lock is taken while one is held.
 * Deletions and value changes are tried as a plan and forwarded before they are made when another
 * holder shares the registry, while a new key is made here first and forwarded after.
 * HKEY_CLASSES_ROOT runs through all of this as a pair of keys, the user's and the machine's.
 */
#include "platform/registry_api.h"
#include "platform/call_charge_internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/account_sids.h"
#include "platform/machine.h"
#include "platform/machine_registry.h"
#include "platform/registry_tree_internal.h"

namespace {

// A SID has 8 fixed bytes and at most 15 sub-authorities of 4 bytes, so with the 20-byte header
// the bound is 20 + 8 + 60 = 88 bytes.
constexpr DWORD kSecurityDescriptorSize = 20 + 8 + 4 * 15;  // the header and the longest owner SID
// Counted in UTF-16 characters; SetValue refuses a longer name with ERROR_INVALID_PARAMETER.
constexpr qsizetype kMaxValueNameLength = 16383;

// What a handle stands for. A key of HKEY_CLASSES_ROOT is merged: the user's
// side (Key) and the machine's side (Machine), either of which may be absent.
struct TKeyRef {
    TRegistryTree* Tree = nullptr;
    // May point to a key deleted since the handle was opened, so it goes through Live before use,
    // under the tree's lock.
    TRegKey* Key = nullptr;
    TRegKey* Machine = nullptr;
    bool Merged = false;
    bool View32 = false;  // the view the key was opened in, for its list of sub-keys
    // The rights granted at opening, with generic rights already mapped by MapAccess. A predefined
    // root is not checked against them.
    DWORD Access = KEY_ALL_ACCESS;
    // Not zero for a predefined root. Its key pointers stay null until FillPredefined sets them
    // under the tree's lock.
    HKEY Predefined = 0;
    // The table's own handle, set by Add, through which WithCache finds the slot again. Zero for a
    // predefined root and for a reference not yet in the table.
    HKEY Handle = 0;
};

using TKeyList = std::shared_ptr<const TRegKeyList>;

// The last sub-key list built for a handle, with what it was built from. It is used again while
// both sides and the tree's generation are the same; the view is not part of it because a handle
// keeps the view it was opened in.
struct TMergedCache {
    const TRegKey* User = nullptr;
    const TRegKey* Machine = nullptr;
    quint64 Generation = 0;
    TKeyList List;
};

// One place in a shard. Release clears everything but Generation, which goes up, so the handle
// value just closed stops matching.
struct THandleSlot {
    TKeyRef Ref;
    quint32 Generation = 0;
    bool InUse = false;
    TMergedCache Cache;
};

// Open handles of every registry, in shards so that threads opening and
// closing keys at once seldom wait for each other. A handle is
// ((generation << 20) | (shard << 16) | (index + 1)) << 2, so a closed handle
// is not mistaken for the one that reuses its slot.
class THandleTable {
public:
    // Stores a copy of Ref and returns its handle, or 0 when the shard is full. The caller's Ref
    // does not learn the handle; a later Get returns the stored copy that carries it.
    HKEY Add(const TKeyRef& Ref) {
        // The opening thread picks the shard, and the handle carries the shard's number, so a
        // different thread can still use or close it.
        const quint32 shardIndex =
            quint32(std::hash<std::thread::id>()(std::this_thread::get_id()) % kShards);
        TShard& shard = FShards[shardIndex];
        std::lock_guard lock(shard.Lock);
        quint32 index;
        if (!shard.Free.empty()) {
            index = shard.Free.back();
            shard.Free.pop_back();
        } else {
            // With at most 0xFFFF slots, index + 1 runs from 1 to 0xFFFF and fits its 16 bits.
            // Since it is not 0, a valid handle is not 0 either, which leaves 0 free to mean
            // failure.
            if (shard.Slots.size() >= kSlotsPerShard) return 0;
            index = quint32(shard.Slots.size());
            shard.Slots.emplace_back();
        }
        THandleSlot& slot = shard.Slots[index];
        slot.InUse = true;
        slot.Ref = Ref;
        slot.Cache = TMergedCache();
        // For generation 1, shard 2 and index 0 this is 0x100000 + 0x20000 + 1 = 0x120001, and the
        // handle is 0x480004. The largest value, 0x1FFFFFFF, gives 0x7FFFFFFC, just below the
        // predefined roots at 0x80000000.
        const quint64 value =
            (quint64(slot.Generation & kGenerationMask) << 20) | (quint64(shardIndex) << 16) | (index + 1);
        slot.Ref.Handle = HKEY(value << 2);
        return slot.Ref.Handle;
    }

    // Copies the reference out so that the shard's lock can go at once. The key pointers in the
    // copy may be followed only under the tree's lock, and after Live has checked them.
    bool Get(HKEY Handle, TKeyRef& Ref) {
        TShard* shard = ShardOf(Handle);
        if (!shard) return false;
        std::lock_guard lock(shard->Lock);
        THandleSlot* slot = Find(*shard, Handle);
        if (!slot) return false;
        Ref = slot->Ref;
        return true;
    }

    bool Remove(HKEY Handle) {
        TShard* shard = ShardOf(Handle);
        if (!shard) return false;
        std::lock_guard lock(shard->Lock);
        THandleSlot* slot = Find(*shard, Handle);
        if (!slot) return false;
        Release(*shard, *slot);
        return true;
    }

    // Closes the open handles of one tree in every shard, one shard lock at a time, and then drops
    // the tree's cached root list. Afterwards those handles resolve to ERROR_INVALID_HANDLE.
    void RemoveTree(const TRegistryTree* Tree) {
        for (TShard& shard : FShards) {
            std::lock_guard lock(shard.Lock);
            for (THandleSlot& slot : shard.Slots) {
                if (slot.InUse && slot.Ref.Tree == Tree) Release(shard, slot);
            }
        }
        std::lock_guard lock(FRootLock);
        FRootCaches.erase(Tree);
    }

    // The cached merged sub-key list of a classes-root key, if still current.
    TKeyList CachedList(const TKeyRef& Ref, const TRegKey* User, const TRegKey* Machine, quint64 Generation) {
        // Stays null when the handle has been closed meanwhile or the cache is out of date;
        // SubKeys then builds the list anew.
        TKeyList list;
        WithCache(Ref, [&](TMergedCache& Cache) {
            if (Cache.User == User && Cache.Machine == Machine && Cache.Generation == Generation)
                list = Cache.List;
        });
        return list;
    }

    // Does nothing when the handle was closed in the meantime; the caller still has its own list.
    void StoreList(const TKeyRef& Ref, const TMergedCache& Stored) {
        WithCache(Ref, [&](TMergedCache& Cache) { Cache = Stored; });
    }

private:
    static constexpr quint32 kShards = 16;
    static constexpr size_t kSlotsPerShard = 0xFFFF;
    // Nine bits of generation are what fits between the shard number and the limit of 0x80000000.
    // Add and Find must both apply the mask, or a slot whose counter has passed 511 would not find
    // its own handle.
    static constexpr quint32 kGenerationMask = 0x1FF;

    struct TShard {
        std::mutex Lock;
        // Growing the vector can move the slots, so a pointer into it holds only as long as Lock
        // is held.
        std::vector<THandleSlot> Slots;
        std::vector<quint32> Free;
    };

    // Table handles are multiples of 4 below 0x80000000; any other value gives nullptr. The shard
    // number is in the four bits from bit 16 of the handle divided by 4.
    TShard* ShardOf(HKEY Handle) {
        if ((Handle & 3) != 0 || Handle >= 0x80000000u) return nullptr;
        return &FShards[((Handle >> 2) >> 16) & (kShards - 1)];
    }

    // Finds the slot in use that the handle names, or nullptr. Shard.Lock must be held. The
    // generation must match too, so a handle closed earlier is refused even though its slot is in
    // use again.
    static THandleSlot* Find(TShard& Shard, HKEY Handle) {
        const quint64 value = Handle >> 2;
        const quint64 index = value & 0xFFFF;
        if (index == 0 || index > Shard.Slots.size()) return nullptr;
        THandleSlot& slot = Shard.Slots[size_t(index - 1)];
        if (!slot.InUse || (value >> 20) != (slot.Generation & kGenerationMask)) return nullptr;
        return &slot;
    }

    // Shard.Lock must be held and Slot must be in use and belong to Shard: its index is computed
    // from its address, and releasing it twice would put that index on the free list twice.
    static void Release(TShard& Shard, THandleSlot& Slot) {
        Slot.InUse = false;
        Slot.Ref = TKeyRef();
        Slot.Cache = TMergedCache();
        ++Slot.Generation;
        Shard.Free.push_back(quint32(&Slot - Shard.Slots.data()));
    }

    // Runs Action on the cache that belongs to Ref, under the lock that guards it, or not at all
    // when the handle is gone. A predefined root has no slot, so the roots of one tree share one
    // entry in FRootCaches; CachedList tells them apart by the key pointers.
    template <class TAction>
    void WithCache(const TKeyRef& Ref, TAction Action) {
        if (Ref.Predefined) {
            std::lock_guard lock(FRootLock);
            Action(FRootCaches[Ref.Tree]);
            return;
        }
        TShard* shard = ShardOf(Ref.Handle);
        if (!shard) return;
        std::lock_guard lock(shard->Lock);
        THandleSlot* slot = Find(*shard, Ref.Handle);
        if (slot && slot->Ref.Tree == Ref.Tree) Action(slot->Cache);
    }

    TShard FShards[kShards];
    std::mutex FRootLock;
    std::unordered_map<const TRegistryTree*, TMergedCache> FRootCaches;
};

THandleTable& Handles() {
    static THandleTable Table;
    return Table;
}

// The predefined roots are a run of consecutive values from 0x80000000, above anything
// THandleTable hands out, so a range check is enough.
bool IsPredefined(HKEY Key) {
    return Key >= HKEY_CLASSES_ROOT && Key <= HKEY_DYN_DATA;
}

// Turns the wanted access into the specific rights kept with the handle. The view flags are
// dropped because they choose a view and grant nothing: KEY_SET_VALUE with KEY_WOW64_32KEY,
// 0x0202, becomes 0x0002. GENERIC_READ becomes KEY_READ, and MAXIMUM_ALLOWED becomes
// KEY_ALL_ACCESS.
DWORD MapAccess(DWORD Desired) {
    DWORD access = Desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    if (access & GENERIC_READ) access |= KEY_READ;
    if (access & GENERIC_WRITE) access |= KEY_WRITE;
    if (access & GENERIC_EXECUTE) access |= KEY_EXECUTE;
    if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= KEY_ALL_ACCESS;
    return access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
}

// Finds what a handle stands for; the keys of a predefined root are filled in under the lock.
LONG ResolveHandle(HKEY Handle, TKeyRef& Ref) {
    if (IsPredefined(Handle)) {
        TMachineRegistry* registry = CurrentRegistry();
        // The performance and dynamic data roots have no keys in the tree, so they are refused
        // like an unknown handle.
        if (!registry || Handle == HKEY_PERFORMANCE_DATA || Handle == HKEY_DYN_DATA)
            return ERROR_INVALID_HANDLE;
        Ref = TKeyRef();
        Ref.Tree = &registry->Tree();
        Ref.Predefined = Handle;
        // A predefined root is not opened with view flags, so it takes the view that a call
        // without flags gets.
        Ref.View32 = Ref.Tree->ViewIs32(0);
        return ERROR_SUCCESS;
    }
    return Handles().Get(Handle, Ref) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Steps down by one child name at a time. A missing child, or a null Key at the start, gives
// nullptr.
TRegKey* ChildPath(TRegKey* Key, std::initializer_list<const char16_t*> Names) {
    for (const char16_t* name : Names) {
        if (!Key) return nullptr;
        Key = Key->FindChild(QStringView(name));
    }
    return Key;
}

// Sets the key pointers of a predefined root; call it with the tree's lock held, after
// ResolveHandle. They are found anew on each call and not kept, so a root does not hold on to a
// key that was deleted or made since.
LONG FillPredefined(TKeyRef& Ref) {
    TRegistryTree& tree = *Ref.Tree;
    switch (Ref.Predefined) {
        // An opened handle already carries its keys.
        case 0:
            return ERROR_SUCCESS;
        case HKEY_LOCAL_MACHINE:
            Ref.Key = tree.Machine();
            break;
        case HKEY_CURRENT_USER:
            Ref.Key = tree.CurrentUser();
            break;
        case HKEY_USERS:
            Ref.Key = tree.Users();
            break;
        // Either side may be null here without an error; Primary, OpenRelative and CreateMerged
        // decide what a missing side means.
        case HKEY_CLASSES_ROOT:
            Ref.Merged = true;
            Ref.Key = ChildPath(tree.CurrentUser(), {u"Software", u"Classes"});
            Ref.Machine = ChildPath(tree.Machine(), {u"Software", u"Classes"});
            break;
        case HKEY_CURRENT_CONFIG:
            Ref.Key = tree.ResolveRegistryPath(
                u"\\Registry\\Machine\\System\\CurrentControlSet\\Hardware Profiles\\Current");
            if (!Ref.Key) return ERROR_FILE_NOT_FOUND;
            break;
        default:
            return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
}

// A handle can outlive its key. A deleted key is recognised by its flag and treated as if it were
// absent.
TRegKey* Live(TRegKey* Key) {
    return Key && !Key->Deleted ? Key : nullptr;
}

// The key that values are read from and written to.
TRegKey* Primary(const TKeyRef& Ref, LONG& Error) {
    TRegKey* key = Live(Ref.Key);
    if (!key && Ref.Merged) key = Live(Ref.Machine);
    // ERROR_FILE_NOT_FOUND is for a merged root that has neither side. If a side was there and has
    // been deleted, or the key is not merged, the answer is ERROR_KEY_DELETED.
    if (!key) Error = (Ref.Key || Ref.Machine || !Ref.Merged) ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    return key;
}

// Every bit of Needed must have been granted. A predefined root passes, as it was not opened with
// any particular rights.
bool Allowed(const TKeyRef& Ref, DWORD Needed) {
    return Ref.Predefined || (Ref.Access & Needed) == Needed;
}

// A change while the current machine is lent to Wine takes it back first,
// before the handle is resolved: the take-back replaces the registry tree, and
// a write must land in the tree that is kept. A handle opened before then
// answers ERROR_INVALID_HANDLE rather than writing into the discarded one.
void TakeBackBeforeChange() {
    TMachine* machine = CurrentMachine();
    if (machine && machine->Lent()) machine->TakeBackForChange();
}

bool IsReadOnly(const TRegistryTree& Tree) {
    return !Tree.ReadOnlyReason().isEmpty();
}

// The path a key is stored under: "HKEY_LOCAL_MACHINE\..." or "HKEY_USERS\<sid>\...".
QString StoredPath(const TRegistryTree& Tree, const TRegKey* Key) {
    QStringList names;
    for (; Key; Key = Key->Parent) {
        if (Key == Tree.Machine()) {
            names.prepend(QStringLiteral("HKEY_LOCAL_MACHINE"));
            return names.join(u'\\');
        }
        if (Key == Tree.Users()) {
            names.prepend(QStringLiteral("HKEY_USERS"));
            return names.join(u'\\');
        }
        // The characters are copied because the path is used after the tree's lock is released,
        // while a name may live in the tree's own store.
        names.prepend(QString(Key->Name.constData(), Key->Name.size()));
    }
    return QString();
}

// Whether the machine refuses a change of the key: on a machine whose user is
// a standard user only the keys of the user's own hive may change, and the
// read-only keys of the facts refuse changes to themselves and below.
bool ChangeRefused(TRegistryTree& Tree, const TRegKey* Key) {
    TMachine* machine = CurrentMachine();
    // The facts belong to the current machine, so they say nothing about a tree of another
    // registry.
    if (!machine || &machine->Registry() != Tree.Owner()) return false;
    const TMachineFacts& facts = machine->Facts();
    const bool inUserHive = Key && Key->Hive == &Tree.UserHive();
    // A null Key counts as outside the user's hive, so a standard user is refused there too.
    if (facts.StandardUser && !inUserHive) return true;
    if (facts.ReadOnlyKeys.isEmpty() || !Key) return false;
    const QString path = StoredPath(Tree, Key);
    if (facts.KeyRefusesChanges(path)) return true;
    // The same key may be named in the facts by its HKEY_CURRENT_USER path. With the SID
    // S-1-5-21-0-0-0-1000, HKEY_USERS\S-1-5-21-0-0-0-1000\Software is therefore asked about a
    // second time as HKEY_CURRENT_USER\Software.
    const QString users = QStringLiteral("HKEY_USERS\\") + Tree.UserSid();
    return inUserHive && path.startsWith(users, Qt::CaseInsensitive) &&
           facts.KeyRefusesChanges(QStringLiteral("HKEY_CURRENT_USER") + path.mid(users.size()));
}

// The forwarder of the registry a handle acts on, when another holds it too.
TRegistryForwarder ForwarderOf(HKEY hKey) {
    TKeyRef ref;
    if (ResolveHandle(hKey, ref) != ERROR_SUCCESS || !ref.Tree->Owner()) return {};
    return ref.Tree->Owner()->Forwarder();
}

using TPlan = std::optional<TRegistryChange>;

// A change of a registry that another holds too is made there first, outside
// the tree's lock: the other's answer may take turns of the message pump, and
// what the pump runs may use the registry. Step, given a plan, checks the
// change as the call would make it and says what is to be forwarded (nothing:
// no change is needed); then it runs again and makes the change here.
template <class TStep>
LONG MadeElsewhereFirst(HKEY hKey, TStep&& Step) {
    if (const TRegistryForwarder forward = ForwarderOf(hKey)) {
        TPlan plan;
        LONG error = Step(&plan);
        // Success without a plan means that the registry already is as wanted, so the other holder
        // is not asked.
        if (error != ERROR_SUCCESS || !plan) return error;
        if ((error = forward(*plan)) != ERROR_SUCCESS) return error;
    }
    // Nothing is carried over from the first run. The handle is resolved, the tree locked and the
    // checks made again, because the registry may have changed while the forwarder ran.
    return Step(nullptr);
}

// Picks the error to report when both sides of a merged key fail. A side that simply lacks the key
// says less than one that failed otherwise: not found with access denied gives access denied,
// whichever side it came from.
LONG BetterError(LONG A, LONG B) {
    return A != ERROR_FILE_NOT_FOUND ? A : B;
}

// Opens Path below a key or a merged classes-root key.
LONG OpenRelative(const TKeyRef& Base, QStringView Path, DWORD Desired, bool OpenLink, TKeyRef& Result) {
    TRegistryTree& tree = *Base.Tree;
    const bool view32 = tree.ViewIs32(Desired);
    Result = TKeyRef();
    Result.Tree = Base.Tree;
    Result.View32 = view32;
    if (!Base.Merged) {
        if (!Live(Base.Key)) return ERROR_KEY_DELETED;
        const TRegLookup lookup = tree.Lookup(Base.Key, Path, view32, OpenLink);
        Result.Key = lookup.Key;
        return lookup.Error;
    }
    TRegKey* user = Live(Base.Key);
    TRegKey* machine = Live(Base.Machine);
    if (!user && !machine) return Base.Key || Base.Machine ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    TRegLookup onUser, onMachine;
    onUser.Error = onMachine.Error = ERROR_FILE_NOT_FOUND;
    if (user) onUser = tree.Lookup(user, Path, view32, OpenLink);
    if (machine) onMachine = tree.Lookup(machine, Path, view32, OpenLink);
    // One side is enough for a merged key to open; the other side's failure is then not reported.
    if (onUser.Error != ERROR_SUCCESS && onMachine.Error != ERROR_SUCCESS)
        return BetterError(onUser.Error, onMachine.Error);
    Result.Merged = true;
    Result.Key = onUser.Key;
    Result.Machine = onMachine.Key;
    return ERROR_SUCCESS;
}

using TElements = QVarLengthArray<QStringView, 16>;

TElements SplitElements(QStringView Path) {
    TElements elements;
    for (QStringView part : Path.split(u'\\', Qt::SkipEmptyParts)) elements.append(part);
    return elements;
}

// What stays the same for all the keys one create call makes. Class is a view, so the caller's
// string must live until the call is done.
struct TCreateRequest {
    QStringView Class;
    DWORD Options = 0;
    bool View32 = false;
    bool CanCreate = true;  // the parent handle was opened with KEY_CREATE_SUB_KEY
};

// Makes the keys of Path that are missing below Base.
LONG CreateBelow(TRegistryTree& Tree, TRegKey* Base, QStringView Path, const TCreateRequest& Request,
                 TRegKey*& Key, bool& Created, int Attempts = 4) {
    // When a link is to be made, the lookup stops at an existing link instead of following it, so
    // that the name is seen as taken.
    const bool createLink = Request.Options & REG_OPTION_CREATE_LINK;
    const TRegLookup lookup = Tree.Lookup(Base, Path, Request.View32, createLink);
    Created = false;
    if (lookup.Error == ERROR_SUCCESS) {
        if (createLink) return ERROR_ALREADY_EXISTS;
        Key = lookup.Key;
        return ERROR_SUCCESS;
    }
    // Only a missing key can be made; any other lookup error goes back to the caller.
    if (lookup.Error != ERROR_FILE_NOT_FOUND) return lookup.Error;
    // Tested only once something has to be made, so a create call on an existing key opens it even
    // on a read-only machine or through a handle without KEY_CREATE_SUB_KEY.
    if (IsReadOnly(Tree) || !Request.CanCreate || ChangeRefused(Tree, lookup.Deepest))
        return ERROR_ACCESS_DENIED;
    if (lookup.BrokenLink) {
        // A shared key whose native side does not exist yet: make it, then go through the link.
        const int at = lookup.BrokenLink->FindValue(u"SymbolicLinkValue");
        // Each nested call gets one attempt fewer, so links that lead to one another end in
        // ERROR_FILE_NOT_FOUND instead of recursing without end.
        if (at < 0 || Attempts <= 0) return ERROR_FILE_NOT_FOUND;
        const QByteArray& data = lookup.BrokenLink->Values[size_t(at)].Data;
        // The data is UTF-16, two bytes a character, so 24 bytes make 12 characters. Terminating
        // nulls may be among them and are cut off below, as they would become part of the last
        // key's name.
        QString target(data.size() / 2, Qt::Uninitialized);
        memcpy(target.data(), data.constData(), size_t(target.size()) * 2);
        while (target.endsWith(QChar(0))) target.chop(1);
        static const QString Prefix = QStringLiteral("\\Registry\\");
        if (!target.startsWith(Prefix, Qt::CaseInsensitive)) return ERROR_FILE_NOT_FOUND;
        // The target is an ordinary key in the native view, without the caller's class or options.
        // CanCreate may keep its default because the caller's right was checked above.
        TCreateRequest plain;
        TRegKey* made = nullptr;
        bool madeNew = false;
        // The target path continues below the registry root: \Registry\Machine\Software\X is made
        // as Machine\Software\X.
        const LONG error = CreateBelow(Tree, Tree.RegistryRoot(), QStringView(target).mid(Prefix.size()),
                                       plain, made, madeNew, Attempts - 1);
        if (error != ERROR_SUCCESS) return error;
        return CreateBelow(Tree, Base, Path, Request, Key, Created, Attempts - 1);
    }
    TRegKey* parent = lookup.Deepest;
    // New keys are kept in their parent's hive, so a parent that belongs to none cannot take any.
    if (!parent || !parent->Hive) return ERROR_ACCESS_DENIED;
    const bool isVolatile = Request.Options & REG_OPTION_VOLATILE;
    // A volatile key is not kept, so a lasting key below it would lose its parent.
    if (parent->Volatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
    const TElements elements = SplitElements(Path);
    const QWORD now = TRegistryTree::NowFileTime();
    if (Request.View32 && Tree.IsClassesKey(parent) && IsRedirectedClass(elements[lookup.Missing])) {
        // A redirected class key of the 32-bit view goes below a Wow6432Node that is not there yet.
        if (Attempts <= 0) return ERROR_ACCESS_DENIED;
        // Only the Wow6432Node is made here. The path is then looked up again from the start, so
        // that Lookup itself leads the 32-bit view into it.
        Tree.Touch(Tree.AddChild(parent, QStringLiteral("Wow6432Node"), true), now);
        Tree.Touch(parent, now);
        return CreateBelow(Tree, Base, Path, Request, Key, Created, Attempts - 1);
    }
    // Makes the missing keys from the top down. For A\B\C where A exists, Missing is 1, so B is
    // made below A and then C below B.
    for (qsizetype i = lookup.Missing; i < elements.size(); ++i) {
        TRegKey* child = Tree.AddChild(parent, elements[i], true);
        // The keys made on the way are volatile too, since the last one could not otherwise be the
        // child of lasting ones that the caller did not ask for; a flag already set is kept.
        child->Volatile = child->Volatile || isVolatile;
        Tree.Touch(parent, now);
        Tree.Touch(child, now);
        parent = child;
    }
    // The class belongs to the last key alone, not to those made on the way to it.
    if (!Request.Class.isEmpty()) {
        parent->Class = Request.Class.toString();
        parent->HasClass = true;
    }
    // Marks the new key as a link that has no target yet. SetValue then accepts nothing for it but
    // a REG_LINK value named SymbolicLinkValue.
    parent->Link = createLink;
    Key = parent;
    Created = true;
    return ERROR_SUCCESS;
}

// A new key below a classes-root key goes beside its parent: into the
// user's classes when only the user has the parent, else into the machine's.
LONG CreateMerged(TRegistryTree& Tree, const TKeyRef& Base, QStringView Path, const TCreateRequest& Request,
                  TKeyRef& Result, bool& Created) {
    TRegKey* user = Live(Base.Key);
    TRegKey* machine = Live(Base.Machine);
    Created = false;
    // A key that exists on either side is opened, not made a second time. OpenRelative reads the
    // view from access flags, so the request's view is turned back into one.
    if (OpenRelative(Base, Path, Request.View32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY,
                     Request.Options & REG_OPTION_CREATE_LINK, Result) == ERROR_SUCCESS) {
        return (Request.Options & REG_OPTION_CREATE_LINK) ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    }
    const qsizetype last = SplitElements(Path).size() - 1;
    // True when the lookup fails exactly at the last element, so that everything before it exists.
    // For A\B\C, last is 2, and Missing is 2 only if A\B is there.
    auto parentExists = [&](TRegKey* Side) {
        if (!Side) return false;
        const TRegLookup lookup = Tree.Lookup(Side, Path, Request.View32, false);
        return lookup.Error == ERROR_FILE_NOT_FOUND && lookup.Deepest && lookup.Missing == last;
    };
    // For a path of one element both roots count as the parent, so the machine's classes get the
    // new key if that side exists. If neither side has the parent, the machine is preferred as
    // well.
    TRegKey* side = (parentExists(user) && !parentExists(machine)) ? user : (machine ? machine : user);
    if (!side) return ERROR_FILE_NOT_FOUND;
    TRegKey* key = nullptr;
    const LONG error = CreateBelow(Tree, side, Path, Request, key, Created);
    if (error != ERROR_SUCCESS) return error;
    // The failed open above has written to Result, so it starts afresh. Only the side that got the
    // key is set, as the other does not have it.
    Result = TKeyRef();
    Result.Tree = &Tree;
    Result.Merged = true;
    Result.View32 = Request.View32;
    (side == user ? Result.Key : Result.Machine) = key;
    return ERROR_SUCCESS;
}

// A handle resolved to its live key, with the key's tree locked for as long as
// this lives: shared for reading, exclusive for changing.
template <class TLock>
struct TLockedKey {
    TKeyRef Ref;
    // The key pointers in Ref and Key may be used only while this is held.
    TLock Lock;
    TRegKey* Key = nullptr;
};

// Resolves hKey, locks its tree and finds the live key; ERROR_ACCESS_DENIED
// when the handle was opened without the Needed rights.
template <class TLock>
LONG LockKey(HKEY hKey, DWORD Needed, TLockedKey<TLock>& K) {
    LONG error = ResolveHandle(hKey, K.Ref);
    if (error != ERROR_SUCCESS) return error;
    K.Lock = TLock(K.Ref.Tree->Lock);
    if ((error = FillPredefined(K.Ref)) != ERROR_SUCCESS) return error;
    if (!(K.Key = Primary(K.Ref, error))) return error;
    return Allowed(K.Ref, Needed) ? LONG(ERROR_SUCCESS) : LONG(ERROR_ACCESS_DENIED);
}

using TReadKey = TLockedKey<std::shared_lock<std::shared_mutex>>;
using TWriteKey = TLockedKey<std::unique_lock<std::shared_mutex>>;

// The sub-keys of a key as its view lists them, in name order; for a
// classes-root key the union of both sides.
TKeyList SubKeys(const TKeyRef& Ref, TRegKey* Primary) {
    const TRegistryTree& tree = *Ref.Tree;
    // When nothing can be hidden, the key's own children are the answer. The returned pointer
    // refers to them without owning or copying them.
    if (!Ref.Merged && !tree.MayHideChildren(Primary, Ref.View32))
        return TKeyList(TKeyList(), &Primary->Children);
    TRegKey* user = Ref.Merged ? Live(Ref.Key) : Primary;
    TRegKey* machine = Ref.Merged ? Live(Ref.Machine) : nullptr;
    const quint64 generation = tree.Generation();
    // An enumeration comes back here for each index; the cached list spares it a rebuild every
    // time.
    if (TKeyList cached = Handles().CachedList(Ref, user, machine, generation)) return cached;
    auto list = std::make_shared<TRegKeyList>();
    const auto listed = [&](const TRegKey* Parent, const TRegKey* Child) {
        return !tree.MayHideChildren(Parent, Ref.View32) || tree.Listed(Parent, Child, Ref.View32);
    };
    if (user) {
        for (TRegKey* child : user->Children)
            if (listed(user, child)) list->push_back(child);
    }
    if (machine) {
        for (TRegKey* child : machine->Children) {
            if (!listed(machine, child)) continue;
            // A name on both sides is listed once, as the user's key. The machine's key shows when
            // the user's one is hidden in this view.
            const TRegKey* mine = user ? user->FindChild(child->Name) : nullptr;
            if (!mine || !listed(user, mine)) list->push_back(child);
        }
    }
    // The machine's keys were appended after the user's, so the union has to be sorted. The list
    // of a single key keeps the order of its Children.
    if (Ref.Merged) {
        std::stable_sort(list->begin(), list->end(), [](const TRegKey* A, const TRegKey* B) {
            return RegCompareNames(A->Name, B->Name) < 0;
        });
    }
    Handles().StoreList(Ref, TMergedCache{user, machine, generation, list});
    return list;
}

// Win32's rule for a name given back in a caller's buffer of *Room characters.
LONG PutName(const QString& Name, QString* Out, DWORD* Room) {
    if (Room) {
        // On entry *Room must include the terminating null, but the length returned does not: a
        // name of 5 characters needs 6 and gives back 5. When it does not fit, *Room is left as it
        // was.
        if (*Room <= DWORD(Name.size())) return ERROR_MORE_DATA;
        *Room = DWORD(Name.size());
    }
    if (Out)
        *Out =
            QString(Name.constData(), Name.size());  // a copy of its own: names may live in the tree's store
    return ERROR_SUCCESS;
}

// Win32's rule for value data: *Size takes the full size whether the data fits or not, and a null
// Out only asks for it. With 4 bytes of data and room for 2, *Size becomes 4, nothing is copied
// and the answer is ERROR_MORE_DATA.
LONG PutData(const QByteArray& Data, BYTE* Out, DWORD* Size) {
    if (Out && !Size) return ERROR_INVALID_PARAMETER;
    if (!Size) return ERROR_SUCCESS;
    const DWORD needed = DWORD(Data.size());
    const DWORD room = *Size;
    *Size = needed;
    if (!Out) return ERROR_SUCCESS;
    if (room < needed) return ERROR_MORE_DATA;
    if (needed) memcpy(Out, Data.constData(), needed);
    return ERROR_SUCCESS;
}

// Splits the 64-bit time into halves: 0x100000002 gives a high part of 1 and a low part of 2.
FILETIME ToFileTime(QWORD Ticks) {
    FILETIME time;
    time.dwLowDateTime = DWORD(Ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = DWORD(Ticks >> 32);
    return time;
}

}  // namespace

// Builds a descriptor that can name the key's owner and nothing else; the other parts asked for in
// SecurityInformation are not looked at.
LONG RegGetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation, void* pSecurityDescriptor,
                       DWORD* lpcbSecurityDescriptor) {
    const TChargedCall charged;
    if (!lpcbSecurityDescriptor) return ERROR_INVALID_PARAMETER;
    QString path, userSid;
    bool inUserHive = false;
    {
        // The path, hive and SID are gathered under the lock, which ends with this block; the
        // owner is worked out without it.
        TReadKey locked;
        const LONG error = LockKey(hKey, KEY_READ, locked);
        if (error != ERROR_SUCCESS) return error;
        TRegistryTree& tree = *locked.Ref.Tree;
        path = StoredPath(tree, locked.Key);
        inUserHive = locked.Key->Hive == &tree.UserHive();
        userSid = tree.UserSid();
    }
    QByteArray owner;
    if (!KeyOwnerSid(path, inUserHive, userSid, owner)) return ERROR_ACCESS_DENIED;
    if (!(SecurityInformation & OWNER_SECURITY_INFORMATION)) owner.clear();
    const QByteArray descriptor = MakeOwnerSecurityDescriptor(owner);
    const DWORD room = *lpcbSecurityDescriptor;
    *lpcbSecurityDescriptor = DWORD(descriptor.size());
    // The needed size is already stored, so a caller can pass a null buffer first, get this error,
    // and call again with enough room.
    if (!pSecurityDescriptor || room < DWORD(descriptor.size())) return ERROR_INSUFFICIENT_BUFFER;
    memcpy(pSecurityDescriptor, descriptor.constData(), size_t(descriptor.size()));
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY hKey, const QString& lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult) {
    const TChargedCall charged;
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = 0;
    TKeyRef base;
    LONG error = ResolveHandle(hKey, base);
    if (error != ERROR_SUCCESS) return error;
    std::shared_lock lock(base.Tree->Lock);
    if ((error = FillPredefined(base)) != ERROR_SUCCESS) return error;
    // Opening a predefined root itself gives the same root back, without a table slot and whatever
    // samDesired says; RegCloseKey accepts it without doing anything.
    if (base.Predefined && lpSubKey.isEmpty()) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    TKeyRef result;
    error = OpenRelative(base, lpSubKey, samDesired, ulOptions & REG_OPTION_OPEN_LINK, result);
    if (error != ERROR_SUCCESS) return error;
    // The rights come from samDesired alone; those of the parent handle are not consulted for
    // opening.
    result.Access = MapAccess(samDesired);
    *phkResult = Handles().Add(result);
    // Add gives 0 when the thread's shard has no slot left.
    return *phkResult ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LONG RegCreateKeyExW(HKEY hKey, const QString& lpSubKey, DWORD Reserved, const QString& lpClass,
                     DWORD dwOptions, DWORD samDesired, const void* lpSecurityAttributes, HKEY* phkResult,
                     DWORD* lpdwDisposition) {
    const TChargedCall charged;
    TakeBackBeforeChange();
    Q_UNUSED(Reserved);
    Q_UNUSED(lpSecurityAttributes);
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = 0;
    TKeyRef base;
    LONG error = ResolveHandle(hKey, base);
    if (error != ERROR_SUCCESS) return error;
    TRegistryTree& tree = *base.Tree;
    // Exclusive from the start, since it is known only after the lookup whether a key must be
    // made.
    std::unique_lock lock(tree.Lock);
    if ((error = FillPredefined(base)) != ERROR_SUCCESS) return error;
    if (base.Predefined && lpSubKey.isEmpty()) {
        *phkResult = hKey;
        if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    TCreateRequest request;
    request.Class = lpClass;
    request.Options = dwOptions;
    request.View32 = tree.ViewIs32(samDesired);
    // Passed on rather than tested here, because opening an existing key does not need this right.
    request.CanCreate = Allowed(base, KEY_CREATE_SUB_KEY);
    TKeyRef result;
    bool created = false;
    if (base.Merged) {
        error = CreateMerged(tree, base, lpSubKey, request, result, created);
    } else if (!Live(base.Key)) {
        error = ERROR_KEY_DELETED;
    } else {
        result.Tree = &tree;
        result.View32 = request.View32;
        error = CreateBelow(tree, base.Key, lpSubKey, request, result.Key, created);
    }
    if (error != ERROR_SUCCESS) return error;
    result.Access = MapAccess(samDesired);
    *phkResult = Handles().Add(result);
    if (!*phkResult) return ERROR_NOT_ENOUGH_MEMORY;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    // Only a key that was really made is told to the other holder; one that was merely opened
    // needs no change there.
    const TRegistryForwarder forward =
        created && tree.Owner() ? tree.Owner()->Forwarder() : TRegistryForwarder();
    if (!forward) return ERROR_SUCCESS;
    // A new key is made in the other holder afterwards (its stored place is
    // known only once it is made); when that fails it goes again here.
    LONG primaryError = ERROR_SUCCESS;
    const TRegistryChange change{
        TRegistryChange::TKind::CreateKey, StoredPath(tree, Primary(result, primaryError)), {}, 0, {}};
    // The lock must go before the forwarder runs: what the message pump runs meanwhile may use
    // this registry and would wait for the lock.
    lock.unlock();
    error = forward(change);
    if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
    lock.lock();
    TKeyRef made;
    // The tree was unlocked, so the handle may have been closed or the key deleted by now; both
    // are looked up again.
    if (Handles().Get(*phkResult, made)) {
        TRegKey* key = Primary(made, primaryError);
        // The key is taken back only while it is empty and not the root of a hive, so that nothing
        // put into it in the meantime is lost.
        if (key && key->Children.empty() && key->Values.empty() && key->Hive && key->Hive->Root != key)
            tree.RemoveChild(key);
    }
    lock.unlock();
    Handles().Remove(*phkResult);
    *phkResult = 0;
    return error;
}

LONG RegCloseKey(HKEY hKey) {
    const TChargedCall charged;
    // The predefined roots take no slot, so there is nothing to release.
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    return Handles().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKeyW(HKEY hKey, const QString& lpSubKey) {
    const TChargedCall charged;
    // Without view flags the key is looked for in the default view.
    return RegDeleteKeyExW(hKey, lpSubKey, 0, 0);
}

namespace {

// Deletes one key that has no sub-keys. With a Plan it makes every check but changes nothing, and
// describes the deletion by the key's stored path instead.
LONG DeleteKey(HKEY hKey, const QString& lpSubKey, DWORD samDesired, TPlan* Plan) {
    TKeyRef base;
    LONG error = ResolveHandle(hKey, base);
    if (error != ERROR_SUCCESS) return error;
    TRegistryTree& tree = *base.Tree;
    std::unique_lock lock(tree.Lock);
    if ((error = FillPredefined(base)) != ERROR_SUCCESS) return error;
    TRegKey* target = nullptr;
    // An empty name means the handle's own key. A predefined root cannot be deleted in this way.
    if (lpSubKey.isEmpty()) {
        if (base.Predefined) return ERROR_ACCESS_DENIED;
        target = Primary(base, error);
    } else {
        TKeyRef found;
        error = OpenRelative(base, lpSubKey, samDesired, false, found);
        // For a key on both sides of the classes root this is the user's, so the machine's key
        // stays and shows afterwards.
        if (error == ERROR_SUCCESS) target = Primary(found, error);
    }
    if (!target) return error;
    // A key with sub-keys is refused, not emptied, and the root of a hive must stay because its
    // file is written from it. The children counted are the stored ones, including those the view
    // hides.
    if (IsReadOnly(tree) || ChangeRefused(tree, target) || !target->Hive || target->Hive->Root == target ||
        !target->Children.empty())
        return ERROR_ACCESS_DENIED;
    if (Plan) {
        *Plan = TRegistryChange{TRegistryChange::TKind::DeleteKey, StoredPath(tree, target), {}, 0, {}};
        return ERROR_SUCCESS;
    }
    // Read before the removal, because the target should not be used after it.
    TRegKey* parent = target->Parent;
    tree.RemoveChild(target);
    tree.Touch(parent, TRegistryTree::NowFileTime());
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegDeleteKeyExW(HKEY hKey, const QString& lpSubKey, DWORD samDesired, DWORD Reserved) {
    const TChargedCall charged;
    TakeBackBeforeChange();
    Q_UNUSED(Reserved);
    return MadeElsewhereFirst(hKey, [&](TPlan* Plan) { return DeleteKey(hKey, lpSubKey, samDesired, Plan); });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, QString* lpName, DWORD* lpcchName, DWORD* lpReserved,
                   QString* lpClass, DWORD* lpcchClass, FILETIME* lpftLastWriteTime) {
    const TChargedCall charged;
    Q_UNUSED(lpReserved);
    TReadKey locked;
    LONG error = LockKey(hKey, KEY_ENUMERATE_SUB_KEYS, locked);
    if (error != ERROR_SUCCESS) return error;
    const TKeyRef& ref = locked.Ref;
    TRegKey* key = locked.Key;
    // dwIndex counts in the list of the handle's view, so a key hidden there takes no index.
    // Making or deleting a key between two calls shifts the indexes after it.
    const TKeyList children = SubKeys(ref, key);
    if (dwIndex >= children->size()) return ERROR_NO_MORE_ITEMS;
    const TRegKey* child = (*children)[dwIndex];
    if ((error = PutName(child->Name, lpName, lpcchName)) != ERROR_SUCCESS) return error;
    // The name has already been given back if the class then turns out not to fit.
    if (lpClass || lpcchClass) {
        if ((error = PutName(child->Class, lpClass, lpcchClass)) != ERROR_SUCCESS) return error;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(child->Modified);
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, QString* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    const TChargedCall charged;
    Q_UNUSED(lpReserved);
    TReadKey locked;
    LONG error = LockKey(hKey, KEY_QUERY_VALUE, locked);
    if (error != ERROR_SUCCESS) return error;
    const TRegKey* key = locked.Key;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    if (dwIndex >= key->Values.size()) return ERROR_NO_MORE_ITEMS;
    // Only the primary side's values are listed, so unlike its sub-keys the values of a
    // classes-root key are not a union of both sides.
    const TRegValue& value = key->Values[dwIndex];
    if ((error = PutName(value.Name, lpValueName, lpcchValueName)) != ERROR_SUCCESS) return error;
    if (lpType) *lpType = value.Type;
    // The name and type are already set when the data does not fit.
    return PutData(value.Data, lpData, lpcbData);
}

LONG RegQueryInfoKeyW(HKEY hKey, QString* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime) {
    const TChargedCall charged;
    Q_UNUSED(lpReserved);
    TReadKey locked;
    LONG error = LockKey(hKey, KEY_QUERY_VALUE, locked);
    if (error != ERROR_SUCCESS) return error;
    const TKeyRef& ref = locked.Ref;
    TRegKey* key = locked.Key;
    if (lpClass || lpcchClass) {
        const QString& name = key->Class;
        // Unlike PutName, this gives the needed length even on failure. With lpcchClass alone the
        // length is simply returned, and no room is checked.
        if (lpClass && lpcchClass && *lpcchClass <= DWORD(name.size())) {
            *lpcchClass = DWORD(name.size());
            return ERROR_MORE_DATA;
        }
        if (lpcchClass) *lpcchClass = DWORD(name.size());
        if (lpClass) *lpClass = QString(name.constData(), name.size());
    }
    const TKeyList children = SubKeys(ref, key);
    DWORD maxName = 0, maxClass = 0, maxValueName = 0, maxData = 0;
    // The longest names and classes are in characters without a terminating null, so a caller adds
    // 1 for its buffers. Only the sub-keys the view lists are counted.
    for (const TRegKey* child : *children) {
        maxName = std::max(maxName, DWORD(child->Name.size()));
        maxClass = std::max(maxClass, DWORD(child->Class.size()));
    }
    for (const TRegValue& value : key->Values) {
        maxValueName = std::max(maxValueName, DWORD(value.Name.size()));
        maxData = std::max(maxData, DWORD(value.Data.size()));
    }
    if (lpcSubKeys) *lpcSubKeys = DWORD(children->size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxName;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = maxClass;
    if (lpcValues) *lpcValues = DWORD(key->Values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    // The upper bound for any owner, not this key's exact size, so a buffer of this size holds
    // whatever RegGetKeySecurity returns.
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = kSecurityDescriptorSize;
    if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(key->Modified);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, const QString& lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
    const TChargedCall charged;
    Q_UNUSED(lpReserved);
    TReadKey locked;
    LONG error = LockKey(hKey, KEY_QUERY_VALUE, locked);
    if (error != ERROR_SUCCESS) return error;
    const TRegKey* key = locked.Key;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    const int at = key->FindValue(lpValueName);
    if (at < 0) return ERROR_FILE_NOT_FOUND;
    const TRegValue& value = key->Values[size_t(at)];
    // Set before the data is copied, so the caller learns the type even when the answer is
    // ERROR_MORE_DATA.
    if (lpType) *lpType = value.Type;
    return PutData(value.Data, lpData, lpcbData);
}

namespace {

// Checks and sets one value. With a Plan it stops after the checks and describes the change
// instead. Null data is accepted only with a size of 0 and stores an empty value.
LONG SetValue(HKEY hKey, const QString& lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData,
              TPlan* Plan) {
    TWriteKey locked;
    const LONG error = LockKey(hKey, KEY_SET_VALUE, locked);
    if (error != ERROR_SUCCESS) return error;
    TRegistryTree& tree = *locked.Ref.Tree;
    TRegKey* key = locked.Key;
    if (IsReadOnly(tree) || !key->Hive || ChangeRefused(tree, key)) return ERROR_ACCESS_DENIED;
    if ((!lpData && cbData) || lpValueName.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    // A link key holds its target and nothing else.
    if (key->Link && (dwType != REG_LINK || !RegNamesEqual(lpValueName, u"SymbolicLinkValue")))
        return ERROR_ACCESS_DENIED;
    const QByteArray data(reinterpret_cast<const char*>(lpData), qsizetype(cbData));
    const int at = key->FindValue(lpValueName);
    // Found before a plan is written, so setting an equal value is neither forwarded nor recorded
    // as a new write time. The read-only check comes earlier, so a read-only machine refuses even
    // an equal value.
    if (at >= 0 && key->Values[size_t(at)].Type == dwType && key->Values[size_t(at)].Data == data)
        return ERROR_SUCCESS;  // the same value: nothing changes
    if (Plan) {
        *Plan = TRegistryChange{TRegistryChange::TKind::SetValue, StoredPath(tree, key), lpValueName, dwType,
                                data};
        return ERROR_SUCCESS;
    }
    tree.SetValue(key, lpValueName, dwType, data);
    tree.Touch(key, TRegistryTree::NowFileTime());
    return ERROR_SUCCESS;
}

// Removes one value from the primary side. With a Plan it only checks and describes the removal.
LONG DeleteValue(HKEY hKey, const QString& lpValueName, TPlan* Plan) {
    TWriteKey locked;
    const LONG error = LockKey(hKey, KEY_SET_VALUE, locked);
    if (error != ERROR_SUCCESS) return error;
    TRegistryTree& tree = *locked.Ref.Tree;
    TRegKey* key = locked.Key;
    if (IsReadOnly(tree) || ChangeRefused(tree, key)) return ERROR_ACCESS_DENIED;
    if (Plan) {
        // The planning run stops before the tree is asked to delete, so it must notice a missing
        // value itself; otherwise the other holder would be asked to delete something that is not
        // there.
        if (key->FindValue(lpValueName) < 0) return ERROR_FILE_NOT_FOUND;
        *Plan =
            TRegistryChange{TRegistryChange::TKind::DeleteValue, StoredPath(tree, key), lpValueName, 0, {}};
        return ERROR_SUCCESS;
    }
    if (!tree.DeleteValue(key, lpValueName)) return ERROR_FILE_NOT_FOUND;
    tree.Touch(key, TRegistryTree::NowFileTime());
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegSetValueExW(HKEY hKey, const QString& lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
    const TChargedCall charged;
    TakeBackBeforeChange();
    Q_UNUSED(Reserved);
    // The step may run twice, so the name and the data behind lpData must stay valid until the
    // call returns.
    return MadeElsewhereFirst(
        hKey, [&](TPlan* Plan) { return SetValue(hKey, lpValueName, dwType, lpData, cbData, Plan); });
}

LONG RegDeleteValueW(HKEY hKey, const QString& lpValueName) {
    const TChargedCall charged;
    TakeBackBeforeChange();
    return MadeElsewhereFirst(hKey, [&](TPlan* Plan) { return DeleteValue(hKey, lpValueName, Plan); });
}

// Saves the whole registry that the handle belongs to, not just the one key. The text of a failure
// is dropped; the caller gets ERROR_REGISTRY_IO_FAILED.
LONG RegFlushKey(HKEY hKey) {
    const TChargedCall charged;
    TKeyRef ref;
    const LONG error = ResolveHandle(hKey, ref);
    if (error != ERROR_SUCCESS) return error;
    QString message;
    return ref.Tree->Owner()->Save(message) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

// Must run before the tree's memory is released: slots and root caches know a tree by its address
// alone, and a later tree could get the same one.
void ForgetHandlesOfTree(const TRegistryTree* Tree) {
    Handles().RemoveTree(const_cast<TRegistryTree*>(Tree));
}
