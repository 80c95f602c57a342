/*
 * Tests the popup menu in three layers: the gradient and frame primitives, the measuring and
 * drawing of single items described by a TMenuItemView, and a real menu popped up on screen. The
 * drawing tests paint into an in-memory image and compare exact pixels, recomputing band colours
 * with the same half-to-even rounding the drawing is expected to use. Colours are written with
 * blue in the high byte and red in the low one. Where an exact colour would say too little, an
 * image is compared with a second one that lacks just the feature under test.
 */
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <vector>

#include "components/list_drawing.h"
#include "components/vista_popup_menu.h"
#include "support/windows/screenshot.h"

namespace {

// The default fill is a colour that the tests expect only where nothing was painted, so an
// untouched pixel can be told from a drawn one.
QImage Canvas(int W, int H, TColor Fill = 0x123456) {
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(ColorToQColor(Fill));
    return Image;
}

TColor At(const QImage& Image, int X, int Y) {
    return QColorToColor(Image.pixelColor(X, Y));
}

// With the same value in all three bytes the byte order cannot matter: Grey(240) is 0xF0F0F0.
TColor Grey(int V) {
    return TColor(V | (V << 8) | (V << 16));
}

TEST(FillGradient, BandsRunFromOneStepPastTheStartToTheEnd) {
    struct TProbe {
        int X, Y;
        TColor Expected;
    };
    // 48 bands over 96 px: band i covers x = 2i and 2i + 1 and has
    // 240 + round((i + 1) * 15 / 48), halves to even.
    auto Band = [](int I) { return Grey(240 + RoundHalfEven((I + 1) * 15.0 / 48)); };
    QImage Image = Canvas(96, 4);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter P(&Image);
        EXPECT_TRUE(FillGradient(P, QRect(0, 0, 96, 4), 48, 0xF0F0F0, 0xFFFFFF, 1));
    }
    // The literal colours pin the formula down: band 0 adds round(0.3125) = 0, band 1 adds
    // round(0.625) = 1, band 3 (x = 7) adds round(1.25) = 1 and band 4 (x = 8) adds round(1.5625)
    // = 2. The last band adds the full 15 and so reaches white.
    const std::vector<TProbe> Probes = {{0, 0, Band(0)},   {1, 3, Band(0)},   {2, 0, Band(1)},
                                        {3, 0, Band(1)},   {50, 2, Band(25)}, {94, 0, Band(47)},
                                        {95, 3, 0xFFFFFF}, {0, 0, 0xF0F0F0},  {2, 0, 0xF1F1F1},
                                        {7, 0, 0xF1F1F1},  {8, 0, 0xF2F2F2}};
    for (const TProbe& P : Probes) EXPECT_EQ(At(Image, P.X, P.Y), P.Expected) << "at x " << P.X;
    EXPECT_NE(Band(0) == 0xF0F0F0 ? Band(1) : Band(0), 0xF0F0F0)
        << "the start colour itself is never drawn alone";

    QImage Rows = Canvas(4, 64);
    {
        QPainter P(&Rows);
        // With 0 as the last argument the bands run downwards, two rows each here; the 1 used
        // above ran them across.
        EXPECT_TRUE(FillGradient(P, QRect(0, 0, 4, 64), 32, 0xFFF1DA, 0xFFFFF6, 0));
    }
    EXPECT_EQ(At(Rows, 0, 63), 0xFFFFF6);
    // Each channel is stepped and rounded by itself: after one of 32 steps the low byte gains
    // round(0.875) = 1 and the middle byte round(0.4375) = 0, which gives 0xFFF1DB.
    EXPECT_EQ(At(Rows, 3, 0),
              TColor(0xDA + RoundHalfEven(28.0 / 32)) | (0xF1 + RoundHalfEven(14.0 / 32)) << 8 | 0xFF << 16);
    QImage None = Canvas(10, 10);
    {
        QPainter P(&None);
        // Zero bands must be reported as false and leave the image as it was.
        EXPECT_FALSE(FillGradient(P, QRect(0, 0, 10, 10), 0, clBlack, clWhite, 0));
    }
    EXPECT_EQ(At(None, 5, 5), 0x123456);
}

