// The results list's data operations: bulk operations, tick refresh, cells,
// groups, columns, header sections, counts and sorting.
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <functional>

#include "foundation/smart_updater.h"
#include "results_list_fixture.h"
#include "support/test_env.h"

namespace {

// These checks pin the defaults other tests start from. A column of -1 means none is chosen, for
// look-up and for sorting alike, and the sorting tests return to it before they pick a column.
TEST_F(ResultsListTest, StartsWithItsInitialValues) {
    EXPECT_EQ(L->GetVersion(), QStringLiteral("1.5.8.10"));
    // The number holds the four parts of the version string, one byte each: 1 * 16777216 + 5 *
    // 65536 + 8 * 256 + 10 = 17106954. The two have to change together.
    EXPECT_EQ(L->GetVersionNr(), 17106954);
    EXPECT_TRUE(L->AutoHint);
    EXPECT_EQ(L->BorderStyle(), bsSingle);
    EXPECT_EQ(L->BorderColor, 0x808080);
    EXPECT_EQ(L->ColumnLineColor, 0xC0C0C0);
    EXPECT_EQ(L->Color(), clWhite);
    EXPECT_EQ(L->FilterDelay(), 50);
    EXPECT_EQ(L->GroupItemHeight(), 34);
    EXPECT_EQ(L->SubIndentation(), 18);
    EXPECT_EQ(L->GetGroupColumnDisplay(), gdHidden);
    EXPECT_EQ(L->ItemHeight(), 20);
    EXPECT_EQ(L->LookUp().Column(), -1);
    EXPECT_EQ(L->LookUp().Method(), lmDirect);
    EXPECT_FALSE(L->PreviewSettings().Active());
    EXPECT_EQ(L->PreviewSettings().Height(), 40);
    EXPECT_EQ(L->SortSettings().Column(), -1);
    EXPECT_TRUE(L->SortSettings().Enabled);
    EXPECT_EQ(L->URLSettings().Color(), clBlue);
    EXPECT_TRUE(L->URLSettings().FontStyle().IsEmpty());
    EXPECT_EQ(L->GroupFont().Color(), 0xB96837);
    EXPECT_TRUE(L->List()->HighlightSelected());
    EXPECT_EQ(L->List()->ItemDataSize(), 4);
    EXPECT_FALSE(L->List()->AutoOptions().Contains(toAutoSort));
    EXPECT_FALSE(L->List()->AutoOptions().Contains(toAutoScrollOnExpand));
    EXPECT_EQ(L->FilterLabelCaption, QStringLiteral("Filter"));
    EXPECT_EQ(L->FilterRadioNonMatchLabelCaption, QStringLiteral("that do not match the filter"));
    EXPECT_FALSE(L->InListOperation());
    EXPECT_FALSE(L->InFilterMode());
}

// ListOperationStart puts the empty-list text aside and blanks it, and ListOperationEnd puts it
// back. The second start must change nothing: if it saved the text again it would save the blank
// one, and the real text would be lost. One end therefore closes the operation however many starts
// came before it.
TEST_F(ResultsListTest, BulkOperationsDoNotNestAndRaiseOneChange) {
    SoftwareColumns();
    Show();
    L->SetEmptyString(QStringLiteral("Nothing found"));
    L->ListOperationStart();
    EXPECT_TRUE(L->InListOperation());
    EXPECT_TRUE(L->EmptyString().isEmpty());
    L->ListOperationStart();
    // A text set while the operation is open does not last, because the end restores the one saved
    // at the first start.
    L->SetEmptyString(QStringLiteral("overwritten"));
    L->ListOperationEnd();
    EXPECT_FALSE(L->InListOperation());
    EXPECT_EQ(SelectionChanges, 1);
    EXPECT_EQ(L->EmptyString(), QStringLiteral("Nothing found"));
    EXPECT_EQ(L->List()->UpdateCount(), 0);
    // An end with no open operation is ignored: it raises no second change.
    L->ListOperationEnd();
    EXPECT_EQ(SelectionChanges, 1);
}

// A click on "do not match" waiting in the queue runs a filter pass from the
// pump of another bulk operation: from the pump of one of its long steps, or
// from the one with which the operation starts. The operation stays open until
// its opener closes it, and then nothing holds the list's painting.
TEST_F(ResultsListTest, AFilterPassFromAnotherOperationsPumpLeavesItToItsOpener) {
    struct TRow {
        const char* Label;
        bool ClickBeforeStart;
    };
    const TRow Rows[] = {
        {"the pump of a long step", false},
        {"the pump that starts the operation", true},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        // The test framework has already run SetUp once, so each row builds a fresh list over that
        // one and tears it down itself. SetUp and TearDown must therefore bear being run
        // repeatedly in one test.
        SetUp();
        SoftwareColumns();
        Group(QStringLiteral("Programs"), {"Abacus", "Xylo", "Abbey", "Zed"});
        Show();
        L->SetInFilterModeEx(true, QString());
        L->SetFilterText(QStringLiteral("ab"));
        ASSERT_EQ(ShownRows(), (QStringList{"Abacus", "Abbey"}));
        // The passes so far come from the typed filter text. The check below looks for exactly one
        // more than this, the pass caused by the click.
        const int Passes = L->FilterPasses();
        QRadioButton* NonMatch = L->FilterRadioNonMatch();
        // The click is posted, not sent, so nothing happens until something pumps the event queue.
        // That is what lets the test choose which pump delivers it. The queue takes ownership of
        // the events, so they are created on the heap and not deleted here.
        const auto PostClick = [NonMatch] {
            const QPointF At = QRectF(NonMatch->rect()).center();
            const QPointF Global = NonMatch->mapToGlobal(At);
            for (const QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // A mouse event carries the buttons held after it happened: the left one for the
                // press, none for the release.
                const Qt::MouseButtons Held =
                    Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                QCoreApplication::postEvent(
                    NonMatch, new QMouseEvent(Type, At, Global, Qt::LeftButton, Held, Qt::NoModifier));
            }
        };
        // Posted before the start, the click is waiting when the operation's own first pump runs.
        // Otherwise it is posted with the operation already open, and the SmartUpdate call plays
        // the part of a long step that pumps.
        if (Row.ClickBeforeStart) PostClick();
        L->ListOperationStart();
        if (!Row.ClickBeforeStart) {
            PostClick();
            ResetSmartUpdate();
            SmartUpdate();
        }
        EXPECT_EQ(L->FilterPasses(), Passes + 1);
        EXPECT_TRUE(L->InListOperation());
        // The filter pass ran inside the open operation, so it must neither close that operation
        // nor leave an update lock of its own. One lock remains, the opener's, and
        // ListOperationEnd brings it to 0.
        EXPECT_EQ(L->List()->UpdateCount(), 1);
        L->ListOperationEnd();
        EXPECT_FALSE(L->InListOperation());
        EXPECT_EQ(L->List()->UpdateCount(), 0);
        // The non-match button turns the filter "ab" round: Abacus and Abbey go, and the two names
        // without it appear.
        EXPECT_EQ(ShownRows(), (QStringList{"Xylo", "Zed"}));
        TearDown();
    }
}

// RefreshList works out a group's tick state from its children: 0 when none is ticked, 1 when all
// are, 2 when only some are. Two has 2 of 3 ticked and so ends in state 2 with a count of 2.
TEST_F(ResultsListTest, RefreshListRecountsTicksOutsideBulkOperations) {
    SoftwareColumns();
    TOutlookGroup* Two = Group(QStringLiteral("Two"), {"a", "b", "c"});
    TOutlookGroup* None = Group(QStringLiteral("None"), {"d", "e", "f"});
    TOutlookGroup* All = Group(QStringLiteral("All"), {"g", "h", "i"});
    // The ticks are written straight into the rows, which leaves the groups' counts at 0. Only a
    // refresh can bring them up to date, so the counts below show whether one took place.
    Child(Two, 0)->iCheckState = 1;
    Child(Two, 2)->iCheckState = 1;
    for (int i = 0; i < 3; ++i) Child(All, i)->iCheckState = 1;
    Show();
    L->ListOperationStart();
    // The counter is cleared after the start, so that what is counted from here belongs to
    // RefreshList alone. Inside the operation it must do nothing, and the count of Two stays 0.
    SelectionChanges = 0;
    L->RefreshList();
    EXPECT_EQ(SelectionChanges, 0);
    EXPECT_EQ(Two->OGLItem->iCheckedCount, 0);
    L->ListOperationEnd();
    // Ending an operation raises a change of its own, so the counter is cleared again before the
    // refresh that is measured. The three changes expected match the three groups.
    SelectionChanges = 0;
    L->RefreshList();
    EXPECT_EQ(SelectionChanges, 3);
    EXPECT_EQ(Two->OGLItem->iCheckState, 2);
    EXPECT_EQ(Two->OGLItem->iCheckedCount, 2);
    EXPECT_EQ(None->OGLItem->iCheckState, 0);
    EXPECT_EQ(All->OGLItem->iCheckState, 1);
}

TEST_F(ResultsListTest, RefreshListWhileFilteringCountsOnlyShownTicks) {
    SoftwareColumns();
    TOutlookGroup* G =
        Group(QStringLiteral("G"), {"keep one", "keep two", "hide three", "hide four", "keep five"});
    for (int i = 0; i < 5; ++i) Child(G, i)->iCheckState = 1;
    Show();
    L->SetInFilterModeEx(true, QString());
    L->SetFilterText(QStringLiteral("keep"));
    ASSERT_EQ(G->OGLItem->ChildCount, 3);
    // The count is wiped so that the 3 below can only come from RefreshList. All five rows are
    // ticked but the filter "keep" shows three, so counting the hidden ones too would give 5. With
    // 3 of 3 shown rows ticked the group counts as fully ticked.
    G->OGLItem->iCheckedCount = 0;
    L->RefreshList();
    EXPECT_EQ(G->OGLItem->iCheckedCount, 3);
    EXPECT_EQ(G->OGLItem->iCheckState, 1);
    EXPECT_EQ(L->List()->CountText(G->OGLItem.Get()), QStringLiteral("3 / 3"));
}

// UpdateColumnData numbers the cells without the group column: 0 is the caption, 1 the tick box at
// Items(2), 2 the progress at Items(3) and 3 the text at Items(4).
TEST_F(ResultsListTest, UpdateColumnDataStoresByColumnType) {
    AddColumn(QStringLiteral("Group"), 50);
    AddColumn(QStringLiteral("Name"), 100);
    AddColumn(QStringLiteral("Tick"), 40);
    AddColumn(QStringLiteral("Done"), 60);
    AddColumn(QStringLiteral("Text"), 60);
    L->Columns().Items(2)->SetColumnType(ctCheckBox);
    L->Columns().Items(3)->SetColumnType(ctProgress);
    L->Columns().Items(4)->SetColumnType(ctText);
    struct TRow {
        const char* Label;
        int Column;
        const char* Data;
        QStringList Want;
    };
    // A refused value still makes the row long enough to hold the cell: "yes" for the tick box
    // turns {"one"} into {"one", ""}. A column outside the list leaves the row as it was. Progress
    // is checked for being a number but not held to 100, so 150 is stored.
    const std::vector<TRow> Rows = {
        {"text column 3 pads with empty strings", 3, "x", {"one", "", "", "x"}},
        {"column 150 changes nothing", 150, "x", {"one"}},
        {"column -1 changes nothing", -1, "x", {"one"}},
        {"tick box refuses yes", 1, "yes", {"one", ""}},
        {"tick box takes 1", 1, "1", {"one", "1"}},
        {"tick box takes 0", 1, "0", {"one", "0"}},
        {"progress refuses a non-number", 2, "half", {"one", "", ""}},
        {"progress takes 150", 2, "150", {"one", "", "150"}},
        {"text column 0 replaces the caption", 0, "new", {"new"}},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        // Each row of the table starts again from a single cell, since padding left by an earlier
        // one would change the result.
        L->ClearGroups();
        TOutlookGroup* G = Group(QStringLiteral("G"), {"one"});
        POGLItem Item = Child(G, 0);
        L->UpdateColumnData(Item, Row.Column, QString::fromLatin1(Row.Data));
        QStringList Got;
        for (int i = 0; i < Item->Data.data->Count(); ++i) Got << Item->Data.data->Strings(i);
        EXPECT_EQ(Got, Row.Want);
    }
    L->UpdateColumnData(nullptr, 0, QStringLiteral("x"));  // nothing to change, nothing raised
}

TEST_F(ResultsListTest, GetGroupOutsideTheGroupsGivesNilAndShowsTheText) {
    SoftwareColumns();
    TOutlookGroup* A = Group(QStringLiteral("A"), {"a"});
    Group(QStringLiteral("B"), {"b"});
    Group(QStringLiteral("C"), {"c"});
    EXPECT_EQ(L->GetGroupCount(), 3);
    EXPECT_EQ(L->GetGroup(-1), nullptr);
    EXPECT_EQ(L->GetGroup(3), nullptr);
    // Each of the two bad indexes shows one message, with the index asked for and the number of
    // groups. Valid indexes run from 0 to 2, so 3 is already outside.
    const QStringList Shown = TestMessageBox().ShownTexts();
    ASSERT_EQ(Shown.size(), 2);
    EXPECT_EQ(Shown[0], QStringLiteral("GetGroup: Index out of bounds (-1/3)"));
    EXPECT_EQ(Shown[1], QStringLiteral("GetGroup: Index out of bounds (3/3)"));
    bool Found = false;
    // The search over all three indexes keeps the test free of any rule about which index A has.
    for (int i = 0; i < 3; ++i) Found = Found || L->GetGroup(i) == A;
    EXPECT_TRUE(Found);
    // A group is accepted both by its own pointer and by its row, while an ordinary row under it
    // is not. Once the group's row is deleted, the group's pointer must be refused too.
    EXPECT_TRUE(L->IsValidGroupItem(A));
    EXPECT_TRUE(L->IsValidGroupItem(A->OGLItem));
    EXPECT_FALSE(L->IsValidGroupItem(Child(A, 0)));
    L->DeleteItem(A->OGLItem);
    EXPECT_FALSE(L->IsValidGroupItem(A));
}

TEST_F(ResultsListTest, AnInvalidPreviewColumnSwitchesThePreviewOff) {
    SoftwareColumns();
    // The column is set before the preview is switched on. Of the two calls only one reports the
    // bad column, and Active() reads false afterwards.
    L->PreviewSettings().SetColumn(7);
    L->PreviewSettings().SetActive(true);
    EXPECT_FALSE(L->PreviewSettings().Active());
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{QStringLiteral("Invalid Preview Column")});
}

