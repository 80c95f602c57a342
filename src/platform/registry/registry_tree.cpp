/*
 * Holds a machine's registry as one tree of keys and turns paths into keys, applying the WOW64
 * views and symbolic links on the way. The constructor builds the fixed keys and attaches the
 * three hives; AddChild, SetValue and their counterparts then change the tree and keep the name
 * indexes in step. Those edits do not mark a hive as changed, so Touch has to go with them. Lookup
 * walks a path from a given key and ResolveRegistryPath one from the top; both follow links
 * through FollowLink under a TLinkWalk budget. Nothing here takes the tree's lock, so the caller
 * must hold it.
 */
#include "platform/registry_tree_internal.h"

#include <QChar>
#include <QVarLengthArray>
#include <algorithm>
#include <new>

#include <sys/mman.h>

#include "platform/clock.h"
#include "platform/win_registry_types.h"

namespace {

constexpr int kIndexThreshold = 8;  // names kept in a hash index above this many
constexpr int kMaxLinkDepth = 16;
// Steps (links followed and path elements walked) one resolution may take.
constexpr int kMaxLinkSteps = 512;
// Per thread, so that readers sharing the lock can count without disturbing each other.
thread_local quint64 GLinkSteps = 0;
constexpr qsizetype kMaxKeyNameLength = 255;
constexpr QWORD kTicks1601To1970 = 116444736000000000ULL;

const QString& WowNodeName() {
    static const QString Name = QStringLiteral("Wow6432Node");
    return Name;
}

bool IsWowName(QStringView Name) {
    return RegNamesEqual(Name, WowNodeName());
}

bool IsHiveRoot(const TRegKey* Key) {
    return Key && Key->Hive && Key->Hive->Root == Key;
}

using TPathElements = QVarLengthArray<QStringView, 16>;

// Splits a relative path; empty elements (doubled or trailing backslashes) are skipped.
LONG SplitPath(QStringView Path, TPathElements& Elements) {
    // Paths here are relative to a key, so a leading backslash is an error, not an empty element
    // to skip.
    if (!Path.isEmpty() && Path.front() == u'\\') return ERROR_BAD_PATHNAME;
    qsizetype start = 0;
    const qsizetype length = Path.size();
    // Runs one past the end so that the last element is closed like the others: "A\\B" yields A at
    // i = 1, nothing at i = 2 and B at i = 4. The elements are views into Path, whose characters
    // must outlive them.
    for (qsizetype i = 0; i <= length; ++i) {
        if (i < length && Path[i] != u'\\') continue;
        if (i > start) {
            if (i - start > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
            Elements.append(Path.mid(start, i - start));
        }
        start = i + 1;
    }
    return ERROR_SUCCESS;
}

}  // namespace

char16_t RegFoldChar(char16_t C) {
    if (C < 0x80) return (C >= u'A' && C <= u'Z') ? char16_t(C + 32) : C;
    // Folds a single UTF-16 unit, so the halves of a surrogate pair stay as they are and such
    // characters compare exactly.
    return char16_t(QChar::toLower(char32_t(C)));
}

bool RegNamesEqual(QStringView A, QStringView B) {
    const qsizetype length = A.size();
    // Folding maps one unit to one unit, so names of different length can never be equal.
    if (length != B.size()) return false;
    const char16_t* a = A.utf16();
    const char16_t* b = B.utf16();
    for (qsizetype i = 0; i < length; ++i) {
        if (a[i] != b[i] && RegFoldChar(a[i]) != RegFoldChar(b[i])) return false;
    }
    return true;
}

int RegCompareNames(QStringView A, QStringView B) {
    const qsizetype common = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < common; ++i) {
        // Both units fit in 16 bits, so the difference cannot overflow an int. Once the common
        // part is equal, the shorter name comes first: "ab" sorts before "ABC".
        const int d = int(RegFoldChar(A.utf16()[i])) - int(RegFoldChar(B.utf16()[i]));
        if (d != 0) return d;
    }
    return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

bool IsRedirectedClass(QStringView Name) {
    for (const char16_t* name : kRedirectedClasses)
        if (RegNamesEqual(Name, QStringView(name))) return true;
    return false;
}

// Must fold exactly as RegNamesEqual does; otherwise names that differ only in case would hash
// apart and the indexes would miss them.
size_t RegNameHash(QStringView Name) {
    size_t hash = 2166136261u;
    for (QChar c : Name) hash = (hash ^ RegFoldChar(c.unicode())) * 16777619u;
    return hash;
}

TRegKey* TRegKey::FindChild(QStringView ChildName) const {
    // Once an index exists it alone answers, so whatever changes Children has to change the index
    // too.
    if (ChildIndex) return ChildIndex->value(TRegNameRef{ChildName}, nullptr);
    for (TRegKey* child : Children) {
        if (RegNamesEqual(child->Name, ChildName)) return child;
    }
    return nullptr;
}

int TRegKey::FindValue(QStringView ValueName) const {
    if (ValueIndex) return ValueIndex->value(TRegNameRef{ValueName}, -1);
    for (size_t i = 0; i < Values.size(); ++i) {
        if (RegNamesEqual(Values[i].Name, ValueName)) return int(i);
    }
    return -1;
}

TRegKey* TRegKey::WowChild() const {
    return Role == rkRedirectParent ? FindChild(WowNodeName()) : nullptr;
}

TRegistryTree::TRegistryTree(const QString& UserSid, bool Is64Bit, const QString& ReadOnlyReason)
    : FUserSid(UserSid), FReadOnlyReason(ReadOnlyReason), FIs64Bit(Is64Bit) {
    const QWORD now = NowFileTime();
    FRoot = NewKey();
    FRoot->Name = QStringLiteral("REGISTRY");
    FMachine = AddChild(FRoot, u"Machine", false);
    FUsers = AddChild(FRoot, u"User", false);
    FDefaultUser = AddChild(FUsers, u".Default", false);
    // Sorted places the user's key by name among the sub-keys of User, where .Default already
    // stands.
    FCurrentUser = AddChild(FUsers, UserSid, true);
    // AddChild copied a null Hive from the parent, so the three roots get theirs here. This has to
    // happen before keys are added below them: children inherit Hive from the parent, and SetRole
    // recognises Software\Classes by the hive's Root.
    const std::pair<TRegKey*, THive*> hives[] = {
        {FMachine, &FSystemHive}, {FDefaultUser, &FDefaultHive}, {FCurrentUser, &FUserHive}};
    for (const auto& [key, hive] : hives) {
        key->Hive = hive;
        hive->Root = key;
    }
    for (TRegKey* key : {FRoot, FMachine, FUsers, FDefaultUser, FCurrentUser}) key->Modified = now;
}

TRegArena::~TRegArena() {
    for (const TBlock& block : FBlocks) munmap(block.Start, block.Length);
}

void* TRegArena::Allocate(size_t Length, size_t Alignment) {
    constexpr size_t HugePage = size_t(2) << 20;
    // Rounds FNext up to the alignment, which must be a power of two: an address ending in 0x05
    // becomes 0x08 for alignment 8.
    char* at =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(FNext) + Alignment - 1) & ~(Alignment - 1));
    if (!FNext || at + Length > FEnd) {
        // A new block, aligned to a huge page so that the system can back it with one.
        const size_t length = std::max(HugePage, (Length + HugePage - 1) & ~(HugePage - 1));
        void* mapped =
            mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        char* start =
            reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mapped) + HugePage - 1) & ~(HugePage - 1));
        // Gives back the surplus on both sides. With 2 MiB pages, a mapping at 3 MiB starts its
        // block at 4 MiB, and 1 MiB is unmapped before it and 1 MiB after. A mapping that is
        // already aligned loses nothing in front and a whole huge page behind.
        const size_t before = size_t(start - static_cast<char*>(mapped));
        if (before) munmap(mapped, before);
        if (HugePage - before) munmap(start + length, HugePage - before);
        // Only a hint: the result is ignored because the block works with ordinary pages as well.
        madvise(start, length, MADV_HUGEPAGE);
        FBlocks.push_back(TBlock{start, length});
        at = start;
        FEnd = start + length;
    }
    FNext = at + Length;
    return at;
}