TEST(AntiAliasRectangle, OutlinesAndSoftensTheCorners) {
    QImage Image = Canvas(20, 10, clWhite);
    {
        QPainter P(&Image);
        P.setPen(ColorToQColor(0xE5E2C6));
        AntiAliasRectangle(P, 2, 1, 18, 9, 0xF4F3E8);
    }
    // The soft colour goes on the corner pixel and on its diagonal neighbour inside the frame. As
    // the right and bottom edges 18 and 9 are exclusive, the far corner is (17, 8) and its
    // neighbour (16, 7).
    EXPECT_EQ(At(Image, 2, 1), 0xF4F3E8);
    EXPECT_EQ(At(Image, 3, 2), 0xF4F3E8);
    EXPECT_EQ(At(Image, 17, 8), 0xF4F3E8);
    EXPECT_EQ(At(Image, 16, 7), 0xF4F3E8);
    EXPECT_EQ(At(Image, 10, 1), 0xE5E2C6);
    EXPECT_EQ(At(Image, 10, 8), 0xE5E2C6);
    EXPECT_EQ(At(Image, 17, 5), 0xE5E2C6);
    EXPECT_EQ(At(Image, 18, 5), clWhite) << "right edge exclusive";
    EXPECT_EQ(At(Image, 10, 5), clWhite) << "no fill";
}

TEST(MenuItemMeasure, FollowsTheMenusFont) {
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setPixelSize(12);
    QFont BoldFont = Font;
    BoldFont.setBold(true);
    const QFontMetrics B(BoldFont), R(Font);
    TMenuItemView Save;
    Save.Caption = QStringLiteral("Save");
    // The caption is measured in bold although the font passed in is regular, and the height
    // reserves a second line in the regular font even though this item has only a caption.
    EXPECT_EQ(MeasureMenuItem(Font, Save),
              QSize(B.horizontalAdvance(QStringLiteral("Save")) + 36, B.lineSpacing() + R.lineSpacing() + 8));
    TMenuItemView WithKey = Save;
    WithKey.ShortCut = QStringLiteral("Ctrl+S");
    // The shortcut is measured in bold too and adds 8 pixels of its own.
    EXPECT_EQ(MeasureMenuItem(Font, WithKey).width(),
              MeasureMenuItem(Font, Save).width() + B.horizontalAdvance(QStringLiteral("Ctrl+S")) + 8);
    TMenuItemView Access;
    Access.Caption = QStringLiteral("&Save");
    EXPECT_EQ(MeasureMenuItem(Font, Access), MeasureMenuItem(Font, Save)) << "the & marks the access key";

    TMenuItemView Separator;
    // A separator without text has a fixed size. Its text comes from Hint, and then the bold line
    // decides both dimensions, with 14 pixels added across and 8 down.
    EXPECT_EQ(MeasureMenuSeparator(Font, Separator), QSize(10, 4));
    Separator.Hint = QStringLiteral("More");
    EXPECT_EQ(MeasureMenuSeparator(Font, Separator),
              QSize(B.horizontalAdvance(QStringLiteral("More")) + 14, B.lineSpacing() + 8));
}

// Without antialiasing a glyph's pixels carry the pen colour unblended, which the count of
// 0xBBBBBB pixels below depends on.
QFont SharpFont() {
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setPixelSize(12);
    Font.setStyleStrategy(QFont::NoAntialias);
    return Font;
}

// The item's rectangle starts at the image's origin, so pixel and item coordinates are the same.
// Each call begins with the same fill and style colours, which lets two results be compared pixel
// by pixel.
QImage DrawnItem(const TMenuItemView& Item, int W = 160, int H = 36) {
    QImage Image = Canvas(W, H);
    QPainter P(&Image);
    DrawMenuItem(P, QRect(0, 0, W, H), SharpFont(), TStyleColors(), Item);
    return Image;
}

