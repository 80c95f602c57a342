/*
 * Tests how far, how fast and in which direction the tab strip scrolls when its shift is set
 * directly, or when it is dragged, flung or moved by its scroll buttons. The shift is 0 at the
 * first tab and falls below zero towards later ones. The tests advance a test clock by hand, and
 * one scroll tick is 10 ms, so the movement of a tick can be predicted in pixels. A test that
 * needs another width builds the window again, fetches Scroll anew, shows the window and paints
 * it, in this order, because the rectangles come from painting.
 */
#include <QTest>
#include <vector>

#include "components/image_tab_control.h"
#include "image_tab_fixture.h"

namespace {

// Eight 70-pixel tabs 8 apart in a 553-pixel control with margin 8.
class ImageTabScrollTest : public ImageTabControlTest {
protected:
    // Points into the current Control, so it dangles after another Build until it is fetched
    // again.
    TdobImageTabScrollDecoration* Scroll = nullptr;
    void SetUp() override {
        Build(itpTop, QSize(553, 200));
        Scroll = &Control->TabScrollDecoration();
        Show();
        Grab();
    }
    void SendMove(QPoint P, Qt::MouseButtons Buttons) {
        // A move names no button of its own; the buttons held down go in the argument after it,
        // which tells a drag from hovering.
        QMouseEvent Move(QEvent::MouseMove, QPointF(P), QPointF(Control->mapToGlobal(P)), Qt::NoButton,
                         Buttons, Qt::NoModifier);
        QApplication::sendEvent(Control, &Move);
    }
    // Shift changes of the next Ticks timer ticks.
    std::vector<int> Steps(int Ticks) {
        std::vector<int> Out;
        for (int i = 0; i < Ticks; ++i) {
            const int Before = Scroll->ScrollShift();
            TestClock().Advance(10);
            // Before minus after, so a move towards later tabs counts as positive.
            Out.push_back(Before - Scroll->ScrollShift());
        }
        return Out;
    }
};

TEST_F(ImageTabScrollTest, TheLowestShiftLeavesTheLastTabAtTheMargin) {
    // Worked out, the last tab starts at 554, one pixel past the control's width. Tabs, gaps and
    // both margins need 616 + 16 = 632 pixels, 79 more than the 553 there are.
    EXPECT_EQ(Pages[7]->TabRect(), QRect(8 + 7 * 78, 8, 70, Control->TabHeight()));
    Scroll->SetScrollShift(-1000);
    EXPECT_EQ(Scroll->ScrollShift(), 553 - (8 * 70 + 7 * 8) - 16);
    EXPECT_EQ(Scroll->ScrollShift(), -79);
    Scroll->SetScrollShift(30);
    EXPECT_EQ(Scroll->ScrollShift(), 0) << "never positive";
}

TEST_F(ImageTabScrollTest, ADragStopsAtTheRange) {
    const int y = 30;
    QTest::mousePress(Control, Qt::LeftButton, Qt::NoModifier, QPoint(400, y));
    SendMove(QPoint(350, y), Qt::LeftButton);
    EXPECT_EQ(Scroll->ScrollShift(), -50);
    // This asks for 250 more pixels, but only 29 are left. The rest is dropped, so moving back by
    // 50 starts from -79 and gives -29 at once.
    SendMove(QPoint(100, y), Qt::LeftButton);
    EXPECT_EQ(Scroll->ScrollShift(), -79);
    Grab();
    SendMove(QPoint(150, y), Qt::LeftButton);
    EXPECT_EQ(Scroll->ScrollShift(), -29) << "dragging back";
    TestClock().Advance(400);
    QTest::mouseRelease(Control, Qt::LeftButton, Qt::NoModifier, QPoint(150, y));
    EXPECT_FALSE(Control->MouseIsDown());
}

// The same 632 pixels fit into 760, so the range is 0 and neither button gets a rectangle.
TEST_F(ImageTabScrollTest, TabsThatFitNeverScroll) {
    Build(itpTop, QSize(760, 200));
    Scroll = &Control->TabScrollDecoration();
    Show();
    Grab();
    QTest::mousePress(Control, Qt::LeftButton, Qt::NoModifier, QPoint(400, 30));
    SendMove(QPoint(200, 30), Qt::LeftButton);
    EXPECT_EQ(Scroll->ScrollShift(), 0);
    QTest::mouseRelease(Control, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    Grab();
    EXPECT_TRUE(Scroll->ButtonNextRect().isEmpty());
    EXPECT_TRUE(Scroll->ButtonPrevRect().isEmpty());
}

TEST_F(ImageTabScrollTest, SmoothButtonScrollingSpeedsUpAndSlowsDown) {
    Build(itpTop, QSize(300, 200));  // room for 370 pixels of scrolling
    Scroll = &Control->TabScrollDecoration();
    Show();
    Grab();
    Scroll->ScrollStart(itsdNext);
    EXPECT_TRUE(Scroll->InScroll());
    // A step of 5 reached over 5 ticks grows by 1 per tick. Stopping takes the same way down, and
    // its last tick moves 0 before InScroll turns false.
    EXPECT_EQ(Steps(8), (std::vector<int>{1, 2, 3, 4, 5, 5, 5, 5}));
    Scroll->ScrollStop(false);
    EXPECT_EQ(Steps(5), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_FALSE(Scroll->InScroll());
    EXPECT_EQ(Steps(3), (std::vector<int>{0, 0, 0}));
}

TEST_F(ImageTabScrollTest, ScrollingStopsAtTheEnd) {
    Scroll->SetSmoothStartStop(false);
    Scroll->ScrollStart(itsdNext);
    // At 5 pixels a tick the 79 take 16 ticks, the last one moving only 4; 20 ticks leave some to
    // spare.
    TestClock().Advance(10 * 20);
    EXPECT_EQ(Scroll->ScrollShift(), -79);
    EXPECT_FALSE(Scroll->InScroll()) << "the timer stops once the end is reached";
    Scroll->ScrollStart(itsdPrev);
    TestClock().Advance(10 * 20);
    EXPECT_EQ(Scroll->ScrollShift(), 0);
}

TEST_F(ImageTabScrollTest, ASmoothStepCountBelowOneTakesOneStep) {
    Scroll->SetSmoothStartStopStepCount(0);
    Scroll->ScrollStart(itsdNext);
    EXPECT_EQ(Steps(3), (std::vector<int>{5, 5, 5}));
    Scroll->ScrollStop(false);
    EXPECT_EQ(Steps(2), (std::vector<int>{0, 0}));
    EXPECT_FALSE(Scroll->InScroll());
}

TEST_F(ImageTabScrollTest, AFlingAt800PixelsASecondEndsAfter16Ticks) {
    Build(itpTop, QSize(200, 200));
    Scroll = &Control->TabScrollDecoration();
    Show();
    Grab();
    Scroll->Scroll(itsdNext, 800);
    EXPECT_EQ(Scroll->Mode(), smFading);
    int Ticks = 0;
    std::vector<int> Moves;
    while (Scroll->ScrollTimer().Enabled() && Ticks < 100) {
        const int Before = Scroll->ScrollShift();
        TestClock().Advance(10);
        Moves.push_back(Before - Scroll->ScrollShift());
        ++Ticks;
    }
    // Losing 50 px/s a tick, 800 px/s last 800 / 50 = 16 ticks. The 200-pixel control leaves 432
    // pixels of range, so friction ends the fling and not the edge.
    EXPECT_EQ(Ticks, 16);
    EXPECT_EQ(Scroll->Speed(), 0);
    ASSERT_FALSE(Moves.empty());
    EXPECT_EQ(Moves.front(), 8) << "10 ms at 800 px/s and the friction term";
    EXPECT_EQ(Moves.back(), 1) << "the last tick at 50 px/s";
}

TEST_F(ImageTabScrollTest, ADraggedFlingGoesTowardsLaterTabs) {
    Build(itpTop, QSize(200, 200));
    Scroll = &Control->TabScrollDecoration();
    Show();
    Grab();
    const int y = 30;
    QTest::mousePress(Control, Qt::LeftButton, Qt::NoModifier, QPoint(150, y));
    SendMove(QPoint(110, y), Qt::LeftButton);
    TestClock().Advance(50);  // one sample: -40 pixels in 50 ms
    // -40 pixels × 1000 / 50 ms = -800 px/s. On release the sign becomes the direction and Speed
    // keeps the size.
    EXPECT_EQ(Control->TouchMan().SpeedX(), -800);
    QTest::mouseRelease(Control, Qt::LeftButton, Qt::NoModifier, QPoint(110, y));
    EXPECT_EQ(Scroll->ScrollDirection(), itsdNext);
    EXPECT_EQ(Scroll->Speed(), 800);
    const int Before = Scroll->ScrollShift();
    TestClock().Advance(160);
    EXPECT_LT(Scroll->ScrollShift(), Before);
    EXPECT_FALSE(Scroll->ScrollTimer().Enabled());
}

TEST_F(ImageTabScrollTest, TwoSamplesOnOneTickKeepTheLastSpeed) {
    TTouch& Touch = Control->TouchMan();
    QTest::mousePress(Control, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    SendMove(QPoint(290, 30), Qt::LeftButton);
    TestClock().Advance(50);
    EXPECT_EQ(Touch.SpeedX(), -200);
    SendMove(QPoint(100, 30), Qt::LeftButton);
    // A period of 0 would make the speed a division by zero, so both the old speed and the old
    // period must stay.
    Touch.Timer().OnTimer(&Touch.Timer());  // a second sample with no time passed
    EXPECT_EQ(Touch.SpeedX(), -200);
    EXPECT_EQ(Touch.TouchPeriod(), 50u);
    QTest::mouseRelease(Control, Qt::LeftButton, Qt::NoModifier, QPoint(100, 30));
}

TEST_F(ImageTabScrollTest, HoveringAScrollButtonScrollsAndLeavingStopsSmoothly) {
    Build(itpTop, QSize(300, 200));
    Scroll = &Control->TabScrollDecoration();
    Show();
    Grab();
    const QRect Next = Scroll->ButtonNextRect();
    ASSERT_FALSE(Next.isEmpty());
    EXPECT_TRUE(Scroll->ButtonPrevRect().isEmpty()) << "nothing to go back to yet";
    EXPECT_EQ(Next, QRect(300 - 8 - 16, 8, 16, Control->TabHeight()));
    EXPECT_EQ(Control->HitTest(Next.center()), tcaBtnNext);
    SendMove(Next.center(), Qt::NoButton);
    EXPECT_TRUE(Scroll->InScroll());
    EXPECT_EQ(Steps(6), (std::vector<int>{1, 2, 3, 4, 5, 5}));
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Control, &Leave);
    EXPECT_EQ(Scroll->ScrollState(), itssStop);
    EXPECT_EQ(Steps(5), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_FALSE(Scroll->InScroll());
    Grab();
    EXPECT_FALSE(Scroll->ButtonPrevRect().isEmpty()) << "scrolled: the previous button shows";
}

TEST_F(ImageTabScrollTest, HitTestOfTheControlsAreas) {
    struct TCase {
        const char* Label;
        QPoint P;
        TTabControlArea Area;
    };
    const int h = Control->TabHeight();
    // The borders matter here: the strip ends at row h - 1, and the point (553, 200), just past
    // the last pixel, still counts as the control's.
    const std::vector<TCase> Cases = {
        {"the strip", {200, h - 1}, tcaTabs},           {"below the strip", {200, h}, tcaClient},
        {"the far corner", {553, 200}, tcaClient},      {"outside", {554, 10}, tcaUnknown},
        {"next button", {553 - 8 - 4, 20}, tcaBtnNext},
    };
    for (const auto& C : Cases) EXPECT_EQ(Control->HitTest(C.P), C.Area) << C.Label;
}

}  // namespace
