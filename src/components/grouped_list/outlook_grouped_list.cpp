/*
 * Keeps the rows of a grouped list as a tree of linked sibling chains below a hidden root, and
 * adds, deletes, sorts, expands and walks them. Rows live in a registry that hands out their
 * memory and knows which are alive; callers hold references of pointer and serial, which Resolve
 * checks, because event handlers may delete rows in the middle of an operation. Structural changes
 * raise FStructureVersion, by which a running sort notices that its chain is out of date. Changes
 * are reported to the view, and BeginUpdate and EndUpdate bracket a batch so that renumbering and
 * measuring happen once at its end.
 */
#include "components/outlook_grouped_list.h"

#include <atomic>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. That test sits in
// an #if of its own because a preprocessor without __has_feature could not parse it as part of the
// #elif.
#define VEXLO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXLO_ASAN 1
#endif
#endif
#ifndef VEXLO_ASAN
#define VEXLO_ASAN 0
#endif
#if VEXLO_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "components/outlook_grouped_list_internal.h"
#include "components/outlook_groups.h"

namespace {

// Shared by all lists, so a serial is not repeated between them. A relaxed increment is enough,
// since the numbers need to be distinct and order nothing else.
std::atomic<quint64> GNextRowSerial{1};
// FView points here when no view is set, so it is not null and calls through it need no test.
IOutlookGroupedListView GNullView;

quint64 NextSerial() {
    return GNextRowSerial.fetch_add(1, std::memory_order_relaxed);
}

// A freed row's place is unreadable to the address sanitizer, as freed memory
// would be, but for the link to the next free place.
template <typename TSlot>
void SlotPoison([[maybe_unused]] TSlot* Slot) {
#if VEXLO_ASAN
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(Slot) + sizeof(TSlot*), sizeof(TSlot) - sizeof(TSlot*));
#endif
}
// Must run before a place is reused or its block is given back, or the sanitizer would report the
// first ordinary access.
template <typename TSlot>
void SlotUnpoison([[maybe_unused]] TSlot* Slot) {
#if VEXLO_ASAN
    ASAN_UNPOISON_MEMORY_REGION(Slot, sizeof(TSlot));
#endif
}

bool IsInside(const TOGLItem* Item, const TOGLItem* Ancestor) {
    // The walk starts at the parent, so a row is not inside itself, and a null Item is inside
    // nothing.
    for (const TOGLItem* P = Item ? Item->Parent : nullptr; P; P = P->Parent)
        if (P == Ancestor) return true;
    return false;
}

}  // namespace

void IOutlookGroupedListView::OwnerCheckItem(TOutlookGroupedList& List, POGLItem Item, bool bChecked) {
    List.CheckItem(Item, bChecked);
}

TOGLItemRegistry::~TOGLItemRegistry() {
    while (TOGLItem* Item = First()) {
        // Unregister comes first: Free ends the row's life, and First must find a different row on
        // the next round. No OnFreeItem is raised here.
        Unregister(Item);
        Free(Item);
    }
}

TOGLItem* TOGLItemRegistry::Register() {
    // Places of freed rows are used again before new ones are taken from the blocks.
    TSlot* Slot = FFreeSlots;
    if (Slot) {
        SlotUnpoison(Slot);
        // The link must be read before the row is built, because both begin at the start of the
        // place.
        FFreeSlots = Slot->Next;
    } else {
        Slot = static_cast<TSlot*>(FBlocks.Next());  // uninitialised: the row is made in place
    }
    TOGLItem* Row = new (Slot->Row) TOGLItem();
    ++FLiveRows;
    FTree.Add(Row);
    Remember(Row);
    return Row;
}

// Takes the row out of the lookup but leaves its memory intact, so DeleteItem can go on working
// with it until it calls Free. Returns false for a pointer that is not registered.
bool TOGLItemRegistry::Unregister(TOGLItem* Item) {
    if (!FTree.DeleteByPointer(Item)) return false;
    ++FRemovals;
    // The short list of recent rows must not go on naming a row that is no longer registered.
    for (const TOGLItem*& Recent : FRecent)
        if (Recent == Item) Recent = nullptr;
    return true;
}

// The row must have been unregistered before, or the tree would keep a pointer to a dead object.
// Its memory then holds the link of the free list.
void TOGLItemRegistry::Free(TOGLItem* Item) {
    Item->~TOGLItem();
    auto* Slot = reinterpret_cast<TSlot*>(Item);
    Slot->Next = FFreeSlots;
    FFreeSlots = Slot;
    SlotPoison(Slot);
    if (--FLiveRows > 0) return;
    // The last row gone: the blocks go back as well.
    for (TSlot* Free = FFreeSlots; Free;) {
        SlotUnpoison(Free);
        Free = Free->Next;
    }
    // The free list points into the blocks, so it is emptied before they go.
    FFreeSlots = nullptr;
    FBlocks.Clear();
}

TOutlookGroupedList::TOutlookGroupedList(IOutlookGroupedListView* View)
    : FView(View ? View : &GNullView), FRootItem(std::make_unique<TOGLItem>()) {
    // The root has a serial but is not registered, so Resolve refuses it and it cannot be deleted
    // like an ordinary row.
    FRootItem->FSerial = NextSerial();
    // Top-level rows count as shown because their parent, the root, is marked expanded;
    // GetNextItem2 and GetPrevItem test exactly that mark.
    FRootItem->States.Include(nsExpanded);
}

TOutlookGroupedList::~TOutlookGroupedList() {
    // Must come before Clear, so that clearing reaches neither the real view nor the owner's
    // events, apart from OnFreeItem.
    BeginDestroy();
    Clear();
}

void TOutlookGroupedList::SetView(IOutlookGroupedListView* View) {
    // Once destruction has begun a new view is ignored, and the list stays with GNullView.
    if (!FDestroying) FView = View ? View : &GNullView;
}

void TOutlookGroupedList::BeginDestroy() {
    FDestroying = true;
    FView = &GNullView;
}

TOGLItem* TOutlookGroupedList::Resolve(POGLItem Item) const {
    TOGLItem* Row = Item.Get();
    // The address is looked up before the row is read, since a stale pointer may lead to freed
    // memory.
    if (!Row || Row == Root() || !FItemPointers.Contains(Row)) return nullptr;
    // The place of a freed row can hold a newer one. If a row with serial 7 went and serial 12
    // took its place, the old reference finds the address registered but the serial wrong, and
    // gives nullptr.
    return Row->FSerial == Item.Serial() ? Row : nullptr;
}

void TOutlookGroupedList::RaiseSelectionChange() {
    // FSelectionEventDetached mutes the event for as long as it is above zero.
    if (FDestroying || FSelectionEventDetached > 0 || !OnSelectionChange) return;
    OnSelectionChange(this);
}

