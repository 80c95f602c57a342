// Ticks, selection and focus of the grouped list.
#include "components/outlook_grouped_list.h"
#include "components/outlook_grouped_list_internal.h"

namespace {

// A High of 0 yields 0 for a Value above it, so a count in an empty group stays at 0.
qint32 Clamp(qint32 Value, qint32 High) {
    return Value < 0 ? 0 : (Value > High ? High : Value);
}

// Gives 0 for none ticked, 1 for all and 2 for some: 2 of 3 gives 2. Checked is compared with 0
// before it is compared with Count, so an empty group (0 of 0) comes out unticked rather than
// fully ticked.
quint8 StateFromCounts(int Checked, int Count) {
    return Checked == 0 ? 0 : (Checked == Count ? 1 : 2);
}

}  // namespace

// ---- Ticks

void TOutlookGroupedList::RecomputeSuperGroup(TOGLItem* SuperGroup) {
    int Count = 0;
    int Checked = 0;
    GrandChildCounts(SuperGroup, Count, Checked);
    SuperGroup->iCheckState = StateFromCounts(Checked, Count);
}

// Must run after ChildCount or iCheckedCount has changed. An item row falls through both tests and
// keeps its state, because its tick is set directly in CheckItem.
void TOutlookGroupedList::UpdateCheckStateOf(TOGLItem* Item) {
    if (Item->States.Contains(nsSuperGroup))
        RecomputeSuperGroup(Item);
    else if (IsGroupRow(Item))
        Item->iCheckState = StateFromCounts(Item->iCheckedCount, Item->ChildCount);
}

void TOutlookGroupedList::UpdateCheckState(POGLItem olg) {
    if (TOGLItem* Item = Resolve(olg)) UpdateCheckStateOf(Item);
}

// Inside an update the new count is stored and flagged, and no event is raised here. Outside one
// the selection change goes out at once, so callers bring parent states up to date before they
// call this.
void TOutlookGroupedList::SetCheckedCount(int Value) {
    FiCheckedCount = Value;
    if (FUpdateCount > 0) {
        FbCheckedCountChanged = true;
        return;
    }
    // Told at once, so the next update has nothing left to tell.
    FbCheckedCountChanged = false;
    RaiseSelectionChange();
}

// Counts from the rows themselves instead of stepping the old number. It writes the field directly
// rather than through SetCheckedCount, so no selection change is raised. Groups are left out,
// since their state 1 merely sums up their children.
void TOutlookGroupedList::RefreshCheckedCount() {
    if (FDestroying) return;
    int Count = 0;
    for (const TOGLItem* Row = WalkNext(nullptr); Row; Row = WalkNext(Row))
        if (!IsGroupRow(Row) && Row->iCheckState == 1) ++Count;
    FiCheckedCount = Count;
}

// With HighlightSelected a ticked row is selected and an unticked one (other
// than the focused row) is not; the selection's own event is left to the tick's.
void TOutlookGroupedList::ApplyTickToSelection(TOGLItem* Item, bool bChecked) {
    if (!FHighlightSelected) return;
    // While this counter is above zero, AddToSelection leaves out the event for an item row. The
    // decrement below must match it, or later selections would stay silent.
    ++FUpdateSelCount;
    if (bChecked)
        AddToSelection(Item, false, true);
    else if (Item != FFocusedItem.Get())
        DoRemoveFromSelection(Item, false);
    --FUpdateSelCount;
}

