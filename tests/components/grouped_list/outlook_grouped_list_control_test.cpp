/*
 * Checks the geometry and navigation of the grouped list, mostly through direct calls: where rows
 * lie, which part of a row a point hits, how far a scroll goes, where the focus moves and how wide
 * a column has to be. The expected numbers are mostly worked out from one small layout that the
 * first test pins down, so a change of row height or row count shifts them together. The larger
 * tests walk through tables of cases whose functions take the fixture and look their items up when
 * the case runs. Cases of one table share a single list, so each loop first sets the state that an
 * earlier case may have changed.
 */
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <functional>

#include "components/hint_service.h"
#include "grouped_list_control_fixture.h"
#include "support/windows/screenshot.h"

namespace {

// Two groups of 12 rows, 34-pixel group rows, 18-pixel item rows: group 1 at
// 0, its rows from 34, group 2 at 250, its rows from 284; 500 pixels in all.
TEST_F(GroupedListControlTest, LayoutOfTwoExpandedGroups) {
    EXPECT_EQ(List->TotalItemsHeight(), 500);
    // The content is as wide as the columns shown.
    EXPECT_EQ(List->TotalItemsWidth(), 350) << "the hidden group column does not count";
    EXPECT_EQ(List->ChildItemHeight(), kRowHeight);
    EXPECT_EQ(List->GetDisplayRect(GroupRow(Drivers)), QRect(0, 250, 350, 34));
    // The third row starts two rows below the first: 284 + 2 * 18 = 320.
    EXPECT_EQ(List->GetDisplayRect(Row(Drivers, 2)),
              QRect(0, 284 + 36, List->GetChildItemWidth(), kRowHeight));
    // The group with its rows, 34 + 216 = 250 pixels high and 350 wide, grown by one pixel on each
    // side. That gives a start at -1 and a size of 352 by 252.
    EXPECT_EQ(List->GetRealRect(GroupRow(Programs), true), QRect(-1, -1, 352, 36 + 216));
    // Neither a null item nor the root has a row of its own, so both give a null rectangle instead
    // of a position.
    EXPECT_TRUE(List->GetDisplayRect(nullptr).isNull());
    EXPECT_TRUE(List->GetDisplayRect(List->RootItem()).isNull());
    EXPECT_EQ(List->verticalScrollBar()->maximum(), 500 - List->ClientHeight());
    // Collapsing takes the 12 rows out of the layout: 500 - 216 = 284. Drivers then follows
    // directly after the first group row.
    List->CollapseItem(GroupRow(Programs));
    EXPECT_EQ(List->TotalItemsHeight(), 284);
    EXPECT_EQ(List->GetDisplayRect(GroupRow(Drivers)).top(), 34);
}

TEST_F(GroupedListControlTest, AnEmptiedListHidesItsBar) {
    // The bar has to be in use first, or its absence after Clear would show nothing.
    EXPECT_GT(List->verticalScrollBar()->maximum(), 0);
    List->Clear();
    EXPECT_EQ(List->TotalItemsHeight(), 0);
    EXPECT_EQ(List->verticalScrollBar()->maximum(), 0);
    // The range is already zero straight after Clear. The bar's visibility is checked only after
    // pending events have been handled.
    QApplication::processEvents();
    EXPECT_FALSE(List->verticalScrollBar()->isVisible());
}

struct THitCase {
    const char* Label;
    // Empty for a case that runs with tick boxes and expand buttons both shown.
    std::function<void(GroupedListControlTest&)> Setup;
    // Worked out when the case runs, because the vertical offset is asked of the fixture.
    std::function<QPoint(GroupedListControlTest&)> Where;
    TOGLItemHitTest Test;
    std::function<POGLItem(GroupedListControlTest&)> Hit;
    // The group expected for the point. It can be set where no row is hit: below the content it is
    // the last group, above it the first.
    std::function<POGLItem(GroupedListControlTest&)> Group;
};

TEST_F(GroupedListControlTest, PartsOfGroupAndItemRows) {
    auto G1 = [](GroupedListControlTest& T) { return T.GroupRow(T.Programs); };
    auto G2 = [](GroupedListControlTest& T) { return T.GroupRow(T.Drivers); };
    auto Nothing = [](GroupedListControlTest&) { return POGLItem(); };
    auto NoBoxes = [](GroupedListControlTest& T) { T.Owner.Boxes = false; };
    auto NoNodes = [](GroupedListControlTest& T) { T.List->SetShowNodes(false); };
    auto& Self = *this;
    // With tick boxes, x = 5 is in the box and x = 20 in the button. Without them the button moves
    // to the edge, so 5 hits the button and 16 is already past it. On item rows, y = 34 + 18 * 5 +
    // 2 = 126 falls in row index 5, and y = 284 + 36 + 5 = 325 in the third row of Drivers.
    const std::vector<THitCase> Cases = {
        {"tick box of a group", nullptr, [](auto& T) { return QPoint(5, T.Offset() + 3); }, htCheckBox, G1,
         G1},
        {"expand button after the tick box", nullptr, [](auto& T) { return QPoint(20, T.Offset() + 3); },
         htOnExpandButton, G1, G1},
        {"caption of a group", nullptr, [](auto& T) { return QPoint(100, T.Offset() + 3); }, htOnItem, G1,
         G1},
        {"without tick boxes the button starts at the edge", NoBoxes,
         [](auto& T) { return QPoint(5, T.Offset() + 3); }, htOnExpandButton, G1, G1},
        {"without tick boxes, past the button", NoBoxes, [](auto& T) { return QPoint(16, T.Offset() + 3); },
         htOnItem, G1, G1},
        {"ShowNodes off: no expand button", NoNodes, [](auto& T) { return QPoint(20, T.Offset() + 3); },
         htOnItem, G1, G1},
        {"ShowNodes off, the tick box stays", NoNodes, [](auto& T) { return QPoint(5, T.Offset() + 3); },
         htCheckBox, G1, G1},
        {"above the button band", nullptr, [](auto&) { return QPoint(5, 1); }, htOnItem, G1, G1},
        {"tick box of an item row", nullptr, [](auto&) { return QPoint(5, 34 + 9); }, htCheckBox,
         [](auto& T) { return T.Row(T.Programs, 0); }, G1},
        {"left edge of an item row without tick boxes", NoBoxes, [](auto&) { return QPoint(5, 34 + 9); },
         htOnItem, [](auto& T) { return T.Row(T.Programs, 0); }, G1},
        {"item row body", nullptr, [](auto&) { return QPoint(100, 34 + 18 * 5 + 2); }, htOnItem,
         [](auto& T) { return T.Row(T.Programs, 5); }, G1},
        {"third row of the second group", nullptr, [](auto&) { return QPoint(100, 284 + 36 + 5); }, htOnItem,
         [](auto& T) { return T.Row(T.Drivers, 2); }, G2},
        {"beyond the content width counts as its last pixel", nullptr,
         [](auto&) { return QPoint(5000, 284 + 5); }, htOnItem, [](auto& T) { return T.Row(T.Drivers, 0); },
         G2},
        {"below the last row: no row, the last group", nullptr, [](auto&) { return QPoint(100, 800); },
         htInClientArea, Nothing, G2},
        {"above the content: no row", nullptr, [](auto&) { return QPoint(100, -3); }, htInClientArea, Nothing,
         G1},
    };
    for (const THitCase& C : Cases) {
        // Boxes and ShowNodes are put back on before the case's own setup, since an earlier case
        // may have switched one of them off.
        Owner.Boxes = true;
        List->SetShowNodes(true);
        if (C.Setup) C.Setup(Self);
        TOGLItemHitInfo Info;
        const QPoint P = C.Where(Self);
        // The points count from the top of the content, not of the view: y = 325 is beyond a
        // 200-pixel view that is not scrolled and still finds its row.
        List->GetHitTestInfoAt(P.x(), P.y(), Info, false);
        EXPECT_EQ(Info.HitTest, C.Test) << C.Label;
        EXPECT_EQ(Name(Info.HitItem), Name(C.Hit(Self))) << C.Label;
        EXPECT_EQ(Name(Info.GroupItem), Name(C.Group(Self))) << C.Label;
    }
}

TEST_F(GroupedListControlTest, SuperGroupsIndentTheirGroups) {
    List->Clear();
    TOutlookSuperGroup* Super = List->AddSuperGroup(QStringLiteral("All"));
    Super->AddChild()->Add(QStringLiteral("Inner"));
    POGLItem Inner = Super->GetChildOLGItem(0);
    // Sizes are brought up to date after the items were added, before positions are read from
    // them.
    List->AdjustItemsSize(false);
    EXPECT_EQ(List->GetDisplayRect(Inner).top(), 34);
    const int Offset = List->GroupItemExpandButtonVertOffset();
    TOGLItemHitInfo Info;
    // The inner group is indented by 18 pixels. x = 5 falls in that space and counts as the row
    // itself, while 18 + 5 = 23 reaches the tick box.
    List->GetHitTestInfoAt(5, 34 + Offset + 3, Info, false);
    EXPECT_EQ(Info.HitTest, htOnItem) << "the indentation comes before the tick box";
    List->GetHitTestInfoAt(18 + 5, 34 + Offset + 3, Info, false);
    EXPECT_EQ(Info.HitTest, htCheckBox);
    EXPECT_EQ(Name(Info.HitItem), "Inner");
    // The super group's own row starts at 0 and is not indented, so its tick box is found at x =
    // 5.
    List->GetHitTestInfoAt(5, Offset + 3, Info, false);
    EXPECT_EQ(Name(Info.HitItem), "All");
    EXPECT_EQ(Info.HitTest, htCheckBox);
}

struct TScrollCase {
    const char* Label;
    int From;
    std::function<POGLItem(GroupedListControlTest&)> Item;
    // Passed on to ScrollIntoView. When it is set, an expanded group is brought into view together
    // with its rows, as far as they fit.
    bool AutoScrollOnExpand;
    int Expected;
    // The expected return value: whether the position changed.
    bool Moved;
};

TEST_F(GroupedListControlTest, ScrollIntoViewTargets) {
    const int H = List->ClientHeight();
    // The targets below are written for this height, so with another one the test stops here
    // instead of failing case by case.
    ASSERT_EQ(H, 200);
    // A row below the view is scrolled up just until its bottom shows: Driver 1 ends at 284 + 18 =
    // 302, so the position is 302 - 200 = 102, and the group row at 250 is in view as well. A row
    // above goes to the top edge: 34 + 4 * 18 = 106. The expanded Drivers needs 250 pixels, more
    // than 200, so its top wins.
    const std::vector<TScrollCase> Cases = {
        {"a visible row stays", 0, [](auto& T) { return T.Row(T.Programs, 2); }, false, 0, false},
        {"the first row of a group brings its group row along", 0,
         [](auto& T) { return T.Row(T.Drivers, 0); }, false, 302 - H, true},
        {"the last row scrolls to the end", 0, [](auto& T) { return T.Row(T.Drivers, 11); }, false, 500 - H,
         true},
        {"a group above the view scrolls up to its top", 300, [](auto& T) { return T.GroupRow(T.Programs); },
         false, 0, true},
        {"an expanded group too tall for the view shows its top", 0,
         [](auto& T) { return T.GroupRow(T.Drivers); }, true, 250, true},
        {"a row above the view", 300, [](auto& T) { return T.Row(T.Programs, 4); }, false, 34 + 72, true},
    };
    for (const TScrollCase& C : Cases) {
        List->verticalScrollBar()->setValue(C.From);
        EXPECT_EQ(List->ScrollIntoView(C.Item(*this), C.AutoScrollOnExpand, false), C.Moved) << C.Label;
        EXPECT_EQ(List->VertPos(), C.Expected) << C.Label;
    }
}

struct TMoveCase {
    const char* Label;
    std::function<void(GroupedListControlTest&)> Setup;  // sets the focus
    TOGLMoveFocusDirection Direction;
    // Handed to MoveFocus in this order. Within keeps Home and End inside the focused item's
    // group.
    bool SelectItems, Clear, SelectFocused, Within;
    // True only when the focus went to another item. Collapsing or expanding a group changes the
    // list but gives false, because the focus stays.
    bool Result;
    const char* Focus;
};

TEST_F(GroupedListControlTest, MoveFocusTargets) {
    // Turns a function that picks an item into a setup that focuses it. Pick is captured by value,
    // as the setup is called long after FocusOn has returned.
    auto FocusOn = [](std::function<POGLItem(GroupedListControlTest&)> Pick) {
        return [Pick](GroupedListControlTest& T) { T.List->SetFocusedItem(Pick(T)); };
    };
    auto G1 = FocusOn([](auto& T) { return T.GroupRow(T.Programs); });
    auto G2 = FocusOn([](auto& T) { return T.GroupRow(T.Drivers); });
    auto P5 = FocusOn([](auto& T) { return T.Row(T.Programs, 4); });
    auto P1 = FocusOn([](auto& T) { return T.Row(T.Programs, 0); });
    auto D1 = FocusOn([](auto& T) { return T.Row(T.Drivers, 0); });
    auto D12 = FocusOn([](auto& T) { return T.Row(T.Drivers, 11); });
    auto P12 = FocusOn([](auto& T) { return T.Row(T.Programs, 11); });
    auto G2Collapsed = [](GroupedListControlTest& T) {
        T.List->CollapseItem(T.GroupRow(T.Drivers));
        T.List->SetFocusedItem(T.GroupRow(T.Drivers));
    };
    // Page Down from the top reaches Program 10: it starts at 34 + 9 * 18 = 196, so its first 4
    // pixels are inside the 200-pixel view and a row cut off at the bottom still counts. With
    // SelectItems set, Left from a first row passes over its group row and lands on the last row
    // of the group before.
    const std::vector<TMoveCase> Cases = {
        {"Down from a group to its first row", G1, mfdDown, false, true, true, false, true, "Program 1"},
        {"Down on the last row does nothing", D12, mfdDown, false, true, true, false, false, "Driver 12"},
        {"Down from a group's last row to the next group", P12, mfdDown, false, true, true, false, true,
         "Drivers"},
        {"Up from a first row to its group", P1, mfdUp, false, true, true, false, true, "Programs"},
        {"Up on the first group does nothing", G1, mfdUp, false, true, true, false, false, "Programs"},
        {"Home goes to the first group", D12, mfdHome, false, true, true, false, true, "Programs"},
        {"End goes to the last row of an expanded last group", P5, mfdEnd, false, true, true, false, true,
         "Driver 12"},
        {"Ctrl+Home stays within the group", P5, mfdHome, false, true, false, true, true, "Program 1"},
        {"Ctrl+End stays within the group", P5, mfdEnd, false, true, false, true, true, "Program 12"},
        {"Left on an expanded group collapses it and stays", G2, mfdLeft, false, true, true, false, false,
         "Drivers"},
        {"Left on a row goes to its previous sibling", P5, mfdLeft, false, true, true, false, true,
         "Program 4"},
        {"Left on a first row goes to its group", D1, mfdLeft, false, true, true, false, true, "Drivers"},
        {"Left with Shift from a first row: last row of the group before", D1, mfdLeft, true, false, true,
         false, true, "Program 12"},
        {"Right on a collapsed group expands it and stays", G2Collapsed, mfdRight, false, true, true, false,
         false, "Drivers"},
        {"Right on an expanded group goes to its first row", G1, mfdRight, false, true, true, false, true,
         "Program 1"},
        {"Right on a group's last row goes to the next group", P12, mfdRight, false, true, true, false, true,
         "Drivers"},
        {"Page Down goes to the bottom row shown", G1, mfdPageDown, false, true, true, false, true,
         "Program 10"},
    };
    for (const TMoveCase& C : Cases) {
        // Some cases collapse a group, and Page Down depends on the scroll position. Both are put
        // back before the setup runs, which may itself collapse a group.
        List->ExpandAll();
        List->verticalScrollBar()->setValue(0);
        C.Setup(*this);
        EXPECT_EQ(List->MoveFocus(C.Direction, C.SelectItems, C.Clear, C.SelectFocused, C.Within), C.Result)
            << C.Label;
        EXPECT_EQ(Name(List->FocusedItem()), C.Focus) << C.Label;
    }
    EXPECT_EQ(TOutlookGroupedListControl::CharCodeToMoveFocusDirection(Qt::Key_End), mfdEnd);
    // A key that moves no focus gives mfdUnknown + 1, not mfdUnknown itself.
    EXPECT_EQ(TOutlookGroupedListControl::CharCodeToMoveFocusDirection(Qt::Key_A), mfdUnknown + 1);
}

TEST_F(GroupedListControlTest, FitWidthOfAColumn) {
    // Cells are measured in the column's font and captions in the list's own font, so two sets of
    // metrics are needed.
    const QFontMetrics Metrics(Owner.Cols.Items(1)->Font().Font());
    const QFontMetrics Caption(List->font());
    const int Indent = List->SubIndentation();
    // Column 1: the longest first string plus 6, the indentation and the tick box.
    EXPECT_EQ(List->GetMaxWidthOfColumn(1),
              Metrics.horizontalAdvance(QStringLiteral("Program 10")) + 6 + Indent + 17);
    // Without tick boxes the 17 pixels for the box are no longer added; the indentation stays.
    Owner.Boxes = false;
    EXPECT_EQ(List->GetMaxWidthOfColumn(1),
              Metrics.horizontalAdvance(QStringLiteral("Program 10")) + 6 + Indent);
    // A caption wider than every cell sets the width.
    Owner.Cols.Items(2)->SetCaption(QStringLiteral("<b>A very long size caption</b>"));
    // The marks are removed before measuring, so only the visible words count, plus 10 pixels.
    EXPECT_EQ(List->GetMaxWidthOfColumn(2),
              Caption.horizontalAdvance(QStringLiteral("A very long size caption")) + 10);
    // A short caption, so that the cells decide the width from here on.
    Owner.Cols.Items(2)->SetCaption(QStringLiteral("S"));
    // Rows with fewer strings than columns are passed over, not the end of the walk.
    Programs->GetChildOLGItem(0)->Data.data->Delete(1);
    // The item keeps ownership of this list, and the pointer is only borrowed to fill it anew. The
    // string at index 1 belongs to column 2, as column 0 holds the groups. The long text sits in
    // the sixth row of the second group, so it counts only if the walk goes on past the shortened
    // first row.
    TFastStringList* Sixth = Drivers->GetChildOLGItem(5)->Data.data.get();
    Sixth->Clear();
    Sixth->Add(QStringLiteral("Driver 6"));
    Sixth->Add(QStringLiteral("a rather long size text"));
    const int Long = Metrics.horizontalAdvance(QStringLiteral("a rather long size text")) + 6;
    // Column 2 is the last one, so the width of the vertical bar is added while the bar is
    // visible. The indentation and the tick box count for column 1 only.
    const int Bar =
        List->verticalScrollBar()->isVisible() ? List->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    EXPECT_EQ(List->GetMaxWidthOfColumn(2), Long + Bar);
    // For these two types the width is fixed, 100 for a progress column and 17 for a tick box
    // column, and the long text no longer matters.
    Owner.Cols.Items(2)->SetColumnType(ctProgress);
    EXPECT_EQ(List->GetMaxWidthOfColumn(2), 100);
    Owner.Cols.Items(2)->SetColumnType(ctCheckBox);
    EXPECT_EQ(List->GetMaxWidthOfColumn(2), 17);
    // Only complete marks are taken out: "<d" has no closing bracket and stays as text.
    EXPECT_EQ(RemoveHTML(QStringLiteral("a<b>b</b>c<d")), QStringLiteral("abc<d"));
}

TEST_F(GroupedListControlTest, CountTextsOfGroupRows) {
    for (int i = 0; i < 3; ++i) List->CheckItem(Row(Programs, i), true);
    EXPECT_EQ(List->CountText(GroupRow(Programs).Get()), QStringLiteral("3 / 12"));
    EXPECT_EQ(List->CountText(GroupRow(Drivers).Get()), QStringLiteral("12"));
    // Without tick boxes the first number counts the selected rows instead of the ticked ones.
    Owner.Boxes = false;
    // Drops what is still selected from the ticks above, so that exactly the two rows added next
    // are counted.
    List->ClearSelection();
    List->AddToSelection(Row(Drivers, 0), false);
    List->AddToSelection(Row(Drivers, 1), false);
    EXPECT_EQ(List->CountText(GroupRow(Drivers).Get()), QStringLiteral("2 / 12"));
}

TEST_F(GroupedListControlTest, TheWheelMovesOneNotchBy120Pixels) {
    // One notch is an angle of 120, negative for turning down, and the pixel delta is left empty.
    // The range goes to 500 - 200 = 300, so the move to 120 is not cut short at the end.
    QWheelEvent Down(QPointF(50, 50), QPointF(List->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &Down);
    EXPECT_EQ(List->VertPos(), 120);
}

}  // namespace