void TOutlookGroupedList::RaiseItemEvent(const TOGLItemEvent& Event, TOGLItem* Item) {
    if (!FDestroying && Event) Event(this, Item);
}

// Owners release what they keep per row here, so it runs while the list is
// being destroyed too.
void TOutlookGroupedList::RaiseFreeItem(TOGLItem* Item) {
    if (OnFreeItem) OnFreeItem(this, Item);
}

// ---- Adding

TOGLItem* TOutlookGroupedList::ResolveParent(POGLItem ParentItem) const {
    // An empty or stale reference leads to the root, so the new row becomes a top-level one.
    // InsertItem is stricter and refuses a stale parent.
    TOGLItem* Parent = Resolve(ParentItem);
    return Parent ? Parent : Root();
}

// A new registered row, linked before Before (at the end when nullptr).
TOGLItem* TOutlookGroupedList::LinkNewRow(TOGLItem* Parent, TOGLItem* Before) {
    TOGLItem* Item = FItemPointers.Register();
    Item->FSerial = NextSerial();
    Item->Parent = Parent;
    Item->NextSibling = Before;
    // With no Before the row goes behind the current last child. Both outer neighbours, or the
    // parent's end pointers, are set below, so the chain is whole again before anything else looks
    // at it.
    Item->PrevSibling = Before ? Before->PrevSibling : Parent->LastChild;
    (Item->PrevSibling ? Item->PrevSibling->NextSibling : Parent->FirstChild) = Item;
    (Before ? Before->PrevSibling : Parent->LastChild) = Item;
    // An appended row needs one step. A row put in front moves the numbers of the rows behind it
    // up by one.
    for (TOGLItem* Row = Item; Row; Row = Row->NextSibling)
        Row->Index = Row->PrevSibling ? Row->PrevSibling->Index + 1 : 0;
    if (CountedInParent(Item)) {
        // The count must be raised before the tick state is worked out from it.
        ++Parent->ChildCount;
        // A fully ticked group that gains an unticked row is ticked only in part.
        if (Parent != Root()) UpdateCheckStateOf(Parent);
        // A super group's tick depends on rows two levels down, so it is refreshed as well.
        TOGLItem* Grand = Parent->Parent;
        if (Grand && Grand != Root() && Grand->States.Contains(nsSuperGroup)) UpdateCheckStateOf(Grand);
    }
    ++Root()->TotalCount;
    ++FStructureVersion;
    return Item;
}

void TOutlookGroupedList::FinishNewRow(TOGLItem* Item, bool AlwaysAdjust) {
    TOGLItem* Parent = Item->Parent;
    if (FAutoOptions.Contains(toAutoExpandOnCreate)) Item->States.Include(nsExpanded);
    // The handler of OnInitItem may delete the new row, so a reference is kept to find out.
    POGLItem Ref = Item;
    RaiseItemEvent(OnInitItem, Item);
    // Deleting a group deletes its rows too, so while the new row resolves, Parent is alive as
    // well.
    if (!Resolve(Ref)) return;
    if (AlwaysAdjust || FUpdateCount == 0) View().AdjustItemsSize(false);
    // The first row of an empty list takes the focus.
    if (Parent == Root() && Root()->FirstChild == Item && Root()->LastChild == Item)
        DoSetFocusedItem(Item, true);
    // Adding a plain row to a group does not sort, even with toAutoSort; a new top-level row or
    // group sorts its own chain.
    if (FAutoOptions.Contains(toAutoSort) && (Parent == Root() || IsGroupRow(Item)))
        SortChildren(Parent, FSortColumn, FSortDirection);
}

TOGLItem* TOutlookGroupedList::AddRow(TOGLItem* Parent, const QString* Caption, bool bSuperGroup) {
    TOGLItem* Item = LinkNewRow(Parent, nullptr);
    // Kind, super group mark and caption are set before FinishNewRow, so that the OnInitItem
    // handler finds them in place.
    if (Parent == Root() || Parent->States.Contains(nsSuperGroup)) Item->States.Include(nsGroup);
    if (bSuperGroup) {
        Item->bSuperGroup = true;
        Item->States.Include(nsSuperGroup);
    }
    if (Caption) {
        Item->Data.data.Emplace()->Add(*Caption);
    }
    POGLItem Ref = Item;
    FinishNewRow(Item, false);
    // Gives nullptr when a handler deleted the row on the way, so the callers must not assume that
    // adding worked.
    return Resolve(Ref);
}

POGLItem TOutlookGroupedList::AddItem(POGLItem ParentItem) {
    return AddRow(ResolveParent(ParentItem), nullptr, false);
}

POGLItem TOutlookGroupedList::InsertItem(POGLItem ParentItem, int Index) {
    TOGLItem* Parent = Root();
    if (ParentItem && !(ParentItem == RootItem())) {
        Parent = Resolve(ParentItem);
        if (!Parent) return nullptr;
        // A parent must be a top-level row or a group inside a super group. That keeps the tree at
        // three levels below the root, which NextInDocument counts on.
        const bool TopLevel = Parent->Parent == Root();
        const bool GroupOfSuper = Parent->Parent && Parent->Parent->States.Contains(nsSuperGroup);
        if (!TopLevel && !GroupOfSuper) return nullptr;
    }
    // An Index of 0 or less inserts at the front. Past the end Before becomes nullptr and the row
    // is appended: 5 in a chain of three makes it the fourth.
    TOGLItem* Before = Parent->FirstChild;
    for (int i = 0; Before && i < Index; ++i) Before = Before->NextSibling;
    TOGLItem* Item = LinkNewRow(Parent, Before);
    if (Parent == Root()) Item->States.Include(nsGroup);
    POGLItem Ref = Item;
    FinishNewRow(Item, true);
    return Resolve(Ref);
}

TOutlookGroup* TOutlookGroupedList::RegisterGroup(TOGLItem* Row, std::unique_ptr<TOutlookGroup> Handle,
                                                  bool bSuperGroup) {
    // AddRow gives no row when a handler deleted it. The handle is then destroyed on return, and
    // the caller gets nullptr.
    if (!Row) return nullptr;
    TOutlookGroup* Result = Handle.get();
    Result->OGLItem = Row;
    Row->FGroupHandle = Result;
    (bSuperGroup ? FSuperGroupList1 : FGroupList1).Add(Row);
    (bSuperGroup ? FSuperGroupList2 : FGroupList2).Add(Result);
    // Ownership goes to FGroupHandles; the four lists above hold plain pointers for lookup.
    FGroupHandles.push_back(std::move(Handle));
    return Result;
}

TOutlookGroup* TOutlookGroupedList::AddGroup(const QString& Caption, POGLItem ParentItem) {
    TOGLItem* Row = AddRow(ResolveParent(ParentItem), &Caption, false);
    return RegisterGroup(Row, std::make_unique<TOutlookGroup>(this, nullptr), false);
}

