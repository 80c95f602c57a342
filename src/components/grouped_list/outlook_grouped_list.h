#pragma once
// The rows of a results list: a tree of group rows and item rows under an
// unseen root, with ticks, selection, focus, sorting and the filter hooks.
// This is the model the grouped-list control draws and routes input to; the
// work it hands back (layout, repaint, hints, the owner's tick request) goes
// through IOutlookGroupedListView. Main thread only.
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "components/pointer_tree.h"
#include "components/record_blocks.h"
#include "foundation/fast_string_list.h"

// A set over a small enumeration whose members are bit positions.
template <typename TEnum>
class TSmallSet {
public:
    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<TEnum> Members) {
        for (TEnum M : Members) Include(M);
    }
    constexpr bool Contains(TEnum M) const { return (FBits >> unsigned(M)) & 1u; }
    constexpr void Include(TEnum M) { FBits |= 1u << unsigned(M); }
    constexpr void Exclude(TEnum M) { FBits &= ~(1u << unsigned(M)); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    friend constexpr bool operator==(TSmallSet, TSmallSet) = default;

private:
    std::uint32_t FBits = 0;
};

enum TOGLItemState {
    nsGroup = 0,
    nsSuperGroup = 1,
    nsClearing = 2,
    nsExpanding = 3,
    nsCollapsing = 4,
    nsExpanded = 5,
    nsSelected = 6
};
using TOGLItemStates = TSmallSet<TOGLItemState>;

enum TOGLAutoOption {
    toAutoExpandOnCreate = 0,
    toAutoExpandOnFocus = 1,
    toAutoExpandOnDrop = 2,
    toAutoScrollOnExpand = 3,
    toAutoSort = 4,
    toAutoDeleteMovedItems = 5
};
using TOGLAutoOptions = TSmallSet<TOGLAutoOption>;

enum TOGLSortDirection { sdAscending = 0, sdDescending = 1, sdDefault = 2 };

enum TOGLSelectionOption { soMultiSelect = 0, soRightClickSelect = 1 };
using TOGLSelectionOptions = TSmallSet<TOGLSelectionOption>;

class TOutlookGroup;
class TOutlookSuperGroup;
class TOutlookGroupedList;

// A row's string list, used as a pointer to it: made in the row itself by
// Emplace (no allocation of its own), or a list the owner hands over.
class TOGLRowStrings {
public:
    TOGLRowStrings() = default;
    ~TOGLRowStrings() { reset(); }
    TOGLRowStrings(const TOGLRowStrings&) = delete;
    TOGLRowStrings& operator=(const TOGLRowStrings&) = delete;
    TOGLRowStrings& operator=(std::unique_ptr<TFastStringList> List) {
        reset();
        FList = List.release();
        FOwnsHeapList = FList != nullptr;
        return *this;
    }
    // A new empty list in place of the one held.
    TFastStringList* Emplace() {
        reset();
        FList = new (FInline) TFastStringList();
        return FList;
    }
    void reset() {
        if (FOwnsHeapList)
            delete FList;
        else if (FList)
            FList->~TFastStringList();
        FList = nullptr;
        FOwnsHeapList = false;
    }
    TFastStringList* get() const { return FList; }
    TFastStringList* operator->() const { return FList; }
    TFastStringList& operator*() const { return *FList; }
    explicit operator bool() const { return FList != nullptr; }

private:
    TFastStringList* FList = nullptr;
    bool FOwnsHeapList = false;
    alignas(TFastStringList) unsigned char FInline[sizeof(TFastStringList)];
};

// The owner's data of a row: its string list (string 0 is the caption).
struct TOutlookInfo {
    TOGLRowStrings data;
};