// The parent's and the list's counts follow an item row's tick. Under a filter
// the counts cover only the rows shown, so a hidden row leaves them alone.
void TOutlookGroupedList::ChangeItemCheckCounts(TOGLItem* Item, bool bChecked) {
    if (!Passes(Item)) return;
    // Ticking the third of three rows moves the parent from 2 to 3, and its state from 2 to 1.
    // Unticking one again gives 2 of 3 and state 2.
    const int Step = bChecked ? 1 : -1;
    TOGLItem* Parent = Item->Parent;
    if (Parent && Parent != Root()) {
        Parent->iCheckedCount = Clamp(Parent->iCheckedCount + Step, Parent->ChildCount);
        UpdateCheckStateOf(Parent);
        TOGLItem* Grand = Parent->Parent;
        // Recomputed after the parent, and before the list count below, which may raise the event.
        // A handler then finds both levels already in their new state.
        if (Grand && Grand != Root() && Grand->States.Contains(nsSuperGroup)) RecomputeSuperGroup(Grand);
    }
    // The floor of 0 keeps the list count from going negative if it had fallen out of step with
    // the ticks.
    SetCheckedCount(FiCheckedCount + Step < 0 ? 0 : FiCheckedCount + Step);
}

// Ticks or unticks one row, and for a group the shown rows below it by calling itself for each
// child. Item rows carry the counts upwards through ChangeItemCheckCounts, while a group settles
// its own state after its children are done.
void TOutlookGroupedList::CheckItem(POGLItem ItemRef, bool bChecked) {
    TOGLItem* Item = Resolve(ItemRef);
    if (!Item || Terminating()) return;
    const quint8 Wanted = bChecked ? 1 : 0;
    const bool Group = IsGroupRow(Item);
    // A row already in the wanted state is left alone, so no count is stepped twice. A partly
    // ticked group has state 2, which matches neither wanted value, so it goes on in both
    // directions. A group without children cannot be ticked.
    if (Item->iCheckState == Wanted || (Group && Item->ChildCount == 0)) return;
    // A super group can have groups and still no rows below them. There is nothing to tick then,
    // so it is put back to unticked.
    if (Item->States.Contains(nsSuperGroup)) {
        int Count = 0;
        int Checked = 0;
        GrandChildCounts(Item, Count, Checked);
        if (Count == 0) {
            Item->iCheckState = 0;
            return;
        }
    }
    // Set before the children are visited. Their count changes may rewrite a group's state on the
    // way, for example to 2 after the first of three children.
    Item->iCheckState = Wanted;
    if (!Group) {
        ApplyTickToSelection(Item, bChecked);
        ChangeItemCheckCounts(Item, bChecked);
        View().Invalidate();
        return;
    }
    // The whole group is one update, so its tick raises one selection change.
    BeginUpdate();
    {
        // Closes the update on the early return below as well as on the normal way out.
        TScopeExit Close{[this] { EndUpdate(); }};
        ApplyTickToSelection(Item, bChecked);
        for (POGLItem Child = Item->FirstChild; TOGLItem* Row = Resolve(Child);) {
            // The next sibling is taken before the child is ticked, and is resolved again at the
            // top of the loop. The walk therefore does not read the child's links after CheckItem
            // has run.
            POGLItem Next = Row->NextSibling;
            if (Passes(Row)) CheckItem(Row, bChecked);
            Child = Next;
        }
        // The group is looked up again after the children were handled, and nothing more is
        // written to Item if it is gone.
        if (!Resolve(ItemRef)) return;
        // The state now shows what the children's own steps led to. If it is still 1 the count is
        // set to the full ChildCount, otherwise to 0, and the state is then derived from that
        // count.
        Item->iCheckedCount = Item->iCheckState == 1 ? Item->ChildCount : 0;
        UpdateCheckStateOf(Item);
        TOGLItem* Parent = Item->Parent;
        if (Parent != Root() && Parent->States.Contains(nsSuperGroup)) RecomputeSuperGroup(Parent);
    }
    // Stands outside the scope, so the repaint is asked for after the update has been closed.
    View().Invalidate();
}

void TOutlookGroupedList::ToggleCheckItem(POGLItem ItemRef) {
    if (IsSorting()) return;  // input that arrives while the owner compares rows
    // States 1 and 2 both lead to unticking, so a partly ticked group is cleared first and ticked
    // by the next toggle. The tick goes to the owner as a request; no state changes here.
    if (TOGLItem* Item = Resolve(ItemRef)) View().OwnerCheckItem(*this, Item, Item->iCheckState == 0);
}

