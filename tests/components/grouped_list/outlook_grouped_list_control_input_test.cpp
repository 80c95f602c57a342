// Keys and clicks on the grouped list as a person gives them: ticks, focus
// moves, tick box and expand button clicks, the rubber band, dragging and dropping.
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "grouped_list_control_fixture.h"
#include "support/windows/screenshot.h"

namespace {

class GroupedListInputTest : public GroupedListControlTest {
public:
    // Counts calls of OnItemDblClick, so a test can show that a double click on a tick box or
    // expand button does not reach the owner as a double click on the row.
    int DoubleClicks = 0;
    // The base SetUp runs first, because the handler is then hung on List. The handler captures
    // this, so it may run only while the test object lives.
    void SetUp() override {
        GroupedListControlTest::SetUp();
        List->OnItemDblClick = [this](TOutlookGroupedListControl*, POGLItem) { ++DoubleClicks; };
    }
    void Click(QPoint P, Qt::KeyboardModifiers Mods = {}) {
        QTest::mouseClick(Viewport(), Qt::LeftButton, Mods, P);
    }
    // A move with the left button held, as the mouse sends it.
    void Move(QPoint P) {
        // A move names no button of its own: the held button belongs in the buttons argument, and
        // without it the list would see a plain hover. sendEvent delivers at once, so the list's
        // state can be checked on the next line.
        QMouseEvent Event(QEvent::MouseMove, QPointF(P), QPointF(Viewport()->mapToGlobal(P)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &Event);
    }
    // x = 7 lies inside the tick box, which takes the first 17 pixels of a row when tick boxes are
    // shown.
    QPoint TickBoxOf(POGLItem Item) const { return ClientPointIn(Item, 7); }
    // The button follows the tick box's 15 + 2 pixels, and 4 more lead inside it, so x = 21. The
    // display rectangle counts from the top of the content, so the scroll position is taken off:
    // for a group at 250 in a view scrolled by 100, y is 150 + Offset() + 4.
    QPoint ExpandButtonOf(POGLItem Group) const {
        const QRect R = List->GetDisplayRect(Group);
        return QPoint(15 + 2 + 4, R.top() - List->VertPos() + Offset() + 4);
    }
    // Sorted, so that a comparison does not depend on the order in which the list keeps its
    // selection. The order is that of strings, not numbers: "Program 10" comes before "Program 2".
    std::vector<std::string> SelectedNames() const {
        std::vector<std::string> Names;
        for (POGLItem Item : List->Selection()) Names.push_back(Name(Item));
        std::sort(Names.begin(), Names.end());
        return Names;
    }
};

TEST_F(GroupedListInputTest, SpaceTicksWithOneSelectionEventCtrlSpaceOnlySelects) {
    Click(ClientPointIn(Row(Programs, 2), 200));
    ASSERT_EQ(Name(List->FocusedItem()), "Program 3");
    // Drops the changes counted for the click, so that the 1 expected below belongs to the Space
    // key alone.
    SelectionChanges = 0;
    QTest::keyClick(List.get(), Qt::Key_Space);
    EXPECT_EQ(Row(Programs, 2)->iCheckState, 1);
    EXPECT_EQ(SelectionChanges, 1);
    EXPECT_EQ(Owner.CheckRequests.size(), 1u);

    QTest::keyClick(List.get(), Qt::Key_Down);
    ASSERT_EQ(Name(List->FocusedItem()), "Program 4");
    // Read before the key is sent: the check at the end compares with this value, so it holds
    // whether or not moving the focus down selected the row.
    const bool WasSelected = List->IsItemSelected(Row(Programs, 3));
    // The first Space left one request here. With it cleared, an empty list shows that Ctrl+Space
    // asked the owner for nothing.
    Owner.CheckRequests.clear();
    QTest::keyClick(List.get(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(Row(Programs, 3)->iCheckState, 0) << "Ctrl+Space ticks nothing";
    EXPECT_TRUE(Owner.CheckRequests.empty());
    EXPECT_NE(List->IsItemSelected(Row(Programs, 3)), WasSelected) << "it inverts the selection";
}

TEST_F(GroupedListInputTest, LeftCollapsesThenMovesAndDownOnTheLastRowDoesNothing) {
    List->SetFocusedItem(GroupRow(Drivers));
    // The first Left only collapses the group and leaves the focus on it. The second one finds it
    // collapsed and moves to the row above, which is the last row of Programs while that group is
    // expanded.
    QTest::keyClick(List.get(), Qt::Key_Left);
    EXPECT_FALSE(List->IsGroupExpanded(GroupRow(Drivers)));
    EXPECT_EQ(Name(List->FocusedItem()), "Drivers");
    QTest::keyClick(List.get(), Qt::Key_Left);
    EXPECT_EQ(Name(List->FocusedItem()), "Program 12") << "the previous group is expanded: its last row";

    // Drivers is still collapsed from the first Left, and its last row needs to be shown before it
    // is focused and scrolled to.
    List->ExpandItem(GroupRow(Drivers));
    List->SetFocusedItem(Row(Drivers, 11));
    // Scrolled beforehand, so that a change of position after the key could come only from the
    // key. At the end of the content the position is 500 - 200 = 300.
    List->ScrollIntoView(Row(Drivers, 11), false, false);
    const int Pos = List->VertPos();
    SelectionChanges = 0;
    QTest::keyClick(List.get(), Qt::Key_Down);
    EXPECT_EQ(Name(List->FocusedItem()), "Driver 12");
    EXPECT_EQ(SelectionChanges, 0);
    EXPECT_EQ(List->VertPos(), Pos);
}

TEST_F(GroupedListInputTest, TickBoxAndExpandButtonClicksKeepFocusAndSelection) {
    Click(ClientPointIn(Row(Programs, 0), 200));
    ASSERT_EQ(Name(List->FocusedItem()), "Program 1");
    ASSERT_EQ(SelectedNames(), std::vector<std::string>{"Program 1"});
    // A tick adds the row to the selection but leaves the focus where the click on the row body
    // put it, so Program 1 stays selected beside the ticked Program 3.
    Click(TickBoxOf(Row(Programs, 2)));
    EXPECT_EQ(Row(Programs, 2)->iCheckState, 1);
    EXPECT_EQ(Name(List->FocusedItem()), "Program 1");
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Program 1", "Program 3"}))
        << "ticked rows and the focus";

    // Collapsing hides the focused row and the selected ones, yet neither the focus nor the
    // selection is given up for the group row.
    Click(ExpandButtonOf(GroupRow(Programs)));
    EXPECT_FALSE(List->IsGroupExpanded(GroupRow(Programs)));
    EXPECT_EQ(Name(List->FocusedItem()), "Program 1");
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Program 1", "Program 3"}));
    // Expanded again, because the tick box of a row in this group is clicked next.
    Click(ExpandButtonOf(GroupRow(Programs)));
    EXPECT_TRUE(List->IsGroupExpanded(GroupRow(Programs)));

    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, TickBoxOf(Row(Programs, 5)));
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, ExpandButtonOf(GroupRow(Programs)));
    EXPECT_EQ(DoubleClicks, 0);
    // The double click on the expand button can leave the group collapsed. Expanding it here makes
    // sure that the row clicked next is shown.
    List->ExpandItem(GroupRow(Programs));
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, ClientPointIn(Row(Programs, 5), 200));
    EXPECT_EQ(DoubleClicks, 1) << "a double click on the row itself";
}

TEST_F(GroupedListInputTest, AfterARubberBandOnlyTickedRowsAndTheFocusStaySelected) {
    // The view becomes taller than the 284 pixels left after Drivers is collapsed: 34 + 12 * 18 +
    // 34. That leaves free space under the last row where the band can start.
    List->resize(400, 320);
    List->CollapseItem(GroupRow(Drivers));
    QApplication::processEvents();
    List->CheckItem(Row(Programs, 1), true);
    // Gives Program 1 the focus. Together with the ticked Program 2 it makes up the selection
    // expected during and after the band.
    Click(ClientPointIn(Row(Programs, 0), 200));
    ASSERT_EQ(List->TotalItemsHeight(), 284);
    // From, at y = 310, lies below the content's end at 284, so the press hits no row. To, at y =
    // 150, lies in Program 7, as (150 - 34) / 18 gives row index 6.
    const QPoint From(300, 310), To(200, 150);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, From);
    EXPECT_TRUE(List->States().Contains(lsMouseSelecting));
    Move(QPoint(280, 250));
    Move(To);
    // The selection follows the ticks: rows the band passes over do not stay selected.
    EXPECT_TRUE(List->States().Contains(lsMouseSelected));
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Program 1", "Program 2"}));
    // The band was dragged up and to the left, but the rectangle comes back with its corners in
    // normal order. QRect built from two points includes both, so it is 101 pixels wide and 161
    // high.
    EXPECT_EQ(List->GetSelectionDisplayRect(), QRect(QPoint(200, 150), QPoint(300, 310)));
    // The band: $C56A31 at alpha 127 over the white background, framed in $C56A31.
    const QImage Image = Grab();
    const QColor Band = Bgr(0xC56A31);
    // Ordinary alpha blending over white, channel by channel. A channel of 49 gives (49 * 127 +
    // 255 * 128) / 255 = 152. The result is compared with NearColor, since the painter may round
    // differently.
    const QColor Blend((Band.red() * 127 + 255 * 128) / 255, (Band.green() * 127 + 255 * 128) / 255,
                       (Band.blue() * 127 + 255 * 128) / 255);
    // The three points are at y = 300, under the last row, where only the white background can
    // show through. x = 250 is inside the band, 200 is its left edge and 150 is outside.
    EXPECT_TRUE(NearColor(Image.pixelColor(250, 300), Blend));
    EXPECT_EQ(Image.pixelColor(200, 300).rgb(), Band.rgb()) << "the frame";
    EXPECT_EQ(Image.pixelColor(150, 300).rgb(), Bgr(clWhite).rgb()) << "outside the band";
    EXPECT_FALSE(SaveScreenshot(*List, QStringLiteral("grouped_list_band")).isEmpty());
    // Released over a row: that ends the band and is no click on the row.
    ASSERT_EQ(Name(List->GetItemAt(To.x(), To.y(), true)), "Program 7");
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, To);
    EXPECT_FALSE(List->States().Contains(lsMouseSelecting));
    EXPECT_EQ(Name(List->FocusedItem()), "Program 1");
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"Program 1", "Program 2"}));
    EXPECT_EQ(Grab().pixelColor(250, 300).rgb(), Bgr(clWhite).rgb()) << "the band is gone";
}