// One row. The list links, counts and frees rows; the owner reads them and
// may write its own fields (ItemObject, Tag, GroupObject, bPassFilter, Data)
// and, in its filter pass and tick refresh, the tick counts.
struct TOGLItem {
    qint32 Index = 0;
    qint32 ChildCount = 0;
    qint32 ChildSelectedCount = 0;
    qint32 ChildHeight = 0;
    qint32 TotalCount = 0;
    TOGLItemStates States;
    TOGLItem* Parent = nullptr;
    TOGLItem* PrevSibling = nullptr;
    TOGLItem* NextSibling = nullptr;
    TOGLItem* FirstChild = nullptr;
    TOGLItem* LastChild = nullptr;
    void* ItemObject = nullptr;
    qint32 Tag = 0;
    void* GroupObject = nullptr;
    quint8 iCheckState = 0;  // 0 unticked, 1 ticked, 2 partly ticked (group rows)
    qint32 iCheckedCount = 0;
    bool bSuperGroup = false;
    bool bPassFilter = false;
    TOutlookInfo Data;

    // Unique for the whole run: a row allocated where a freed one lay gets another serial.
    quint64 Serial() const { return FSerial; }

private:
    friend class TOutlookGroupedList;
    quint64 FSerial = 0;
    TOutlookGroup* FGroupHandle = nullptr;
    TOGLItem* FSelPrev = nullptr;  // the selection, in the order rows were selected
    TOGLItem* FSelNext = nullptr;
};

// A reference to a row that remembers which row it was taken from, so that a
// row deleted and a new one at the same address are told apart.
class POGLItem {
public:
    constexpr POGLItem() = default;
    constexpr POGLItem(std::nullptr_t) {}
    // Item must be a live row (or the root).
    POGLItem(TOGLItem* Item) : FItem(Item), FSerial(Item ? Item->Serial() : 0) {}

    TOGLItem* operator->() const { return FItem; }
    TOGLItem& operator*() const { return *FItem; }
    TOGLItem* Get() const { return FItem; }
    quint64 Serial() const { return FSerial; }
    explicit operator bool() const { return FItem != nullptr; }
    friend bool operator==(const POGLItem& A, const POGLItem& B) {
        return A.FItem == B.FItem && A.FSerial == B.FSerial;
    }

private:
    TOGLItem* FItem = nullptr;
    quint64 FSerial = 0;
};

// The work the rows hand to the control that shows them, and what they ask of
// its owner. Every call has a default that does nothing (the owner's tick
// request ticks directly), so the model also runs on its own.
class IOutlookGroupedListView {
public:
    virtual ~IOutlookGroupedListView() = default;
    virtual void AdjustItemsSize(bool /*ASkipHeightCalc*/) {}
    virtual void Invalidate() {}
    virtual void InvalidateItem(POGLItem /*Item*/, bool /*IncludeChildren*/) {}
    // The vertical scroll range follows TotalItemsHeight.
    virtual void UpdateVertScrollRange() {}
    virtual bool ScrollIntoView(POGLItem /*Item*/, bool /*AutoScrollOnExpand*/) { return false; }
    // Redraw off while an update is open; on, with a repaint, when it closes.
    virtual void SetUpdateState(bool /*Updating*/) {}
    // Cancels the hint shown for Item (nil: any hint of the list, and the last hint is forgotten).
    virtual void CancelHint(POGLItem /*Item*/) {}
    virtual void ClearSelectionRect() {}
    // The owner's tick request; the owner ends in List.CheckItem.
    virtual void OwnerCheckItem(TOutlookGroupedList& List, POGLItem Item, bool bChecked);
    // The owner forgets its sorted column and repaints its header.
    virtual void OwnerSortColumnReset() {}
    virtual bool ApplicationTerminating() { return false; }
    // The focused row has changed.
    virtual void FocusedItemChanged() {}
};

using TOGLItemEvent = std::function<void(TOutlookGroupedList* Sender, POGLItem Item)>;
using TOGLCompareEvent =
    std::function<void(TOutlookGroupedList* Sender, POGLItem Item1, POGLItem Item2, int Column, int& Result)>;
