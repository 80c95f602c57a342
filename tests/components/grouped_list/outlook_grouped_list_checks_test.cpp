/*
 * Drives ticking, selection and focus of a grouped list, naming rows by their captions. Ticks run
 * both ways: a group passes its tick down to the rows shown, and each row updates the state and
 * count of its group and of the list. While highlighting is on, ticked rows also join the
 * selection, so tests of plain selection switch it off first with SetHighlightSelected(false).
 * Build() has to come before the first use of G, H or Row().
 */
#include <gtest/gtest.h>

#include <set>

#include "grouped_list_fixture.h"

namespace {

class ChecksTest : public GroupedListTest {
protected:
    // Null until Build() runs and set anew by it, so after List.Clear() the two must not be used
    // before the next Build().
    TOutlookGroup* G = nullptr;
    TOutlookGroup* H = nullptr;

    void Build() {
        G = Group("G", {"g1", "g2", "g3"});
        H = Group("H", {"h1", "h2"});
        // Filling the list may raise selection events; counting starts after it.
        SelectionChanges = 0;
    }
    // Walks the list from its start and returns the first match, or null. Group headers and rows
    // hidden by a filter are found as well. Tests look a row up again at each use, so a deletion
    // in between shows as null.
    POGLItem Row(const QString& Caption) {
        for (POGLItem R = List.InternalGetNextItem(nullptr); R; R = List.InternalGetNextItem(R))
            if (CaptionOf(R) == Caption) return R;
        return nullptr;
    }
    // Groups are listed by caption next to their rows, and the set makes the order of selecting
    // irrelevant.
    std::set<QString> Selected() {
        std::set<QString> Result;
        for (const POGLItem& R : List.Selection()) Result.insert(CaptionOf(R));
        return Result;
    }
    // Each step ticks (+), unticks (-) or toggles through the owner (~) the named row.
    void Run(const std::vector<const char*>& Steps) {
        for (const char* Step : Steps) {
            POGLItem R = Row(QString::fromLatin1(Step + 1));
            // A failed assertion leaves Run() but not the test that called it, so the expectations
            // after Run() are still checked and may fail as well.
            ASSERT_TRUE(R) << Step;
            if (Step[0] == '+') List.CheckItem(R, true);
            if (Step[0] == '-') List.CheckItem(R, false);
            // A toggle asks the owner with the wanted state, and the tick changes when the owner
            // hands the request back to the list.
            if (Step[0] == '~') List.ToggleCheckItem(R);
        }
    }
};

// GroupState is 0 for unticked, 1 for ticked and 2 for partly ticked. GroupCount is the number of
// ticked rows in G, ListCount that of the whole list.
struct TickCase {
    const char* Name;
    std::vector<const char*> Steps;
    int GroupState;
    int GroupCount;
    int ListCount;
};

// A partly ticked group reacts differently to the two calls: ticking completes it, 1 to 3 rows,
// while toggling empties it, 2 to 0. Counts follow real changes, so repeating a tick or removing
// one that is absent leaves them as they are.
const TickCase kTickCases[] = {
    {"one of three", {"+g1"}, 2, 1, 1},
    {"all three", {"+g1", "+g2", "+g3"}, 1, 3, 3},
    {"all three, one unticked", {"+g1", "+g2", "+g3", "-g2"}, 2, 2, 2},
    {"ticking a partly ticked group", {"+g1", "+G"}, 1, 3, 3},
    {"toggling a partly ticked group unticks it", {"+g1", "+g2", "~G"}, 0, 0, 0},
    {"toggling an unticked group ticks it", {"~G"}, 1, 3, 3},
    {"unticking a ticked group", {"+G", "-G"}, 0, 0, 0},
    {"ticking twice counts once", {"+g1", "+g1"}, 2, 1, 1},
    {"unticking an unticked row", {"-g1"}, 0, 0, 0},
};

TEST_F(ChecksTest, TickPropagation) {
    for (const TickCase& Case : kTickCases) {
        List.Clear();
        Build();
        Run(Case.Steps);
        EXPECT_EQ(G->OGLItem->iCheckState, Case.GroupState) << Case.Name;
        EXPECT_EQ(G->OGLItem->iCheckedCount, Case.GroupCount) << Case.Name;
        EXPECT_EQ(List.CheckedCount(), Case.ListCount) << Case.Name;
        // H is not touched by the steps, so its state shows that ticks do not spill over into
        // another group.
        EXPECT_EQ(H->OGLItem->iCheckState, 0) << Case.Name;
    }
}

TEST_F(ChecksTest, TogglingAsksTheOwner) {
    Build();
    // The owner now records requests without carrying them out. The second part of each recorded
    // pair is the wanted state, and G still being partly ticked at the end shows that toggling
    // changes nothing by itself.
    View.ForwardCheckRequests = false;
    List.CheckItem(Row("g1"), true);
    List.ToggleCheckItem(G->OGLItem);  // partly ticked: the owner is asked to untick
    List.ToggleCheckItem(Row("h1"));
    ASSERT_EQ(View.CheckRequests.size(), 2u);
    EXPECT_EQ(View.CheckRequests[0], std::make_pair(G->OGLItem, false));
    EXPECT_EQ(View.CheckRequests[1], std::make_pair(Row("h1"), true));
    EXPECT_EQ(G->OGLItem->iCheckState, 2);
}

TEST_F(ChecksTest, TickingUnderAFilterTicksTheRowsShown) {
    Build();
    // Hides g2. The group is then judged by its two rows shown: both ticked means fully ticked,
    // though g2 is not.
    ApplyFilter(CaptionIn({"g1", "g3", "h1", "h2"}));
    List.CheckItem(G->OGLItem, true);
    EXPECT_EQ(G->OGLItem->iCheckState, 1);
    EXPECT_EQ(G->OGLItem->iCheckedCount, 2);
    EXPECT_EQ(G->OGLItem->ChildCount, 2);
    EXPECT_EQ(Row("g2")->iCheckState, 0);
    EXPECT_EQ(List.CheckedCount(), 2);

    // With g2 back the same two ticks are 2 of 3, so the group drops to partly ticked while the
    // counts stay at 2.
    ClearFilter();
    EXPECT_EQ(G->OGLItem->iCheckState, 2);
    EXPECT_EQ(G->OGLItem->iCheckedCount, 2);
    EXPECT_EQ(G->OGLItem->ChildCount, 3);
    EXPECT_EQ(List.CheckedCount(), 2);
}

TEST_F(ChecksTest, HiddenRowsLeaveTheShownCountsAlone) {
    Build();
    ApplyFilter(CaptionIn({"g1", "h1", "h2"}));
    List.CheckItem(Row("g2"), true);  // hidden: its own tick changes, no count does
    EXPECT_EQ(Row("g2")->iCheckState, 1);
    EXPECT_EQ(G->OGLItem->iCheckedCount, 0);
    EXPECT_EQ(G->OGLItem->iCheckState, 0);
    EXPECT_EQ(List.CheckedCount(), 0);
    // Clears the hidden tick again so that it does not turn up in the counts once the filter is
    // gone.
    List.CheckItem(Row("g2"), false);
    // A hidden ticked row was not counted, so deleting it must not lower the counts either; they
    // would go below zero here.
    List.CheckItem(Row("g3"), true);
    List.DeleteItem(Row("g3"));
    EXPECT_EQ(G->OGLItem->iCheckedCount, 0);
    EXPECT_EQ(G->OGLItem->ChildCount, 1);
    EXPECT_EQ(List.CheckedCount(), 0);
    List.CheckItem(G->OGLItem, true);
    EXPECT_EQ(G->OGLItem->iCheckState, 1);
    EXPECT_EQ(List.CheckedCount(), 1);
    // g3 is deleted, so G has g1 ticked and g2 unticked: 1 of 2, partly ticked.
    ClearFilter();
    EXPECT_EQ(G->OGLItem->ChildCount, 2);
    EXPECT_EQ(G->OGLItem->iCheckedCount, 1);
    EXPECT_EQ(G->OGLItem->iCheckState, 2);
    EXPECT_EQ(List.CheckedCount(), 1);
}

TEST_F(ChecksTest, GroupsThatCannotBeTicked) {
    Build();
    // There are two ways to have nothing to tick: a group without rows, and further down H, whose
    // rows are all hidden. Neither takes a tick, and for H the hidden rows and the event count are
    // checked too.
    TOutlookGroup* Empty = Group("Empty");
    SelectionChanges = 0;
    List.CheckItem(Empty->OGLItem, true);
    EXPECT_EQ(Empty->OGLItem->iCheckState, 0);
    ApplyFilter(CaptionIn({"g1"}));
    SelectionChanges = 0;
    List.CheckItem(H->OGLItem, true);
    EXPECT_EQ(H->OGLItem->iCheckState, 0);
    EXPECT_EQ(Row("h1")->iCheckState, 0);
    EXPECT_EQ(SelectionChanges, 0);
    EXPECT_EQ(List.CheckedCount(), 0);
}

TEST_F(ChecksTest, TheListCountCountsItemRowsOnly) {
    Build();
    List.CheckItem(G->OGLItem, true);
    List.CheckItem(H->OGLItem, true);
    // Three rows and two rows; the ticked headers G and H are not added.
    EXPECT_EQ(List.CheckedCount(), 5);
    // A filter that lets everything through must arrive at the same total again; the next one
    // shows just g1 and h2, hence 2.
    ApplyFilter(CaptionIn({"g1", "g2", "g3", "h1", "h2"}));
    EXPECT_EQ(List.CheckedCount(), 5);
    ApplyFilter(CaptionIn({"g1", "h2"}));
    EXPECT_EQ(List.CheckedCount(), 2);
}

TEST_F(ChecksTest, OneEventPerTick) {
    Build();
    // Four ticks change here, the header and its three rows, but listeners hear of it once.
    List.CheckItem(G->OGLItem, true);
    EXPECT_EQ(SelectionChanges, 1);
    List.CheckItem(Row("h1"), true);
    EXPECT_EQ(SelectionChanges, 2);
    List.SetHighlightSelected(false);
    // Switching highlighting off may raise an event of its own, so the count restarts. Ticking
    // still notifies when it no longer touches the selection.
    SelectionChanges = 0;
    List.CheckItem(Row("h2"), true);
    List.CheckItem(G->OGLItem, false);
    EXPECT_EQ(SelectionChanges, 2);
}

TEST_F(ChecksTest, TickedRowsAreSelectedAndUntickedOnesLeaveTheSelection) {
    Build();
    // Focus on h1 sets up the exception tested below: unticking takes g2 out of the selection but
    // leaves h1 in.
    List.SetFocusedItem(Row("h1"));
    List.CheckItem(Row("h1"), true);
    List.CheckItem(Row("g2"), true);
    EXPECT_EQ(Selected(), (std::set<QString>{"h1", "g2"}));
    List.CheckItem(Row("g2"), false);
    List.CheckItem(Row("h1"), false);  // the focused row keeps its selection
    EXPECT_EQ(Selected(), (std::set<QString>{"h1"}));
    List.CheckItem(G->OGLItem, true);
    EXPECT_EQ(Selected(), (std::set<QString>{"h1", "G", "g1", "g2", "g3"}));
    // Everything ticked is selected already, so this adds nothing and also does not drop h1, which
    // is unticked.
    List.SelectCheckedItems();
    EXPECT_EQ(Selected(), (std::set<QString>{"h1", "G", "g1", "g2", "g3"}));
    // Rows that were selected by their ticks leave the selection although they stay ticked; h1
    // remains.
    List.SetHighlightSelected(false);
    EXPECT_EQ(Selected(), (std::set<QString>{"h1"}));
}

TEST_F(ChecksTest, AGroupStaysSelectedOnlyWhileAllItsRowsAre) {
    Build();
    List.SetHighlightSelected(false);
    List.AddToSelection(Row("h1"), false);
    EXPECT_FALSE(List.IsItemSelected(H->OGLItem));
    // Completes H, 2 of 2, and the header joins the selection by itself. Removing h2 takes the
    // header out again.
    List.AddToSelection(Row("h2"), false);
    EXPECT_TRUE(List.IsItemSelected(H->OGLItem));
    EXPECT_EQ(H->OGLItem->ChildSelectedCount, 2);
    EXPECT_TRUE(List.RemoveFromSelection(Row("h2"), false));
    EXPECT_FALSE(List.IsItemSelected(H->OGLItem));
    EXPECT_FALSE(List.RemoveFromSelection(Row("h2"), false));

    List.SetFocusedItem(H->OGLItem);
    // h1 is still selected from above, so this one row is enough to complete the group again.
    List.AddToSelection(Row("h2"), false);
    ASSERT_TRUE(List.IsItemSelected(H->OGLItem));
    List.RemoveFromSelection(Row("h1"), false);
    List.RemoveFromSelection(Row("h2"), false);
    EXPECT_TRUE(List.IsItemSelected(H->OGLItem));  // the focused group stays
    EXPECT_EQ(H->OGLItem->ChildSelectedCount, 0);
}

TEST_F(ChecksTest, RemovingAGroupWithItsRows) {
    Build();
    List.SetHighlightSelected(false);
    for (const char* R : {"g1", "g2", "g3"}) List.AddToSelection(Row(R), false);
    ASSERT_TRUE(List.IsItemSelected(G->OGLItem));
    // The focused row can hold on to its selection, which would keep the total from reaching 0.
    List.SetFocusedItem(nullptr);
    EXPECT_TRUE(List.RemoveFromSelection(G->OGLItem, true));
    EXPECT_EQ(List.GetSelectedCount(), 0);
    EXPECT_EQ(G->OGLItem->ChildSelectedCount, 0);
}

TEST_F(ChecksTest, SelectionEvents) {
    Build();
    List.SetHighlightSelected(false);
    SelectionChanges = 0;
    List.AddToSelection(Row("g1"), false);
    EXPECT_EQ(SelectionChanges, 1);
    List.AddToSelection(H->OGLItem, false);  // a group without its rows under multiple selection
    EXPECT_EQ(SelectionChanges, 1);
    List.AddToSelection(G->OGLItem, true);
    EXPECT_EQ(SelectionChanges, 2);
    // Removing a single row is silent, unlike adding one; a caller that needs the event has to
    // raise it.
    List.RemoveFromSelection(Row("g1"), false);
    EXPECT_EQ(SelectionChanges, 2);
    List.BeginUpdate();
    List.AddToSelection(Row("g2"), false);
    List.EndUpdate();
    // Closing the update does not raise an event for the call made inside it, so the total stays
    // at 2.
    EXPECT_EQ(SelectionChanges, 2);
    EXPECT_TRUE(List.ClearSelection());
    EXPECT_EQ(SelectionChanges, 3);
    // The result tells whether anything was removed, and the first call left nothing to remove.
    EXPECT_FALSE(List.ClearSelection());
}

TEST_F(ChecksTest, ClearSelectionKeepsTheTickedAndTheFocusedRows) {
    Build();
    List.CheckItem(Row("g3"), true);
    List.SetFocusedItem(Row("h2"));
    List.AddToSelection(Row("h2"), false);
    List.AddToSelection(Row("g1"), false);
    // The ticked g3 stays; h2 goes together with g1 even though it has the focus.
    EXPECT_TRUE(List.ClearSelection());
    EXPECT_EQ(Selected(), (std::set<QString>{"g3"}));
    List.AddToSelection(Row("h2"), false);
    // Here h2 survives: focused and unticked, it is left alone by SelectCheckedItems() but not by
    // ClearSelection().
    List.SelectCheckedItems();
    EXPECT_EQ(Selected(), (std::set<QString>{"g3", "h2"}));
}

TEST_F(ChecksTest, InvertSelection) {
    Build();
    List.SetFocusedItem(Row("g1"));
    List.InvertSelection(Row("g1"), false);
    EXPECT_TRUE(List.IsItemSelected(Row("g1")));
    // Inverting also deselects the focused row, whereas unticking would leave it selected.
    List.InvertSelection(Row("g1"), false);
    EXPECT_FALSE(List.IsItemSelected(Row("g1")));
}

struct RangeCase {
    const char* Name;
    const char16_t* Anchor;
    const char16_t* Target;
    std::set<QString> Expected;
};

// The direction matters for headers in between. Forward from g2 to h1 takes H though h2 is not
// selected; backward from h1 to g3 crosses the same header and leaves it out. Backward from h2 to
// G covers both rows of H, and H is selected with them.
const RangeCase kRangeCases[] = {
    {"forward within a group", u"g1", u"g2", {"g1", "g2"}},
    {"forward across groups", u"g2", u"h1", {"g2", "g3", "H", "h1"}},
    {"forward from a group", u"G", u"h1", {"g1", "g2", "g3", "G", "H", "h1"}},
    {"backward across groups", u"h1", u"g3", {"h1", "g3"}},
    {"backward to a group", u"h2", u"G", {"h2", "h1", "H", "g3", "g2", "g1", "G"}},
    {"the anchor itself", u"g2", u"g2", {"g2"}},
};

TEST_F(ChecksTest, RangeSelectionFromTheAnchor) {
    for (const RangeCase& Case : kRangeCases) {
        List.Clear();
        Build();
        List.SetHighlightSelected(false);
        List.AddToSelection(Row("h2"), false);  // outside most ranges: cleared by them
        // Setting the focus also sets the anchor from which the range starts, so it has to come
        // before the range call.
        List.SetFocusedItem(Row(QString::fromUtf16(Case.Anchor)));
        SelectionChanges = 0;
        List.AddSelectionFromAnchorItemTo(Row(QString::fromUtf16(Case.Target)));
        EXPECT_EQ(Selected(), Case.Expected) << Case.Name;
        // However many rows a range adds or clears, there is at most one event; a range that
        // changes little may bring none.
        EXPECT_LE(SelectionChanges, 1) << Case.Name;
    }
}

TEST_F(ChecksTest, RangeSelectionIncludesHiddenRowsAndNeedsAnAnchor) {
    Build();
    List.SetHighlightSelected(false);
    // Hides g2 and h2. The range from g1 to g3 still picks up g2, which lies between them.
    ApplyFilter(CaptionIn({"g1", "g3", "h1"}));
    List.SetFocusedItem(Row("g1"));
    List.AddSelectionFromAnchorItemTo(Row("g3"));
    // The group's two rows shown are both selected, so the group is too.
    EXPECT_EQ(Selected(), (std::set<QString>{"g1", "g2", "g3", "G"}));
    List.DeleteItem(Row("g1"));  // focus and anchor move to g3
    List.DeleteItem(Row("g3"));
    // Without focus there is no anchor either; the range call must cope with that and still select
    // its target h1.
    List.DoSetFocusedItem(nullptr, true);
    List.AddSelectionFromAnchorItemTo(Row("h1"));
    EXPECT_TRUE(List.IsItemSelected(Row("h1")));
}

TEST_F(ChecksTest, FirstSelectedIsInDocumentOrder) {
    Build();
    List.SetHighlightSelected(false);
    List.SetFocusedItem(nullptr);
    EXPECT_FALSE(List.GetFirstSelectedItem());
    List.AddToSelection(Row("h2"), false);
    // h2 was selected earlier, but g3 comes first in the list, and G comes before its own rows.
    // The result follows position, not the order of selecting.
    List.AddToSelection(Row("g3"), false);
    EXPECT_EQ(List.GetFirstSelectedItem(), Row("g3"));
    List.AddToSelection(G->OGLItem, false);
    EXPECT_EQ(List.GetFirstSelectedItem(), G->OGLItem);
}

TEST_F(ChecksTest, DeleteSelectedItems) {
    Build();
    List.CheckItem(Row("g1"), true);
    List.CheckItem(Row("h2"), true);
    // Ticking has selected both rows, as highlighting is on, so deleting the selection removes
    // them along with their ticks.
    List.DeleteSelectedItems();
    EXPECT_FALSE(Row("g1"));
    EXPECT_FALSE(Row("h2"));
    EXPECT_EQ(List.GetSelectedCount(), 0);
    EXPECT_EQ(List.CheckedCount(), 0);
    EXPECT_EQ(ChildCaptions(G), (std::vector<QString>{"g2", "g3"}));
    // The remaining rows are renumbered: g3 moves from index 2 to 1.
    EXPECT_EQ(Row("g3")->Index, 1);
}

TEST_F(ChecksTest, Focus) {
    Build();
    // False means the focus did not move: the invisible root is refused, and focusing the row that
    // already has the focus is no change.
    EXPECT_FALSE(List.DoSetFocusedItem(List.RootItem(), true));
    EXPECT_FALSE(List.DoSetFocusedItem(List.FocusedItem(), true));
    EXPECT_TRUE(List.DoSetFocusedItem(Row("g3"), false));
    EXPECT_EQ(List.FocusedItem(), Row("g3"));
    // The anchor stays on G and does not follow the focus to g3.
    EXPECT_EQ(List.SelectedAnchorItem(), G->OGLItem);
    // g3 is the third row of its group, index 2, so its column is 2 modulo the items per row: 0
    // with two per row, 2 with four.
    EXPECT_EQ(List.OGLItemColumn(), 2 % List.ItemsPerRow());
    EXPECT_TRUE(List.DoSetFocusedItem(nullptr, true));
    EXPECT_FALSE(List.FocusedItem());
    EXPECT_FALSE(List.SelectedAnchorItem());
    // Kept across the deletion on purpose: a row that is no longer in the list must be refused.
    POGLItem Stale = Row("h1");
    List.DeleteItem(Stale);
    EXPECT_FALSE(List.DoSetFocusedItem(Stale, true));
}

TEST_F(ChecksTest, NothingHappensWhileTheApplicationTerminates) {
    Build();
    // From here on ticking does nothing and even a real group is not reported as one, unless the
    // second argument asks for the answer regardless.
    View.Terminating = true;
    List.CheckItem(Row("g1"), true);
    EXPECT_EQ(Row("g1")->iCheckState, 0);
    EXPECT_FALSE(List.IsGroupItem(G->OGLItem));
    EXPECT_TRUE(List.IsGroupItem(G->OGLItem, true));
}

}  // namespace