// Columns after the group column move down by one, as with 4 to 3. Column 0 gives 0 as well, the
// same as column 1, so the result alone does not tell the two apart.
TEST_F(ResultsListTest, MapColumnSkipsTheGroupColumn) {
    RegistryColumns();
    EXPECT_EQ(L->MapColumn(1), 0);
    EXPECT_EQ(L->MapColumn(4), 3);
    EXPECT_EQ(L->MapColumn(0), 0);
}

// The group column is hidden by default, so five columns give four sections, and section n stands
// for column n + 1. Showing the group column adds its section in front, which shifts the others by
// one.
TEST_F(ResultsListTest, TheRegistryListHasFourSectionsWithKeyFirst) {
    RegistryColumns();
    const auto& S = L->Sections();
    ASSERT_EQ(S.size(), 4u);
    EXPECT_EQ(S[0].Text, QStringLiteral("Key"));
    EXPECT_EQ(S[0].Width, 220);
    EXPECT_EQ(S[3].Text, QStringLiteral("Reason for deletion"));
    EXPECT_EQ(L->MapHeaderSecToCol(0), 1);
    EXPECT_EQ(L->MapColToHeaderSec(4), 3);
    L->SetGroupColumnDisplay(gdVisible);
    EXPECT_EQ(L->Sections().size(), 5u);
    EXPECT_EQ(L->Sections()[0].Text, QStringLiteral("Group"));
}