// A row and the one text it is sorted by.
struct TOGLSortEntry {
    QString Key;
    POGLItem Item;
};
// Keyed sorting: an owner that compares the rows of a chain by one text each
// fills Keys (one per row, in the order of Rows) and returns true; the chain is
// then sorted with OnCompareSortKeys without reading the rows again. Returning
// false sorts the chain through OnCompareItems.
using TOGLGetSortKeysEvent = std::function<bool(
    TOutlookGroupedList* Sender, const std::vector<TOGLItem*>& Rows, int Column, std::vector<QString>& Keys)>;
using TOGLCompareSortKeysEvent =
    std::function<int(TOutlookGroupedList* Sender, const TOGLSortEntry& A, const TOGLSortEntry& B)>;
using TOGLGetCaptionEvent = std::function<void(TOutlookGroupedList* Sender, POGLItem Item, QString& Caption)>;
using TOGLNotifyEvent = std::function<void(TOutlookGroupedList* Sender)>;

// Every row record of a list, registered by address and owned here. Rows are
// made in blocks the registry keeps, so a row never moves and adding one
// rarely allocates; a freed row's place serves a later row.
class TOGLItemRegistry {
public:
    TOGLItemRegistry() = default;
    ~TOGLItemRegistry();
    TOGLItemRegistry(const TOGLItemRegistry&) = delete;
    TOGLItemRegistry& operator=(const TOGLItemRegistry&) = delete;

    // A new row, registered.
    TOGLItem* Register();
    // Takes Item out of the register (false when it is not registered); the
    // row stays as it is until Free.
    bool Unregister(TOGLItem* Item);
    // Destroys a row taken out of the register.
    void Free(TOGLItem* Item);
    // The two rows last found or registered are answered without the tree: a
    // row just added, and the group it went into, are asked about again and again.
    bool Contains(const TOGLItem* Item) const {
        if (!Item) return false;
        if (Item == FRecent[0]) return true;
        if (Item == FRecent[1]) {
            // Kept in front, so the next row registered does not push it out.
            std::swap(FRecent[0], FRecent[1]);
            return true;
        }
        if (!FTree.ItemExists(Item)) return false;
        Remember(Item);
        return true;
    }
    int Count() const { return FTree.Count(); }
    // How many rows have been taken out so far: while it stays the same, every
    // row once registered still is.
    quint64 Removals() const { return FRemovals; }
    TOGLItem* First() const { return static_cast<TOGLItem*>(FTree.First()); }
    const TPointerTree& Pointers() const { return FTree; }

private:
    void Remember(const TOGLItem* Item) const {
        if (Item == FRecent[0]) return;
        FRecent[1] = FRecent[0];
        FRecent[0] = Item;
    }

    union TSlot {
        TSlot* Next;  // while free
        alignas(TOGLItem) unsigned char Row[sizeof(TOGLItem)];
    };

    TPointerTree FTree;
    mutable const TOGLItem* FRecent[2] = {nullptr, nullptr};  // registered rows only
    TRecordBlocks FBlocks{sizeof(TSlot)};
    TSlot* FFreeSlots = nullptr;
    int FLiveRows = 0;  // made and not yet freed
    quint64 FRemovals = 0;
};

class TOutlookGroupedList {
public:
    explicit TOutlookGroupedList(IOutlookGroupedListView* View = nullptr);
    virtual ~TOutlookGroupedList();
    TOutlookGroupedList(const TOutlookGroupedList&) = delete;
    TOutlookGroupedList& operator=(const TOutlookGroupedList&) = delete;

    // nullptr goes back to the view that does nothing. The view is not owned.
    void SetView(IOutlookGroupedListView* View);
    // From here on no event is raised and the view is not called; the
    // destructor does this first, an owner being torn down may do it earlier.
    void BeginDestroy();
    bool IsDestroying() const { return FDestroying; }