TOutlookSuperGroup* TOutlookGroupedList::AddSuperGroup(const QString& Caption) {
    TOGLItem* Row = AddRow(Root(), &Caption, true);
    // RegisterGroup returns the very pointer it was given, so the cast back to the super group
    // type is valid.
    return static_cast<TOutlookSuperGroup*>(
        RegisterGroup(Row, std::make_unique<TOutlookSuperGroup>(this, nullptr), true));
}

// ---- Deleting

void TOutlookGroupedList::DropGroupHandle(TOGLItem* Row, bool bSuperGroup) {
    // The handle leaves the lookup lists but stays in FGroupHandles, so its memory is not released
    // here.
    if (Row->FGroupHandle) (bSuperGroup ? FSuperGroupList2 : FGroupList2).DeleteByPointer(Row->FGroupHandle);
    (bSuperGroup ? FSuperGroupList1 : FGroupList1).DeleteByPointer(Row);
    Row->FGroupHandle = nullptr;
}

// Drops the bookkeeping of the group; the row itself stays in the tree.
void TOutlookGroupedList::DeleteGroupByItem(POGLItem Item) {
    if (TOGLItem* Row = Resolve(Item)) DropGroupHandle(Row, false);
}

void TOutlookGroupedList::DeleteSuperGroupByItem(POGLItem Item) {
    if (TOGLItem* Row = Resolve(Item)) DropGroupHandle(Row, true);
}

void TOutlookGroupedList::DeleteItem(POGLItem ItemRef, bool Reindex) {
    TOGLItem* Item = Resolve(ItemRef);
    if (!Item) return;
    // Unregistered first: from here on references to the row no longer resolve, so a handler that
    // tries to delete it again does nothing.
    FItemPointers.Unregister(Item);
    TOGLItem* Parent = Item->Parent;
    // What is needed later is read now, while the row is still linked. A parent marked nsClearing
    // is being deleted itself, so its tick state, measuring and repainting are left out for its
    // rows.
    const bool ParentClearing = Parent->States.Contains(nsClearing);
    const bool Counted = CountedInParent(Item);
    const bool Group = IsGroupRow(Item);
    RemoveFromSelection(Item, false, true);
    // Groups are not part of the list's count of ticked rows, and neither are rows that the filter
    // hides.
    if (!Group && Item->iCheckState == 1 && Passes(Item) && FiCheckedCount > 0) --FiCheckedCount;
    View().CancelHint(Item);
    // Must run before the row is unlinked, since the new focus is looked for among its neighbours.
    ChooseFocusAfterDeleting(Item);
    if (Group) {
        DropGroupHandle(Item, Item->States.Contains(nsSuperGroup));
        Item->States.Include(nsClearing);
        // Rows of a group go one by one from the front, without renumbering a chain that is about
        // to vanish.
        while (TOGLItem* Child = Item->FirstChild) {
            DeleteItem(Child, false);
            // A child that DeleteItem refused, for example one already unregistered by a deletion
            // in progress, would stay first for ever; this ends the loop.
            if (Item->FirstChild == Child) break;
        }
    }
    // UnlinkRow clears the link, so the row from which numbers have to change is remembered here.
    TOGLItem* Next = Item->NextSibling;
    UnlinkRow(Item);
    AfterRowUnlinked(Item, Parent, Counted, ParentClearing);
    --Root()->TotalCount;
    // The row is out of the tree but its memory is still valid, so the owner can read it one last
    // time before Free.
    RaiseFreeItem(Item);
    FItemPointers.Free(Item);
    if (Reindex && Next) {
        // Inside an update the numbering waits, so deleting many rows from one chain costs a
        // single pass at the end instead of one pass per row.
        if (FUpdateCount > 0)
            RenumberLater(Parent);
        else
            RenumberFrom(Next);
    }
    if (ParentClearing) return;
    if (FUpdateCount == 0) View().AdjustItemsSize(false);
    if (!FDestroying) View().Invalidate();
}

// Continues from the number of the row before, which must therefore be right already. The first
// row of a chain gets 0.
void TOutlookGroupedList::RenumberFrom(TOGLItem* Row) const {
    for (; Row; Row = Row->NextSibling) {
        Row->Index = Row->PrevSibling ? Row->PrevSibling->Index + 1 : 0;
        ++FRowsRenumbered;
    }
}

void TOutlookGroupedList::RenumberLater(TOGLItem* Parent) {
    // The root needs a flag of its own, because Resolve would refuse a reference to it later.
    if (Parent == Root()) {
        FRenumberRootPending = true;
        return;
    }
    // The set of serials lets a parent into the list once, however many of its rows are deleted.
    if (FRenumberPendingSerials.insert(Parent->Serial()).second) FRenumberPending.push_back(Parent);
}

// Runs at the end of an update, and also before code that reads Index in the middle of one, so a
// postponed numbering is not seen from outside.
void TOutlookGroupedList::RenumberPending() const {
    if (FRenumberRootPending) {
        FRenumberRootPending = false;
        RenumberFrom(Root()->FirstChild);
    }
    if (FRenumberPending.empty()) return;
    // A chain whose parent has gone since needs no numbers.
    const std::vector<POGLItem> Parents = std::move(FRenumberPending);
    // A vector that was moved from has no guaranteed content, so it is emptied explicitly.
    FRenumberPending.clear();
    FRenumberPendingSerials.clear();
    for (const POGLItem& Parent : Parents)
        if (TOGLItem* Row = Resolve(Parent)) RenumberFrom(Row->FirstChild);
}

int TOutlookGroupedList::ColumnOf(const TOGLItem* Item) const {
    // With one row per line the column is 0 and the numbers are not needed. With 4 per line, Index
    // 6 is in column 2.
    if (FItemsPerRow <= 1) return 0;
    RenumberPending();
    return Item->Index % FItemsPerRow;
}

void TOutlookGroupedList::ReindexChildren(POGLItem ParentItem) {
    // An empty reference or the root means the top-level rows; a stale one does nothing.
    TOGLItem* Parent = (!ParentItem || ParentItem == RootItem()) ? Root() : Resolve(ParentItem);
    if (!Parent) return;
    qint32 Index = 0;
    for (TOGLItem* Row = Parent->FirstChild; Row; Row = Row->NextSibling) Row->Index = Index++;
}

// Parent is left set on the row, so an OnFreeItem handler can still see where it belonged.
void TOutlookGroupedList::UnlinkRow(TOGLItem* Item) {
    TOGLItem* Parent = Item->Parent;
    (Item->PrevSibling ? Item->PrevSibling->NextSibling : Parent->FirstChild) = Item->NextSibling;
    (Item->NextSibling ? Item->NextSibling->PrevSibling : Parent->LastChild) = Item->PrevSibling;
    Item->PrevSibling = nullptr;
    Item->NextSibling = nullptr;
    ++FStructureVersion;
}