QString TRegistryTree::StoreName(const char16_t* Text, qsizetype Length) {
    if (Length == 0) return QString();
    char* at = static_cast<char*>(FArena.Allocate(size_t(Length) * 2, 2));
    memcpy(at, Text, size_t(Length) * 2);
    // The string refers to the arena's characters without copying them, and no terminating null is
    // stored after them.
    return QString::fromRawData(reinterpret_cast<const QChar*>(at), Length);
}

QByteArray TRegistryTree::StoreBytes(const char* Bytes, qsizetype Length) {
    if (Length == 0) return QByteArray();
    char* at = static_cast<char*>(FArena.Allocate(size_t(Length), 1));
    memcpy(at, Bytes, size_t(Length));
    return QByteArray::fromRawData(at, Length);
}

TRegKey* TRegistryTree::NewKey() {
    // Keys are built in place in blocks that never move, so a TRegKey pointer stays valid as the
    // tree grows.
    if (FKeyBlocks.empty() || FKeysInLastBlock == kKeysPerBlock) {
        FKeyBlocks.push_back(
            static_cast<TRegKey*>(FArena.Allocate(kKeysPerBlock * sizeof(TRegKey), alignof(TRegKey))));
        FKeysInLastBlock = 0;
    }
    return new (FKeyBlocks.back() + FKeysInLastBlock++) TRegKey(&FArena);
}