    // ---- Rows and groups
    // Appends a row; an unregistered or nil parent means the root.
    POGLItem AddItem(POGLItem ParentItem);
    // Inserts at Index among the children (clamped to the chain); the parent must
    // be nil (the root), a top-level row or a group of a super group.
    POGLItem InsertItem(POGLItem ParentItem, int Index);
    TOutlookGroup* AddGroup(const QString& Caption, POGLItem ParentItem = nullptr);
    TOutlookSuperGroup* AddSuperGroup(const QString& Caption);
    // A group row goes with all its children. With Reindex the rows after it
    // are numbered again: at once, or while an update is open once for each
    // chain when the update ends (a reader of the numbers before then gets
    // them renumbered first), so deleting rows one at a time stays linear.
    void DeleteItem(POGLItem Item, bool Reindex = true);
    // Numbers the children of Parent (nil: the root) again, once a run of
    // deletions made without Reindex is over.
    void ReindexChildren(POGLItem Parent);
    void DeleteSelectedItems(bool Reindex = true);
    // Drop the handle of the group row Item from the registries; the handle
    // object stays alive (owned by the list) but is no longer registered.
    void DeleteGroupByItem(POGLItem Item);
    void DeleteSuperGroupByItem(POGLItem Item);
    void DeleteEmptyGroups(bool bAlsoSuperGroups);
    void Clear();
    // Swap with the next / previous sibling; false at the end of the chain.
    bool MoveDown(POGLItem Item);
    bool MoveUp(POGLItem Item);

    bool IsValidItem(POGLItem Item) const { return Resolve(Item) != nullptr; }
    // Moves whenever a row is added or removed or a chain of siblings is reordered.
    quint64 StructureVersion() const { return FStructureVersion; }
    // nullptr for nil, the root, an invalid row (unless ASkipChecks) or while ItemDataSize is not set.
    TOutlookInfo* GetItemData(POGLItem Item, bool ASkipChecks = false) const;
    QString GetCaption(POGLItem Item);
    // The child of GroupItem (nil: the root) whose caption equals ACaption, letter case ignored.
    POGLItem CaptionToItem(const QString& ACaption, POGLItem GroupItem);
    POGLItem GetFirstGroupItem() const { return FRootItem->FirstChild; }
    // Without ASkipChecks the row is validated; with it the caller vouches for the row.
    bool IsGroupItem(POGLItem Item, bool ASkipChecks = false);
    bool IsSuperGroupItem(POGLItem Item, bool ASkipChecks = false);
    bool IsGroupExpanded(POGLItem Item, bool ASkipChecks = false);
    bool ExpandItem(POGLItem Item, bool ASkipChecks = false);
    bool CollapseItem(POGLItem Item, bool ASkipChecks = false);
    // Ignored while sorting, like the other input of the list.
    void ToggleExpandedItem(POGLItem Item);
    bool ExpandAll();
    bool CollapseAll();

    // Column -1 and sdDefault stand for SortColumn and SortDirection.
    void Sort(int Column, TOGLSortDirection Direction);
    // The children of one row (nil: the root).
    void Sort(POGLItem ParentItem, int Column, TOGLSortDirection Direction);
    int SortColumn() const { return FSortColumn; }
    void SetSortColumn(int Value);
    TOGLSortDirection SortDirection() const { return FSortDirection; }
    void SetSortDirection(TOGLSortDirection Value);
    // While this is true the control ignores list input (keys, clicks, ticks,
    // expanding): the owner's comparison may pump messages.
    bool IsSorting() const { return FSortDepth > 0; }

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // ---- Walking the tree (the rows given must be live)
    POGLItem InternalGetNextItem(POGLItem Item) const;
    POGLItem InternalGetPrevItem(POGLItem Item) const;
    POGLItem GetNextItem2(POGLItem Item, bool bExpandedOnly) const;
    POGLItem GetPrevItem(POGLItem Item, bool bExpandedOnly) const;
    POGLItem GetNextItemFilterCheck(POGLItem Item) const;
    // InternalGetNextItem, or GetNextItemFilterCheck in filtering mode.
    POGLItem GetNextItem(POGLItem Item) const;
    // Counting only children that pass the filter; nil Item means the root.
    POGLItem GetChildItemByIndex(POGLItem Item, int iIndex) const;
    int GetChildItemIndex(POGLItem Item) const;
    bool IsItem2AfterItem1(POGLItem Item1, POGLItem Item2) const;