// ---- The selection list, in the order rows were selected

void TOutlookGroupedList::SelectionAppend(TOGLItem* Item) {
    Item->FSelPrev = FSelectionLast;
    Item->FSelNext = nullptr;
    (FSelectionLast ? FSelectionLast->FSelNext : FSelectionFirst) = Item;
    FSelectionLast = Item;
    ++FSelectionCount;
}

// The row must be linked. With no neighbour on a side, the list's own first or last pointer is
// moved instead. The row's links are cleared afterwards so that it can be appended again.
void TOutlookGroupedList::SelectionUnlink(TOGLItem* Item) {
    (Item->FSelPrev ? Item->FSelPrev->FSelNext : FSelectionFirst) = Item->FSelNext;
    (Item->FSelNext ? Item->FSelNext->FSelPrev : FSelectionLast) = Item->FSelPrev;
    Item->FSelPrev = nullptr;
    Item->FSelNext = nullptr;
    --FSelectionCount;
}

// Returns a snapshot, so a caller can go through it while it changes the selection.
std::vector<POGLItem> TOutlookGroupedList::Selection() const {
    std::vector<POGLItem> Result;
    Result.reserve(std::size_t(FSelectionCount));
    for (TOGLItem* Row = FSelectionFirst; Row; Row = Row->FSelNext) Result.push_back(Row);
    return Result;
}

// ASkipChecks takes the reference as it is, without Resolve, and suits callers that already know
// the row is valid.
bool TOutlookGroupedList::IsItemSelected(POGLItem Item, bool ASkipChecks) const {
    const TOGLItem* Row = ASkipChecks ? Item.Get() : Resolve(Item);
    return Row && Row != Root() && Row->States.Contains(nsSelected);
}

// ---- Adding and removing

void TOutlookGroupedList::AddToSelection(POGLItem ItemRef, bool IncludeChildItems, bool ASkipChecks) {
    TOGLItem* Item = ASkipChecks ? ItemRef.Get() : Resolve(ItemRef);
    if (!Item || Item == Root() || Item->States.Contains(nsSelected)) return;
    Item->States.Include(nsSelected);
    SelectionAppend(Item);
    const bool Multi = FSelectionOptions.Contains(soMultiSelect);
    TOGLItem* Parent = Item->Parent;
    if (IsGroupRow(Item)) {
        if (Parent != Root() && Parent->States.Contains(nsSuperGroup))
            Parent->ChildSelectedCount = Clamp(Parent->ChildSelectedCount + 1, Parent->ChildCount);
        // A group added without its children under multi-selection raises nothing. That is what
        // lets an item row pull in its parent below and still raise one event for both.
        if (!IncludeChildItems || !Multi) {
            if (!Multi && FUpdateCount == 0) RaiseSelectionChange();
        } else if (!FSupressOnSelect && FUpdateCount == 0) {
            RaiseSelectionChange();
            if (FAllowOneOnSelect) FSupressOnSelect = true;
        }
        return;
    }
    Parent->ChildSelectedCount = Clamp(Parent->ChildSelectedCount + 1, Parent->ChildCount);
    TOGLItem* Grand = Parent->Parent;
    if (Grand && Grand != Root() && Grand->States.Contains(nsSuperGroup))
        Grand->ChildSelectedCount = Clamp(Grand->ChildSelectedCount + 1, Grand->ChildCount);
    // When the last unselected child joins, the group joins too: with 3 children, the step from 2
    // to 3 adds the parent. DoRemoveFromSelection does the reverse.
    if (Multi && Parent->ChildCount > 0 && Parent->ChildSelectedCount == Parent->ChildCount)
        AddToSelection(Parent, false, true);
    // Comes after the parent was added, so a handler sees the finished selection. Ticks, updates
    // and an event already given for a range each keep it quiet.
    if (FUpdateSelCount > 0 || FSupressOnSelect || FUpdateCount > 0) return;
    RaiseSelectionChange();
    // In a range selection the first event closes the door for the rest.
    // AddSelectionFromAnchorItemTo opens it again when it ends.
    if (FAllowOneOnSelect) FSupressOnSelect = true;
}

