/*
 * Exercises a grouped outlook list through building, deleting, moving, filtering, walking,
 * expanding, sorting, update locking and destruction. The tests work on a list and a view that
 * records notifications, and they compare the visible outcome with the bookkeeping behind it, such
 * as sibling indexes, child counts and registries. Many row tests start from one four-group layout
 * and look rows up by caption. The sort tests install comparison hooks, some of which inspect or
 * change the list in the middle of a sort. Counters and recorded states are reset just before the
 * step they measure, so that setup work does not show up in the expected numbers.
 */
#include "components/outlook_grouped_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "foundation/smart_updater.h"
#include "grouped_list_fixture.h"
#include "platform/message_pump.h"
#include "support/test_env.h"

namespace {

// Four groups; under the filter a2, b1, b3 and d2 are hidden.
class RowsTest : public GroupedListTest {
protected:
    // Null until Build runs, so a test that uses these groups must build first. A second Build
    // after Clear points them at the new groups.
    TOutlookGroup* A = nullptr;
    TOutlookGroup* B = nullptr;
    TOutlookGroup* C = nullptr;
    TOutlookGroup* D = nullptr;

    // Gives 4 groups and 3 + 3 + 1 + 2 = 9 item rows, hence the 13 that later totals expect.
    // Changing the layout shifts those totals, the focus table and the walk orders together.
    void Build() {
        A = Group("A", {"a1", "a2", "a3"});
        B = Group("B", {"b1", "b2", "b3"});
        C = Group("C", {"c1"});
        D = Group("D", {"d1", "d2"});
    }
    // The four groups each keep at least one passing row, so they all stay visible. Rows added
    // after this call are not covered by it until another filter pass runs.
    void FilterOn() { ApplyFilter(CaptionIn({"a1", "a3", "b2", "c1", "d1"})); }
    // Searches by the internal walk instead of the filtered one, so that a test can also reach
    // rows the filter hides, such as a2. Captions must be unique, because the first match wins; an
    // unknown caption gives null.
    POGLItem Row(const QString& Caption) {
        for (POGLItem R = List.InternalGetNextItem(nullptr); R; R = List.InternalGetNextItem(R))
            if (CaptionOf(R) == Caption) return R;
        return nullptr;
    }
    // Collects what the public walk shows, which under a filter is fewer rows than the internal
    // walk used by Row.
    std::vector<QString> Walk() {
        std::vector<QString> Result;
        for (POGLItem R = List.GetNextItem(nullptr); R; R = List.GetNextItem(R))
            Result.push_back(CaptionOf(R));
        return Result;
    }
};

// Adding the first group to an empty list sets both the focus and the selection anchor. Adding a
// second one with rows must not pull the focus away from where it is.
TEST_F(RowsTest, FirstGroupTakesTheFocusAndLaterOnesDoNot) {
    TOutlookGroup* First = Group("First");
    EXPECT_EQ(List.FocusedItem(), First->OGLItem);
    EXPECT_EQ(List.SelectedAnchorItem(), First->OGLItem);
    Group("Second", 2);
    EXPECT_EQ(List.FocusedItem(), First->OGLItem);
}

TEST_F(RowsTest, AddingKeepsIndexesCountsAndRegistries) {
    Build();
    // The root's total counts groups and item rows but not the root itself: 4 + 9 = 13. The
    // pointer registry must agree with it, since both describe the same set of rows.
    EXPECT_EQ(List.RootItem()->TotalCount, 13);
    EXPECT_EQ(List.ItemPointers().Count(), 13);
    EXPECT_EQ(List.GroupList1().Count(), 4);
    EXPECT_EQ(List.GroupList2().Count(), 4);
    EXPECT_EQ(List.RootItem()->ChildCount, 4);
    EXPECT_EQ(A->OGLItem->ChildCount, 3);
    EXPECT_EQ(Row("a3")->Index, 2);
    EXPECT_EQ(D->OGLItem->Index, 3);
    EXPECT_TRUE(List.IsGroupItem(C->OGLItem));
    EXPECT_FALSE(List.IsGroupItem(Row("c1")));
    EXPECT_TRUE(A->OGLItem->States.Contains(nsExpanded));
    // The flag starts out false because no filter pass has run. It says nothing about visibility
    // while no filter is on: the unfiltered walk still shows a1.
    EXPECT_FALSE(Row("a1")->bPassFilter);
}

// A parent reference that has gone stale is treated like no parent at all, so the new row lands
// under the root and counts as a group instead of being attached to freed memory.
TEST_F(RowsTest, AnUnregisteredParentMeansTheRoot) {
    Build();
    POGLItem Stale = Row("c1");
    List.DeleteItem(Stale);
    POGLItem Added = List.AddItem(Stale);
    ASSERT_TRUE(List.IsValidItem(Added));
    EXPECT_EQ(Added->Parent, List.RootItem().Get());
    EXPECT_TRUE(List.IsGroupItem(Added));
}

// One deletion scenario: optionally filter, collapse the listed groups, focus one row, delete a
// row that may be a different one, then compare the focus.
struct FocusCase {
    const char* Name;
    bool Filter;
    std::vector<const char16_t*> Collapsed;
    const char16_t* Focused;
    const char16_t* Deleted;
    const char16_t* Expected;  // empty: no focused row
};

// For an item row the order is next visible sibling, previous visible sibling, then its group. A
// group hands over to the next group when no filter is on, and otherwise to the end of the
// previous one: its last visible child if expanded, the group itself if collapsed. Under a filter
// the next group is not tried, so deleting B gives a3 although C is visible.
const FocusCase kFocusCases[] = {
    {"next sibling", false, {}, u"a2", u"a2", u"a3"},
    {"last child takes its previous sibling", false, {}, u"a3", u"a3", u"a2"},
    {"only child gives its group", false, {}, u"c1", u"c1", u"C"},
    {"group gives the next group", false, {}, u"A", u"A", u"B"},
    {"last group gives the expanded previous group's last child", false, {}, u"D", u"D", u"c1"},
    {"last group gives the collapsed previous group", false, {u"C"}, u"D", u"D", u"C"},
    {"deleting the group of the focused row", false, {}, u"a2", u"A", u"B"},
    {"an unfocused row leaves the focus", false, {}, u"b1", u"a1", u"b1"},
    {"filter: next sibling that passes", true, {}, u"a1", u"a1", u"a3"},
    {"filter: previous sibling that passes", true, {}, u"a3", u"a3", u"a1"},
    {"filter: only visible child gives its group", true, {}, u"b2", u"b2", u"B"},
    {"filter: group gives the previous group's last visible child", true, {}, u"B", u"B", u"a3"},
    {"filter: group gives the collapsed previous group", true, {u"A"}, u"B", u"B", u"A"},
    {"filter: first group leaves no focus", true, {}, u"A", u"A", u""},
    {"filter: last visible child of the last group", true, {}, u"d1", u"d1", u"D"},
};

TEST_F(RowsTest, FocusAfterDeletion) {
    for (const FocusCase& Case : kFocusCases) {
        // The cases share one list, so each starts by emptying it; otherwise Row could find a
        // caption left over from the case before.
        List.Clear();
        Build();
        if (Case.Filter) FilterOn();
        for (const char16_t* Caption : Case.Collapsed) List.CollapseItem(Row(QString::fromUtf16(Caption)));
        List.SetFocusedItem(Row(QString::fromUtf16(Case.Focused)));
        // Stops here if the starting focus was not accepted, since the result after the deletion
        // would then prove nothing about the case.
        ASSERT_EQ(List.FocusedItem(), Row(QString::fromUtf16(Case.Focused))) << Case.Name;
        List.DeleteItem(Row(QString::fromUtf16(Case.Deleted)));
        const QString Expected = QString::fromUtf16(Case.Expected);
        EXPECT_EQ(Str(CaptionOf(List.FocusedItem())), Str(Expected)) << Case.Name;
        // The anchor has to follow the focus, or it would keep referring to the deleted row.
        EXPECT_EQ(List.SelectedAnchorItem(), List.FocusedItem()) << Case.Name;
        if (List.FocusedItem()) {
            EXPECT_TRUE(List.IsValidItem(List.FocusedItem())) << Case.Name;
        }
    }
}

TEST_F(RowsTest, DeletingAGroupDropsItFromBothRegistries) {
    Build();
    TOutlookGroup* Empty = Group("Empty");
    // Subtracts groups from registered rows, leaving 14 - 5 = 9 item rows. After the deletion it
    // is 13 - 4 = 9, which shows that the group left both registries and took no item row with it.
    const int RowsBefore = List.ItemPointers().Count() - List.GroupList1().Count();
    List.DeleteItem(Empty->OGLItem);
    EXPECT_EQ(List.GroupList1().Count(), 4);
    EXPECT_EQ(List.GroupList2().Count(), 4);
    EXPECT_FALSE(List.GroupList2().ItemExists(Empty));
    EXPECT_EQ(List.ItemPointers().Count() - List.GroupList1().Count(), RowsBefore);
    // Asks the group object after its row is gone, so this relies on the object outliving the row
    // and reporting itself invalid.
    EXPECT_FALSE(Empty->IsValid());
}

TEST_F(RowsTest, DeletingAGroupTakesItsChildrenAndTheirTicks) {
    Build();
    List.CheckItem(A->OGLItem, true);
    List.CheckItem(Row("b1"), true);
    // Ticking A ticks its three children, and b1 makes four. The group rows themselves are not
    // part of this count.
    EXPECT_EQ(List.CheckedCount(), 4);
    List.DeleteItem(A->OGLItem);
    EXPECT_EQ(List.CheckedCount(), 1);
    // A and its three rows are gone, 13 - 4 = 9, and B moves up from index 1 to 0. Of the ticks
    // only b1 remains.
    EXPECT_EQ(List.RootItem()->TotalCount, 9);
    EXPECT_EQ(List.ItemPointers().Count(), 9);
    EXPECT_EQ(B->OGLItem->Index, 0);
    EXPECT_EQ(List.GetSelectedCount(), 1);
}

TEST_F(RowsTest, ClearEmptiesEverythingAndTellsOnce) {
    Build();
    List.CheckItem(B->OGLItem, true);
    int Freed = 0;
    // Counts each released row. The hook is set after Build, and the expected 13 covers the four
    // groups as well as their nine rows.
    List.OnFreeItem = [&](TOutlookGroupedList*, POGLItem) { ++Freed; };
    // Building and ticking may already have raised the event, so the count restarts here to
    // isolate the single notification from Clear.
    SelectionChanges = 0;
    List.Clear();
    EXPECT_EQ(Freed, 13);
    EXPECT_EQ(SelectionChanges, 1);
    EXPECT_EQ(List.CheckedCount(), 0);
    EXPECT_EQ(List.GetSelectedCount(), 0);
    EXPECT_FALSE(List.FocusedItem());
    EXPECT_EQ(List.ItemPointers().Count(), 0);
    EXPECT_EQ(List.GroupList1().Count(), 0);
    EXPECT_EQ(List.GroupList2().Count(), 0);
    EXPECT_EQ(List.RootItem()->TotalCount, 0);
    EXPECT_FALSE(List.GetFirstGroupItem());
    // The clearing mark and the update lock are temporary states; leaving either behind would
    // affect later work on the emptied list.
    EXPECT_FALSE(List.RootItem()->States.Contains(nsClearing));
    EXPECT_EQ(List.UpdateCount(), 0);
    EXPECT_FALSE(A->IsValid());
}

TEST_F(RowsTest, DeleteEmptyGroupsDeletesOnlyEmptyShownGroups) {
    Build();
    Group("E1");
    Group("E2");
    // Drops the states recorded while adding groups. The pair true, false expected below is one
    // update that spans the deletion of both E1 and E2, not one update for each group.
    View.UpdateStates.clear();
    List.DeleteEmptyGroups(false);
    EXPECT_EQ(List.GroupList1().Count(), 4);
    EXPECT_EQ(View.UpdateStates, (std::vector<bool>{true, false}));

    View.UpdateStates.clear();
    List.DeleteEmptyGroups(false);
    EXPECT_TRUE(View.UpdateStates.empty());  // nothing deleted, no update opened
}

// With a1 as the one passing row, B has a visible child count of 0 but still owns three hidden
// rows. A zero count must therefore not be taken for an empty group.
TEST_F(RowsTest, DeleteEmptyGroupsUnderAFilterLeavesHiddenGroupsAlone) {
    Build();
    ApplyFilter(CaptionIn({"a1"}));
    ASSERT_EQ(B->OGLItem->ChildCount, 0);
    List.DeleteEmptyGroups(false);
    EXPECT_TRUE(B->IsValid());
    EXPECT_TRUE(C->IsValid());
    EXPECT_EQ(List.GroupList1().Count(), 4);
}

// A shown group whose visible rows are gone still holds its hidden ones.
TEST_F(GroupedListTest, DeleteEmptyGroupsUnderAFilterKeepsAGroupWithHiddenRows) {
    for (bool alsoSuperGroups : {false, true}) {
        List.Clear();
        TOutlookGroup* G = Group("g", 3);
        ApplyFilter(CaptionIn({"g1"}));
        ASSERT_EQ(G->OGLItem->ChildCount, 1);
        // Removes g1, the last visible row, while g2 and g3 stay hidden. The visible count drops
        // to 0 with the group still on show, which is the state the cleanup must recognise as not
        // empty.
        List.DeleteItem(Child(G, 0));
        List.DeleteEmptyGroups(alsoSuperGroups);
        ASSERT_TRUE(G->IsValid()) << alsoSuperGroups;
        ClearFilter();
        EXPECT_EQ(ChildCaptions(G), (std::vector<QString>{"g2", "g3"})) << alsoSuperGroups;
    }
}

// Follows the visible child count of A through hidden and shown changes: 2 at first (a1 and a3),
// still 2 after adding a row, deleting a2 and deleting the added row, then 1 once a1 goes.
TEST_F(RowsTest, CountsUnderAFilterChangeOnlyForRowsShown) {
    Build();
    FilterOn();
    ASSERT_EQ(A->OGLItem->ChildCount, 2);
    POGLItem Added = A->AddChild() ? A->OGLItem->LastChild : nullptr;
    ASSERT_TRUE(Added);
    EXPECT_EQ(A->OGLItem->ChildCount, 2);  // a new row is hidden until the next pass
    List.DeleteItem(Row("a2"));            // hidden
    EXPECT_EQ(A->OGLItem->ChildCount, 2);
    List.DeleteItem(Added);
    EXPECT_EQ(A->OGLItem->ChildCount, 2);
    List.DeleteItem(Row("a1"));
    EXPECT_EQ(A->OGLItem->ChildCount, 1);
    // The wizard's removal: walk what the filter shows and delete as it goes.
    for (POGLItem R = List.GetNextItem(nullptr); R;) {
        // The successor is fetched before the deletion, because a deleted row can no longer lead
        // to the next one.
        POGLItem Next = List.GetNextItem(R);
        if (!List.IsGroupItem(R)) List.DeleteItem(R);
        R = Next;
    }
    for (TOutlookGroup* G : {A, B, C, D}) EXPECT_EQ(G->OGLItem->ChildCount, 0) << Str(G->GetCaption());
    ClearFilter();
    // The filtered removal must leave hidden rows alone: b1 and b3 survive in B, and d2 in D. A
    // has none left, because a2 was deleted by hand earlier.
    EXPECT_EQ(B->OGLItem->ChildCount, 2);
    EXPECT_EQ(D->OGLItem->ChildCount, 1);
    EXPECT_EQ(A->OGLItem->ChildCount, 0);
}

TEST_F(RowsTest, MoveUpAndDownSwapNeighboursAndStopAtTheEnds) {
    Build();
    // One move and the order of A afterwards. The cases run on the same list without a rebuild, so
    // each order builds on the one before and the sequence matters.
    struct MoveCase {
        const char16_t* Row;
        bool Down;
        bool Moved;
        std::vector<QString> Order;
    };
    const MoveCase Cases[] = {
        {u"a1", false, false, {"a1", "a2", "a3"}},
        {u"a3", true, false, {"a1", "a2", "a3"}},
        {u"a1", true, true, {"a2", "a1", "a3"}},
        {u"a3", false, true, {"a2", "a3", "a1"}},
    };
    for (const MoveCase& Case : Cases) {
        const int Resets = View.SortColumnResets;
        POGLItem R = Row(QString::fromUtf16(Case.Row));
        EXPECT_EQ(Case.Down ? List.MoveDown(R) : List.MoveUp(R), Case.Moved) << Str(CaptionOf(R));
        EXPECT_EQ(ChildCaptions(A), Case.Order);
        // A successful move breaks any column order, so the view is told to reset its sort column
        // once. A refused move at either end must not tell it.
        EXPECT_EQ(View.SortColumnResets, Resets + (Case.Moved ? 1 : 0));
        int Index = 0;
        // Relinking neighbours can leave the captions right and the numbering wrong, so the
        // indexes and the end of the chain are checked separately.
        for (TOGLItem* Child = A->OGLItem->FirstChild; Child; Child = Child->NextSibling)
            EXPECT_EQ(Child->Index, Index++);
        EXPECT_EQ(A->OGLItem->LastChild->NextSibling, nullptr);
    }
    EXPECT_FALSE(List.MoveUp(nullptr));
}

// A reference must not come back to life when a new row happens to get the same address. Validity
// therefore has to depend on more than the raw pointer.
TEST_F(RowsTest, IsValidItemAfterDeletionAndAddressReuse) {
    Build();
    POGLItem Old = Row("b2");
    EXPECT_TRUE(List.IsValidItem(Old));
    List.DeleteItem(Old);
    EXPECT_FALSE(List.IsValidItem(Old));
    // The allocator soon hands the freed address to a new row.
    POGLItem Reused;
    // Adds up to 256 rows until one gets the freed address. Nothing guarantees that this happens,
    // which is why the test skips instead of failing.
    for (int i = 0; i < 256 && !Reused; ++i) {
        POGLItem New = List.AddItem(C->OGLItem);
        if (New.Get() == Old.Get()) Reused = New;
    }
    if (!Reused) GTEST_SKIP() << "the allocator did not reuse the address";
    EXPECT_TRUE(List.IsValidItem(Reused));
    EXPECT_FALSE(List.IsValidItem(Old));
    // Both references hold the same address at this point, yet they must compare unequal, since
    // they stand for different rows.
    EXPECT_FALSE(Old == Reused);
    List.DeleteItem(Old);  // a stale reference deletes nothing
    EXPECT_TRUE(List.IsValidItem(Reused));
    // Ticking through the stale reference must not reach the row that now lives at that address.
    List.CheckItem(Old, true);
    EXPECT_EQ(Reused->iCheckState, 0);
}

TEST_F(RowsTest, RootAndNilAreNoRows) {
    Build();
    EXPECT_FALSE(List.IsValidItem(nullptr));
    EXPECT_FALSE(List.IsValidItem(List.RootItem()));
    EXPECT_EQ(List.GetItemData(List.RootItem()), nullptr);
    // The root is an internal node, so asking to delete it is ignored and the 13 rows remain.
    List.DeleteItem(List.RootItem());
    EXPECT_EQ(List.RootItem()->TotalCount, 13);
    TOutlookGroupedList Bare;
    POGLItem R = Bare.AddItem(nullptr);
    EXPECT_EQ(Bare.GetItemData(R), nullptr);  // no data area size set
}

TEST_F(RowsTest, CaptionToItemIgnoresLetterCase) {
    Build();
    EXPECT_EQ(List.CaptionToItem("b", nullptr), B->OGLItem);
    // The second argument limits the search to that parent's children, so a3 is found under A but
    // not under B. Without a caption hook there is no text to compare, and the lookup finds
    // nothing.
    EXPECT_EQ(List.CaptionToItem("A3", A->OGLItem), Row("a3"));
    EXPECT_FALSE(List.CaptionToItem("a3", B->OGLItem));
    EXPECT_FALSE(List.CaptionToItem("zz", nullptr));
    List.OnGetCaption = nullptr;
    EXPECT_FALSE(List.CaptionToItem("b", nullptr));
}

TEST_F(RowsTest, WalksInDocumentOrder) {
    Build();
    EXPECT_EQ(Walk(), (std::vector<QString>{"A", "a1", "a2", "a3", "B", "b1", "b2", "b3", "C", "c1", "D",
                                            "d1", "d2"}));
    FilterOn();
    EXPECT_EQ(Walk(), (std::vector<QString>{"A", "a1", "a3", "B", "b2", "C", "c1", "D", "d1"}));
    List.CollapseItem(B->OGLItem);
    std::vector<QString> Expanded;
    // The true argument skips the children of collapsed groups. B is collapsed, so b2 is missing
    // although it passes the filter.
    for (POGLItem R = List.GetNextItem2(nullptr, true); R; R = List.GetNextItem2(R, true))
        Expanded.push_back(CaptionOf(R));
    EXPECT_EQ(Expanded, (std::vector<QString>{"A", "a1", "a3", "B", "C", "c1", "D", "d1"}));
    // Going back from C gives B because the collapsed group's children are skipped. From b2 it
    // also gives B, this time because b1 is hidden by the filter.
    EXPECT_EQ(CaptionOf(List.GetPrevItem(Row("C"), true)), "B");
    EXPECT_EQ(CaptionOf(List.GetPrevItem(Row("b2"), false)), "B");
    EXPECT_EQ(CaptionOf(List.InternalGetPrevItem(Row("B"))), "a3");
    EXPECT_FALSE(List.InternalGetPrevItem(Row("A")));
    // Positions here count visible rows: with a2 hidden, a1 is 0 and a3 is 1, so position 2 does
    // not exist. A null parent stands for the root, where position 2 is C.
    EXPECT_EQ(CaptionOf(List.GetChildItemByIndex(A->OGLItem, 1)), "a3");
    EXPECT_FALSE(List.GetChildItemByIndex(A->OGLItem, 2));
    EXPECT_EQ(List.GetChildItemIndex(Row("a3")), 1);
    EXPECT_EQ(CaptionOf(List.GetChildItemByIndex(nullptr, 2)), "C");
}

TEST_F(RowsTest, DocumentOrderByIndexes) {
    Build();
    // After is true when Second comes later in the list than First. A group comes before its own
    // children, so A then a1 is true and b1 then B is false.
    struct OrderCase {
        const char16_t* First;
        const char16_t* Second;
        bool After;
    };
    const OrderCase Cases[] = {
        {u"A", u"B", true},   {u"B", u"A", false},   {u"A", u"a1", true},  {u"B", u"a1", false},
        {u"a3", u"B", true},  {u"b1", u"B", false},  {u"a1", u"a2", true}, {u"a2", u"a1", false},
        {u"a3", u"b1", true}, {u"b1", u"a3", false},
    };
    for (const OrderCase& Case : Cases)
        EXPECT_EQ(
            List.IsItem2AfterItem1(Row(QString::fromUtf16(Case.First)), Row(QString::fromUtf16(Case.Second))),
            Case.After)
            << Str(QString::fromUtf16(Case.First)) << " then " << Str(QString::fromUtf16(Case.Second));
    EXPECT_FALSE(List.IsItem2AfterItem1(nullptr, Row("a1")));
}

TEST_F(RowsTest, ExpandAndCollapseRaiseTheirEventsOnChangeOnly) {
    Build();
    int Expanded = 0;
    int Collapsed = 0;
    List.OnExpandItem = [&](TOutlookGroupedList*, POGLItem) { ++Expanded; };
    List.OnCollapsItem = [&](TOutlookGroupedList*, POGLItem) { ++Collapsed; };
    // Heights are set by hand so the arithmetic can be followed: collapsing takes the children's
    // 60 off the 200, leaving 140, and expanding adds it back.
    A->OGLItem->ChildHeight = 60;
    List.SetTotalItemsHeight(200);
    EXPECT_FALSE(List.ExpandItem(A->OGLItem));
    EXPECT_TRUE(List.CollapseItem(A->OGLItem));
    EXPECT_EQ(List.TotalItemsHeight(), 140);
    EXPECT_FALSE(List.IsGroupExpanded(A->OGLItem));
    EXPECT_TRUE(List.ExpandItem(A->OGLItem));
    EXPECT_EQ(List.TotalItemsHeight(), 200);
    // An item row has no children to hide, so the call reports no change and raises no event.
    EXPECT_FALSE(List.CollapseItem(Row("a1")));
    TOutlookGroup* Empty = Group("Empty");
    // Collapsing the empty group raises no event either: the collapsed count below stays at the 1
    // that came from A.
    List.CollapseItem(Empty->OGLItem);
    EXPECT_FALSE(List.ExpandItem(Empty->OGLItem));  // nothing to show
    EXPECT_EQ(Expanded, 1);
    EXPECT_EQ(Collapsed, 1);
}

TEST_F(RowsTest, CollapseAllMovesTheFocusToTheGroup) {
    Build();
    List.SetFocusedItem(Row("b2"));
    EXPECT_TRUE(List.CollapseAll());
    // The focused row b2 is now hidden inside its group, so the focus moves up to B. The anchor
    // deliberately differs and stays on b2.
    EXPECT_EQ(List.FocusedItem(), B->OGLItem);
    EXPECT_EQ(List.SelectedAnchorItem(), Row("b2"));
    for (TOutlookGroup* G : {A, B, C, D}) EXPECT_FALSE(G->GetExpanded());
    // The result reports whether anything changed, so a second collapse returns false.
    EXPECT_FALSE(List.CollapseAll());
    EXPECT_TRUE(List.ExpandAll());
    EXPECT_EQ(List.UpdateCount(), 0);
}

TEST_F(RowsTest, InsertItemTakesItsPlaceAndRenumbers) {
    Build();
    POGLItem New = List.InsertItem(A->OGLItem, 1);
    ASSERT_TRUE(New);
    // Captions are read from the row's data, so the inserted row needs a string list before its
    // caption can be compared.
    New->Data.data = std::make_unique<TFastStringList>();
    New->Data.data->Add("new");
    EXPECT_EQ(ChildCaptions(A), (std::vector<QString>{"a1", "new", "a2", "a3"}));
    int Index = 0;
    for (TOGLItem* Child = A->OGLItem->FirstChild; Child; Child = Child->NextSibling)
        EXPECT_EQ(Child->Index, Index++);
    EXPECT_EQ(A->OGLItem->ChildCount, 4);
    EXPECT_FALSE(List.InsertItem(Row("a1"), 0));  // an item row cannot take children
    // A position past the end is not an error; the row is appended.
    POGLItem Last = List.InsertItem(A->OGLItem, 99);
    EXPECT_EQ(A->OGLItem->LastChild, Last.Get());
}

// Deleting rows one at a time inside an update numbers each chain once, at
// the end of the update, not the rest of the chain after every row; readers in
// between still see the right numbers, and outside an update they come at once.
TEST_F(GroupedListTest, RowsDeletedOneByOneInAnUpdateAreNumberedOncePerChain) {
    constexpr int Rows = 2000;
    TOutlookGroup* First = Group("First", 3);
    TOutlookGroup* Big = Group("Big", Rows);
    TOutlookGroup* Last = Group("Last", 2);
    std::vector<POGLItem> Marked;
    int Place = 0;
    for (TOGLItem* Row = Big->OGLItem->FirstChild; Row; Row = Row->NextSibling)
        if (Place++ % 2 == 0) Marked.push_back(Row);
    const POGLItem LastOfBig = Big->OGLItem->LastChild;
    const quint64 Before = List.RowsRenumbered();
    List.BeginUpdate();
    List.DeleteItem(First->OGLItem, true);
    for (std::size_t i = 0; i < Marked.size() / 2; ++i) List.DeleteItem(Marked[i], true);
    // Read while the update is still open: 500 rows before the probe are gone, so its position
    // must be 1999 - 500 = 1499 even though the final numbering is still to come.
    EXPECT_EQ(List.GetChildItemIndex(LastOfBig), Rows - 1 - Rows / 4);
    EXPECT_TRUE(List.IsItem2AfterItem1(LastOfBig, Last->OGLItem));
    for (std::size_t i = Marked.size() / 2; i < Marked.size(); ++i) List.DeleteItem(Marked[i], true);
    List.EndUpdate();
    // Numbering the rest of the chain after each deletion would touch 1999 + 1997 + ... + 1 =
    // 1,000,000 rows. The limit of 6000 leaves room for a few full passes but not for that.
    EXPECT_LE(List.RowsRenumbered() - Before, quint64(3 * Rows));
    EXPECT_EQ(Big->OGLItem->Index, 0);
    EXPECT_EQ(Last->OGLItem->Index, 1);
    int Index = 0;
    for (TOGLItem* Row = Big->OGLItem->FirstChild; Row; Row = Row->NextSibling)
        EXPECT_EQ(Row->Index, Index++);
    EXPECT_EQ(Index, Rows / 2);
    // No update is open now, so the numbers must be right on return. The 1000 remaining rows
    // become 999, and the last index is 998.
    List.DeleteItem(Big->OGLItem->FirstChild, true);
    EXPECT_EQ(Big->OGLItem->FirstChild->Index, 0);
    EXPECT_EQ(LastOfBig->Index, Rows / 2 - 2);
}

// ---- Sorting

class SortTest : public GroupedListTest {
protected:
    std::vector<std::pair<QString, QString>> Compared;
    // Counts calls of the row comparison hook, which lets a test tell whether rows were compared
    // at all.
    int Compares = 0;