    // ---- Filter hooks
    void SetFilteringMode(bool AFilter) { FFiltering = AFilter; }
    bool Filtering() const { return FFiltering; }
    bool ItemPassFilter(POGLItem Item) const { return FFiltering ? ItemPassFilterCheck(Item) : true; }
    bool ItemPassFilterCheck(POGLItem Item) const { return Item && Item->bPassFilter; }
    bool ItemPassFilterNoCheck(POGLItem /*Item*/) const { return true; }
    // ChildCount and iCheckedCount from the children that pass, then the tick state.
    void UpdateGroupChildInfo(POGLItem olg);
    void GetSuperGroupGrandChilds(POGLItem olsg, int& iGrandChildCount, int& iGrandChildCheckedCount) const;

    // ---- Ticks
    void CheckItem(POGLItem Item, bool bChecked);
    // Asks the owner to tick an unticked row and to untick any other; ignored while sorting.
    void ToggleCheckItem(POGLItem Item);
    void UpdateCheckState(POGLItem olg);
    int CheckedCount() const { return FiCheckedCount; }
    void SetCheckedCount(int Value);
    // Recounts the ticked item rows the current walk visits, without an event.
    void RefreshCheckedCount();

    // ---- Selection and focus
    bool IsItemSelected(POGLItem Item, bool ASkipChecks = false) const;
    void AddToSelection(POGLItem Item, bool IncludeChildItems, bool ASkipChecks = false);
    bool RemoveFromSelection(POGLItem Item, bool IncludeChildItems, bool ASkipChecks = false);
    bool ClearSelection();
    void InvertSelection(POGLItem Item, bool IncludeChildItems);
    void AddAllToSelection();
    void RemoveSelectionBeforeItem(POGLItem Item);
    void RemoveSelectionAfterItem(POGLItem Item);
    void AddSelectionFromAnchorItemTo(POGLItem Item);
    // The selection becomes the ticked rows (with HighlightSelected) plus the focused row.
    void SelectCheckedItems();
    POGLItem GetFirstSelectedItem() const;
    int GetSelectedCount() const { return FSelectionCount; }
    // The selection in the order the rows were selected.
    std::vector<POGLItem> Selection() const;
    bool HighlightSelected() const { return FHighlightSelected; }
    void SetHighlightSelected(bool Value);
    TOGLSelectionOptions SelectionOptions() const { return FSelectionOptions; }
    void SetSelectionOptions(TOGLSelectionOptions Value) { FSelectionOptions = Value; }
    bool DoSetFocusedItem(POGLItem Item, bool SetAnchorItem);
    void SetFocusedItem(POGLItem Item) { DoSetFocusedItem(Item, true); }
    POGLItem FocusedItem() const { return FFocusedItem; }
    POGLItem SelectedAnchorItem() const { return FSelectedAnchorItem; }
    int OGLItemColumn() const { return FOGLItemColumn; }

    // ---- State the control shares
    POGLItem RootItem() const { return FRootItem.get(); }
    int ItemDataSize() const { return FItemDataSize; }
    void SetItemDataSize(int Value) { FItemDataSize = Value; }
    TOGLAutoOptions AutoOptions() const { return FAutoOptions; }
    void SetAutoOptions(TOGLAutoOptions Value) { FAutoOptions = Value; }
    bool Loading() const { return FLoading; }
    void SetLoading(bool Value) { FLoading = Value; }
    int TotalItemsHeight() const { return FTotalItemsHeight; }
    void SetTotalItemsHeight(int Value) { FTotalItemsHeight = Value; }
    int ItemsPerRow() const { return FItemsPerRow; }
    void SetItemsPerRow(int Value) { FItemsPerRow = Value < 1 ? 1 : Value; }
    // The registries: every row, group rows, group handles, super-group rows and handles.
    const TPointerTree& ItemPointers() const { return FItemPointers.Pointers(); }
    // Moves whenever a row leaves the registry; see TOGLItemRegistry::Removals.
    quint64 RowRemovals() const { return FItemPointers.Removals(); }
    // Row numbers written by renumbering chains after deletions, over the list's life.
    quint64 RowsRenumbered() const { return FRowsRenumbered; }
    // Every row, groups too, in address order. For work on each row alone:
    // rows lie in memory about in the order they were made, so this reads
    // them front to back, where the list's own order hops between groups.
    template <typename F>
    void ForEachRowByAddress(F&& Visit) const {
        for (const TNode* N = ItemPointers().Tree().FirstNode(); N; N = Tss_RedBlackTree::NextNode(N))
            Visit(static_cast<TOGLItem*>(N->Key));
    }
    const TPointerList& GroupList1() const { return FGroupList1; }
    const TPointerList& GroupList2() const { return FGroupList2; }
    const TPointerList& SuperGroupList1() const { return FSuperGroupList1; }
    const TPointerList& SuperGroupList2() const { return FSuperGroupList2; }

