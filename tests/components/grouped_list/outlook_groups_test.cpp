/*
 * Checks group handles against the grouped list behind them: rows are built through the fixture,
 * changed through the handle and read back through both the handle and its row, OGLItem. Positions
 * of children follow the chain of siblings, while GetChildCount follows what the filter shows. The
 * later tests cover a handle that outlives its row and super groups, whose children are group rows
 * with children of their own.
 */
#include "components/outlook_groups.h"

#include <gtest/gtest.h>

#include "grouped_list_fixture.h"

namespace {

class GroupsTest : public GroupedListTest {};

TEST_F(GroupsTest, ChildrenByPositionAreBoundedByTheChain) {
    TOutlookGroup* G = Group("G", {"a", "b", "c"});
    EXPECT_EQ(G->GetChildCount(), 3);
    EXPECT_EQ(CaptionOf(G->GetChildOLGItem(0)), "a");
    EXPECT_FALSE(G->GetChildOLGItem(G->GetChildCount()));
    EXPECT_FALSE(G->GetChildOLGItem(-1));
    ApplyFilter(CaptionIn({"c"}));
    ASSERT_EQ(G->GetChildCount(), 1);
    // Hidden rows keep their positions: the chain, not the count shown, bounds the index.
    EXPECT_EQ(CaptionOf(G->GetChildOLGItem(0)), "a");
    // The count is now 1, yet the one shown row still sits at position 2, so the count cannot
    // serve as the bound of a walk over positions while a filter is on.
    EXPECT_EQ(CaptionOf(G->GetChildOLGItem(2)), "c");
    EXPECT_FALSE(G->GetChildOLGItem(3));
    EXPECT_EQ(G->ItemIndex(G->GetChildOLGItem(2)), 2);
}

TEST_F(GroupsTest, CaptionAndFreeFields) {
    TOutlookGroup* G = Group("Old");
    G->OGLItem->Data.data->Add("second");
    G->SetCaption("New");
    EXPECT_EQ(Str(G->GetCaption()), "New");
    // Setting the caption replaces the whole string list of the row, so "second" goes together
    // with "Old".
    EXPECT_EQ(G->OGLItem->Data.data->Count(), 1);
    int Value = 0;
    G->SetObject(&Value);
    G->SetTag(7);
    EXPECT_EQ(G->GetObject(), &Value);
    EXPECT_EQ(G->OGLItem->GroupObject, &Value);
    EXPECT_EQ(G->GetTag(), 7);
}

TEST_F(GroupsTest, ExpandedFollowsTheRow) {
    TOutlookGroup* G = Group("G", 2);
    EXPECT_TRUE(G->GetExpanded());
    G->SetExpanded(false);
    EXPECT_FALSE(G->GetExpanded());
    EXPECT_FALSE(List.IsGroupExpanded(G->OGLItem));
    G->SetExpanded(true);
    EXPECT_TRUE(G->GetExpanded());
}

TEST_F(GroupsTest, AddInsertAndRemoveChildren) {
    TOutlookGroup* G = Group("G");
    G->InsertChild(5)->Add("b");  // no children yet: appended
    G->AddChild()->Add("d");
    G->InsertChild(1)->Add("c");
    G->InsertChild(0)->Add("a");
    EXPECT_EQ(ChildCaptions(G), (std::vector<QString>{"a", "b", "c", "d"}));
    EXPECT_TRUE(G->RemoveChild(1));
    // Three children are left at positions 0 to 2, so 3 is the first position past the end.
    EXPECT_FALSE(G->RemoveChild(3));
    EXPECT_EQ(ChildCaptions(G), (std::vector<QString>{"a", "c", "d"}));
    // The indexes close up after a removal: "d" moves from 3 to 2.
    EXPECT_EQ(G->GetChildOLGItem(2)->Index, 2);
    EXPECT_EQ(G->ItemIndex(List.GetFirstGroupItem()), -1);
}

TEST_F(GroupsTest, ClearChildsDeletesThemAll) {
    TOutlookGroup* G = Group("G", 3);
    TOutlookGroup* H = Group("H", 1);
    G->ClearChilds();
    EXPECT_EQ(G->GetChildCount(), 0);
    EXPECT_FALSE(G->OGLItem->FirstChild);
    EXPECT_EQ(H->GetChildCount(), 1);
    // TotalCount takes in rows at both depths: the groups G and H and the one child of H.
    EXPECT_EQ(List.RootItem()->TotalCount, 3);
}

TEST_F(GroupsTest, AHandleWhoseRowIsGoneDoesNothing) {
    TOutlookGroup* G = Group("G", 2);
    TOutlookGroup* H = Group("H", 1);
    List.DeleteItem(G->OGLItem);
    EXPECT_FALSE(G->IsValid());
    EXPECT_EQ(G->GetChildCount(), 0);
    EXPECT_EQ(G->GetCaption(), QString());
    EXPECT_FALSE(G->GetChildOLGItem(0));
    EXPECT_EQ(G->AddChild(), nullptr);  // never a stray top-level row
    EXPECT_EQ(List.RootItem()->ChildCount, 1);
    G->SetCaption("x");
    G->ClearChilds();
    EXPECT_TRUE(H->IsValid());
    List.Clear();
    EXPECT_FALSE(H->IsValid());
}

TEST_F(GroupsTest, SuperGroupChildrenAreGroupRows) {
    TOutlookSuperGroup* S = List.AddSuperGroup("S");
    ASSERT_TRUE(S);
    EXPECT_TRUE(S->OGLItem->bSuperGroup);
    EXPECT_TRUE(List.IsSuperGroupItem(S->OGLItem));
    EXPECT_EQ(List.SuperGroupList1().Count(), 1);
    EXPECT_EQ(List.SuperGroupList2().Count(), 1);
    S->AddChild()->Add("inner");
    POGLItem Inner = S->GetChildOLGItem(0);
    EXPECT_TRUE(List.IsGroupItem(Inner));
    TOutlookGroup InnerHandle(&List, Inner);
    InnerHandle.AddChild()->Add("row");
    InnerHandle.AddChild()->Add("row2");
    List.CheckItem(InnerHandle.GetChildOLGItem(0), true);
    EXPECT_EQ(S->OGLItem->iCheckState, 2);
    // One checked row of two gave S the state 2, passed up through the inner group; checking that
    // group as a whole turns it into 1.
    List.CheckItem(Inner, true);
    EXPECT_EQ(S->OGLItem->iCheckState, 1);
    List.DeleteItem(S->OGLItem);
    EXPECT_EQ(List.SuperGroupList1().Count(), 0);
    EXPECT_EQ(List.RootItem()->TotalCount, 0);
    // The checked rows went with the super group, so the count of checked rows has to drop with
    // them.
    EXPECT_EQ(List.CheckedCount(), 0);
}

}  // namespace