// The parent's counts and tick state once Item has left its chain.
void TOutlookGroupedList::AfterRowUnlinked(TOGLItem* Item, TOGLItem* Parent, bool Counted,
                                           bool ParentClearing) {
    // Counted was worked out before unlinking. Decrements and upper limits keep the counts between
    // 0 and the number of counted rows.
    if (Counted && Parent->ChildCount > 0) --Parent->ChildCount;
    if (Parent->ChildSelectedCount > Parent->ChildCount) Parent->ChildSelectedCount = Parent->ChildCount;
    if (Parent == Root()) return;
    if (Counted && Item->iCheckState == 1 && Parent->iCheckedCount > 0) --Parent->iCheckedCount;
    if (Parent->iCheckedCount > Parent->ChildCount) Parent->iCheckedCount = Parent->ChildCount;
    // A group that is being deleted needs no new tick state.
    if (!ParentClearing) UpdateCheckStateOf(Parent);
    TOGLItem* Grand = Parent->Parent;
    if (Grand && Grand != Root() && Grand->States.Contains(nsSuperGroup) &&
        !Grand->States.Contains(nsClearing)) {
        int Count = 0;
        int Checked = 0;
        GrandChildCounts(Grand, Count, Checked);
        // Here the super group is only ever cleared, when no row two levels down is left ticked;
        // other states are not touched at this point.
        if (Checked == 0) Grand->iCheckState = 0;
    }
}

// A new focused row (and anchor) when the focused row, or the group holding
// it, is being deleted; never a row inside Item or one already unregistered.
void TOutlookGroupedList::ChooseFocusAfterDeleting(TOGLItem* Item) {
    // Get and not Resolve: Item is already unregistered and would no longer resolve, while its
    // address can still be compared.
    TOGLItem* Anchor = FSelectedAnchorItem.Get();
    if (Anchor == Item || IsInside(Anchor, Item)) FSelectedAnchorItem = nullptr;
    TOGLItem* Focused = FFocusedItem.Get();
    // Deleting a row elsewhere leaves the focus alone.
    if (Focused != Item && !IsInside(Focused, Item)) return;
    const bool Group = IsGroupRow(Item);
    TOGLItem* NewFocus = nullptr;
    if (FFiltering) {
        TOGLItem* Next = NextPassing(Item);
        TOGLItem* Prev = Item->PrevSibling;
        while (Prev && !Passes(Prev)) Prev = Prev->PrevSibling;
        // The row shown just above is the last visible one of an expanded group, not the group's
        // own line.
        if (Prev && IsGroupRow(Prev) && Prev->States.Contains(nsExpanded)) {
            TOGLItem* Last = Prev->LastChild;
            while (Last && !Passes(Last)) Last = Last->PrevSibling;
            if (Last) Prev = Last;
        }
        // The next row counts only within the same chain. Otherwise the row above is taken, and a
        // plain row with nothing above it passes the focus to its group.
        if (Next && Next->Parent == Item->Parent)
            NewFocus = Next;
        else if (Prev || Group)
            NewFocus = Prev;
        else
            NewFocus = Item->Parent;
    } else if (Item->NextSibling) {
        // Without a filter the order is the same: next sibling, then the row shown above, then the
        // parent for a plain row. A group without siblings leaves no focus.
        NewFocus = Item->NextSibling;
    } else if (TOGLItem* Prev = Item->PrevSibling) {
        const bool ExpandedGroup = IsGroupRow(Prev) && Prev->States.Contains(nsExpanded) && Prev->LastChild;
        NewFocus = ExpandedGroup ? Prev->LastChild : Prev;
    } else if (!Group) {
        NewFocus = Item->Parent;
    }
    // The root cannot have the focus, and a row that is no longer registered is itself being
    // deleted.
    if (NewFocus && (NewFocus == Root() || !FItemPointers.Contains(NewFocus))) NewFocus = nullptr;
    FFocusedItem = NewFocus;
    FSelectedAnchorItem = NewFocus;
    if (NewFocus && !IsGroupRow(NewFocus)) FOGLItemColumn = ColumnOf(NewFocus);
}

void TOutlookGroupedList::DeleteSelectedItems(bool Reindex) {
    // One update around the loop, so numbering and measuring happen once.
    BeginUpdate();
    while (TOGLItem* First = FSelectionFirst) {
        DeleteItem(First, Reindex);
        // Normally DeleteItem takes the row out of the selection. If it refused the row, that is
        // done here, as the loop would not end otherwise.
        if (FSelectionFirst == First) {
            SelectionUnlink(First);
            First->States.Exclude(nsSelected);
        }
    }
    EndUpdate();
}

void TOutlookGroupedList::ForgetSelectionAndFocus() {
    for (TOGLItem* Row = FSelectionFirst; Row;) {
        // Read before the links are cleared.
        TOGLItem* Next = Row->FSelNext;
        Row->States.Exclude(nsSelected);
        Row->FSelPrev = nullptr;
        Row->FSelNext = nullptr;
        Row = Next;
    }
    // No selection event is raised from here.
    FSelectionFirst = nullptr;
    FSelectionLast = nullptr;
    FSelectionCount = 0;
    FFocusedItem = nullptr;
    FSelectedAnchorItem = nullptr;
}

void TOutlookGroupedList::Clear() {
    const bool Destroying = FDestroying;
    if (!Destroying) BeginUpdate();
    // Runs on every way out. It tests FDestroying afresh, because messages handled below may have
    // begun the destruction in the meantime; then the view is left alone.
    TScopeExit Finish{[this] {
        Root()->States.Exclude(nsClearing);
        SetCheckedCount(0);
        FGroupList1.Clear();
        FGroupList2.Clear();
        FSuperGroupList1.Clear();
        FSuperGroupList2.Clear();
        if (FDestroying) return;
        View().AdjustItemsSize(false);
        View().Invalidate();
        EndUpdate();
    }};
    // Waiting messages are handled while the tree is still whole, before rows are cut off.
    if (!Destroying) PumpMessages();
    View().ClearSelectionRect();
    ForgetSelectionAndFocus();
    View().CancelHint(nullptr);
    Root()->States.Include(nsClearing);
    if (!Destroying) PumpMessages();
    // The root is emptied in one step, so the tree looks empty to callers while its rows are being
    // freed below.
    TOGLItem* R = Root();
    R->TotalCount = 0;
    R->ChildCount = 0;
    R->ChildSelectedCount = 0;
    R->FirstChild = nullptr;
    R->LastChild = nullptr;
    R->Parent = nullptr;
    FTotalItemsHeight = 0;
    // Tells a sort in progress that the rows it collected are gone.
    ++FStructureVersion;
    // Rows come from the registry and not from the chains, so nesting does not matter. OnFreeItem
    // is raised before Unregister here, so the reference still resolves in the handler, unlike in
    // DeleteItem.
    while (TOGLItem* Item = FItemPointers.First()) {
        RaiseFreeItem(Item);
        FItemPointers.Unregister(Item);
        FItemPointers.Free(Item);
    }
}