    TOGLItemEvent OnInitItem;
    // The row has already left the registry: read it with ASkipChecks, and not its links.
    // Raised while the list is destroyed too, so what the hook uses must live
    // until then (a derived owner clears the list in its own destructor).
    TOGLItemEvent OnFreeItem;
    TOGLCompareEvent OnCompareItems;
    TOGLGetSortKeysEvent OnGetSortKeys;
    TOGLCompareSortKeysEvent OnCompareSortKeys;
    TOGLItemEvent OnExpandItem;
    TOGLItemEvent OnCollapsItem;
    TOGLGetCaptionEvent OnGetCaption;
    TOGLNotifyEvent OnSelectionChange;

protected:
    virtual void DoExpand(POGLItem Item);
    virtual void DoCollaps(POGLItem Item);
    int DoCompare(POGLItem Item1, POGLItem Item2, int Column);
    IOutlookGroupedListView& View() const { return *FView; }

private:
    friend class TOutlookGroup;
    friend class TOutlookSuperGroup;

    IOutlookGroupedListView* FView;
    std::unique_ptr<TOGLItem> FRootItem;
    TOGLItemRegistry FItemPointers;
    TPointerList FGroupList1;
    TPointerList FGroupList2;
    TPointerList FSuperGroupList1;
    TPointerList FSuperGroupList2;
    // Every handle the list made; a dropped handle stays allocated (and so is
    // never mistaken for a newer one at its address) until the list goes.
    std::vector<std::unique_ptr<TOutlookGroup>> FGroupHandles;

    int FItemDataSize = 0;
    int FUpdateCount = 0;
    bool FbCheckedCountChanged = false;
    TOGLAutoOptions FAutoOptions{toAutoExpandOnCreate, toAutoScrollOnExpand, toAutoSort,
                                 toAutoDeleteMovedItems};
    int FSortColumn = -1;
    TOGLSortDirection FSortDirection = sdAscending;
    bool FFiltering = false;
    bool FLoading = false;
    bool FDestroying = false;
    int FSortDepth = 0;
    quint64 FStructureVersion = 0;  // moves whenever a sibling chain changes
    quint64 FSortVersion = 0;       // the version the chain being sorted was read at
    int FTotalItemsHeight = 0;
    int FItemsPerRow = 1;
    // Chains that deletions inside the open update left to be numbered at its
    // end (the root's by the flag), by the parent's serial.
    mutable std::vector<POGLItem> FRenumberPending;
    mutable std::unordered_set<quint64> FRenumberPendingSerials;
    mutable bool FRenumberRootPending = false;
    mutable quint64 FRowsRenumbered = 0;

    int FiCheckedCount = 0;
    TOGLItem* FSelectionFirst = nullptr;
    TOGLItem* FSelectionLast = nullptr;
    int FSelectionCount = 0;
    POGLItem FFocusedItem;
    POGLItem FSelectedAnchorItem;
    int FOGLItemColumn = 0;
    TOGLSelectionOptions FSelectionOptions{soMultiSelect, soRightClickSelect};
    bool FHighlightSelected = false;
    int FUpdateSelCount = 0;
    bool FSupressOnSelect = false;
    bool FAllowOneOnSelect = false;
    int FSelectionEventDetached = 0;