TEST_F(ResultsListTest, DraggingSectionTwoToZeroMovesTheOthersRight) {
    RegistryColumns();
    int From = -1, To = -1;
    L->OnHeaderDragDrop = [&](TAdvOutlookList*, int F, int T) {
        From = F;
        To = T;
    };
    // The handler is told columns, not sections: section 2 is column 3 and section 0 is column 1.
    // The sections then read Value, Key, Entry, with the last one in its old place.
    L->MoveHeaderSec(2, 0);
    EXPECT_EQ(From, 3);
    EXPECT_EQ(To, 1);
    const auto& S = L->Sections();
    ASSERT_EQ(S.size(), 4u);
    EXPECT_EQ(S[0].Text, QStringLiteral("Value"));
    EXPECT_EQ(S[1].Text, QStringLiteral("Key"));
    EXPECT_EQ(S[2].Text, QStringLiteral("Entry"));
    // The order survives a rebuild.
    L->HeaderChanged();
    EXPECT_EQ(L->Sections()[0].Text, QStringLiteral("Value"));
    // Moving a section onto itself must leave the order alone.
    L->MoveHeaderSec(1, 1);
    EXPECT_EQ(L->Sections()[1].Text, QStringLiteral("Key"));
}

TEST_F(ResultsListTest, AListWithoutColumnsGetsFourWhenShown) {
    Show();
    ASSERT_EQ(L->Columns().Count(), 4);
    EXPECT_EQ(L->Columns().Items(0)->Caption(), QStringLiteral("Group Column"));
    EXPECT_EQ(L->Columns().Items(3)->Caption(), QStringLiteral("column 3"));
    // The default columns are only for a list that has none. This one has a single column before
    // it is shown, and keeps just that.
    TAdvOutlookList Other;
    Other.Columns().Add();
    Other.show();
    QApplication::processEvents();
    EXPECT_EQ(Other.Columns().Count(), 1);
}