void TOutlookGroupedList::DeleteEmptyGroups(bool bAlsoSuperGroups) {
    bool Deleted = false;
    for (TOGLItem* Item = WalkNext(nullptr); Item;) {
        // Taken before the deletion, since Item cannot be asked for its neighbour afterwards.
        TOGLItem* Next = WalkNext(Item);
        const bool Super = Item->States.Contains(nsSuperGroup);
        const bool EmptyGroup = Item->States.Contains(nsGroup) && !Super && IsGroupRow(Item);
        // ChildCount counts only the rows a filter shows; a group is empty
        // when it holds no rows at all.
        if (!Item->FirstChild && (EmptyGroup || (bAlsoSuperGroups && Super))) {
            while (Next && IsInside(Next, Item)) Next = WalkNext(Next);
            // The update begins with the first deletion, so a call that finds nothing to delete
            // does not disturb the view.
            if (!Deleted) BeginUpdate();
            Deleted = true;
            DeleteItem(Item, true);
        }
        Item = Next;
    }
    if (Deleted) EndUpdate();
}

// ---- Moving

void TOutlookGroupedList::SwapWithNext(TOGLItem* A) {
    // A must have a next row; both callers check that. The order Before, A, B, After becomes
    // Before, B, A, After.
    TOGLItem* B = A->NextSibling;
    TOGLItem* Parent = A->Parent;
    TOGLItem* Before = A->PrevSibling;
    TOGLItem* After = B->NextSibling;
    (Before ? Before->NextSibling : Parent->FirstChild) = B;
    (After ? After->PrevSibling : Parent->LastChild) = A;
    B->PrevSibling = Before;
    B->NextSibling = A;
    A->PrevSibling = B;
    A->NextSibling = After;
    // The numbers belong to the positions: with A at 2 and B at 3, B takes 2 and A takes 3, and no
    // other row needs a new number.
    std::swap(A->Index, B->Index);
    ++FStructureVersion;
}

bool TOutlookGroupedList::MoveDown(POGLItem ItemRef) {
    TOGLItem* Item = Resolve(ItemRef);
    if (!Item || !Item->NextSibling) return false;
    SwapWithNext(Item);
    View().OwnerSortColumnReset();
    View().Invalidate();
    return true;
}

bool TOutlookGroupedList::MoveUp(POGLItem ItemRef) {
    TOGLItem* Item = Resolve(ItemRef);
    if (!Item || !Item->PrevSibling) return false;
    // Moving up is the same swap, seen from the row before.
    SwapWithNext(Item->PrevSibling);
    View().OwnerSortColumnReset();
    View().Invalidate();
    return true;
}

// ---- Data and captions

TOutlookInfo* TOutlookGroupedList::GetItemData(POGLItem Item, bool ASkipChecks) const {
    // With ASkipChecks the pointer is used as it stands, so the caller must know that the row is
    // alive.
    TOGLItem* Row = ASkipChecks ? Item.Get() : Resolve(Item);
    if (!Row || Row == Root() || FItemDataSize <= 0) return nullptr;
    return &Row->Data;
}

QString TOutlookGroupedList::GetCaption(POGLItem Item) {
    QString Caption;
    // The text is asked for anew on each call; without a handler, or for a stale row, it is empty.
    if (OnGetCaption && !FDestroying && Resolve(Item)) OnGetCaption(this, Item, Caption);
    return Caption;
}

POGLItem TOutlookGroupedList::CaptionToItem(const QString& ACaption, POGLItem GroupItem) {
    if (!OnGetCaption) return nullptr;
    // A group that no longer exists gives no result, rather than a search among the top-level
    // rows.
    TOGLItem* Parent = GroupItem ? Resolve(GroupItem) : Root();
    if (!Parent) return nullptr;
    // Upper and lower case are treated alike. Only direct children are searched, and the first
    // match wins.
    const QString Wanted = ACaption.toLower();
    for (TOGLItem* Child = Parent->FirstChild; Child; Child = Child->NextSibling)
        if (GetCaption(Child).toLower() == Wanted) return Child;
    return nullptr;
}

// ---- Kinds and expansion

TOGLItem* TOutlookGroupedList::Lookup(POGLItem Item, bool ASkipChecks) const {
    // Skipping the checks saves the lookup but needs a live row. The root is refused on both ways.
    if (ASkipChecks) return Item.Get() == Root() ? nullptr : Item.Get();
    // While the application is closing no row is found, so the checked questions about kind and
    // expansion answer false.
    return FView->ApplicationTerminating() ? nullptr : Resolve(Item);
}

bool TOutlookGroupedList::IsGroupItem(POGLItem Item, bool ASkipChecks) {
    TOGLItem* Row = Lookup(Item, ASkipChecks);
    return Row && IsGroupRow(Row);
}

bool TOutlookGroupedList::IsSuperGroupItem(POGLItem Item, bool ASkipChecks) {
    TOGLItem* Row = Lookup(Item, ASkipChecks);
    return Row && Row->States.Contains(nsSuperGroup);
}

bool TOutlookGroupedList::IsGroupExpanded(POGLItem Item, bool ASkipChecks) {
    TOGLItem* Row = Lookup(Item, ASkipChecks);
    // A group marked expanded but without counted rows is reported as not expanded.
    return Row && IsGroupRow(Row) && Row->States.Contains(nsExpanded) && Row->ChildCount > 0;
}

bool TOutlookGroupedList::ExpandItem(POGLItem Item, bool ASkipChecks) {
    TOGLItem* Row = Lookup(Item, ASkipChecks);
    return Row && ChangeExpanded(Row, true);
}

bool TOutlookGroupedList::CollapseItem(POGLItem Item, bool ASkipChecks) {
    TOGLItem* Row = Lookup(Item, ASkipChecks);
    return Row && ChangeExpanded(Row, false);
}