bool TOutlookGroupedList::RemoveFromSelection(POGLItem ItemRef, bool IncludeChildItems, bool ASkipChecks) {
    TOGLItem* Item = ASkipChecks ? ItemRef.Get() : Resolve(ItemRef);
    return Item && Item != Root() && DoRemoveFromSelection(Item, IncludeChildItems);
}

// Raises no event; telling the outside is left to the caller. Returns whether the row was selected
// before. For a child it also lowers the parents' counts, and may take the parent out of the
// selection.
bool TOutlookGroupedList::DoRemoveFromSelection(TOGLItem* Item, bool IncludeChildItems) {
    if (!Item->States.Contains(nsSelected)) return false;
    // Unlinked and unmarked before the parent is looked at, so calls from parent to child and back
    // find this row already out and stop.
    SelectionUnlink(Item);
    Item->States.Exclude(nsSelected);
    TOGLItem* Parent = Item->Parent;
    if (!IsGroupRow(Item)) {
        if (Parent->ChildSelectedCount > 0) --Parent->ChildSelectedCount;
        TOGLItem* Grand = Parent->Parent;
        if (Grand && Grand != Root() && Grand->States.Contains(nsSuperGroup) && Grand->ChildSelectedCount > 0)
            --Grand->ChildSelectedCount;
        // A group stays selected only while all its children are (or while it has the focus).
        if (Parent->States.Contains(nsSelected) && Parent != FFocusedItem.Get() &&
            Parent->ChildSelectedCount < Parent->ChildCount)
            DoRemoveFromSelection(Parent, false);
        return true;
    }
    if (Parent && Parent != Root() && Parent->States.Contains(nsSuperGroup) && Parent->ChildSelectedCount > 0)
        --Parent->ChildSelectedCount;
    // The group has lost its mark by now, so removing its children does not lead back to it. Each
    // child lowers ChildSelectedCount by itself.
    if (IncludeChildItems && FSelectionOptions.Contains(soMultiSelect))
        for (TOGLItem* Child = Item->FirstChild; Child; Child = Child->NextSibling)
            DoRemoveFromSelection(Child, false);
    return true;
}

// Empties the list from its end, then lets SelectCheckedItems bring back ticked rows, so the
// selection may hold rows on return. The result tells whether there were entries before the call.
bool TOutlookGroupedList::ClearSelection() {
    const bool HadEntries = FSelectionCount > 0;
    while (TOGLItem* Last = FSelectionLast) {
        DoRemoveFromSelection(Last, true);
        // Makes sure each turn removes something. If the row had lost its mark while still linked,
        // the call above did nothing, and without this the loop would not end.
        if (FSelectionLast == Last) {
            SelectionUnlink(Last);
            Last->States.Exclude(nsSelected);
        }
    }
    SelectCheckedItems();
    return HadEntries;
}

void TOutlookGroupedList::InvertSelection(POGLItem ItemRef, bool IncludeChildItems) {
    TOGLItem* Item = Resolve(ItemRef);
    if (!Item) return;
    if (Item->States.Contains(nsSelected))
        DoRemoveFromSelection(Item, IncludeChildItems);
    else
        AddToSelection(Item, IncludeChildItems, true);
    SelectCheckedItems();
}

void TOutlookGroupedList::AddAllToSelection() {
    BeginUpdate();
    {
        // AddToSelection raises nothing while an update is open, so the loop stays quiet;
        // SelectCheckedItems raises the event afterwards.
        TScopeExit Close{[this] { EndUpdate(); }};
        for (TOGLItem* Group = Root()->FirstChild; Group; Group = Group->NextSibling)
            AddToSelection(Group, true, true);
        if (TOGLItem* Focused = Resolve(FFocusedItem)) View().ScrollIntoView(Focused, false);
    }
    SelectCheckedItems();
}