TRegistryTree::~TRegistryTree() {
    // The arena frees memory without running destructors, yet keys own heap objects such as the
    // indexes and ExtraLines. Each key is therefore destroyed here, while FArena still exists;
    // only the last block can be partly filled.
    for (size_t block = 0; block < FKeyBlocks.size(); ++block) {
        const size_t count = block + 1 == FKeyBlocks.size() ? FKeysInLastBlock : kKeysPerBlock;
        for (size_t i = 0; i < count; ++i) FKeyBlocks[block][i].~TRegKey();
    }
}

// Derives the role from the key's name and its ancestors, so Name and Parent must be set first and
// the parent must already have its role.
void TRegistryTree::SetRole(TRegKey* Key) const {
    const TRegKey* parent = Key->Parent;
    if (!parent) return;
    if (parent == FMachine && RegNamesEqual(Key->Name, u"Software")) {
        Key->Role = rkRedirectParent;
    } else if (RegNamesEqual(Key->Name, u"Classes") && RegNamesEqual(parent->Name, u"Software") &&
               IsHiveRoot(parent->Parent)) {
        Key->Role = rkRedirectParent;
    } else if (parent->Role == rkRedirectParent && IsWowName(Key->Name)) {
        // Machine\Software\Wow6432Node has Machine as its grandparent and becomes rkWowNode.
        // Machine\Software\Classes\Wow6432Node has Software there and becomes rkWowShared, as does
        // the one below a user's Software\Classes.
        Key->Role = parent->Parent == FMachine ? rkWowNode : rkWowShared;
    }
}