    SortTest() {
        // Rows compare by their first letter only, so x1, x2, x3 are equal.
        List.OnCompareItems = [this](TOutlookGroupedList*, POGLItem I1, POGLItem I2, int, int& Result) {
            ++Compares;
            Result = int(CaptionOf(I1)[0].unicode()) - int(CaptionOf(I2)[0].unicode());
        };
    }
};

// The group order and the row order expected after sorting in one direction.
struct StabilityCase {
    TOGLSortDirection Direction;
    std::vector<QString> Groups;
    std::vector<QString> Rows;
};

// Descending is not the ascending result read backwards. That would give y2, y1, x3, x2, x1, while
// equal rows must keep their original order: y1, y2, x1, x2, x3.
TEST_F(SortTest, EqualRowsKeepTheirOrderInBothDirections) {
    const StabilityCase Cases[] = {
        {sdAscending, {"p", "q1", "q2"}, {"x1", "x2", "x3", "y1", "y2"}},
        {sdDescending, {"q1", "q2", "p"}, {"y1", "y2", "x1", "x2", "x3"}},
    };
    for (const StabilityCase& Case : Cases) {
        List.Clear();
        Group("q1");
        TOutlookGroup* P = Group("p", {"x1", "y1", "x2", "y2", "x3"});
        Group("q2");
        List.Sort(0, Case.Direction);
        std::vector<QString> Groups;
        for (TOGLItem* G = List.RootItem()->FirstChild; G; G = G->NextSibling) Groups.push_back(CaptionOf(G));
        EXPECT_EQ(Groups, Case.Groups);
        EXPECT_EQ(ChildCaptions(P), Case.Rows);
        int Index = 0;
        for (TOGLItem* Child = P->OGLItem->FirstChild; Child; Child = Child->NextSibling) {
            EXPECT_EQ(Child->Index, Index++);
            // The backward links are checked too, because a sort that relinks just the forward
            // chain would pass the caption comparison.
            if (Child->PrevSibling) {
                EXPECT_EQ(Child->PrevSibling->NextSibling, Child);
            }
        }
        EXPECT_EQ(P->OGLItem->LastChild->NextSibling, nullptr);
        EXPECT_EQ(List.UpdateCount(), 0);
        EXPECT_FALSE(List.IsSorting());
    }
}

// The sort has to take in hidden rows. If it relinked the visible ones alone, three of the four
// rows would drop out of the chain. The visible count stays 1 and the total 1 + 4 = 5.
TEST_F(SortTest, SortingAfterAFilterPassKeepsEveryRow) {
    TOutlookGroup* P = Group("p", {"y1", "x1", "y2", "x2"});
    ApplyFilter(CaptionIn({"y2"}));
    ASSERT_EQ(P->OGLItem->ChildCount, 1);
    List.Sort(0, sdAscending);
    EXPECT_EQ(ChildCaptions(P), (std::vector<QString>{"x1", "x2", "y1", "y2"}));
    EXPECT_EQ(P->OGLItem->ChildCount, 1);
    EXPECT_EQ(List.RootItem()->TotalCount, 5);
}

TEST_F(SortTest, ChainsStayWholeWhileTheOwnerCompares) {
    Group("b", {"y1", "x1"});
    Group("a", {"y2", "x2", "z2"});
    List.OnCompareItems = [this](TOutlookGroupedList* Sender, POGLItem I1, POGLItem I2, int, int& Result) {
        // The hook runs inside the sort, so the full walk below checks that rows are not unlinked
        // while comparisons are still under way.
        EXPECT_TRUE(Sender->IsSorting());
        // Input that the pump lets through meanwhile is ignored.
        Sender->ToggleCheckItem(I1);
        Sender->ToggleExpandedItem(Sender->GetFirstGroupItem());
        EXPECT_EQ(I1->iCheckState, 0);
        EXPECT_TRUE(Sender->GetFirstGroupItem()->States.Contains(nsExpanded));
        int Rows = 0;
        for (POGLItem R = Sender->InternalGetNextItem(nullptr); R; R = Sender->InternalGetNextItem(R)) ++Rows;
        EXPECT_EQ(Rows, Sender->RootItem()->TotalCount);
        Result = CaptionOf(I1).compare(CaptionOf(I2));
    };
    List.Sort(-1, sdDefault);
    EXPECT_EQ(Str(CaptionOf(List.GetFirstGroupItem())), "a");
}

TEST_F(SortTest, AChainChangedDuringTheComparisonIsLeftAsItWas) {
    TOutlookGroup* P = Group("p", {"y1", "x1", "w1"});
    bool Deleted = false;
    List.OnCompareItems = [&](TOutlookGroupedList* Sender, POGLItem I1, POGLItem I2, int, int& Result) {
        Result = CaptionOf(I1).compare(CaptionOf(I2));
        // Deletes w1 during the first comparison and not again. The sort must then give up its
        // result: y1, x1 remains in the old order instead of becoming x1, y1.
        if (!Deleted) {
            Deleted = true;
            Sender->DeleteItem(P->OGLItem->LastChild);
        }
    };
    List.Sort(P->OGLItem, 0, sdAscending);
    EXPECT_EQ(ChildCaptions(P), (std::vector<QString>{"y1", "x1"}));
    EXPECT_EQ(List.RootItem()->TotalCount, 3);
}

TEST_F(SortTest, KeyedSortingComparesTheOwnersTextsAndFallsBackToRows) {
    struct Case {
        const char* Label;
        bool GiveKeys;
        bool ShortKeys;
        TOGLSortDirection Direction;
        std::vector<QString> Expected;
        // Whether the row comparison hook is expected to run, which is how falling back from keys
        // shows itself.
        bool RowCompares;
    };
    // The keys are the captions reversed, so "1x" sorts before "1y" while the captions sort by letter.
    const Case Cases[] = {
        {"keys, ascending", true, false, sdAscending, {"y1", "x1", "x2", "y2"}, false},
        {"keys, descending, equal keys keep their order",
         true,
         false,
         sdDescending,
         {"x2", "y2", "y1", "x1"},
         false},
        {"owner declines", false, false, sdAscending, {"x1", "x2", "y1", "y2"}, true},
        {"one key short", true, true, sdAscending, {"x1", "x2", "y1", "y2"}, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        List.Clear();
        TOutlookGroup* P = Group("p", {"y1", "x1", "x2", "y2"});
        List.OnGetSortKeys = [&](TOutlookGroupedList*, const std::vector<TOGLItem*>& Rows, int,
                                 std::vector<QString>& Keys) {
            for (TOGLItem* Row : Rows) {
                QString Key = CaptionOf(Row);
                std::reverse(Key.begin(), Key.end());
                // Keeps just the digit, so y1 and x1 tie on 1, and x2 and y2 tie on 2. Ascending
                // therefore gives y1, x1, x2, y2, with ties in their original order.
                Keys.push_back(Key.left(1));
            }
            // Leaves three keys for four rows. Keys can no longer be matched to rows, so the list
            // must ignore them and compare rows, even though the owner reports success.
            if (C.ShortKeys) Keys.pop_back();
            return C.GiveKeys;
        };
        List.OnCompareSortKeys = [](TOutlookGroupedList*, const TOGLSortEntry& A, const TOGLSortEntry& B) {
            EXPECT_TRUE(A.Item && B.Item);
            return A.Key.compare(B.Key);
        };
        Compares = 0;
        List.Sort(P->OGLItem, 0, C.Direction);
        EXPECT_EQ(ChildCaptions(P), C.Expected);
        EXPECT_EQ(Compares > 0, C.RowCompares);
        int Index = 0;
        for (TOGLItem* Child = P->OGLItem->FirstChild; Child; Child = Child->NextSibling)
            EXPECT_EQ(Child->Index, Index++);
    }
}

TEST_F(SortTest, AChainChangedDuringAKeyedComparisonIsLeftAsItWas) {
    TOutlookGroup* P = Group("p", {"y1", "x1", "w1"});
    int KeyedCompares = 0;
    List.OnGetSortKeys = [](TOutlookGroupedList*, const std::vector<TOGLItem*>& Rows, int,
                            std::vector<QString>& Keys) {
        for (TOGLItem* Row : Rows) Keys.push_back(CaptionOf(Row));
        return true;
    };
    List.OnCompareSortKeys = [&](TOutlookGroupedList* Sender, const TOGLSortEntry& A,
                                 const TOGLSortEntry& B) {
        // Changes the chain during the first keyed comparison. The expected count of 1 shows that
        // the sort stops comparing as soon as that has happened.
        if (KeyedCompares++ == 0) Sender->DeleteItem(P->OGLItem->LastChild);
        return A.Key.compare(B.Key);
    };
    List.Sort(P->OGLItem, 0, sdAscending);
    EXPECT_EQ(ChildCaptions(P), (std::vector<QString>{"y1", "x1"}));
    EXPECT_EQ(KeyedCompares, 1);
    EXPECT_EQ(List.RootItem()->TotalCount, 3);
}

// A pump that runs a test callback in place of real message handling, so a test can inspect the
// list at the moments when it would let input through.
class TProbePump : public TMessagePump {
public:
    std::function<void()> OnPump;
    void ProcessMessages() override {
        if (OnPump) OnPump();
    }
};

TEST_F(SortTest, PumpsOnlyBetweenGroupsWithEveryChainWhole) {
    for (const char* Caption : {"c", "b", "a"}) Group(Caption, {"z1", "y1", "x1", "w1"});
    TProbePump Pump;
    std::vector<bool> SortingAtPump;
    Pump.OnPump = [&] {
        SortingAtPump.push_back(List.IsSorting());
        int Rows = 0;
        for (POGLItem R = List.InternalGetNextItem(nullptr); R; R = List.InternalGetNextItem(R)) ++Rows;
        EXPECT_EQ(Rows, List.RootItem()->TotalCount);
    };
    // The pump is a local object, so it has to be uninstalled again before the test ends;
    // otherwise the global pointer would outlive it.
    SetMessagePump(&Pump);
    ResetSmartUpdate();
    // Every comparison takes long enough for the throttled pump to run at its next call.
    List.OnCompareItems = [](TOutlookGroupedList*, POGLItem I1, POGLItem I2, int, int& Result) {
        // Four rows need at least three comparisons per group, and each advances the clock far
        // enough for a pump. Just three pumps during the sort therefore shows that none happens
        // between comparisons.
        TestClock().Advance(1000);
        Result = CaptionOf(I1).compare(CaptionOf(I2));
    };
    List.Sort(0, sdAscending);
    SetMessagePump(nullptr);
    // Before each of the three groups (the list is sorting: its input is ignored), and once at the end.
    EXPECT_EQ(SortingAtPump, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(Str(CaptionOf(List.GetFirstGroupItem())), "a");
}

// Column -1 is still sortable, as an earlier test shows; anything lower must return before the
// hook is called.
TEST_F(SortTest, ColumnBelowMinusOneSortsNothing) {
    Group("p", {"y1", "x1"});
    List.Sort(-2, sdAscending);
    EXPECT_EQ(Compares, 0);
}

TEST_F(SortTest, AutoSortOnColumnChange) {
    TOutlookGroup* P = Group("p", {"y1", "x1"});
    List.SetSortColumn(2);
    EXPECT_EQ(Compares, 0);  // the results list turns automatic sorting off
    List.SetAutoOptions({toAutoSort});
    List.SetSortColumn(3);
    EXPECT_EQ(ChildCaptions(P), (std::vector<QString>{"x1", "y1"}));
    // Values below -1 are stored as -1.
    List.SetSortColumn(-5);
    EXPECT_EQ(List.SortColumn(), -1);
}

// ---- The update lock and destruction

TEST_F(GroupedListTest, UpdateLockTellsOnceAtTheOutermostEnd) {
    TOutlookGroup* G = Group("g", 3);
    View.UpdateStates.clear();
    SelectionChanges = 0;
    // Two nested locks: the inner end must stay silent, and the outer one reports both ticks as a
    // single selection change. The view sees one update, not two.
    List.BeginUpdate();
    List.BeginUpdate();
    List.CheckItem(Child(G, 0), true);
    List.CheckItem(Child(G, 1), true);
    List.EndUpdate();
    EXPECT_EQ(SelectionChanges, 0);
    List.EndUpdate();
    EXPECT_EQ(SelectionChanges, 1);
    EXPECT_EQ(View.UpdateStates, (std::vector<bool>{true, false}));
    List.BeginUpdate();
    List.EndUpdate();
    EXPECT_EQ(SelectionChanges, 1);  // nothing ticked meanwhile
    List.EndUpdate();                // unbalanced: ignored
    EXPECT_EQ(List.UpdateCount(), 0);
}

// Selection, focus and sort events stay silent; the release hook still runs
// for every row, so an owner's per-row objects do not leak.
TEST(GroupedListLifetime, DestroyingRaisesNoEventsButReleasesEveryRow) {
    int Events = 0;
    int Freed = 0;
    // Declared outside the inner block so that it outlives the list and its counters can still be
    // read after the destructor has run.
    TRecordingView View;
    {
        auto List = std::make_unique<TOutlookGroupedList>(&View);
        List->SetItemDataSize(4);
        List->SetHighlightSelected(true);
        TOutlookGroup* G = List->AddGroup("g");
        for (int i = 0; i < 3; ++i) G->AddChild()->Add("r");
        // Leaves ticked rows behind, so that destruction has a selection to drop and a stray event
        // would be noticed.
        List->CheckItem(G->OGLItem, true);
        List->OnSelectionChange = [&](TOutlookGroupedList*) { ++Events; };
        List->OnFreeItem = [&](TOutlookGroupedList*, POGLItem) { ++Freed; };
        List->OnCompareItems = [&](TOutlookGroupedList*, POGLItem, POGLItem, int, int&) { ++Events; };
        // Setup has already touched the view, so the counters restart here and what they show
        // afterwards comes from destruction alone.
        View.InvalidateCount = 0;
        View.AdjustCount = 0;
    }
    EXPECT_EQ(Events, 0);
    EXPECT_EQ(Freed, 4);  // the group and its three rows
    EXPECT_EQ(View.InvalidateCount, 0);
    EXPECT_EQ(View.AdjustCount, 0);
}

}  // namespace