// GetItem counts from 1 over groups and items together: A is 1, a1 is 2, a2 is 3, B is 4 and b1 is
// 5. Both 0 and 6 therefore lie outside and give an empty item.
TEST_F(ResultsListTest, CountsWalkAndIndexTheRows) {
    SoftwareColumns();
    TOutlookGroup* A = Group(QStringLiteral("A"), {"a1", "a2"});
    Group(QStringLiteral("B"), {"b1"});
    EXPECT_EQ(L->GetItemCount(), 3);
    EXPECT_EQ(L->GetItemCountWithGroups(), 5);
    EXPECT_EQ(L->GetItem(1), A->OGLItem);
    EXPECT_EQ(L->GetItem(2), Child(A, 0));
    EXPECT_EQ(L->GetItem(6), POGLItem());
    EXPECT_EQ(L->GetItem(0), POGLItem());
    // The item is selected before its group, yet NextSelectedItem must give the group first: it
    // walks in row order, not in the order of selection. A null argument starts the walk, and an
    // empty item ends it.
    L->SelectItem(Child(A, 1));
    L->SelectItem(A->OGLItem);
    EXPECT_LE(L->GetSelectedCount(), L->GetItemCount());
    EXPECT_EQ(L->NextSelectedItem(nullptr), A->OGLItem);
    EXPECT_EQ(L->NextSelectedItem(A->OGLItem), Child(A, 1));
    EXPECT_EQ(L->NextSelectedItem(Child(A, 1)), POGLItem());
    // A large list answers from its registries.
    TOutlookGroup* Big = L->AddGroup(QStringLiteral("Big"));
    // These 120 items join the 3 before them, giving 123. The group Big takes row 6 after the five
    // rows above, so its items fill rows 7 to 126 and row 127 is the first one outside.
    for (int i = 0; i < 120; ++i) {
        POGLItem Item;
        L->AddItem(Big, Item)->Add(QString::number(i));
    }
    EXPECT_EQ(L->GetItemCount(), 123);
    EXPECT_EQ(L->GetItem(126), Child(Big, 119));
    EXPECT_EQ(L->GetItem(127), POGLItem());
}