TEST_F(GroupedListInputTest, NoInputActsWhileSorting) {
    List->SetFocusedItem(Row(Programs, 0));
    // The comparison runs for pair after pair. The flag sends the input only on the first call,
    // and at the end it proves that the handler ran at all.
    bool Checked = false;
    List->OnCompareItems = [&](TOutlookGroupedList*, POGLItem, POGLItem, int, int& Result) {
        if (!Checked) {
            Checked = true;
            // Sent from inside the comparison, the key and the click arrive while Sort is still at
            // work. The focused Program 1 gives Space a row it could otherwise tick.
            QTest::keyClick(List.get(), Qt::Key_Space);
            QTest::mouseClick(Viewport(), Qt::LeftButton, {}, TickBoxOf(Row(Programs, 3)));
        }
        Result = 0;
    };
    List->Sort(0, sdAscending);
    // Without this check, a sort that never called the handler would pass the next line without
    // having tested anything.
    EXPECT_TRUE(Checked);
    EXPECT_TRUE(Owner.CheckRequests.empty());
}

// ---- Drag and drop

struct TDragRecord {
    int Runs = 0;
    TDropEffect Allowed = 0;
    // What the runner hands back as the outcome of the drag. A test sets it before dragging;
    // DROPEFFECT_MOVE makes the list delete the dragged rows.
    TDropEffect Answer = DROPEFFECT_NONE;
    QSize ImageSize;
};