bool TOutlookGroupedList::ChangeExpanded(TOGLItem* Item, bool Expand) {
    // Plain rows, groups without counted rows and groups already in the wanted state change
    // nothing and raise no event.
    if (!IsGroupRow(Item) || Item->ChildCount <= 0 || Item->States.Contains(nsExpanded) == Expand)
        return false;
    TOGLItem* Parent = Item->Parent;
    const bool InSuperGroup = Parent != Root() && Parent->States.Contains(nsSuperGroup);
    if (Expand) {
        Item->States.Include(nsExpanded);
        FTotalItemsHeight += Item->ChildHeight;
        // A super group's ChildHeight includes the open rows of its groups, so it has to follow
        // them.
        if (InSuperGroup) Parent->ChildHeight += Item->ChildHeight;
    } else {
        Item->States.Exclude(nsExpanded);
        // In a collapsed super group these rows left the total when the super group was collapsed,
        // and subtracting them again would count them twice.
        if (!InSuperGroup || Parent->States.Contains(nsExpanded)) FTotalItemsHeight -= Item->ChildHeight;
        if (InSuperGroup) Parent->ChildHeight -= Item->ChildHeight;
    }
    // ExpandAll and CollapseAll mark the root, and update the scroll range once at their end.
    if (!Root()->States.Contains(Expand ? nsExpanding : nsCollapsing)) {
        View().UpdateVertScrollRange();
        View().Invalidate();
    }
    // The event comes last, because its handler may delete the row; Item is not used after it.
    if (Expand)
        DoExpand(Item);
    else
        DoCollaps(Item);
    return true;
}

void TOutlookGroupedList::DoExpand(POGLItem Item) {
    RaiseItemEvent(OnExpandItem, Item.Get());
}

void TOutlookGroupedList::DoCollaps(POGLItem Item) {
    RaiseItemEvent(OnCollapsItem, Item.Get());
}

void TOutlookGroupedList::ToggleExpandedItem(POGLItem Item) {
    // Ignored while a sort is running.
    TOGLItem* Row = IsSorting() ? nullptr : Resolve(Item);
    if (!Row) return;
    if (Row->States.Contains(nsExpanded))
        CollapseItem(Item);
    else
        ExpandItem(Item);
}

bool TOutlookGroupedList::ExpandAll() {
    bool Changed = false;
    BeginUpdate();
    Root()->States.Include(nsExpanding);
    // The mark is taken off and the scroll range updated before the lock is released, also when
    // the loop is left early.
    TScopeExit Finish{[this] {
        Root()->States.Exclude(nsExpanding);
        View().UpdateVertScrollRange();
        EndUpdate();
    }};
    for (TOGLItem* Group = Root()->FirstChild; Group;) {
        // The handler of OnExpandItem may delete rows, so the next one is kept as a reference. If
        // it is gone the loop ends.
        POGLItem Next = Group->NextSibling;
        // The call stands first, because || would otherwise skip it after the first change.
        Changed = ChangeExpanded(Group, true) || Changed;
        Group = Resolve(Next);
    }
    return Changed;
}

bool TOutlookGroupedList::CollapseAll() {
    bool Changed = false;
    View().AdjustItemsSize(false);
    {
        BeginUpdate();
        Root()->States.Include(nsCollapsing);
        TScopeExit Finish{[this] {
            Root()->States.Exclude(nsCollapsing);
            View().UpdateVertScrollRange();
            EndUpdate();
        }};
        for (TOGLItem* Group = Root()->FirstChild; Group;) {
            POGLItem Next = Group->NextSibling;
            POGLItem GroupRef = Group;
            // Groups inside a super group are closed before it. If an open super group has a
            // ChildHeight of 100, 60 of it from a group, the group takes 60 off the total and the
            // super group the remaining 40.
            if (Group->States.Contains(nsSuperGroup))
                for (POGLItem Sub = Group->FirstChild; TOGLItem* SubRow = Resolve(Sub);) {
                    POGLItem NextSub = SubRow->NextSibling;
                    Changed = ChangeExpanded(SubRow, false) || Changed;
                    Sub = NextSub;
                }
            if (TOGLItem* Row = Resolve(GroupRef)) Changed = ChangeExpanded(Row, false) || Changed;
            Group = Resolve(Next);
        }
    }
    // A focused plain row is now hidden, so its group takes the focus.
    if (TOGLItem* Focused = Resolve(FFocusedItem); Focused && !IsGroupRow(Focused))
        FFocusedItem = Focused->Parent;
    return Changed;
}

// ---- Sorting

int TOutlookGroupedList::DoCompare(POGLItem Item1, POGLItem Item2, int Column) {
    // Without a handler all rows compare equal, and the stable sort leaves them in their order.
    int Result = 0;
    if (OnCompareItems && !FDestroying) OnCompareItems(this, Item1, Item2, Column, Result);
    return Result;
}

void TOutlookGroupedList::Sort(int Column, TOGLSortDirection Direction) {
    // -1 and sdDefault stand for the settings in force.
    if (Column == -1) Column = FSortColumn;
    if (Direction == sdDefault) Direction = FSortDirection;
    if (Column < -1) return;
    // The count is raised directly and not by BeginUpdate, so the view gets no SetUpdateState or
    // AdjustItemsSize call for a mere change of order.
    ++FUpdateCount;
    ++FSortDepth;
    {
        TScopeExit Finish{[this] {
            --FSortDepth;
            if (TOGLItem* Focused = Resolve(FFocusedItem))
                View().ScrollIntoView(Focused, IsGroupExpanded(Focused));
            if (FUpdateCount > 0) --FUpdateCount;
            if (FUpdateCount == 0) View().Invalidate();
        }};
        // The top level is put in order first, so the loop below follows the new order.
        SortChain(Root(), Column, Direction);
        for (POGLItem Group = Root()->FirstChild; Group;) {
            // Messages are handled only here, between groups, while every chain is whole.
            PumpMessages();
            // Handled messages and the owner's comparisons may delete rows, so references are
            // resolved again after each such step and the loop stops at a row that is gone.
            TOGLItem* Row = Resolve(Group);
            if (!Row) break;
            SortChain(Row, Column, Direction);
            if (Resolve(Group) && Row->States.Contains(nsSuperGroup))
                for (POGLItem Sub = Row->FirstChild; TOGLItem* SubRow = Resolve(Sub);) {
                    SortChain(SubRow, Column, Direction);
                    Sub = Resolve(Sub) ? POGLItem(SubRow->NextSibling) : POGLItem();
                }
            Row = Resolve(Group);
            Group = Row ? POGLItem(Row->NextSibling) : POGLItem();
        }
    }
    PumpMessages();
}

void TOutlookGroupedList::Sort(POGLItem ParentItem, int Column, TOGLSortDirection Direction) {
    TOGLItem* Parent = (!ParentItem || ParentItem == RootItem()) ? Root() : Resolve(ParentItem);
    if (Parent) SortChildren(Parent, Column, Direction);
}

void TOutlookGroupedList::SortChildren(TOGLItem* Parent, int Column, TOGLSortDirection Direction) {
    ++FSortDepth;
    // One chain only; rows deeper down keep their order, and no messages are handled.
    SortChain(Parent, Column, Direction);
    --FSortDepth;
    if (FUpdateCount == 0) View().Invalidate();
}