// GetItem answers from an index that it builds and keeps. Each case first makes it build that
// index, then changes the order of the rows. If the old index outlived the change, GetItem would
// still return rows by their old places.
TEST_F(ResultsListTest, GetItemFollowsTheRowsWhenTheirOrderChanges) {
    struct TRow {
        const char* Label;
        std::function<void(TAdvOutlookList&, TOutlookGroup*)> Reorder;
        QStringList Want;
    };
    // Going through column -1 makes the later choice of column 1 a real change, which is what
    // starts the sort. The direction is set in between, while there is no column to sort by.
    const auto SortBy = [](TSortDirection Direction) {
        return [Direction](TAdvOutlookList& List, TOutlookGroup*) {
            List.SortSettings().SetColumn(-1);
            List.SortSettings().SetDirection(Direction);
            List.SortSettings().SetColumn(1);
        };
    };
    const std::vector<TRow> Rows = {
        {"an ascending sort", SortBy(sdAscending), {"a", "b", "c"}},
        {"a descending sort", SortBy(sdDescending), {"c", "b", "a"}},
        {"a sort asked for again",
         [](TAdvOutlookList& List, TOutlookGroup*) {
             // This sorts upwards, and GetItem then builds the index for that order. With sorting
             // disabled the new direction has no effect yet, so the explicit Sort() is what
             // reorders the rows and must discard the index.
             List.SortSettings().SetColumn(1);
             List.GetItem(2);
             List.SortSettings().Enabled = false;
             List.SortSettings().SetDirection(sdDescending);
             List.SortSettings().Enabled = true;
             List.Sort();
         },
         {"c", "b", "a"}},
        {"a row moved down",
         [](TAdvOutlookList& List, TOutlookGroup* G) { List.List()->MoveDown(G->GetChildOLGItem(0)); },
         {"c", "b", "a"}},
    };
    SoftwareColumns();
    L->Columns().Items(1)->SetSortType(stTextNoCase);
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        L->ClearGroups();
        L->SortSettings().SetColumn(-1);
        L->SortSettings().SetDirection(sdAscending);
        // The starting order b, c, a differs from every wanted result, so a case cannot pass by
        // doing nothing. Moving the first row down gives c, b, a.
        TOutlookGroup* G = Group(QStringLiteral("G"), {"b", "c", "a"});
        ASSERT_EQ(L->GetItem(2), Child(G, 0)) << "the index is built in the old order";
        Row.Reorder(*L, G);
        QStringList Got;
        for (int i = 2; i <= 4; ++i)
            Got << (L->GetItem(i) ? L->GetItem(i)->Data.data->Strings(0) : QString());
        EXPECT_EQ(Got, Row.Want);
        EXPECT_EQ(L->GetItem(1), G->OGLItem);
        EXPECT_EQ(L->GetItem(5), POGLItem());
    }
}

// A cell starts where its section starts and ends two pixels short of the next start. Column 1
// runs from 10 to 10 + 220 - 2 = 228, and column 2 starts at 230. The rectangles are built from
// two corners, both inclusive, so a height of 20 from 40 ends at 59. The hidden group column and a
// column that does not exist give an empty rectangle.
TEST_F(ResultsListTest, CellRectsFollowTheSections) {
    RegistryColumns();
    Show(900, 300);
    const QRect Item(10, 40, 800, 20);
    EXPECT_EQ(L->GetCellRect(Item, 0), QRect());
    EXPECT_EQ(L->GetCellRect(Item, 9), QRect());
    EXPECT_EQ(L->GetCellRect(Item, 1), QRect(QPoint(10, 40), QPoint(10 + 220 - 2, 59)));
    EXPECT_EQ(L->GetCellRect(Item, 2), QRect(QPoint(230, 40), QPoint(230 + 110 - 2, 59)));
    const int Bar = L->GetVertScrollBarWidth();
    // The last cell runs with the header's last section to its right edge...
    ASSERT_GT(L->Header()->GetWidth(3), 170);
    // The last cell starts at 10 + 220 + 110 + 140 = 480 and also gives up the width of the
    // vertical scroll bar and two more pixels. The asserts on the header width around here make
    // sure that the window size really produces the wide case and then the narrow one.
    EXPECT_EQ(L->GetCellRect(Item, 4).right(), 10 + 220 + 110 + 140 + L->Header()->GetWidth(3) - Bar - 2 - 2);
    // ...and keeps the column's width where the header leaves it less.
    L->resize(500, 300);
    QApplication::processEvents();
    ASSERT_LT(L->Header()->GetWidth(3), 170);
    EXPECT_EQ(L->GetCellRect(Item, 4).right(), 10 + 220 + 110 + 140 + 170 - Bar - 2 - 2);
    L->resize(900, 300);
    QApplication::processEvents();
    // With column 3 hidden, column 4 moves left into its place and starts at 10 + 220 + 110 = 340.
    L->Columns().Items(3)->SetVisible(false);
    EXPECT_EQ(L->GetCellRect(Item, 3), QRect());
    EXPECT_EQ(L->GetCellRect(Item, 4).left(), 10 + 220 + 110);
}