// Puts a recording runner in place of the real drag, which would wait for the user to drop. The
// drag is then over within the mouse move, and the tests can read what the list offered.
class GroupedListDragTest : public GroupedListInputTest {
public:
    TDragRecord Record;
    void SetUp() override {
        GroupedListInputTest::SetUp();
        // A drag needs the owner's consent through this handler, so the fixture gives it for
        // whichever row is dragged.
        List->OnOLEDragAllowed = [](TOutlookGroupedListControl*, POGLItem, bool& Allowed) { Allowed = true; };
        List->SetDragRunner([this](TOutlookGroupedListControl*, QMimeData* Data, const QImage& Image, QPoint,
                                   TDropEffect Allowed) {
            // The runner takes over the mime data, so it has to free it; otherwise it would leak
            // with each drag.
            delete Data;
            ++Record.Runs;
            Record.Allowed = Allowed;
            Record.ImageSize = Image.size();
            return Record.Answer;
        });
    }
    // Press, one move and release. The runner returns inside the move, so the release arrives
    // after a drag, if one was started, has already ended.
    void DragFrom(POGLItem Item, QPoint By) {
        const QPoint P = ClientPointIn(Item, 200);
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, P);
        Move(P + By);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, P + By);
    }
};

TEST_F(GroupedListDragTest, AMoveUnderTheThresholdStartsNoDrag) {
    // The limit is inclusive: a move of one pixel less than DragThreshold() starts nothing, and
    // one of exactly that length starts the drag.
    DragFrom(Row(Programs, 1), QPoint(0, List->DragThreshold() - 1));
    EXPECT_EQ(Record.Runs, 0);
    EXPECT_FALSE(List->Dragging());
    DragFrom(Row(Programs, 1), QPoint(0, List->DragThreshold()));
    EXPECT_EQ(Record.Runs, 1);
    EXPECT_FALSE(List->Dragging()) << "the drag has ended";
}