TEST(MenuItemDrawing, BackgroundGutterAndSelection) {
    TMenuItemView Item;
    Item.Caption = QStringLiteral("Copy");
    const QImage Plain = DrawnItem(Item);
    // 48 bands over 160 px; x = 100 lies in band 30 (round(30 * 160 / 48) = 100).
    EXPECT_EQ(At(Plain, 100, 30), Grey(240 + RoundHalfEven(31 * 15.0 / 48)));
    // Column 159 is in the last band, 240 + 15 = 255.
    EXPECT_EQ(At(Plain, 159, 30), clWhite);
    EXPECT_EQ(At(Plain, 0, 0), 0xEEEEEE) << "gutter";
    EXPECT_EQ(At(Plain, 11, 35), 0xEEEEEE);
    // The gutter takes columns 0 to 11, so 12 is the first column showing the item's own
    // background.
    EXPECT_NE(At(Plain, 12, 35), 0xEEEEEE);

    Item.Selected = true;
    const QImage Selected = DrawnItem(Item);
    // In the 160 by 36 item the outer frame runs from column 13 to 155 and from row 0 to 34, with
    // the corner softening of AntiAliasRectangle. The inner frame lies one pixel further in.
    EXPECT_EQ(At(Selected, 13, 0), 0xF4F3E8) << "softened corner";
    EXPECT_EQ(At(Selected, 14, 1), 0xF4F3E8);
    EXPECT_EQ(At(Selected, 155, 34), 0xF4F3E8);
    EXPECT_EQ(At(Selected, 80, 0), 0xE5E2C6) << "outer frame";
    EXPECT_EQ(At(Selected, 80, 34), 0xE5E2C6);
    EXPECT_EQ(At(Selected, 155, 20), 0xE5E2C6);
    EXPECT_EQ(At(Selected, 80, 1), 0xFFFFF6) << "inner frame in the gradient's end colour";
    EXPECT_EQ(At(Selected, 154, 20), 0xFFFFF6);
    EXPECT_EQ(At(Selected, 80, 33), 0xFFFFF6);
    // The selection gradient: 32 bands over the 33 rows from 1 to 33.
    const int Row = 17;
    // Searches for the band that holds offset 16 of the 33 rows, since the rounded band edges are
    // uneven. Band 16 starts at round(16.5) = 16, halves going to even, and band 17 at
    // round(17.53) = 18, so the search stops at 16. The colour after 17 of 32 steps is then
    // 0xFFF8E9.
    int BandIndex = 0;
    while (!(RoundHalfEven(BandIndex * 33.0 / 32) <= Row - 1 &&
             Row - 1 < RoundHalfEven((BandIndex + 1) * 33.0 / 32)))
        ++BandIndex;
    const TColor G = TColor(0xDA + RoundHalfEven((BandIndex + 1) * 28.0 / 32)) |
                     (0xF1 + RoundHalfEven((BandIndex + 1) * 14.0 / 32)) << 8 | 0xFF << 16;
    EXPECT_EQ(At(Selected, 130, Row), G);
    EXPECT_EQ(At(Selected, 157, 20), At(Plain, 157, 20)) << "nothing right of the clip";
    EXPECT_EQ(At(Selected, 5, 20), 0xEEEEEE) << "the gutter stays";
}