    // The live row Item refers to; nullptr for nil, the root, a freed or stale row.
    TOGLItem* Resolve(POGLItem Item) const;
    TOGLItem* Root() const { return FRootItem.get(); }
    bool IsGroupRow(const TOGLItem* Item) const {
        return Item->States.Contains(nsGroup) || Item->Parent == FRootItem.get();
    }
    bool Passes(const TOGLItem* Item) const { return !FFiltering || Item->bPassFilter; }
    // Whether Item is counted in its parent's ChildCount (under a filter only rows that pass).
    bool CountedInParent(const TOGLItem* Item) const { return Item->Parent == Root() || Passes(Item); }
    bool Terminating() const { return !FDestroying && FView->ApplicationTerminating(); }
    void RaiseSelectionChange();
    void RaiseItemEvent(const TOGLItemEvent& Event, TOGLItem* Item);
    void RaiseFreeItem(TOGLItem* Item);

    TOGLItem* Lookup(POGLItem Item, bool ASkipChecks) const;
    TOGLItem* ResolveParent(POGLItem ParentItem) const;
    TOGLItem* LinkNewRow(TOGLItem* Parent, TOGLItem* Before);
    void FinishNewRow(TOGLItem* Item, bool AlwaysAdjust);
    TOGLItem* AddRow(TOGLItem* Parent, const QString* Caption, bool bSuperGroup);
    TOutlookGroup* RegisterGroup(TOGLItem* Row, std::unique_ptr<TOutlookGroup> Handle, bool bSuperGroup);
    void DropGroupHandle(TOGLItem* Row, bool bSuperGroup);
    void ChooseFocusAfterDeleting(TOGLItem* Item);
    void UnlinkRow(TOGLItem* Item);
    void AfterRowUnlinked(TOGLItem* Item, TOGLItem* Parent, bool Counted, bool ParentClearing);
    void ForgetSelectionAndFocus();
    // Numbers Row and the siblings after it from Row's place on.
    void RenumberFrom(TOGLItem* Row) const;
    void RenumberLater(TOGLItem* Parent);
    // Numbers the chains left for the end of the update now.
    void RenumberPending() const;
    // The column of a row in the thumbnail layout.
    int ColumnOf(const TOGLItem* Item) const;
    void SwapWithNext(TOGLItem* A);
    bool ChangeExpanded(TOGLItem* Item, bool Expand);
    void SortChildren(TOGLItem* Parent, int Column, TOGLSortDirection Direction);
    void SortChain(TOGLItem* Parent, int Column, TOGLSortDirection Direction);
    void RelinkChain(TOGLItem* Parent, const std::vector<TOGLItem*>& Rows);

    TOGLItem* NextInDocument(const TOGLItem* Item) const;
    TOGLItem* PrevInDocument(const TOGLItem* Item) const;
    TOGLItem* NextPassing(const TOGLItem* Item) const;
    TOGLItem* WalkNext(const TOGLItem* Item) const;
    void GrandChildCounts(const TOGLItem* SuperGroup, int& Count, int& Checked) const;

    void UpdateCheckStateOf(TOGLItem* Item);
    void ApplyTickToSelection(TOGLItem* Item, bool bChecked);
    void ChangeItemCheckCounts(TOGLItem* Item, bool bChecked);
    void RecomputeSuperGroup(TOGLItem* SuperGroup);
    void SelectionAppend(TOGLItem* Item);
    void SelectionUnlink(TOGLItem* Item);
    bool DoRemoveFromSelection(TOGLItem* Item, bool IncludeChildItems);
    void RemoveSelectionRelative(TOGLItem* Item, bool bAfter);
    void SelectRangeForward(TOGLItem* Anchor, TOGLItem* Item);
    void SelectRangeBackward(TOGLItem* Anchor, TOGLItem* Item);
};