TEST_F(ResultsListTest, StripHTMLAndStrToBool) {
    struct TRow {
        const char* Label;
        const char* In;
        const char* Out;
    };
    // Only a complete pair of brackets is taken as a tag. A "<" without a later ">" stays in the
    // text, and so does a ">" that comes before its "<".
    const std::vector<TRow> Rows = {
        {"plain", "abc", "abc"},
        {"bold", "<b>abc</b>", "abc"},
        {"two spans", "a<i>b</i>c<br>", "abc"},
        {"unclosed stays", "a<b", "a<b"},
        {"closed before open", "a>b<c", "a>b<c"},
        {"empty", "", ""},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        EXPECT_EQ(TAdvOutlookList::StripHTML(QString::fromLatin1(Row.In)), QString::fromLatin1(Row.Out));
    }
    // Only the word "true" counts, in any mix of letter case. "1" is false here, although a tick
    // box cell stores its ticked state as "1".
    EXPECT_TRUE(TAdvOutlookList::StrToBool(QStringLiteral("TRUE")));
    EXPECT_TRUE(TAdvOutlookList::StrToBool(QStringLiteral("tRuE")));
    EXPECT_FALSE(TAdvOutlookList::StrToBool(QStringLiteral("1")));
    EXPECT_FALSE(TAdvOutlookList::StrToBool(QStringLiteral("yes")));
}

TEST_F(ResultsListTest, TheTwelveSortTypesOrderTheRows) {
    struct TRow {
        const char* Label;
        TSortType Type;
        QStringList Values;
        QStringList Want;  // empty: the rows keep their order
    };
    // Some results rest on details. By case, "B" comes before "a". As booleans both "false" and
    // "1" are false, so they keep their order and "TRUE" follows. Markup is stripped before
    // comparing: "<b>z</b>" counts as z and goes after y, though its first character would put it
    // first.
    const std::vector<TRow> Rows = {
        {"none", stNone, {"b", "a"}, {}},
        {"text case", stTextCase, {"b", "B", "a"}, {"B", "a", "b"}},
        {"text no case", stTextNoCase, {"b", "C", "a"}, {"a", "b", "C"}},
        {"numeric", stNumeric, {"10", "2", "-3"}, {"-3", "2", "10"}},
        {"numeric with a non-number", stNumeric, {"x", "2"}, {"x", "2"}},
        {"boolean", stBoolean, {"TRUE", "false", "1"}, {"false", "1", "TRUE"}},
        {"date", stDate, {"12/31/2025", "1/2/2024"}, {"1/2/2024", "12/31/2025"}},
        {"time", stTime, {"3:00:00 PM", "9:15:00 AM"}, {"9:15:00 AM", "3:00:00 PM"}},
        {"date and time",
         stDateTime,
         {"1/2/2024 3:00:00 PM", "1/2/2024 9:00:00 AM"},
         {"1/2/2024 9:00:00 AM", "1/2/2024 3:00:00 PM"}},
        {"custom by length", stCustom, {"ccc", "a", "bb"}, {"a", "bb", "ccc"}},
        {"float", stFloat, {"2.5", "10.25", "-1.5"}, {"-1.5", "2.5", "10.25"}},
        {"ansi text", stAnsiText, {"b", "a", "c"}, {"a", "b", "c"}},
        {"ansi text no case", stAnsiTextNoCase, {"B", "a", "C"}, {"a", "B", "C"}},
        {"markup is ignored", stTextNoCase, {"<b>z</b>", "y"}, {"y", "<b>z</b>"}},
    };
    SoftwareColumns();
    // The sign of Result gives the order, so the difference in length puts shorter texts first.
    // Only the custom sort type has to follow this handler.
    L->OnCustomCompare = [](TAdvOutlookList*, POGLItem, POGLItem, int, const QString& A, const QString& B,
                            int& Result) { Result = int(A.size()) - int(B.size()); };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        L->ClearGroups();
        TOutlookGroup* G = Group(QStringLiteral("G"), Row.Values);
        int Sorted = 0;
        // The handler is set anew for each row because its counter lives in the loop body.
        // Counting begins before the sort type is changed, so the single sort expected must come
        // from choosing column 1, and the two calls before that must not report one.
        L->OnSorted = [&](TAdvOutlookList*, int) { ++Sorted; };
        L->Columns().Items(1)->SetSortType(Row.Type);
        L->SortSettings().SetColumn(-1);
        L->SortSettings().SetColumn(1);
        QStringList Got;
        for (int i = 0; i < G->GetChildCount(); ++i) Got << Child(G, i)->Data.data->Strings(0);
        EXPECT_EQ(Got, Row.Want.isEmpty() ? Row.Values : Row.Want);
        EXPECT_EQ(Sorted, Row.Type == stNone ? 0 : 1);
        EXPECT_FALSE(L->Sorting());
        EXPECT_FALSE(L->BusyIndicator()->isVisible());
    }
}