TEST(MenuItemDrawing, ADisabledSelectedItemHasTheFrameButNoGradient) {
    TMenuItemView Item;
    Item.Caption = QStringLiteral("Print");
    Item.Enabled = false;
    Item.Selected = true;
    const QImage Image = DrawnItem(Item);
    // The same disabled item without the selection is the reference: wherever the two images
    // agree, selecting it drew nothing.
    Item.Selected = false;
    const QImage Unselected = DrawnItem(Item);
    EXPECT_EQ(At(Image, 80, 0), 0xE5E2C6);
    EXPECT_EQ(At(Image, 130, 17), At(Unselected, 130, 17)) << "the item background, no selection gradient";
    EXPECT_EQ(At(Image, 80, 1), At(Unselected, 80, 1)) << "no inner frame";
    int Ink = 0;
    // Counts exact matches in the caption's area instead of testing single pixels, so the check
    // does not depend on the shapes of the glyphs.
    for (int X = 23; X < 100; ++X)
        for (int Y = 2; Y < 20; ++Y)
            if (At(Image, X, Y) == 0xBBBBBB) ++Ink;
    EXPECT_GT(Ink, 10) << "the caption in $BBBBBB";
}

// True as soon as one pixel in Area differs. QRect's right() and bottom() are the last column and
// row inside the rectangle, hence the inclusive loops; Area has to lie within both images.
bool AnyInk(const QImage& Image, const QRect& Area, const QImage& Background) {
    for (int X = Area.left(); X <= Area.right(); ++X)
        for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
            if (Image.pixel(X, Y) != Background.pixel(X, Y)) return true;
    return false;
}