TEST_F(GroupedListDragTest, CopyModeMakesAMoveACopyAndAMoveDeletesTheRows) {
    List->SetDragOperations({doMove});
    List->SetDragDropMode(ddmCopy);
    // Only doMove is permitted, but copy mode offers a copy in its place. The answer is still
    // DROPEFFECT_NONE here, so this drag takes no row away.
    DragFrom(Row(Programs, 1), QPoint(0, 30));
    EXPECT_EQ(Record.Allowed, DROPEFFECT_COPY);
    EXPECT_GT(Record.ImageSize.width(), 0);
    EXPECT_LE(Record.ImageSize.width(), 350);
    EXPECT_LE(Record.ImageSize.height(), 200);
    List->SetDragDropMode(ddmNormal);
    // In normal mode the move is offered as a move. Once the runner reports it done, the list
    // removes the dragged row, and 12 rows become 11.
    Record.Answer = DROPEFFECT_MOVE;
    DragFrom(Row(Programs, 1), QPoint(0, 30));
    EXPECT_EQ(Record.Allowed, DROPEFFECT_MOVE);
    EXPECT_EQ(Programs->ChildCount(), 11) << "the moved row left the list";
    // No permitted operation does not stop the drag: the runner is still called, with nothing
    // allowed. Allowed held DROPEFFECT_MOVE from the drag before, so the value checked below must
    // come from a new run.
    List->SetDragOperations({});
    DragFrom(Row(Programs, 1), QPoint(0, 30));
    EXPECT_EQ(Record.Allowed, DROPEFFECT_NONE);
    List->OnOLEDragAllowed = nullptr;
    // The earlier drags have been counted too, so the check is that the number stays as it is, not
    // that it is zero.
    const int Runs = Record.Runs;
    DragFrom(Row(Programs, 1), QPoint(0, 30));
    EXPECT_EQ(Record.Runs, Runs) << "without the owner's leave no drag starts";
}