namespace {
// A stable merge sort; Compare gives <0, 0 or >0. Equal entries keep their
// order in both directions.
template <class T, class TCompare>
void MergeSortBy(std::vector<T>& V, std::vector<T>& Buffer, std::size_t Lo, std::size_t N, bool Descending,
                 const TCompare& Compare) {
    // Halves of a range are sorted first and then merged: 5 entries as 2 and 3.
    if (N < 2) return;
    const std::size_t FirstLength = N / 2;
    MergeSortBy(V, Buffer, Lo, FirstLength, Descending, Compare);
    MergeSortBy(V, Buffer, Lo + FirstLength, N - FirstLength, Descending, Compare);
    std::size_t A = Lo;
    std::size_t B = Lo + FirstLength;
    const std::size_t AEnd = B;
    const std::size_t BEnd = Lo + N;
    std::size_t Out = Lo;
    while (A < AEnd && B < BEnd) {
        const int C = Compare(V[A], V[B]);
        // On a tie the entry of the first half goes first, in both directions, so descending is
        // not simply the reverse of ascending.
        const bool TakeSecond = Descending ? C < 0 : C > 0;
        // Contradictory answers from Compare still leave each entry exactly once in the result,
        // which std::sort does not promise. SortChain needs this, as its comparison may switch to
        // 0 halfway. Buffer uses the same positions as V and must be as long.
        Buffer[Out++] = std::move(TakeSecond ? V[B++] : V[A++]);
    }
    while (A < AEnd) Buffer[Out++] = std::move(V[A++]);
    while (B < BEnd) Buffer[Out++] = std::move(V[B++]);
    std::move(Buffer.begin() + std::ptrdiff_t(Lo), Buffer.begin() + std::ptrdiff_t(Lo + N),
              V.begin() + std::ptrdiff_t(Lo));
}
}  // namespace

// Sorts a copy of the chain and relinks it in one step. A chain that changed
// while the owner compared rows is left as it is, and once it changed its rows
// are not compared again.
void TOutlookGroupedList::SortChain(TOGLItem* Parent, int Column, TOGLSortDirection Direction) {
    std::vector<TOGLItem*> Rows;
    for (TOGLItem* Row = Parent->FirstChild; Row; Row = Row->NextSibling) Rows.push_back(Row);
    if (Rows.size() < 2) return;
    // Adding, deleting, swapping and relinking rows raise FStructureVersion, so a later difference
    // shows that the chain may have changed.
    FSortVersion = FStructureVersion;
    const bool Descending = Direction == sdDescending;
    std::vector<QString> Keys;
    // The faster way needs both handlers and one key per row; otherwise the owner compares the
    // rows pair by pair below.
    if (OnGetSortKeys && OnCompareSortKeys && !FDestroying && OnGetSortKeys(this, Rows, Column, Keys) &&
        Keys.size() == Rows.size()) {
        if (FSortVersion != FStructureVersion) return;
        // The keys move with their rows, so a comparison reads only the two texts.
        std::vector<TOGLSortEntry> Entries;
        Entries.reserve(Rows.size());
        for (std::size_t i = 0; i < Rows.size(); ++i)
            Entries.push_back({std::move(Keys[i]), POGLItem(Rows[i])});
        Keys = {};
        std::vector<TOGLSortEntry> Buffer(Entries.size());
        MergeSortBy(
            Entries, Buffer, 0, Entries.size(), Descending,
            [this](const TOGLSortEntry& A, const TOGLSortEntry& B) {
                // After a change the rows may have been freed, so the owner is not asked again.
                // Answering 0 lets the merge run to its end, and its result is thrown away.
                return FSortVersion == FStructureVersion && !FDestroying ? OnCompareSortKeys(this, A, B) : 0;
            });
        if (FSortVersion != FStructureVersion) return;
        // Get is enough: the version is unchanged, so no row has been unlinked since the
        // references were made.
        for (std::size_t i = 0; i < Rows.size(); ++i) Rows[i] = Entries[i].Item.Get();
    } else {
        std::vector<TOGLItem*> Buffer(Rows.size());
        MergeSortBy(Rows, Buffer, 0, Rows.size(), Descending, [this, Column](TOGLItem* A, TOGLItem* B) {
            return FSortVersion == FStructureVersion ? DoCompare(A, B, Column) : 0;
        });
        if (FSortVersion != FStructureVersion) return;
    }
    RelinkChain(Parent, Rows);
}

void TOutlookGroupedList::RelinkChain(TOGLItem* Parent, const std::vector<TOGLItem*>& Rows) {
    // Rows must hold the whole chain and at least one row, as front and back are read below. All
    // links and numbers are written anew, so the old ones do not matter.
    TOGLItem* Prev = nullptr;
    qint32 Index = 0;
    for (TOGLItem* Row : Rows) {
        Row->PrevSibling = Prev;
        Row->NextSibling = nullptr;
        Row->Index = Index++;
        if (Prev) Prev->NextSibling = Row;
        Prev = Row;
    }
    Parent->FirstChild = Rows.front();
    Parent->LastChild = Rows.back();
    ++FStructureVersion;
}

void TOutlookGroupedList::SetSortColumn(int Value) {
    if (Value < -1) Value = -1;
    // While loading, the value is stored without sorting.
    if (FLoading || Value == FSortColumn) {
        FSortColumn = Value;
        return;
    }
    FSortColumn = Value;
    // Inside an update no sort is made, and EndUpdate does not make up for it.
    if (FAutoOptions.Contains(toAutoSort) && FUpdateCount == 0) Sort(-1, sdDefault);
}

void TOutlookGroupedList::SetSortDirection(TOGLSortDirection Value) {
    // sdDefault means the current direction to Sort, so it cannot be stored as one.
    if (Value == sdDefault) return;
    if (FLoading || Value == FSortDirection) {
        FSortDirection = Value;
        return;
    }
    FSortDirection = Value;
    if (FAutoOptions.Contains(toAutoSort) && FUpdateCount == 0) Sort(-1, sdDefault);
}

// ---- Update lock

void TOutlookGroupedList::BeginUpdate() {
    // Calls may be nested; only the outermost one tells the view.
    if (FUpdateCount == 0) View().SetUpdateState(true);
    ++FUpdateCount;
}

void TOutlookGroupedList::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored, so the count does not fall below zero.
    if (FUpdateCount <= 0) return;
    if (--FUpdateCount > 0) return;
    // Postponed numbers are put right before the view measures the rows.
    RenumberPending();
    View().SetUpdateState(false);
    View().AdjustItemsSize(false);
    if (!FbCheckedCountChanged) return;
    // Cleared before the event, so a handler that runs an update of its own does not raise it
    // again for the same change.
    FbCheckedCountChanged = false;
    RaiseSelectionChange();
}

// ---- Walking

