/*
 * Checks how a family of panels places and sizes its children: rows, stacked columns, pairs of
 * labels and values, a box that shrinks around its contents and an aligner for one child. Child
 * puts controls at known rectangles, a test turns options on, and geometries are compared; the
 * expected numbers follow from margins of 5 unless a case sets others. Many of the panels are not
 * shown and are laid out by setters or direct calls. Where a panel is shown, the tests run the
 * posted events before comparing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <vector>

#include "components/control_props.h"
#include "components/gui_panels.h"

namespace {

// The new control belongs to Parent, which deletes it. Tag serves as the sort order in a row and
// as the column number in the dual list.
template <typename T>
T* Child(QWidget* Parent, int X, int Y, int W, int H, int Tag = 0) {
    auto* C = new T(Parent);
    C->setGeometry(X, Y, W, H);
    SetControlTag(C, Tag);
    return C;
}

// Three buttons of 60 x 30, 50 x 20 and 40 x 10 at lefts 10, 100 and 200 (tags 1, 3, 2).
struct TRow {
    TGUIPanelHList Panel;
    QPushButton* B60;
    QPushButton* B50;
    QWidget* B40;
    TRow() {
        Panel.resize(300, 50);
        // By creation the buttons run 50, 60, 40, by left 60, 50, 40 and by tag 60, 40, 50, so
        // sorting by the wrong key shows in the result.
        B50 = Child<QPushButton>(&Panel, 100, 0, 50, 20, 3);
        B60 = Child<QPushButton>(&Panel, 10, 0, 60, 30, 1);
        B40 = Child<QPushButton>(&Panel, 200, 0, 40, 10, 2);
    }
};

struct THListCase {
    const char* Label;
    std::function<void(TRow&)> Setup;
    QRect E60, E50, E40;
    QSize PanelSize;
};

TEST(GUIPanelHList, PlacesItsRowByPositionTagsAndMargins) {
    // In the first case the lefts are 5, 5 + 60 + 5 = 70 and 70 + 50 + 5 = 125, and 125 + 40 + 5 =
    // 170 is the panel's width. Tops are centred on the tallest: 5 + (30 - 20) / 2 = 10 and 5 +
    // (30 - 10) / 2 = 15. In reverse the rightmost button starts at 300 - 5 - 1 - 40 = 254, the
    // next at 254 - 5 - 50 = 199.
    const std::vector<THListCase> Cases = {
        {"by left, centred on the tallest, AutoSizeW to the final x",
         [](TRow& R) { R.Panel.Set_AutoSizeW(true); },
         {5, 5, 60, 30},
         {70, 10, 50, 20},
         {125, 15, 40, 10},
         {170, 50}},
        {"SortByTags orders 1, 2, 3",
         [](TRow& R) { R.Panel.SetSortByTags(true); },
         {5, 5, 60, 30},
         {115, 10, 50, 20},
         {70, 15, 40, 10},
         {300, 50}},
        {"ReverseFill from the right edge, by left descending",
         [](TRow& R) { R.Panel.SetReverseFill(true); },
         {134, 5, 60, 30},
         {199, 10, 50, 20},
         {254, 15, 40, 10},
         {300, 50}},
        {"a hidden child is left out and keeps its place",
         [](TRow& R) {
             // The panel is not shown, so isVisible() is false for its other children as well;
             // what counts is the explicit hide().
             R.B50->hide();
             R.Panel.Set_AutoSizeW(true);
         },
         {5, 5, 60, 30},
         {100, 0, 50, 20},
         {70, 15, 40, 10},
         {115, 50}},
        {"a hidden child is placed when invisible controls count",
         [](TRow& R) {
             R.B50->hide();
             R.Panel.SetIgnoreInvisibleControls(false);
         },
         {5, 5, 60, 30},
         {70, 10, 50, 20},
         {125, 15, 40, 10},
         {300, 50}},
        {"AutoSizeH: twice MarginTop plus the tallest, hidden ones too",
         [](TRow& R) {
             // The hidden button still sets the panel's height, 2 * 5 + 30 = 40, but not the
             // centring: the two visible ones are centred on 20.
             R.B60->hide();
             R.Panel.Set_AutoSizeH(true);
         },
         {10, 0, 60, 30},
         {5, 5, 50, 20},
         {60, 10, 40, 10},
         {300, 40}},
        {"ResizeControls gives every control the panel height less the margins",
         [](TRow& R) { R.Panel.SetResizeControls(true); },
         {5, 5, 60, 40},
         {70, 5, 50, 40},
         {125, 5, 40, 40},
         {300, 50}},
        {"MarginSeparator only where the class changes",
         [](TRow& R) {
             delete R.B40;
             // Same rectangle and tag as the deleted button, so just the class differs: 70 + 50 +
             // 5 + 7 = 132. R.B40 has to point to the new control, as the loop reads it
             // afterwards.
             R.B40 = Child<QLabel>(&R.Panel, 200, 0, 40, 10, 2);
             R.Panel.SetMarginSeparator(7);
         },
         {5, 5, 60, 30},
         {70, 10, 50, 20},
         {132, 15, 40, 10},
         {300, 50}},
        {"MarginLeft and MarginHorizontal",
         [](TRow& R) {
             R.Panel.SetMarginLeft(20);
             R.Panel.SetMarginHorizontal(1);
         },
         {20, 5, 60, 30},
         {81, 10, 50, 20},
         {132, 15, 40, 10},
         {300, 50}},
    };
    for (const THListCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        TRow R;
        C.Setup(R);
        R.Panel.AdjustControls();
        EXPECT_EQ(R.B60->geometry(), C.E60);
        EXPECT_EQ(R.B50->geometry(), C.E50);
        EXPECT_EQ(R.B40->geometry(), C.E40);
        EXPECT_EQ(R.Panel.size(), C.PanelSize);
    }
}

TEST(GUIPanelHList, AutoSizeHIsTwiceMarginTopPlusTheTallest) {
    TRow R;
    R.Panel.Set_AutoSizeH(true);
    EXPECT_EQ(R.Panel.height(), 2 * 5 + 30);
}

TEST(GUIPanelLists, AutoSizeFlagsRefusedByTheirOwnAlignment) {
    TGUIPanelVList Top;
    // alTop leaves the width to the parent and alLeft the height, so the panel may not size that
    // side itself; with alClient it may size neither.
    SetControlAlign(&Top, alTop);
    Top.Set_AutoSizeW(true);
    EXPECT_FALSE(Top.AutoSizeW());
    Top.Set_AutoSizeH(true);
    EXPECT_TRUE(Top.AutoSizeH());

    TGUIPanelHList Left;
    SetControlAlign(&Left, alLeft);
    Left.Set_AutoSizeH(true);
    EXPECT_FALSE(Left.AutoSizeH());

    TGUIPanelVList Client;
    SetControlAlign(&Client, alClient);
    Client.Set_AutoSizeW(true);
    Client.Set_AutoSizeH(true);
    EXPECT_FALSE(Client.AutoSizeW());
    EXPECT_FALSE(Client.AutoSizeH());

    TGUIPanelVList Column;
    Column.SetResizeControls(true);
    Column.Set_AutoSizeH(true);
    EXPECT_FALSE(Column.ResizeControls()) << "AutoSizeH on switches ResizeControls off";
    Column.Set_AutoSizeW(true);
    // A column takes its children's width from its own, so it cannot take its own from theirs at
    // the same time; for a row the same holds for the height.
    Column.SetResizeControls(true);
    EXPECT_FALSE(Column.AutoSizeW()) << "ResizeControls on a column switches AutoSizeW off";

    TGUIPanelHList Row;
    Row.Set_AutoSizeH(true);
    Row.SetResizeControls(true);
    EXPECT_FALSE(Row.AutoSizeH()) << "ResizeControls on a row switches AutoSizeH off";
}

TEST(GUIPanelVList, StacksItsColumnAndReleasesAlignedChildren) {
    TGUIPanelVList Panel;
    Panel.resize(200, 300);
    auto* A = Child<QPushButton>(&Panel, 30, 100, 80, 20);
    auto* B = Child<QPushButton>(&Panel, 0, 10, 120, 30);
    auto* L = Child<QLabel>(&Panel, 0, 200, 40, 15);
    // An aligned child would also be placed by its alignment, so the panel sets it back to alNone
    // and positions it by its top.
    SetControlAlign(A, alTop);
    Panel.SetMarginSeparator(3);
    Panel.Set_AutoSizeH(true);
    Panel.Set_AutoSizeW(true);
    EXPECT_EQ(ControlAlign(A), alNone);
    // B comes first by its top of 10. Then follow 5 + 30 + 5 = 40, 40 + 20 + 5 + 3 = 68, and 68 +
    // 15 + 5 = 88 for the panel's height.
    EXPECT_EQ(B->geometry(), QRect(5, 5, 120, 30));
    EXPECT_EQ(A->geometry(), QRect(5, 40, 80, 20));
    EXPECT_EQ(L->geometry(), QRect(5, 68, 40, 15)) << "5 + 3 between a button and a label";
    EXPECT_EQ(Panel.size(), QSize(2 * 5 + 120, 88));

    Panel.Set_AutoSizeW(false);
    Panel.SetResizeControls(true);
    EXPECT_EQ(A->width(), Panel.width() - 10);
}

TEST(GUIPanelVList, ReverseFillStacksUpFromTheBottom) {
    TGUIPanelVList Panel;
    Panel.resize(200, 100);
    auto* A = Child<QPushButton>(&Panel, 0, 10, 80, 20);
    auto* B = Child<QPushButton>(&Panel, 0, 50, 80, 30);
    Panel.SetReverseFill(true);
    EXPECT_EQ(B->geometry(), QRect(5, 100 - 5 - 1 - 30, 80, 30));
    EXPECT_EQ(A->geometry(), QRect(5, 64 - 5 - 20, 80, 20));
}

// Tag 0 puts a control in column A, tag 1 in column B. Within a column the order is by top, so A1
// can be created before A0.
struct TDual {
    TGUIPanelDualVList Panel;
    QLabel* A0;
    QLabel* A1;
    QLineEdit* B0;
    QLineEdit* B1;
    TDual() {
        Panel.resize(400, 100);
        A1 = Child<QLabel>(&Panel, 0, 50, 120, 20, 0);
        A0 = Child<QLabel>(&Panel, 0, 0, 80, 20, 0);
        B0 = Child<QLineEdit>(&Panel, 200, 0, 100, 30, 1);
        B1 = Child<QLineEdit>(&Panel, 210, 50, 100, 20, 1);
    }
};

TEST(GUIPanelDualVList, PairsLabelsAndValuesInRows) {
    struct TCase {
        const char* Label;
        std::function<void(TDual&)> Setup;
        QRect A0, A1, B0, B1;
        QSize Size;
    };
    // Row tops are 5 and 5 + 30 + 5 = 40; the taller of a pair sits one pixel lower, at 6 and 41,
    // while a lone control keeps 40. Column B starts at 5 + 120 + 5 = 130, or in the first row at
    // 5 + 80 + 5 = 90 when dynamic. For rcBoth a column is 400 / 2 - 10 = 190 wide.
    const std::vector<TCase> Cases = {
        {"rows centred on the taller of each pair; column B after the widest A",
         [](TDual& D) {
             D.Panel.Set_AutoSizeH(true);
             D.Panel.Set_AutoSizeW(true);
         },
         {5, 11, 80, 20},
         {5, 41, 120, 20},
         {130, 6, 100, 30},
         {130, 41, 100, 20},
         {2 * 5 + 230, 70}},
        {"MarginLeftB 12",
         [](TDual& D) { D.Panel.SetMarginLeftB(12); },
         {5, 11, 80, 20},
         {5, 41, 120, 20},
         {137, 6, 100, 30},
         {137, 41, 100, 20},
         {400, 100}},
        {"MarginLeftBDynamic: after the row's own A",
         [](TDual& D) { D.Panel.SetMarginLeftBDynamic(true); },
         {5, 11, 80, 20},
         {5, 41, 120, 20},
         {90, 6, 100, 30},
         {130, 41, 100, 20},
         {400, 100}},
        {"rcBoth: both columns half the width less the margins",
         [](TDual& D) { D.Panel.SetResizeControls(rcBoth); },
         {5, 11, 190, 20},
         {5, 41, 190, 20},
         {200, 6, 190, 30},
         {200, 41, 190, 20},
         {400, 100}},
        {"rcRowB: B to the right edge from where it was",
         [](TDual& D) { D.Panel.SetResizeControls(rcRowB); },
         {5, 11, 80, 20},
         {5, 41, 120, 20},
         {130, 6, 195, 30},
         {130, 41, 185, 20},
         {400, 100}},
        {"a lone A control takes its row's top",
         [](TDual& D) {
             D.B1->hide();
             D.Panel.Set_AutoSizeH(true);
         },
         {5, 11, 80, 20},
         {5, 40, 120, 20},
         {130, 6, 100, 30},
         {210, 50, 100, 20},
         {400, 60}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        TDual D;
        // With rcRowB the width is taken from the old left, before the move: 400 - 200 - 5 = 195
        // and 400 - 210 - 5 = 185. By the same sum a second layout would start from 130, so
        // AdjustControls is not called here.
        C.Setup(D);  // every setter places the children once
        EXPECT_EQ(D.A0->geometry(), C.A0);
        EXPECT_EQ(D.A1->geometry(), C.A1);
        EXPECT_EQ(D.B0->geometry(), C.B0);
        EXPECT_EQ(D.B1->geometry(), C.B1);
        EXPECT_EQ(D.Panel.size(), C.Size);
    }
}

TEST(GUIPanel, ShrinksToTheBoundingBoxOfItsChildren) {
    TGUIPanel Panel;
    Panel.resize(300, 300);
    auto* A = Child<QLabel>(&Panel, 20, 30, 50, 10);
    auto* B = Child<QLabel>(&Panel, 60, 80, 100, 20);
    B->hide();
    Panel.Set_AutoSizeW(true);
    Panel.Set_AutoSizeH(true);
    // The box around both children runs from 20, 30 to 160, 100, so they move by -20, -30 and the
    // panel becomes 140 x 70.
    EXPECT_EQ(A->pos(), QPoint(0, 0));
    EXPECT_EQ(B->pos(), QPoint(40, 50));
    EXPECT_EQ(Panel.size(), QSize(140, 70)) << "hidden children count too";

    TGUIPanel Top;
    SetControlAlign(&Top, alTop);
    Child<QLabel>(&Top, 20, 30, 50, 10);
    Top.Set_AutoSizeW(true);
    EXPECT_FALSE(Top.AutoSizeW());
}

TEST(GUIPanel, RelaysWhenChildrenComeGoOrChange) {
    TGUIPanelHList Panel;
    Panel.resize(300, 40);
    Panel.Set_AutoSizeW(true);
    Panel.show();
    auto* A = Child<QPushButton>(&Panel, 100, 0, 50, 20);
    A->show();
    QApplication::sendPostedEvents();
    EXPECT_EQ(A->pos(), QPoint(5, 15 - 10));
    EXPECT_EQ(Panel.width(), 60);
    const int Calls = Panel.AlignControlsCalls();

    auto* B = Child<QPushButton>(&Panel, 200, 0, 40, 20);
    // A child added to a visible parent stays hidden until it is shown, and a hidden one would get
    // no place in the row.
    B->show();
    QApplication::sendPostedEvents();
    EXPECT_EQ(B->x(), 60);
    EXPECT_EQ(Panel.width(), 105);

    B->resize(80, 20);
    QApplication::sendPostedEvents();
    EXPECT_EQ(Panel.width(), 145);

    A->hide();
    QApplication::sendPostedEvents();
    EXPECT_EQ(B->x(), 5);

    delete B;
    QApplication::sendPostedEvents();
    EXPECT_EQ(Panel.ControlList().size(), 1);
    EXPECT_GT(Panel.AlignControlsCalls(), Calls);
}

TEST(GUIPanelAligner, KeepsItsFirstChildWhereTheAlignmentSays) {
    struct TCase {
        TGUIPanelAlign Align;
        QRect Expected;
    };
    // A 201 x 101 aligner with margin 4 and a child of 51 x 31 at (7, 9).
    const std::vector<TCase> Cases = {
        {alpNone, {7, 9, 51, 31}},
        {alpTop, {0, 0, 201, 31}},
        {alpBottom, {0, 70, 201, 31}},
        {alpLeft, {0, 0, 51, 101}},
        {alpRight, {150, 0, 51, 101}},
        {alpTopRight, {146, 0, 51, 31}},
        {alpTopLeft, {0, 0, 51, 31}},
        {alpBottomRight, {146, 66, 51, 31}},
        {alpBottomLeft, {0, 66, 51, 31}},
        {alpCenter, {75, 35, 51, 31}},
        {alpHorizontalCenter, {75, 0, 51, 31}},
        {alpVerticalCenter, {0, 35, 51, 31}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Align));
        TGUIPanelAligner Aligner;
        Aligner.resize(201, 101);
        Aligner.SetMargin(4);
        auto* W = Child<QLabel>(&Aligner, 7, 9, 51, 31);
        Aligner.SetAlignment(C.Align);
        // Qt holds back the resize event of a widget that is not shown, so the layout is asked for
        // directly.
        Aligner.Realign();
        EXPECT_EQ(W->geometry(), C.Expected);
    }
}

TEST(GUIPanelAligner, RealignsWhenResized) {
    TGUIPanelAligner Aligner;
    Aligner.resize(200, 100);
    auto* W = Child<QLabel>(&Aligner, 0, 0, 50, 30);
    Aligner.SetAlignment(alpCenter);
    Aligner.show();
    QApplication::sendPostedEvents();
    EXPECT_EQ(W->pos(), QPoint(75, 35));
    Aligner.resize(300, 200);
    QApplication::sendPostedEvents();
    EXPECT_EQ(W->pos(), QPoint(125, 85));
}

}  // namespace