TRegKey* TRegistryTree::AddChild(TRegKey* Parent, const QString& Name, bool Sorted) {
    TRegKey* key = NewKey();
    key->Name = Name;
    key->Parent = Parent;
    key->Hive = Parent->Hive;
    key->Volatile = Parent->Volatile;
    SetRole(key);
    auto& children = Parent->Children;
    if (Sorted) {
        // The binary search relies on Children being in RegCompareNames order already.
        auto at = std::lower_bound(
            children.begin(), children.end(), key,
            [](const TRegKey* A, const TRegKey* B) { return RegCompareNames(A->Name, B->Name) < 0; });
        children.insert(at, key);
    } else {
        children.push_back(key);
    }
    if (Parent->ChildIndex) {
        // The view is taken from the key's own Name, not from the argument, because the index
        // keeps it after this call.
        Parent->ChildIndex->insert(TRegNameRef{key->Name}, key);
    } else if (children.size() > kIndexThreshold) {
        // The ninth sub-key gets here: the index is built from the whole list, the new key
        // included, and stays even if the list shrinks later.
        Parent->ChildIndex = std::make_unique<QHash<TRegNameRef, TRegKey*>>();
        Parent->ChildIndex->reserve(qsizetype(children.size() * 2));
        for (TRegKey* child : children) Parent->ChildIndex->insert(TRegNameRef{child->Name}, child);
    }
    FGeneration.fetch_add(1, std::memory_order_acq_rel);
    return key;
}

