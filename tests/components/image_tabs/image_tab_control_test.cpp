/*
 * Drives a tab control with eight pages through selection, layout, renaming, hiding, input,
 * background effects and painting. The fixture supplies the control, its pages, an edit for each
 * page and the counters Changings and Changes, which tell an attempted switch from a completed
 * one. Tests that need tab rectangles or pixels call Show and then Grab first, and grab again
 * after moving the strip. Pages keeps the original order even when a test rearranges the control's
 * own list.
 */
#include <QFontMetrics>
#include <QPointer>
#include <QTest>

#include "components/image_tab_control.h"
#include "image_tab_fixture.h"
#include "support/windows/screenshot.h"

namespace {

TEST_F(ImageTabControlTest, TheFirstPageIsActiveAfterTheReset) {
    EXPECT_EQ(Control->TabCount(), 8);
    EXPECT_EQ(Control->TabIndex(), 0);
    EXPECT_EQ(Control->ActiveTab(), Pages[0]);
    EXPECT_EQ(Pages[0]->State(), itsActive);
    EXPECT_EQ(Pages[1]->State(), itsNormal);
    EXPECT_EQ(Pages[0]->TabControl(), Control);
    EXPECT_EQ(Pages[0]->parentWidget(), Control);
    // QWidget::isVisible stays false until the window is shown, so page visibility can only be
    // checked from here on.
    Show();
    EXPECT_EQ(Visible(), 1);
    EXPECT_TRUE(Pages[0]->isVisible());
}

struct TShiftCase {
    const char* Label;
    int From, Delta, To;
};

// Each case sets its own start, so their order does not matter. With eight tabs the index runs
// from 0 to 7: 7 + 1 becomes 0, and 0 - 1 becomes 7.
TEST_F(ImageTabControlTest, TabIndexShiftWrapsRound) {
    const std::vector<TShiftCase> Cases = {
        {"2 by +1", 2, 1, 3},
        {"7 by +1 wraps to the first", 7, 1, 0},
        {"0 by -1 wraps to the last", 0, -1, 7},
        {"3 by -2", 3, -2, 1},
    };
    for (const auto& C : Cases) {
        Control->SetTabIndex(C.From);
        ASSERT_EQ(Control->TabIndex(), C.From) << C.Label;
        Control->TabIndexShift(C.Delta);
        EXPECT_EQ(Control->TabIndex(), C.To) << C.Label;
        EXPECT_EQ(Control->ActiveTab(), Pages[size_t(C.To)]) << C.Label;
    }
}

TEST_F(ImageTabControlTest, SettingTheCurrentIndexOrOneOutsideFiresNothing) {
    Control->SetTabIndex(2);
    EXPECT_EQ(Changings, 1);
    EXPECT_EQ(Changes, 1);
    struct TCase {
        const char* Label;
        int Index;
    };
    for (const TCase& C : {TCase{"the current index", 2}, TCase{"8 of 8", 8}, TCase{"-1", -1}}) {
        // Clearing both counters for each case keeps one failure from spoiling the next. Valid
        // indexes end at 7, so 8 is the first one outside.
        Changes = Changings = 0;
        Control->SetTabIndex(C.Index);
        EXPECT_EQ(Changings, 0) << C.Label;
        EXPECT_EQ(Changes, 0) << C.Label;
        EXPECT_EQ(Control->TabIndex(), 2) << C.Label;
    }
}

TEST_F(ImageTabControlTest, AVetoKeepsThePage) {
    Show();
    // Starts at a value that is neither a tab index nor the -1 for no tab, so a handler that was
    // not called shows up below.
    int Asked = -2;
    Control->OnChanging = [&](TdobImageTabControl*, int NewIndex, bool& Allow) {
        Asked = NewIndex;
        Allow = false;
    };
    Control->SetTabIndex(5);
    EXPECT_EQ(Asked, 5);
    EXPECT_EQ(Control->TabIndex(), 0);
    EXPECT_EQ(Changes, 0);
    EXPECT_TRUE(Pages[0]->isVisible());
    EXPECT_FALSE(Pages[5]->isVisible());
    // Refusing also the way back to a first page does not loop.
    Pages[0]->SetTabVisible(false);
    // A hidden page cannot stay active, whatever the handler says. The move to another page is
    // refused as well, so no page is active.
    EXPECT_EQ(Control->ActiveTab(), nullptr);
}

TEST_F(ImageTabControlTest, PagesStartBelowTheStripAndTheLine) {
    Control->SetTabAutosize(false);
    ASSERT_EQ(Control->TabsMargin(), 8);
    ASSERT_EQ(Control->TabsLineSize(), 1);
    // Margins of 8 on both sides of the strip and a line of 1 make 17. With autosizing off the
    // strip is 64 high, so pages start at 81.
    const int Top = Control->TabHeight() + 17;
    EXPECT_EQ(Control->AdjustClientRect(), QRect(0, Top, Control->width(), Control->height() - Top));
    // Page 3 is not the active one: inactive pages are laid out too.
    EXPECT_EQ(Pages[3]->geometry(), Control->AdjustClientRect());
    Control->SetTabPosition(itpLeft);
    EXPECT_EQ(Control->AdjustClientRect().left(), 70 + 17);
    Control->SetTabPosition(itpBottom);
    // QRect::bottom and QRect::right name the last pixel inside, so 1 is added to get the edge.
    EXPECT_EQ(Control->AdjustClientRect().bottom() + 1, Control->height() - 64 - 17);
    Control->SetTabPosition(itpRight);
    EXPECT_EQ(Control->AdjustClientRect().right() + 1, Control->width() - 70 - 17);
}

TEST_F(ImageTabControlTest, AutosizedTabHeightFollowsTheLargestContent) {
    const QFontMetrics Metrics(Control->font());
    // Border 4 above and below, spacing 4, the caption's lines and a glyph
    // sized so that the largest tab needs exactly 70 pixels.
    const QString Caption = QStringLiteral("Mode");
    // The caption wraps within the tab width less both borders, 62 pixels. A text 16 high would
    // give a glyph of 70 - 8 - 4 - 16 = 42. Measuring the text keeps the sum at 70 whatever font
    // is in use.
    const int TextHeight = Metrics.boundingRect(QRect(0, 0, 70 - 8, 0), Qt::TextWordWrap, Caption).height();
    const int GlyphHeight = 70 - 8 - 4 - TextHeight;
    ASSERT_GT(GlyphHeight, 0);
    // With the same caption everywhere, the glyph on page 4 is the only difference, so that one
    // tab decides the height of the strip.
    for (TdobImageTab* Page : Pages) Page->SetCaption(Caption);
    LoadPicture(Pages[4]->Glyph(), GlyphImage(Qt::red, GlyphHeight));
    EXPECT_EQ(Control->TabHeight(), 70);
    Control->SetTabAutosize(false);
    EXPECT_EQ(Control->TabHeight(), 64);
    EXPECT_EQ(Control->TabWidth(), 70) << "top strips keep the stored width";
}

// Moving Tab4 to 99 clamps to 7 and gives 1 2 3 5 6 7 8 4; moving Tab6 to -5 clamps to 0 and gives
// 6 1 2 3 5 7 8 4. A tab that is not in the list is ignored, not inserted.
TEST_F(ImageTabControlTest, TabIndexSetClampsToTheList) {
    Control->TabList().TabIndexSet(Pages[3], 99);
    EXPECT_EQ(Pages[3]->TabIndex(), 7);
    EXPECT_EQ(Control->Tabs(7), Pages[3]);
    Control->TabList().TabIndexSet(Pages[5], -5);
    EXPECT_EQ(Pages[5]->TabIndex(), 0);
    TdobImageTab Stranger(QStringLiteral("Stranger"));
    Control->TabList().TabIndexSet(&Stranger, 2);
    EXPECT_EQ(Control->TabList().IndexOf(&Stranger), -1);
    QStringList Names;
    Control->TabList().TabNamesGet(Names);
    EXPECT_EQ(Names, QStringList({"Tab6", "Tab1", "Tab2", "Tab3", "Tab5", "Tab7", "Tab8", "Tab4"}));
}

// Tab indexes Pages. Refusal is the text SetTabName returns, empty when the rename went through;
// Name and Caption are the values expected afterwards.
struct TRenameCase {
    const char* Label;
    int Tab;
    QString NewName, Refusal, Name, Caption;
};

// The cases run in order on the same pages, and accepted names stay for the lookups below. Letter
// case is ignored when names are compared, but a tab does not clash with itself: tab4 is refused
// for page 1, yet TAB4 is accepted for page 3. A refused rename leaves name and caption alone.
TEST_F(ImageTabControlTest, RenamesCheckTheNameAndCarryAMatchingCaption) {
    Pages[2]->SetCaption(QStringLiteral("Tab3"));
    const std::vector<TRenameCase> Cases = {
        {"the caption equal to the name follows", 2, "Scan", "", "Scan", "Scan"},
        {"another caption stays", 0, "Engine", "", "Engine", "Engine settings"},
        {"a clash is refused", 1, "tab4", "Tab with name \"tab4\" already exists", "Tab2",
         "Additional safety"},
        {"the own name in other letter case", 3, "TAB4", "", "TAB4", "Mode"},
        {"an empty name is refused", 4, "", "Tab should have name", "Tab5", "Advanced options"},
    };
    for (const auto& C : Cases) {
        TdobImageTab* Page = Pages[size_t(C.Tab)];
        EXPECT_EQ(Page->SetTabName(C.NewName), C.Refusal) << C.Label;
        EXPECT_EQ(Page->TabName(), C.Name) << C.Label;
        EXPECT_EQ(Page->Caption(), C.Caption) << C.Label;
    }
    QString Error;
    EXPECT_EQ(Control->TabList().TabByName(QStringLiteral("scan"), &Error), Pages[2]);
    EXPECT_EQ(Control->TabList().TabByName(QStringLiteral("Tab9"), &Error), nullptr);
    EXPECT_EQ(Error, QStringLiteral("Tab \"Tab9\" not found"));
    TdobImageTab Twin(QStringLiteral("Tab8"));
    EXPECT_EQ(Twin.SetTabControl(Control), QStringLiteral("Tab with name \"Tab8\" already exists"));
    EXPECT_EQ(Control->TabCount(), 8);
}

TEST_F(ImageTabControlTest, HidingTheActiveTabActivatesTheFirstVisibleOne) {
    Show();
    Control->SetTabIndex(4);
    // With page 0 hidden beforehand, the fallback has to search for a visible page; simply
    // choosing index 0 would fail below.
    Pages[0]->SetTabVisible(false);
    EXPECT_EQ(Control->TabIndex(), 4) << "hiding another tab changes nothing";
    Changes = 0;
    Pages[4]->SetTabVisible(false);
    EXPECT_EQ(Control->ActiveTab(), Pages[1]);
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(Pages[1]->isVisible());
    EXPECT_FALSE(Pages[4]->isVisible());
    EXPECT_EQ(Control->VisibleTabFirst(), Pages[1]);
    Pages[1]->SetTabVisible(true);
    EXPECT_EQ(Pages[1]->State(), itsActive) << "showing a shown tab keeps it active";
    // Coming back does not restore the active state, which page 1 now holds.
    Pages[4]->SetTabVisible(true);
    EXPECT_EQ(Pages[4]->State(), itsNormal);
}

// Disabling acts like hiding: the first page takes over, and enabling again gives back only the
// normal state.
TEST_F(ImageTabControlTest, DisablingTheActiveTabMovesOn) {
    Show();
    Control->SetTabIndex(3);
    Pages[3]->SetEnabled(false);
    EXPECT_FALSE(Pages[3]->Enabled());
    EXPECT_EQ(Control->ActiveTab(), Pages[0]);
    Pages[3]->SetEnabled(true);
    EXPECT_EQ(Pages[3]->State(), itsNormal);
}

TEST_F(ImageTabControlTest, ATabOfAnotherInterfaceTypeIsNeitherShownNorHit) {
    Pages[2]->SetGUITypes({guiAdvanced});
    EXPECT_FALSE(Pages[2]->TabVisible());
    EXPECT_EQ(Pages[2]->State(), itsNormal) << "keeps its state";
    Show();
    Grab();
    // Pages 0 and 1 stand before it: 8 + 2 × 78 = 164. Page 2 takes no room, so one step of 78
    // from the centre of page 1 lands on page 3.
    EXPECT_EQ(Pages[3]->TabRect().left(), 8 + 2 * (70 + 8)) << "painting skips it";
    const QPoint Centre = Pages[1]->TabRect().center();
    EXPECT_EQ(Control->TabAt(Centre + QPoint(78, 0)), Pages[3]);
    Control->SetGUIType(guiAdvanced);
    EXPECT_TRUE(Pages[2]->TabVisible());
}

TEST_F(ImageTabControlTest, NothingIsPaintedWhenTooLargeOrUnderAHiddenAncestor) {
    Control->resize(9000, 100);
    Show();
    Grab();
    EXPECT_TRUE(Control->LBitmap().isNull()) << "9000 pixels wide";
    Control->resize(300, 100);
    Grab();
    EXPECT_EQ(Control->LBitmap().size(), QSize(300, 100));

    // Starts afresh, because the control above already holds a 300 × 100 bitmap.
    Build();
    auto* Middle = new QWidget(Window.get());
    // Two widgets separate the window from the control so that the hidden one is not its direct
    // parent. Checking the parent alone would miss it.
    auto* Inner = new QWidget(Middle);
    Control->setParent(Inner);
    // QWidget::setParent leaves a widget hidden, so without this call the control itself would be
    // hidden too.
    Control->show();
    Middle->hide();
    Show();
    Control->grab();
    EXPECT_TRUE(Control->LBitmap().isNull()) << "the grandparent is hidden";
    Middle->show();
    Control->grab();
    EXPECT_FALSE(Control->LBitmap().isNull());
}

TEST_F(ImageTabControlTest, CtrlTabAndCtrlShiftTabSwitchPages) {
    Show();
    // Focus needs an active window and processed events before the first key is sent.
    Window->activateWindow();
    Edits[0]->setFocus();
    QApplication::processEvents();
    QTest::keyClick(Edits[0], Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Control->TabIndex(), 1);
    EXPECT_TRUE(Pages[1]->isVisible());
    EXPECT_FALSE(Pages[0]->isVisible());
    QWidget* Focused = Window->focusWidget();
    EXPECT_EQ(Focused, Edits[1]) << "the new page's first control takes the focus";
    // Qt usually reports Shift+Tab as Key_Backtab, while the next step sends Key_Tab with Shift;
    // both must go back. Control stands in for a null focus widget because EXPECT_EQ lets the test
    // run on.
    QTest::keyClick(Focused ? Focused : Control, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Control->TabIndex(), 0);
    QTest::keyClick(Control, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Control->TabIndex(), 7) << "from the first page back to the last";
    const int Before = Control->TabIndex();
    QTest::keyClick(Edits[7], Qt::Key_Tab);
    EXPECT_EQ(Control->TabIndex(), Before) << "a plain Tab moves the focus only";
}

// The time between press and release decides: 100 ms counts as a click, 400 ms does not. The
// release must clear the pressed state even when no tab is activated.
TEST_F(ImageTabControlTest, AShortClickActivatesATabAndAHeldPressDoesNot) {
    Show();
    Grab();
    const QPoint Third = Pages[2]->TabRect().center();
    QTest::mousePress(Control, Qt::LeftButton, Qt::NoModifier, Third);
    TestClock().Advance(100);
    QTest::mouseRelease(Control, Qt::LeftButton, Qt::NoModifier, Third);
    EXPECT_EQ(Control->TabIndex(), 2);

    const QPoint Fifth = Pages[4]->TabRect().center();
    QTest::mousePress(Control, Qt::LeftButton, Qt::NoModifier, Fifth);
    TestClock().Advance(400);
    QTest::mouseRelease(Control, Qt::LeftButton, Qt::NoModifier, Fifth);
    EXPECT_EQ(Control->TabIndex(), 2) << "held for 400 ms";
    EXPECT_FALSE(Control->MouseIsDown());
}

TEST_F(ImageTabControlTest, HoveringATabMakesItHot) {
    Show();
    Grab();
    QMouseEvent Move(QEvent::MouseMove, QPointF(Pages[3]->TabRect().center()), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once and does not depend on the real cursor, so the state can be
    // checked directly afterwards.
    QApplication::sendEvent(Control, &Move);
    EXPECT_EQ(Control->HotTab(), Pages[3]);
    EXPECT_EQ(Pages[3]->State(), itsHot);
    QMouseEvent Other(QEvent::MouseMove, QPointF(Pages[5]->TabRect().center()), QPointF(), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Control, &Other);
    EXPECT_EQ(Pages[3]->State(), itsNormal);
    EXPECT_EQ(Pages[5]->State(), itsHot);
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Control, &Leave);
    EXPECT_EQ(Control->HotTab(), nullptr);
    EXPECT_EQ(Pages[5]->State(), itsNormal);
}

// Fading in and fading out are ordered differently. On entering hot the state changes first and
// the background then fades in. On leaving, the tab stays hot while its background fades out, with
// the new state parked in StateDelayed until the effect ends. Four frames take about 30 ms, so 50
// ms covers each run.
TEST_F(ImageTabControlTest, ABackgroundEffectHoldsTheNewStatePendingUntilItEnds) {
    TdobImageTab* Page = Pages[3];
    TdobImagePicture& Hot = Page->BackgroundHot();
    LoadPicture(Hot, TileImage(Qt::yellow, Qt::black));
    Hot.SetEffectFrameCount(4);
    Hot.SetEffectPercentStep(25);
    Hot.SetEffectEnabled(true);
    Page->StateSet(itsHot);
    EXPECT_EQ(Page->State(), itsHot) << "the hot background fades in after the change";
    EXPECT_TRUE(Hot.EffectRunning());
    TestClock().Advance(50);
    EXPECT_FALSE(Hot.EffectRunning());
    EXPECT_EQ(Page->StateDelayed(), itsNone);

    Page->StateSet(itsNormal);
    EXPECT_EQ(Page->State(), itsHot) << "the hot background fades out first";
    EXPECT_EQ(Page->StateDelayed(), itsNormal);
    EXPECT_TRUE(Hot.EffectRunning());
    TestClock().Advance(50);
    EXPECT_EQ(Page->State(), itsNormal);
    EXPECT_EQ(Page->StateDelayed(), itsNone);
    EXPECT_FALSE(Hot.EffectRunning());
}

// The decoration's background is handed to the tabs in the list when it is loaded; it is not
// looked up later, so a tab added afterwards has none.
TEST_F(ImageTabControlTest, ADecorationBackgroundReachesTheTabsPresent) {
    LoadPicture(Control->TabDecorationHot().Background(), TileImage(Qt::yellow, Qt::black));
    for (TdobImageTab* Page : Pages) EXPECT_EQ(Page->BackgroundHot().PictureBitmap().size(), QSize(24, 24));
    TdobImageTab Late(QStringLiteral("Late"));
    Late.SetTabControl(Control);
    EXPECT_TRUE(Late.BackgroundHot().PictureBitmap().isNull()) << "a tab added later keeps its own";
    // Late is a local object and the control outlives it, so it is taken out before it goes out of
    // scope.
    Late.SetTabControl(nullptr);
}

TEST_F(ImageTabControlTest, ProbesOfTheModifiedMarkAndAnAlphaGlyph) {
    Decorate();
    Pages[1]->SetModified(true);
    QImage Half(20, 20, QImage::Format_ARGB32);
    Half.fill(qRgba(255, 0, 0, 128));
    LoadPicture(Pages[6]->Glyph(), Half);
    Show();
    const QImage Shot = Grab();
    // The mark is drawn 4 pixels in from the tab's corner. Its red runs from (1, 1) to (8, 8), so
    // its own pixel (0, 0) lets the white show through. Offset 5 on the unmodified tab is the same
    // first red pixel, 4 + 1.
    const QPoint Mark = Pages[1]->TabRect().topLeft() + QPoint(4, 4);
    EXPECT_EQ(QColor(Shot.pixel(Mark + QPoint(1, 1))), QColor(220, 0, 0)) << "the mark's first red pixel";
    EXPECT_EQ(QColor(Shot.pixel(Mark + QPoint(8, 8))), QColor(220, 0, 0)) << "the mark's last red pixel";
    EXPECT_EQ(QColor(Shot.pixel(Mark)), QColor(Qt::white)) << "its transparent rim";
    EXPECT_NE(QColor(Shot.pixel(Pages[2]->TabRect().topLeft() + QPoint(5, 5))), QColor(220, 0, 0))
        << "no mark on an unmodified tab";

    // The glyph sits centred in the glyph rectangle above the caption.
    const QRect R = Pages[6]->TabRect();
    QRect Client = R, TextRect, GlyphRect;
    // Repeats the layout calculation for this tab to find where its glyph was painted, so the
    // arguments have to match the control's settings.
    GlyphTextRectsCalc(Control->font(), Pages[6]->Caption(), Pages[6]->Glyph().PictureBitmap(), glGlyphTop,
                       false, true, 4, 0, 0, 0, Control->TabBorderSpace(), Client, TextRect, GlyphRect);
    // The glyph is 20 high, so 10 down is its middle and 21 is already below it. Red at alpha 128
    // over white leaves 255 - 128 = 127 in green and blue.
    const QPoint Centre(GlyphRect.x() + GlyphRect.width() / 2, GlyphRect.y() + 10);
    const QColor Blend(Shot.pixel(Centre));
    EXPECT_EQ(Blend.red(), 255);
    EXPECT_NEAR(Blend.green(), 127, 2) << "half red over the white control";
    EXPECT_NEAR(Blend.blue(), 127, 2);
    EXPECT_EQ(QColor(Shot.pixel(Centre.x(), GlyphRect.y() + 21)), QColor(Qt::white)) << "below the glyph";
}

TEST_F(ImageTabControlTest, TheTabLineRunsBelowTheStrip) {
    Control->SetTabsLineColor(TColor(0x0000FF));  // red
    Show();
    const QImage Shot = Grab();
    // Margin, strip and margin fill the rows up to TabHeight + 15, so the line lies at + 16 and,
    // being one pixel thick, is gone at + 17.
    const int y = Control->TabHeight() + 16;
    EXPECT_EQ(QColor(Shot.pixel(3, y)), QColor(Qt::red));
    EXPECT_EQ(QColor(Shot.pixel(Control->width() - 2, y)), QColor(Qt::red));
    EXPECT_NE(QColor(Shot.pixel(3, y + 1)), QColor(Qt::red));
}

TEST_F(ImageTabControlTest, ClearingFreesThePages) {
    // A QPointer turns null when its object is destroyed, which a raw pointer cannot show. After
    // Clear the entries in Pages dangle and must not be used.
    QPointer<TdobImageTab> Page = Pages[3];
    Control->TabList().Clear();
    EXPECT_EQ(Control->TabCount(), 0);
    EXPECT_TRUE(Page.isNull());
    EXPECT_EQ(Control->TabIndex(), -1);
    // With no tabs there is no count to wrap by, so shifting must leave -1 alone.
    Control->TabIndexShift(1);
    EXPECT_EQ(Control->TabIndex(), -1);
}

TEST_F(ImageTabControlTest, TheDesignerHookHearsOfListChanges) {
    struct TDesigner : TdobImageTabControlDesignerBase {
        using TdobImageTabControlDesignerBase::TdobImageTabControlDesignerBase;
        int Updates = 0;
        void TabsUpdatedEvent() override { ++Updates; }
    };
    {
        // The designer registers with the control when constructed and withdraws when destroyed,
        // so the inner scope lets both be checked. One move and one rename make two updates.
        TDesigner Designer(Control);
        EXPECT_EQ(Control->Designer(), &Designer);
        Control->TabList().TabIndexSet(Pages[0], 3);
        Pages[1]->SetTabName(QStringLiteral("Renamed"));
        EXPECT_EQ(Designer.Updates, 2);
    }
    EXPECT_EQ(Control->Designer(), nullptr);
}

TEST_F(ImageTabControlTest, ScreenshotOfATopStrip) {
    Build(itpTop, QSize(553, 260));
    Decorate();
    Control->SetTabIndex(2);
    Pages[5]->SetModified(true);
    Show();
    Grab();
    QMouseEvent Move(QEvent::MouseMove, QPointF(Pages[1]->TabRect().center()), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Control, &Move);
    // Eight tiles of 70 with gaps of 8 end at 624, beyond the 553 available. Shifted by -60 they
    // still end at 564, so tabs are cut off at both ends and both buttons appear.
    Control->TabScrollDecoration().SetScrollShift(-60);
    const QImage Shot = Grab();
    EXPECT_EQ(Pages[1]->State(), itsHot);
    EXPECT_FALSE(Control->TabScrollDecoration().ButtonNextRect().isEmpty());
    EXPECT_FALSE(Control->TabScrollDecoration().ButtonPrevRect().isEmpty());
    EXPECT_FALSE(SaveScreenshot(*Control, QStringLiteral("image_tabs")).isEmpty());
    // The next button shows its arrow, centred.
    const QRect Next = Control->TabScrollDecoration().ButtonNextRect();
    EXPECT_EQ(QColor(Shot.pixel(Next.center() + QPoint(-1, 0))), QColor(30, 60, 140));
}

TEST_F(ImageTabControlTest, ScreenshotOfALeftStrip) {
    Build(itpLeft, QSize(420, 330));
    Decorate();
    Control->SetTabIndex(1);
    Show();
    Grab();
    Control->TabScrollDecoration().SetScrollShift(-60);
    const QImage Shot = Grab();
    const QRect Next = Control->TabScrollDecoration().ButtonNextRect();
    // Stops the test on an empty rectangle, since the pixel probe below would then mean nothing.
    ASSERT_FALSE(Next.isEmpty());
    EXPECT_EQ(Next.width(), Control->TabWidth());
    EXPECT_GT(Control->TabHeight(), 70) << "side tiles are as high as their content";
    EXPECT_EQ(Next.height(), 16);
    // Turned a quarter, the right-pointing arrow points down: its tip row is
    // a single pixel wide, its base row spans the arrow.
    const QPoint C = Next.center();
    // With the tip pointing down, the wide part lies above the centre, so two rows up must still
    // be arrow colour.
    EXPECT_EQ(QColor(Shot.pixel(C.x(), C.y() - 2)), QColor(30, 60, 140));
    EXPECT_FALSE(SaveScreenshot(*Control, QStringLiteral("image_tabs_left")).isEmpty());
}

}  // namespace