TOGLItem* TOutlookGroupedList::NextInDocument(const TOGLItem* Item) const {
    // Depth first and regardless of expansion: own children, next sibling, then the next sibling
    // of the parent or of its parent. Two steps up are enough for a tree of super group, group and
    // row. A null Item starts at the first row.
    if (!Item) return Root()->FirstChild;
    if (Item->FirstChild) return Item->FirstChild;
    if (Item == Root()) return nullptr;
    if (Item->NextSibling) return Item->NextSibling;
    const TOGLItem* Parent = Item->Parent;
    if (!Parent || Parent == Root()) return nullptr;
    if (Parent->NextSibling) return Parent->NextSibling;
    const TOGLItem* Grand = Parent->Parent;
    if (!Grand || Grand == Root()) return nullptr;
    return Grand->NextSibling;
}

TOGLItem* TOutlookGroupedList::PrevInDocument(const TOGLItem* Item) const {
    if (!Item) return Root()->FirstChild;
    // The row before the first of a chain is its parent, but the root is not handed out.
    if (!Item->PrevSibling) return (Item->Parent && Item->Parent != Root()) ? Item->Parent : nullptr;
    TOGLItem* Prev = Item->PrevSibling;
    return Prev->LastChild ? Prev->LastChild : Prev;
}

TOGLItem* TOutlookGroupedList::NextPassing(const TOGLItem* Item) const {
    // Tests the row's own filter mark even when no filter is on; WalkNext decides which of the two
    // walks applies. Rows of a hidden group are still visited.
    TOGLItem* Row = NextInDocument(Item);
    while (Row && !Row->bPassFilter) Row = NextInDocument(Row);
    return Row;
}

TOGLItem* TOutlookGroupedList::WalkNext(const TOGLItem* Item) const {
    return FFiltering ? NextPassing(Item) : NextInDocument(Item);
}

POGLItem TOutlookGroupedList::InternalGetNextItem(POGLItem Item) const {
    // The walking functions use the pointer without Resolve, so a row passed in must be alive. An
    // empty reference asks for the first row.
    return NextInDocument(Item.Get());
}

POGLItem TOutlookGroupedList::InternalGetPrevItem(POGLItem Item) const {
    return PrevInDocument(Item.Get());
}

POGLItem TOutlookGroupedList::GetNextItemFilterCheck(POGLItem Item) const {
    return NextPassing(Item.Get());
}

POGLItem TOutlookGroupedList::GetNextItem(POGLItem Item) const {
    return WalkNext(Item.Get());
}

POGLItem TOutlookGroupedList::GetNextItem2(POGLItem Item, bool bExpandedOnly) const {
    // Goes through the full order and drops rows that are filtered out or, if asked, whose direct
    // parent is collapsed.
    for (TOGLItem* Row = NextInDocument(Item.Get()); Row; Row = NextInDocument(Row))
        if (Passes(Row) && (!bExpandedOnly || Row->Parent->States.Contains(nsExpanded))) return Row;
    return nullptr;
}

POGLItem TOutlookGroupedList::GetPrevItem(POGLItem Item, bool bExpandedOnly) const {
    for (TOGLItem* Row = PrevInDocument(Item.Get()); Row; Row = PrevInDocument(Row))
        if (Passes(Row) && (!bExpandedOnly || Row->Parent->States.Contains(nsExpanded))) return Row;
    return nullptr;
}

POGLItem TOutlookGroupedList::GetChildItemByIndex(POGLItem Item, int iIndex) const {
    // An empty reference means the top level.
    const TOGLItem* Parent = Item ? Item.Get() : Root();
    if (iIndex < 0) return nullptr;
    // The index falls only for rows that pass the filter: with the first child hidden, index 0
    // gives the second.
    for (TOGLItem* Child = Parent->FirstChild; Child; Child = Child->NextSibling)
        if (Passes(Child) && iIndex-- == 0) return Child;
    return nullptr;
}

int TOutlookGroupedList::GetChildItemIndex(POGLItem Item) const {
    if (!Item) return -1;
    RenumberPending();
    // The reverse of GetChildItemByIndex: hidden rows in front are taken off the number. Index 5
    // with two hidden rows before it gives 3.
    int Hidden = 0;
    for (const TOGLItem* Prev = Item->PrevSibling; Prev; Prev = Prev->PrevSibling)
        if (!Passes(Prev)) ++Hidden;
    return Item->Index - Hidden;
}

bool TOutlookGroupedList::IsItem2AfterItem1(POGLItem Item1, POGLItem Item2) const {
    if (!Item1 || !Item2) return false;
    // The answers below compare Index, so postponed numbers must be in place first.
    RenumberPending();
    const bool Group1 = IsGroupRow(Item1.Get());
    const bool Group2 = IsGroupRow(Item2.Get());
    if (Group1 && Group2) return Item2->Index > Item1->Index;
    // A row comes after its own group's line, hence >=. The mirrored case below uses a strict <,
    // so a group does not come after its own rows.
    if (Group1) return Item2->Parent->Index >= Item1->Index;
    if (Group2) return Item1->Parent->Index < Item2->Index;
    // Rows of different groups follow the order of the groups: row 0 of group 3 is after row 4 of
    // group 2.
    if (Item1->Parent->Index != Item2->Parent->Index) return Item2->Parent->Index > Item1->Parent->Index;
    return Item2->Index > Item1->Index;
}

// ---- Filter hooks

void TOutlookGroupedList::UpdateGroupChildInfo(POGLItem olg) {
    TOGLItem* Group = Resolve(olg);
    if (!Group) return;
    int Count = 0;
    int Checked = 0;
    // Counts anew from the rows the filter lets through, instead of adjusting the old numbers.
    for (const TOGLItem* Child = Group->FirstChild; Child; Child = Child->NextSibling) {
        if (!Passes(Child)) continue;
        ++Count;
        if (Child->iCheckState == 1) ++Checked;
    }
    Group->ChildCount = Count;
    Group->iCheckedCount = Checked;
    // The counts must be stored before UpdateCheckStateOf works out the tick from them.
    if (Group->ChildSelectedCount > Count) Group->ChildSelectedCount = Count;
    UpdateCheckStateOf(Group);
}

void TOutlookGroupedList::GrandChildCounts(const TOGLItem* SuperGroup, int& Count, int& Checked) const {
    Count = 0;
    Checked = 0;
    for (const TOGLItem* Group = SuperGroup->FirstChild; Group; Group = Group->NextSibling) {
        // Adds up the counts stored in the groups without visiting their rows, so those counts
        // must be current.
        Count += Group->ChildCount;
        Checked += Group->iCheckedCount;
    }
}

void TOutlookGroupedList::GetSuperGroupGrandChilds(POGLItem olsg, int& iGrandChildCount,
                                                   int& iGrandChildCheckedCount) const {
    // Set first, so a stale reference yields 0 and 0.
    iGrandChildCount = 0;
    iGrandChildCheckedCount = 0;
    if (const TOGLItem* SuperGroup = Resolve(olsg))
        GrandChildCounts(SuperGroup, iGrandChildCount, iGrandChildCheckedCount);
}