// Removes, with their children, the selected rows other than Item that lie
// after it (bAfter) or not after it.
void TOutlookGroupedList::RemoveSelectionRelative(TOGLItem* Item, bool bAfter) {
    // Collected first, because a removal clears the row's links and may take its parent or
    // children out as well. A row that has already left that way is skipped by
    // DoRemoveFromSelection.
    std::vector<TOGLItem*> Leaving;
    for (TOGLItem* Row = FSelectionLast; Row; Row = Row->FSelPrev)
        if (Row != Item && IsItem2AfterItem1(Item, Row) == bAfter) Leaving.push_back(Row);
    for (TOGLItem* Row : Leaving) DoRemoveFromSelection(Row, true);
}

void TOutlookGroupedList::RemoveSelectionBeforeItem(POGLItem ItemRef) {
    TOGLItem* Item = Resolve(ItemRef);
    if (!Item) return;
    RemoveSelectionRelative(Item, false);
    SelectCheckedItems();
}

void TOutlookGroupedList::RemoveSelectionAfterItem(POGLItem ItemRef) {
    TOGLItem* Item = Resolve(ItemRef);
    if (!Item) return;
    RemoveSelectionRelative(Item, true);
    SelectCheckedItems();
}

// From the anchor forwards in document order, up to and including Item.
void TOutlookGroupedList::SelectRangeForward(TOGLItem* Anchor, TOGLItem* Item) {
    const bool AnchorIsGroup = IsGroupRow(Anchor);
    const TOGLItem* ItemGroup = IsGroupRow(Item) ? Item : Item->Parent;
    bool First = true;
    for (TOGLItem* Group = AnchorIsGroup ? Anchor : Anchor->Parent; Group && Group != Root();
         Group = Group->NextSibling) {
        // The anchor's own group row is not added. Later groups are added before their children,
        // as they stand in document order.
        if (!First) {
            AddToSelection(Group, false, true);
            if (Group == Item) return;
        }
        // In the first group the walk starts at the anchor itself if that is an item row,
        // otherwise at the group's first child.
        TOGLItem* Child = (First && !AnchorIsGroup) ? Anchor : Group->FirstChild;
        for (; Child; Child = Child->NextSibling) {
            AddToSelection(Child, false, true);
            if (Child == Item) return;
        }
        if (Group == ItemGroup) return;
        First = false;
    }
}

// From the anchor backwards in document order, down to and including Item.
void TOutlookGroupedList::SelectRangeBackward(TOGLItem* Anchor, TOGLItem* Item) {
    const bool AnchorIsGroup = IsGroupRow(Anchor);
    const TOGLItem* ItemGroup = IsGroupRow(Item) ? Item : Item->Parent;
    bool First = true;
    for (TOGLItem* Group = AnchorIsGroup ? Anchor : Anchor->Parent; Group && Group != Root();
         Group = Group->PrevSibling) {
        // Going backwards, an anchor that is a group has its children after it, so they are
        // outside the range. Other groups are walked from the last child up.
        TOGLItem* Child = First ? (AnchorIsGroup ? nullptr : Anchor) : Group->LastChild;
        for (; Child; Child = Child->PrevSibling) {
            AddToSelection(Child, false, true);
            if (Child == Item) return;
        }
        // A group row comes before its children, so backwards it is added after them. The anchor's
        // own group is passed over unless it is the target.
        if (!First || Group == Item) {
            AddToSelection(Group, false, true);
            if (Group == Item) return;
        }
        if (Group == ItemGroup) return;
        First = false;
    }
}