TEST_F(ResultsListTest, GroupAndSuperGroupRowsSortByCaptionOnlyWhenAsked) {
    struct TRow {
        const char* Label;
        bool Groups, SuperGroups;
        QStringList Top, InZulu;  // empty: the rows keep the order they were added in
    };
    // The top level mixes super groups with a plain group, so its rows are
    // compared pair by pair; the groups of a super group are all of one kind.
    const std::vector<TRow> Rows = {
        {"both", true, true, {"Alpha", "Mid", "<b>Zulu</b> super"}, {"A", "b"}},
        {"groups only", true, false, {}, {"A", "b"}},
        {"super groups only", false, true, {"Alpha", "Mid", "<b>Zulu</b> super"}, {}},
        {"neither", false, false, {}, {}},
    };
    SoftwareColumns();
    L->Columns().Items(0)->SetSortType(stTextNoCase);
    L->Columns().Items(1)->SetSortType(stTextNoCase);
    const auto Captions = [](TOGLItem* First) {
        QStringList Out;
        for (TOGLItem* P = First; P; P = P->NextSibling) Out << P->Data.data->Strings(0);
        return Out;
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        L->ClearGroups();
        TOutlookSuperGroup* Zulu = L->AddSuperGroup(QStringLiteral("<b>Zulu</b> super"));
        TOutlookGroup* B = L->AddGroup(QStringLiteral("b"), Zulu->OGLItem);
        L->AddGroup(QStringLiteral("A"), Zulu->OGLItem);
        L->AddSuperGroup(QStringLiteral("Alpha"));
        Group(QStringLiteral("Mid"), {});
        // These items are added in reverse. They must come out as x, y in every case, because the
        // two settings govern group rows and not the items below them.
        for (const char* Cell : {"y", "x"}) {
            POGLItem Item;
            L->AddItem(B, Item)->Add(QString::fromLatin1(Cell));
        }
        // The order before sorting is noted here, since it is the wanted result wherever the table
        // leaves a list empty.
        const QStringList Top = Captions(L->List()->RootItem()->FirstChild);
        const QStringList InZulu = Captions(Zulu->OGLItem->FirstChild);
        L->SortSettings().SetColumn(-1);
        L->SortSettings().SetSortGroups(Row.Groups);
        L->SortSettings().SetSortSuperGroups(Row.SuperGroups);
        L->SortSettings().SetColumn(1);
        EXPECT_EQ(Captions(L->List()->RootItem()->FirstChild), Row.Top.isEmpty() ? Top : Row.Top);
        EXPECT_EQ(Captions(Zulu->OGLItem->FirstChild), Row.InZulu.isEmpty() ? InZulu : Row.InZulu);
        EXPECT_EQ(Captions(B->OGLItem->FirstChild), (QStringList{"x", "y"}));
    }
}

TEST_F(ResultsListTest, TheSpinnerShowsOnlyWhileSorting) {
    SoftwareColumns();
    Group(QStringLiteral("G"), {"b", "a"});
    Show();
    bool SeenBusy = false;
    QSize BusySize;
    L->Columns().Items(1)->SetSortType(stCustom);
    // The compare handler is called in the middle of a sort, which makes it the place to observe
    // the spinner. It needs the custom sort type and at least two rows, or it would not be called
    // at all.
    L->OnCustomCompare = [&](TAdvOutlookList* S, POGLItem, POGLItem, int, const QString& A, const QString& B,
                             int& Result) {
        SeenBusy = S->BusyIndicator()->isVisible();
        BusySize = S->BusyIndicator()->size();
        Result = QString::compare(A, B);
    };
    EXPECT_FALSE(L->BusyIndicator()->isVisible());
    L->SortSettings().SetColumn(1);
    EXPECT_TRUE(SeenBusy);
    // While busy the spinner covers the whole list. Afterwards it is hidden and shrunk to one
    // pixel each way.
    EXPECT_EQ(BusySize, L->size());
    EXPECT_FALSE(L->BusyIndicator()->isVisible());
    EXPECT_EQ(L->BusyIndicator()->size(), QSize(1, 1));
}