// Detaches this one key and marks it deleted, but leaves its own Children list alone. The object
// stays in its block, so pointers to it can still read Deleted.
void TRegistryTree::RemoveChild(TRegKey* Key) {
    TRegKey* parent = Key->Parent;
    if (parent) {
        auto& children = parent->Children;
        children.erase(std::find(children.begin(), children.end(), Key));
        if (parent->ChildIndex) parent->ChildIndex->remove(TRegNameRef{Key->Name});
    }
    Key->Deleted = true;
    Key->Parent = nullptr;
    // Swapping with an empty list destroys the values at once; the temporary uses the same
    // allocator, so the lists can exchange their storage. The value index goes next, since its
    // views point into the names just released.
    TRegValueList(Key->Values.get_allocator()).swap(Key->Values);
    Key->ValueIndex.reset();
    Key->ExtraLines.clear();
    FGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void TRegistryTree::SetValue(TRegKey* Key, QStringView Name, DWORD Type, QByteArray Data) {
    const int at = Key->FindValue(Name);
    if (at >= 0) {
        // Replacing a value keeps its position and the spelling of its stored name, so the index
        // needs no change.
        Key->Values[size_t(at)].Type = Type;
        Key->Values[size_t(at)].Data = std::move(Data);
        return;
    }
    // The index holds views of the names' characters, which stay in place when the vector grows.
    auto& values = Key->Values;
    // The name is copied because the argument is only a view of the caller's characters.
    values.push_back(TRegValue{Name.toString(), Type, std::move(Data)});
    if (Key->ValueIndex) {
        Key->ValueIndex->insert(TRegNameRef{values.back().Name}, int(values.size() - 1));
    } else if (values.size() > kIndexThreshold) {
        Key->ValueIndex = std::make_unique<QHash<TRegNameRef, int>>();
        Key->ValueIndex->reserve(qsizetype(values.size() * 2));
        for (size_t i = 0; i < values.size(); ++i)
            Key->ValueIndex->insert(TRegNameRef{values[i].Name}, int(i));
    }
}

void TRegistryTree::IndexValues(TRegKey* Key) {
    if (Key->Values.size() <= kIndexThreshold) return;
    Key->ValueIndex = std::make_unique<QHash<TRegNameRef, int>>();
    Key->ValueIndex->reserve(qsizetype(Key->Values.size()));
    for (size_t i = 0; i < Key->Values.size(); ++i)
        Key->ValueIndex->insert(TRegNameRef{Key->Values[i].Name}, int(i));
}

bool TRegistryTree::DeleteValue(TRegKey* Key, QStringView Name) {
    const int at = Key->FindValue(Name);
    if (at < 0) return false;
    Key->Values.erase(Key->Values.begin() + at);
    // Erasing moves later values down by one, so their positions in the index are stale: with ten
    // values, removing number 2 turns 3 to 9 into 2 to 8. The index is refilled instead of
    // dropping a single entry.
    if (Key->ValueIndex) {
        Key->ValueIndex->clear();
        for (size_t i = 0; i < Key->Values.size(); ++i)
            Key->ValueIndex->insert(TRegNameRef{Key->Values[i].Name}, int(i));
    }
    return true;
}

// Completes a change made through SetValue, DeleteValue and the like, which set neither the time
// nor the dirty flag themselves.
void TRegistryTree::Touch(TRegKey* Key, QWORD Now) {
    Key->Modified = Now;
    // From now on the key counts as one that was really written, so Listed shows it even if it is
    // a link with a missing target.
    Key->Implied = false;
    if (Key->Link) FGeneration.fetch_add(1, std::memory_order_acq_rel);  // a target may have changed
    // Changes to a volatile key do not make the hive dirty, and the keys above the hive roots have
    // no hive to mark.
    if (Key->Hive && !Key->Volatile) Key->Hive->Dirty.store(true, std::memory_order_release);
}

QWORD TRegistryTree::NowFileTime() {
    // Milliseconds become ticks of 100 ns, counted from 1601: one second after the start of 1970
    // gives 10000000 + 116444736000000000 = 116444736010000000.
    return QWORD(PlatformNow().toMSecsSinceEpoch()) * 10000u + kTicks1601To1970;
}

// A native 64-bit process sees the 32-bit view only on request, a WOW64 process sees it unless it
// asks for the 64-bit one. A 32-bit tree has no separate view, so the answer there is false.
bool TRegistryTree::ViewIs32(DWORD Access) const {
    if (FNative64Process) return FIs64Bit && (Access & KEY_WOW64_32KEY);
    return FIs64Bit && !(Access & KEY_WOW64_64KEY);
}

// Looks up one element by name. A real CurrentControlSet key wins; only when there is none is the
// name worked out from Select.
TRegKey* TRegistryTree::Child(const TRegKey* Key, QStringView Name) const {
    TRegKey* child = Key->FindChild(Name);
    if (child || Key->Parent != FMachine || !RegNamesEqual(Key->Name, u"System") ||
        !RegNamesEqual(Name, u"CurrentControlSet"))
        return child;
    // Windows keeps CurrentControlSet as a link chosen by Select\Current.
    const TRegKey* select = Key->FindChild(u"Select");
    const int at = select ? select->FindValue(u"Current") : -1;
    if (at < 0) return nullptr;
    const TRegValue& current = select->Values[size_t(at)];
    if (current.Type != REG_DWORD || current.Data.size() != 4) return nullptr;
    DWORD number = 0;
    memcpy(&number, current.Data.constData(), 4);
    // The number is padded to three digits, so Current = 1 leads to ControlSet001.
    return Key->FindChild(QStringLiteral("ControlSet%1").arg(number, 3, 10, QLatin1Char('0')));
}

// One resolution through link keys: every link it met with its target, and
// the steps it took, so that links leading through links cost each one once
// and a loop or an endless chain ends at once.
struct TLinkWalk {
    struct TKnown {
        const TRegKey* Link;
        TRegKey* Target;  // nullptr: missing, or still being resolved
    };
    QVarLengthArray<TKnown, 8> Known;
    int Steps = 0;
    int Depth = 0;
    bool Exhausted = false;

    // False once the walk took its last step.
    bool Step() {
        ++GLinkSteps;
        // The 512th step still succeeds and the 513th ends the walk for good, since Exhausted is
        // never reset.
        if (++Steps > kMaxLinkSteps) Exhausted = true;
        return !Exhausted;
    }
    const TKnown* Find(const TRegKey* Link) const {
        for (const TKnown& known : Known)
            if (known.Link == Link) return &known;
        return nullptr;
    }
};

quint64 LinkStepsTaken() {
    return GLinkSteps;
}

TRegKey* TRegistryTree::FollowLink(const TRegKey* Key) const {
    TLinkWalk walk;
    return FollowLink(Key, walk);
}

TRegKey* TRegistryTree::FollowLink(const TRegKey* Key, TLinkWalk& Walk) const {
    // The entry is made before its target is resolved, so meeting the same link again inside its
    // own resolution finds nullptr and ends the loop.
    if (const TLinkWalk::TKnown* known = Walk.Find(Key)) return known->Target;  // a loop gives nullptr
    if (Walk.Depth >= kMaxLinkDepth || !Walk.Step()) return nullptr;
    const int at = Key->FindValue(u"SymbolicLinkValue");
    if (at < 0) return nullptr;
    const QByteArray& data = Key->Values[size_t(at)].Data;
    // Halving the size drops an odd last byte; trailing nulls are cut next, because they would
    // otherwise become part of the last element's name.
    QString target(data.size() / 2, Qt::Uninitialized);
    memcpy(target.data(), data.constData(), size_t(target.size()) * 2);
    while (target.endsWith(QChar(0))) target.chop(1);
    // Remembered as an index, not a reference: resolving the target may append more links and move
    // the array.
    const qsizetype slot = Walk.Known.size();
    Walk.Known.append({Key, nullptr});
    ++Walk.Depth;
    TRegKey* resolved = ResolvePath(target, Walk);
    --Walk.Depth;
    if (Walk.Exhausted) resolved = nullptr;
    Walk.Known[slot].Target = resolved;
    return resolved;
}

TRegKey* TRegistryTree::ResolveRegistryPath(QStringView Path) const {
    TLinkWalk walk;
    return ResolvePath(Path, walk);
}

TRegKey* TRegistryTree::ResolvePath(QStringView Path, TLinkWalk& Walk) const {
    static const QString Prefix = QStringLiteral("\\Registry");
    if (Path.size() < Prefix.size() || !RegNamesEqual(Path.left(Prefix.size()), Prefix)) return nullptr;
    Path = Path.mid(Prefix.size());
    // The prefix must end at an element boundary, so "\RegistryX" is refused while "\Registry"
    // alone gives the root.
    if (!Path.isEmpty() && Path.front() != u'\\') return nullptr;
    while (!Path.isEmpty() && Path.front() == u'\\') Path = Path.mid(1);
    TPathElements elements;
    if (SplitPath(Path, elements) != ERROR_SUCCESS) return nullptr;
    TRegKey* key = FRoot;
    for (QStringView element : elements) {
        if (!Walk.Step()) return nullptr;
        // A link met on the way is replaced by its target before its child is looked up; a link in
        // last place is handled after the loop.
        if (key->Link && !(key = FollowLink(key, Walk))) return nullptr;
        if (!(key = Child(key, element))) return nullptr;
    }
    if (key->Link) key = FollowLink(key, Walk);
    return key;
}

// Climbs to the nearest redirect parent, noting the names passed, then walks the same names down
// from its Wow6432Node. For Machine\Software\A\B the chain holds B and A, and the walk goes
// Wow6432Node, A, B.
TRegKey* TRegistryTree::Twin32(TRegKey* Key) const {
    QVarLengthArray<const TRegKey*, 16> chain;
    const TRegKey* key = Key;
    TRegKey* twin = nullptr;
    for (; key; key = key->Parent) {
        // A key already inside a Wow6432Node is its own twin.
        if (key->Role == rkWowNode || key->Role == rkWowShared) return Key;
        if (key->Role == rkRedirectParent) {
            if (!(twin = key->WowChild())) return Key;
            break;
        }
        chain.append(key);
    }
    if (!twin) return Key;
    // The chain was filled from the bottom up, so it is read backwards; the first missing name
    // makes the result nullptr.
    for (qsizetype i = chain.size() - 1; i >= 0 && twin; --i) twin = twin->FindChild(chain[i]->Name);
    return twin;
}

// Tests the parent alone, without following links or searching for twins as Listed does for each
// child.
bool TRegistryTree::MayHideChildren(const TRegKey* Key, bool View32) const {
    return Key->HoldsImpliedLinks || (View32 && FIs64Bit && IsClassesKey(Key));
}

bool TRegistryTree::Listed(const TRegKey* Parent, const TRegKey* Child, bool View32) const {
    if (Child->Link && Child->Implied && !FollowLink(Child)) return false;
    if (View32 && FIs64Bit && IsClassesKey(Parent) && IsRedirectedClass(Child->Name)) {
        const TRegKey* wow = Parent->WowChild();
        return wow && wow->FindChild(Child->Name);
    }
    return true;
}

// Walks Path from Base, following links and switching between the native and 32-bit places. A
// missing element fills Deepest and Missing, while a broken link fills BrokenLink instead, so a
// caller can tell the two apart.
TRegLookup TRegistryTree::Lookup(TRegKey* Base, QStringView Path, bool View32, bool OpenLink) const {
    TRegLookup result;
    TPathElements elements;
    if ((result.Error = SplitPath(Path, elements)) != ERROR_SUCCESS) return result;
    View32 = View32 && FIs64Bit;
    const qsizetype count = elements.size();
    TRegKey* key = Base;
    // Steps through the link key; a broken link ends the lookup.
    TLinkWalk walk;
    const auto follow = [&] {
        TRegKey* target = FollowLink(key, walk);
        if (!target) {
            result.Error = ERROR_FILE_NOT_FOUND;
            result.BrokenLink = key;
            return false;
        }
        key = target;
        return true;
    };
    // The base may be a native key, so the walk starts at its 32-bit twin if one exists. A path
    // that names Wow6432Node itself starts at the native key, where that name is found.
    if (View32 && (count == 0 || !IsWowName(elements[0]))) {
        if (TRegKey* twin = Twin32(key)) key = twin;
    }
    for (qsizetype i = 0; i < count; ++i) {
        // Followed before the roles are tested, so that the redirection below judges the target
        // and not the link. OpenLink has no effect here, as more elements follow.
        if (key->Link && !follow()) return result;
        // The 32-bit view reaches a redirected class key through Classes\Wow6432Node or not at all.
        const bool redirected =
            View32 && (key->Role == rkWowShared || IsClassesKey(key)) && IsRedirectedClass(elements[i]);
        if (redirected && key->Role != rkWowShared) {
            if (TRegKey* wow = key->WowChild()) key = wow;
        }
        TRegKey* child = redirected && key->Role != rkWowShared ? nullptr : Child(key, elements[i]);
        // Wow6432Node below Classes holds only the redirected classes; other names are shared and
        // sought in Classes itself. If the name is missing there too, Deepest is Classes, so a new
        // key would go to the shared place.
        if (!child && View32 && key->Role == rkWowShared && !redirected) {
            key = key->Parent;
            child = Child(key, elements[i]);
        }
        if (!child) {
            result.Error = ERROR_FILE_NOT_FOUND;
            result.Deepest = key;
            result.Missing = int(i);
            return result;
        }
        // Enters the 32-bit half when the path goes on below a redirect parent: Software\A from
        // Machine continues in Software\Wow6432Node. If the path names Wow6432Node next, the step
        // is left to that element.
        if (View32 && i + 1 < count && child->Role == rkRedirectParent && !IsWowName(elements[i + 1])) {
            if (TRegKey* wow = child->WowChild()) child = wow;
        }
        key = child;
    }
    if (key->Link && !OpenLink && !follow()) return result;
    if (View32) {
        // Classes itself is shared by both views. An empty path on a Classes key was moved to its
        // Wow6432Node by Twin32 above and is moved back here, unless the path ended in that name.
        if (key->Role == rkWowShared && (count == 0 || !IsWowName(elements[count - 1]))) {
            key = key->Parent;
        } else if (key->Role == rkRedirectParent) {
            TRegKey* wow = key->WowChild();
            // The path ended on a redirect parent. Machine\Software gives way to its Wow6432Node,
            // while a Classes key stays, because its Wow6432Node has the role rkWowShared.
            if (wow && wow->Role == rkWowNode) key = wow;
        }
    }
    result.Key = key;
    return result;
}