void TOutlookGroupedList::AddSelectionFromAnchorItemTo(POGLItem ItemRef) {
    TOGLItem* Item = Resolve(ItemRef);
    if (!Item) return;
    TOGLItem* Anchor = Resolve(FSelectedAnchorItem);
    // Without a valid anchor there is no range, and the row is just added.
    if (!Anchor) {
        AddToSelection(Item, true, true);
        return;
    }
    FAllowOneOnSelect = true;
    // Both flags are reset on the way out; a leftover FSupressOnSelect would silence later
    // selections.
    TScopeExit Reset{[this] {
        FAllowOneOnSelect = false;
        FSupressOnSelect = false;
    }};
    // The removals here raise nothing, so the range raises at most one event.
    if (IsItem2AfterItem1(Anchor, Item)) {
        RemoveSelectionRelative(Anchor, false);
        RemoveSelectionRelative(Item, true);
        SelectRangeForward(Anchor, Item);
    } else {
        RemoveSelectionRelative(Item, false);
        RemoveSelectionRelative(Anchor, true);
        SelectRangeBackward(Anchor, Item);
    }
}

// Brings the selection into line with the ticks and raises one change at the end. With
// FHighlightSelected, ticked rows join; unticked rows leave unless they have the focus. Without
// it, ticked rows leave as well.
void TOutlookGroupedList::SelectCheckedItems() {
    if (FDestroying) return;
    ++FSelectionEventDetached;
    {
        TScopeExit Attach{[this] { --FSelectionEventDetached; }};
        for (TOGLItem* Row = WalkNext(nullptr); Row; Row = WalkNext(Row)) {
            // A partly ticked group keeps whatever selection it has.
            if (Row->iCheckState == 2 && IsGroupRow(Row)) continue;
            const bool Selected = Row->States.Contains(nsSelected);
            if (Row->iCheckState == 1 && FHighlightSelected) {
                if (!Selected) AddToSelection(Row, false, true);
            } else if (Selected && Row != FFocusedItem.Get()) {
                DoRemoveFromSelection(Row, false);
            }
        }
    }
    View().Invalidate();
    RaiseSelectionChange();
}

// Searches in document order, not in the order of selection, and passes over rows hidden by the
// filter. The result can be null although the selection has entries, when those are hidden.
POGLItem TOutlookGroupedList::GetFirstSelectedItem() const {
    if (FSelectionCount == 0) return nullptr;
    // The first selected row of a group: the group itself, else its first selected child shown.
    auto FirstIn = [this](TOGLItem* Group) -> TOGLItem* {
        if (Group->States.Contains(nsSelected)) return Group;
        // Saves walking the children of a group that has none selected.
        if (Group->ChildSelectedCount <= 0) return nullptr;
        for (TOGLItem* Child = Group->FirstChild; Child; Child = Child->NextSibling)
            if (Passes(Child) && Child->States.Contains(nsSelected)) return Child;
        return nullptr;
    };
    for (TOGLItem* Group = Root()->FirstChild; Group; Group = Group->NextSibling) {
        if (!Passes(Group)) continue;
        if (!Group->States.Contains(nsSuperGroup)) {
            if (TOGLItem* Found = FirstIn(Group)) return Found;
            continue;
        }
        // Super groups need one level more: the row itself is tested first, then each shown group
        // below it through FirstIn.
        if (Group->States.Contains(nsSelected)) return Group;
        for (TOGLItem* Sub = Group->FirstChild; Sub; Sub = Sub->NextSibling)
            if (Passes(Sub))
                if (TOGLItem* Found = FirstIn(Sub)) return Found;
    }
    return nullptr;
}

void TOutlookGroupedList::SetHighlightSelected(bool Value) {
    if (Value == FHighlightSelected) return;
    FHighlightSelected = Value;
    SelectCheckedItems();
}

// ---- Focus

bool TOutlookGroupedList::DoSetFocusedItem(POGLItem ItemRef, bool SetAnchorItem) {
    TOGLItem* Item = Resolve(ItemRef);
    if (ItemRef && !Item) return false;
    if (Item == FFocusedItem.Get()) return false;
    FFocusedItem = Item;
    if (SetAnchorItem) FSelectedAnchorItem = Item;
    // A group row leaves the column as it was, so the last item column is kept while the focus
    // passes over groups.
    if (Item && !IsGroupRow(Item)) FOGLItemColumn = ColumnOf(Item);
    View().FocusedItemChanged();
    return true;
}