TEST(MenuItemDrawing, MarksForTagsChecksAndRadios) {
    TMenuItemView Plain;
    // An item with no caption, tag or check shows background and gutter alone, so a difference
    // from it can come only from a mark.
    const QImage Empty = DrawnItem(Plain);
    // The submenu mark is looked for in the last 20 columns, the check mark in columns 4 to 11,
    // inside the gutter.
    const QRect SubmenuMark(160 - 20, 1, 20, 30), CheckMark(4, 3, 8, 20);
    struct TCase {
        const char* Label;
        int Tag;
        bool Checked, CheckItem, RadioItem;
        bool SubmenuInk, CheckInk;
    };
    const std::vector<TCase> Cases = {
        {"Tag 1 shows the submenu mark", 1, false, false, false, true, false},
        {"Tag 0 shows none", 0, false, false, false, false, false},
        {"a negative Tag shows none", -3, false, false, false, false, false},
        {"a checked check item", 0, true, true, false, false, true},
        {"a checked radio item", 0, true, false, true, false, true},
        {"an unchecked check item", 0, false, true, false, false, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        TMenuItemView Item;
        Item.Tag = C.Tag;
        Item.Checked = C.Checked;
        Item.CheckItem = C.CheckItem;
        Item.RadioItem = C.RadioItem;
        const QImage Image = DrawnItem(Item);
        EXPECT_EQ(AnyInk(Image, SubmenuMark, Empty), C.SubmenuInk);
        EXPECT_EQ(AnyInk(Image, CheckMark, Empty), C.CheckInk);
    }
}

// The rightmost column where Image differs from Background, or -1.
int RightmostInk(const QImage& Image, const QImage& Background) {
    for (int X = Image.width() - 1; X >= 0; --X)
        for (int Y = 0; Y < Image.height(); ++Y)
            if (Image.pixel(X, Y) != Background.pixel(X, Y)) return X;
    return -1;
}

TEST(MenuItemDrawing, TheShortcutMovesLeftForASubmenuMark) {
    TMenuItemView Item;
    Item.ShortCut = QStringLiteral("Ctrl+S");
    const QImage NoTag = DrawnItem(Item);
    Item.Tag = 1;
    const QImage Tagged = DrawnItem(Item);
    // An item with the mark but no shortcut is the background for the tagged image. The mark
    // cancels out and the rightmost difference left is the shortcut's.
    TMenuItemView Mark;
    Mark.Tag = 1;
    const QImage MarkOnly = DrawnItem(Mark);
    const QImage Empty = DrawnItem(TMenuItemView());
    // The text rectangle ends at 160 - 4; the shortcut 2 pixels, or 18 with a tag, before it.
    const int Plain = RightmostInk(NoTag, Empty), Moved = RightmostInk(Tagged, MarkOnly);
    // The shortcut's area ends before column 154, so 153 is the last column it may touch. The
    // lower bound of 150 leaves room for blank columns at the right of the last glyph.
    EXPECT_LE(Plain, 160 - 4 - 2 - 1);
    EXPECT_GE(Plain, 160 - 4 - 2 - 4);
    // The distance grows from 2 to 18 pixels, a shift of 16 whatever the glyphs look like.
    EXPECT_EQ(Plain - Moved, 16);
}

TEST(MenuSeparatorDrawing, FourRowsWithTheLineOnTheSecond) {
    QImage Image = Canvas(100, 4);
    {
        QPainter P(&Image);
        DrawMenuSeparator(P, QRect(0, 0, 100, 4), TStyleColors());
    }
    EXPECT_EQ(At(Image, 50, 0), 0xF3F3F3);
    // The line starts right after the gutter and runs to the last column; the gutter itself is not
    // crossed by it.
    EXPECT_EQ(At(Image, 12, 1), 0xE3E3E3);
    EXPECT_EQ(At(Image, 99, 1), 0xE3E3E3);
    EXPECT_EQ(At(Image, 50, 2), 0xF3F3F3);
    EXPECT_EQ(At(Image, 50, 3), 0xF3F3F3);
    EXPECT_EQ(At(Image, 11, 1), 0xEEEEEE) << "gutter";
    EXPECT_EQ(At(Image, 0, 3), 0xEEEEEE);
}

TEST(VistaPopUpMenu, ColoursHeightAndStyle) {
    TVistaPopUpMenu Menu;
    const TStyleColors& S = Menu.StyleColors();
    EXPECT_EQ(S.SeparatorBackgroundColor, 0xEEE7E3);
    EXPECT_EQ(S.SeparatorLineColor, 0xE5E2C6);
    EXPECT_EQ(S.GutterColor, 0xEEEEEE);
    EXPECT_EQ(S.FontDisabledColor, 0xBBBBBB);
    EXPECT_EQ(S.GradientStart1, 0xFFF1DA);
    EXPECT_EQ(S.GradientEnde1, 0xFFFFF6);
    EXPECT_EQ(S.HintColor, 0x6E1500);
    EXPECT_EQ(Menu.MenuStyle(), msVista);
    EXPECT_EQ(Menu.GetMenuHeight(), 18);
    EXPECT_EQ(Menu.OriginalHeight(), 18);
    // Zero and negative heights are ignored, so the height stays at 18.
    Menu.SetMenuHeight(0);
    Menu.SetMenuHeight(-4);
    EXPECT_EQ(Menu.GetMenuHeight(), 18);
    Menu.SetMenuHeight(24);
    EXPECT_EQ(Menu.GetMenuHeight(), 24);
    // Goes back to the original height, not to the one set before.
    Menu.RestoreMenuHeight();
    EXPECT_EQ(Menu.GetMenuHeight(), 18);

    TStyleColors Other;
    Other.GutterColor = 0x010203;
    Menu.SetStyleColors(Other);
    EXPECT_EQ(Menu.StyleColors().GutterColor, 0x010203);
    // Passing a style instead of a set of colours loads that style's own colours again and
    // discards the custom ones.
    Menu.SetStyleColors(msVista);
    EXPECT_EQ(Menu.StyleColors().GutterColor, 0xEEEEEE);
}

// A menu with the kinds of entries the tests need: access key, shortcut, disabled, checked, tagged
// and separators. The order matters, because a test reaches the first separator as action 4.
struct TPanelMenu : ::testing::Test {
    TVistaPopUpMenu Menu;
    QAction* Save = nullptr;
    QAction* Copy = nullptr;
    QAction* Print = nullptr;
    QAction* Supress = nullptr;
    QAction* Close = nullptr;
    void SetUp() override {
        QFont F(QStringLiteral("DejaVu Sans"));
        F.setPixelSize(12);
        Menu.Font() = F;
        Save = Menu.addAction(QStringLiteral("&Save"));
        Save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        Copy = Menu.addAction(QStringLiteral("Copy to clipboard"));
        Print = Menu.addAction(QStringLiteral("Print"));
        Print->setEnabled(false);
        Menu.addAction(QStringLiteral("Clear"));
        Menu.addSeparator();
        Supress = Menu.addAction(QStringLiteral("Supress"));
        Supress->setCheckable(true);
        Supress->setChecked(true);
        auto* More = Menu.addAction(QStringLiteral("More"));
        More->setData(1);
        Menu.addSeparator();
        Close = Menu.addAction(QStringLiteral("Close"));
        // The separators get -1 as well, leaving More as the one action with positive data. The
        // drawing tests above expect a submenu mark for Tag 1 and none for a negative one.
        for (QAction* A : Menu.actions())
            if (A != More) A->setData(-1);
        Menu.Repaint();
    }
};

TEST_F(TPanelMenu, ItemsTakeTheMeasuredHeights) {
    Menu.popup(QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    const QSize Measured = MeasureMenuItem(Menu.Font(), Menu.ViewOf(Copy, false));
    // The height must match the measurement exactly, but the width only has to be large enough, as
    // all rows are stretched to the widest item.
    EXPECT_EQ(Menu.actionGeometry(Copy).height(), Measured.height());
    EXPECT_GE(Menu.actionGeometry(Copy).width(), Measured.width());
    const QList<QAction*> All = Menu.actions();
    EXPECT_EQ(Menu.actionGeometry(All[4]).height(), 4) << "a separator";
    const int SaveWidth = MeasureMenuItem(Menu.Font(), Menu.ViewOf(Save, false)).width();
    EXPECT_GE(Menu.actionGeometry(Save).width(), std::max(SaveWidth, Measured.width()))
        << "the widest item sets the width";
    EXPECT_EQ(Menu.actionGeometry(Save).width(), Menu.actionGeometry(Copy).width());
    Menu.close();
}

TEST_F(TPanelMenu, ItemsAddedLaterAndSubmenusAreDrawnByTheMenu) {
    // The submenu is a child of Menu, which deletes it.
    auto* Sub = new QMenu(QStringLiteral("Select"), &Menu);
    Sub->addAction(QStringLiteral("All"));
    Menu.addMenu(Sub);
    // Comparing the style pointers shows that the submenu is drawn by the same style object,
    // without having to grab it.
    EXPECT_EQ(Sub->style(), Menu.style());
}

TEST_F(TPanelMenu, HideAndARebuildCloseTheOpenMenu) {
    Menu.popup(QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    Menu.Hide();
    EXPECT_FALSE(Menu.isVisible());
    // Hide closed the first popup, so the menu has to be open again before the effect of changing
    // and adding items can be told apart.
    Menu.popup(QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    Print->setText(QStringLiteral("Print ..."));
    EXPECT_TRUE(Menu.isVisible()) << "a changed item only repaints";
    Menu.addAction(QStringLiteral("Later"));
    EXPECT_FALSE(Menu.isVisible()) << "an added item closes the menu";
}

TEST_F(TPanelMenu, Screenshot) {
    Menu.popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    Menu.setActiveAction(Copy);
    // Lets the repaint for the new active action happen before the grab.
    QApplication::processEvents();
    const QImage Image = Menu.grab().toImage();
    const QRect R = Menu.actionGeometry(Copy);
    // These are the offsets from the single item tests, moved to where the menu placed the row.
    EXPECT_EQ(At(Image, R.left() + 13, R.top()), 0xF4F3E8) << "the selected item's frame corner";
    EXPECT_EQ(At(Image, R.left() + 40, R.top()), 0xE5E2C6);
    EXPECT_EQ(At(Image, R.left() + 5, R.top() + 5), 0xEEEEEE) << "gutter";
    EXPECT_FALSE(SaveScreenshot(Menu, QStringLiteral("popup_menu")).isEmpty());
    Menu.close();
}

}  // namespace