// Locate ignores letter case and markup and compares only the beginning: "bo" finds "<b>Bold</b>".
// Its column number counts the group column as 0, so 1 is the first cell of a row and 2 the
// second. Without a match, or with a column that does not exist, the focus stays where it was.
TEST_F(ResultsListTest, LocateSelectsTheFirstRowThatBeginsWithTheText) {
    RegistryColumns();
    TOutlookGroup* A = Group(QStringLiteral("A"), {"HKCU\\One|x|1|r", "HKCU\\Two|y|2|r"});
    TOutlookGroup* B = Group(QStringLiteral("B"), {"HKLM\\Three|<b>Bold</b>|3|r"});
    Show();
    L->Locate(QStringLiteral("hkcu\\t"), 1);
    EXPECT_EQ(L->GetFocusedItem(), Child(A, 1));
    EXPECT_EQ(L->GetFirstSelectedItem(), Child(A, 1));
    EXPECT_EQ(L->List()->GetSelectedCount(), 1);
    L->Locate(QStringLiteral("bo"), 2);
    EXPECT_EQ(L->GetFocusedItem(), Child(B, 0));
    L->Locate(QStringLiteral("nothing"), 2);
    EXPECT_EQ(L->GetFocusedItem(), Child(B, 0));
    L->Locate(QStringLiteral("x"), 99);
    EXPECT_EQ(L->GetFocusedItem(), Child(B, 0));
}

TEST_F(ResultsListTest, ToggleCheckFlipsATickCell) {
    AddColumn(QStringLiteral("Group"), 50);
    AddColumn(QStringLiteral("Name"), 100);
    AddColumn(QStringLiteral("Tick"), 40);
    L->Columns().Items(2)->SetColumnType(ctCheckBox);
    TOutlookGroup* G = Group(QStringLiteral("G"), {"one"});
    std::vector<bool> Values;
    L->OnCheckBoxClick = [&](TAdvOutlookList*, POGLItem, int, bool V) { Values.push_back(V); };
    // ToggleCheck counts the group column, so column 2 is the cell at index 1. The row has only
    // its caption at first; the missing cell counts as not ticked and becomes "1". Column 7 does
    // not exist and must not raise the event.
    L->ToggleCheck(Child(G, 0), 2);
    EXPECT_EQ(Child(G, 0)->Data.data->Strings(1), QStringLiteral("1"));
    L->ToggleCheck(Child(G, 0), 2);
    EXPECT_EQ(Child(G, 0)->Data.data->Strings(1), QStringLiteral("0"));
    L->ToggleCheck(Child(G, 0), 7);
    EXPECT_EQ(Values, (std::vector<bool>{true, false}));
}

TEST_F(ResultsListTest, ColumnResizeStoresTheWidthAndReportsOutsideBulkOperations) {
    RegistryColumns();
    std::vector<std::pair<int, int>> Resized;
    L->OnHeaderResized = [&](TAdvOutlookList*, int C, int W) { Resized.emplace_back(C, W); };
    // The header speaks in sections and the handler in columns: section 1 is column 2. Inside a
    // bulk operation the width is still stored, as with 99, but not reported. Section 9 does not
    // exist and changes nothing.
    L->OnHeaderSized(1, 77);
    EXPECT_EQ(L->Columns().Items(2)->Width(), 77);
    EXPECT_EQ(L->SectionWidth(1), 77);
    L->ListOperationStart();
    L->OnHeaderSized(0, 99);
    L->ListOperationEnd();
    EXPECT_EQ(L->Columns().Items(1)->Width(), 99);
    EXPECT_EQ(Resized, (std::vector<std::pair<int, int>>{{2, 77}}));
    L->OnHeaderSized(9, 10);
    EXPECT_EQ(Resized.size(), 1u);
}

TEST_F(ResultsListTest, HeaderClicksNameTheColumnUnlessTheSizingCursorShows) {
    RegistryColumns();
    std::vector<int> Clicked;
    L->OnHeaderClick = [&](TAdvOutlookList*, int C) { Clicked.push_back(C); };
    bool Sizing = false;
    // The hook lets the test say whether the sizing cursor shows. A click on section 2 names
    // column 3; the second click comes while the cursor shows, belongs to a resize and is dropped.
    L->HeaderSizingCursorShown = [&] { return Sizing; };
    L->OnHeaderSectClick(2);
    Sizing = true;
    L->OnHeaderSectClick(1);
    EXPECT_EQ(Clicked, std::vector<int>{3});
}

}  // namespace