TEST_F(GroupedListDragTest, ADropIsRefusedUnlessTheOwnerAccepts) {
    QMimeData Data;
    Data.setText(QStringLiteral("rows"));
    // With the view scrolled by 100, the Drivers row covers y from 150 to 183, and 160 falls
    // inside it.
    const QPoint OverDrivers(200, 160);
    List->verticalScrollBar()->setValue(100);  // Drivers at 150 in the view
    const int RowsBefore = List->ItemPointers().Count();
    {
        // No drag handlers are set yet, so the list refuses. The drop is sent all the same, to
        // show that the list refuses it by itself and does not rely on the sender to hold it back.
        QDragEnterEvent Enter(OverDrivers, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &Enter);
        EXPECT_FALSE(Enter.isAccepted());
        EXPECT_FALSE(List->DropTargetGroup());
        QDropEvent Drop(OverDrivers, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &Drop);
        EXPECT_FALSE(Drop.isAccepted());
        EXPECT_EQ(List->ItemPointers().Count(), RowsBefore) << "a refused drop changes nothing";
    }
    QStringList DroppedFormats;
    std::vector<TDragState> States;
    List->OnOLEDragOver = [&](TOutlookGroupedListControl*, const QMimeData*, Qt::KeyboardModifiers, QPoint,
                              TDragState State, TDropEffect&, bool& Accept) {
        // Records the order of the calls, which is compared at the end.
        States.push_back(State);
        Accept = true;
    };
    List->OnOLEDrop = [&](TOutlookGroupedListControl*, const QMimeData*, Qt::KeyboardModifiers, QPoint,
                          const QStringList& Formats, TDropEffect& Effect) {
        DroppedFormats = Formats;
        // With no modifier key held and both copy and move on offer, the list proposes a move.
        EXPECT_EQ(Effect, DROPEFFECT_MOVE);
    };
    QDragEnterEvent Enter(OverDrivers, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    EXPECT_EQ(Name(List->DropTargetGroup()), "Drivers");
    const QImage Image = Grab();
    EXPECT_EQ(Image.pixelColor(200, 150 + 10).rgb(), Bgr(0xC2EEFF).rgb()) << "the target group";
    // The target colour also covers the group's top pixel row, which otherwise has the separator's
    // own colour.
    EXPECT_EQ(Image.pixelColor(200, 150).rgb(), Bgr(0xC2EEFF).rgb()) << "its separator too";
    QDropEvent Drop(OverDrivers, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &Drop);
    EXPECT_TRUE(Drop.isAccepted());
    EXPECT_TRUE(DroppedFormats.contains(QStringLiteral("text/plain")));
    EXPECT_FALSE(List->DropTargetGroup());
    // No move event was sent, so the second entry comes from the drop: the list asks the owner
    // once more before it calls OnOLEDrop.
    EXPECT_EQ(States, (std::vector<TDragState>{dsDragEnter, dsDragMove}));
}

TEST_F(GroupedListDragTest, DropEffectsByModifiers) {
    const TDropEffect All = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    EXPECT_EQ(List->GetDropEffect(Qt::NoModifier, All), DROPEFFECT_MOVE);
    EXPECT_EQ(List->GetDropEffect(Qt::ControlModifier, All), DROPEFFECT_COPY);
    EXPECT_EQ(List->GetDropEffect(Qt::ControlModifier | Qt::ShiftModifier, All), DROPEFFECT_LINK);
    EXPECT_EQ(List->GetDropEffect(Qt::AltModifier, All), DROPEFFECT_LINK);
    // No modifier asks for a move, which is not in the allowed set, so the set itself comes back
    // instead of an effect the source does not offer.
    EXPECT_EQ(List->GetDropEffect(Qt::NoModifier, DROPEFFECT_COPY), DROPEFFECT_COPY)
        << "not allowed: unchanged";
}

}  // namespace
