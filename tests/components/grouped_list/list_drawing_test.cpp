/*
 * Checks the drawing helpers by painting onto small in-memory images and reading single pixels
 * back. Gauges are tested in two stages: GaugeParts() turns a rectangle, a position and settings
 * into coloured rectangles that are compared exactly, and DrawGauge() is then probed at pixels
 * that follow from that layout. Colours go in as TColor, with red in the lowest byte, and are
 * compared as QColor, so 0x0000FF appears as red.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <functional>
#include <string>
#include <vector>

#include "components/list_drawing.h"

namespace {

// One gauge part reduced to its horizontal extent and colour. The defaulted comparison lets whole
// vectors be compared, which also fixes the order and number of the parts.
struct TSpan {
    int Start;  // pixels from the bar's outer edge
    int Length;
    TColor Color;
    friend bool operator==(const TSpan&, const TSpan&) = default;
};

// Lets a failed comparison print readable spans. The stream goes back to decimal at the end;
// otherwise the numbers of the next span would come out in hexadecimal.
std::ostream& operator<<(std::ostream& Out, const TSpan& S) {
    return Out << "{" << S.Start << ", " << S.Length << ", " << std::hex << S.Color << std::dec << "}";
}

struct TGaugeCase {
    const char* Label;
    int BarLength;  // B: the outer length less the frame
    int Position;
    // May be empty (nullptr in the table), which leaves the default settings: a smooth bar without
    // stacking.
    std::function<void(TGaugeSettings&)> Setup;
    std::vector<TSpan> Expected;
};

TGaugeSettings Blocks() {
    TGaugeSettings S;
    S.CompletionSmooth = false;
    return S;
}

TEST(DrawGaugeParts, BlocksSmoothPartsAndStackedLevels) {
    const TColor L0 = 0x00FF00, L1 = 0x00FFFF, L2 = 0x53A9FF, L3 = 0x0000FF;
    auto NoBlocks = [](TGaugeSettings& S) { S.CompletionSmooth = false; };
    // Stacked bars show the levels side by side: at 95 %, 70 pixels of level 0, 20 of level 1 and
    // the last 5 in L3, so L2 does not occur. With B 99 the parts are 69.3 to 69, 19.8 to 20 and
    // the remaining 10, which together fill the 99 exactly.
    auto Stacked = [](TGaugeSettings& S) { S.Stacked = true; };
    // Blocks start at 2 and repeat every 9 pixels, 7 filled and 2 empty. At 50 of 100, five blocks
    // use 45 and the remaining 5 give a last block of 4; with no full block before it the length
    // is used whole, as 5 or 8. Halves round to the even neighbour, 2.5 to 2 but 7.5 to 8, so
    // replacing this by rounding half up would break the 2.5 cases.
    const std::vector<TGaugeCase> Cases = {
        {"B 100 at 50 %: five 7-px blocks and one of 4",
         100,
         50,
         NoBlocks,
         {{2, 7, L0}, {11, 7, L0}, {20, 7, L0}, {29, 7, L0}, {38, 7, L0}, {47, 4, L0}}},
        {"B 100 at 5 %: one block of 5", 100, 5, NoBlocks, {{2, 5, L0}}},
        {"B 100 at 1 %: no block", 100, 1, NoBlocks, {}},
        {"B 100 at 11 %: remainder 2 draws no last block", 100, 11, NoBlocks, {{2, 7, L0}}},
        {"B 50 at 5 %: 2.5 rounds to 2", 50, 5, NoBlocks, {{2, 2, L0}}},
        {"B 50 at 15 %: 7.5 rounds to 8", 50, 15, NoBlocks, {{2, 8, L0}}},
        {"smooth B 10 at 25 %: 2.5 rounds to 2", 10, 25, nullptr, {{1, 2, L0}}},
        {"smooth B 30 at 25 %: 7.5 rounds to 8", 30, 25, nullptr, {{1, 8, L0}}},
        {"smooth at 70 % takes level 1", 100, 70, nullptr, {{1, 70, L1}}},
        {"smooth at 95 % takes level 2", 100, 95, nullptr, {{1, 95, L2}}},
        {"smooth at 100 % takes level 3", 100, 100, nullptr, {{1, 100, L3}}},
        {"past 100 % stays inside the frame", 100, 250, nullptr, {{1, 100, L3}}},
        {"position 0 draws no part", 100, 0, nullptr, {}},
        {"stacked at 50 %: level 0 only", 100, 50, Stacked, {{1, 50, L0}}},
        {"stacked at 95 %: three levels", 100, 95, Stacked, {{1, 70, L0}, {71, 20, L1}, {91, 5, L3}}},
        {"stacked at 100 % fills what is left", 99, 100, Stacked, {{1, 69, L0}, {70, 20, L1}, {90, 10, L3}}},
    };
    for (const TGaugeCase& C : Cases) {
        TGaugeSettings S;
        if (C.Setup) C.Setup(S);
        // The frame takes one pixel at each end, so the outer rectangle is two longer than B.
        const QRect R(0, 0, C.BarLength + 2, 12);
        std::vector<TSpan> Got;
        for (const TGaugePart& P : GaugeParts(R, C.Position, S)) {
            Got.push_back({P.Rect.left(), P.Rect.width(), P.Color});
            // Blocks keep one pixel of distance from the frame, rows 2 to 9 of 12; smooth and
            // stacked parts touch it, rows 1 to 10. QRect::bottom() is the last row inside, hence
            // the + 1 for the edge below it.
            const bool Block = !S.CompletionSmooth && !S.Stacked;
            EXPECT_EQ(P.Rect.top(), Block ? 2 : 1) << C.Label;
            EXPECT_EQ(P.Rect.bottom() + 1, Block ? 10 : 11) << C.Label;
        }
        EXPECT_EQ(Got, C.Expected) << C.Label;
    }
}

TEST(DrawGaugeParts, AVerticalBarGrowsUpwardsFromItsBottom) {
    TGaugeSettings S;
    S.Orientation = goVertical;
    // The height of 102 leaves 100 inside the frame, and half of that is 50. The part covers rows
    // 51 to 100, directly above the bottom frame row 101, and columns 11 to 20 between the side
    // frames.
    const auto Parts = GaugeParts(QRect(10, 0, 12, 102), 50, S);
    ASSERT_EQ(Parts.size(), 1u);
    EXPECT_EQ(Parts[0].Rect, QRect(11, 51, 10, 50));
}

// A new QImage has undefined pixels, so it is filled first; white then stands for "not painted" in
// the tests below.
QImage Canvas(QSize Size = {20, 20}) {
    QImage Image(Size, QImage::Format_RGB32);
    Image.fill(Qt::white);
    return Image;
}

TEST(DrawGauge, PositionZeroShowsOnlyFrameAndBackground) {
    QImage Image = Canvas({40, 12});
    {
        // The inner scope ends the painter before pixels are read, so that all its drawing has
        // reached the image.
        QPainter P(&Image);
        TGaugeSettings S = Blocks();
        S.ShowBorder = true;
        S.ShowPercentage = false;
        S.BackgroundColor = 0x00FFFF;  // yellow
        DrawGauge(P, QRect(0, 0, 40, 12), 0, S);
    }
    EXPECT_EQ(Image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(Image.pixelColor(39, 11), QColor(Qt::black));
    EXPECT_EQ(Image.pixelColor(20, 6), QColor(Qt::yellow));
    // This is where the first block would start, so background here shows that position 0 drew
    // none.
    EXPECT_EQ(Image.pixelColor(2, 2), QColor(Qt::yellow));
}

TEST(DrawGauge, SolidBlocksPaintTheirLevelColour) {
    QImage Image = Canvas({102, 12});
    {
        QPainter P(&Image);
        TGaugeSettings S = Blocks();
        // Gradient and text would both change the pixel values; without them a block has one exact
        // colour. The width of 102 gives B 100, so the layout is that of the first case in the
        // parts table.
        S.ShowGradient = false;
        S.ShowPercentage = false;
        DrawGauge(P, QRect(0, 0, 102, 12), 50, S);
    }
    EXPECT_EQ(Image.pixelColor(2, 5), QColor(0, 255, 0)) << "first block";
    // The first block covers columns 2 to 8, so 9 is the first column of the gap.
    EXPECT_EQ(Image.pixelColor(9, 5), QColor(Qt::white)) << "gap after it";
    EXPECT_EQ(Image.pixelColor(50, 5), QColor(0, 255, 0)) << "last block of 4 ends at 50";
    EXPECT_EQ(Image.pixelColor(51, 5), QColor(Qt::white));
}

struct TCheckCase {
    const char* Label;
    TCheckBoxStyle Style;
    int State;
    bool Enabled;
    QPoint Probe;
    QColor Expected;
};

TEST(DrawCheck, PicturesAndDrawnBoxesByStyleAndState) {
    // The box is 15 x 15 centred in (0, 0, 20, 20): top-left (2, 2).
    const QColor Tick(0x21, 0x21, 0x21), GreyTick(0x8C, 0x8C, 0x8C), GreyInside(0xE6, 0xE6, 0xE6);
    // The tick of the picture crosses OnTick, while Inside lies on the blank area within its
    // frame, so a wrongly filled box is noticed as well as a missing tick.
    const QPoint OnTick(10, 8), Inside(5, 12);
    const QColor Red(255, 0, 0), Grey(0x80, 0x80, 0x80);
    // State 2 gives the greyed tick whether enabled or not, and a state outside 0 to 2 is drawn as
    // ticked. Only the drawn style changes its fill for a partly ticked box.
    const std::vector<TCheckCase> Cases = {
        {"picture, ticked", cbsWinXP, 1, true, OnTick, Tick},
        {"picture, ticked, inside stays white", cbsWinXP, 1, true, Inside, Qt::white},
        {"picture, unticked", cbsWinXP, 0, true, OnTick, Qt::white},
        {"picture, partly ticked, enabled: greyed tick", cbsWinXP, 2, true, OnTick, GreyTick},
        {"picture, partly ticked, disabled: greyed tick", cbsWinXP, 2, false, OnTick, GreyTick},
        {"picture, ticked, disabled", cbsWinXP, 1, false, OnTick, GreyTick},
        {"picture, unticked, disabled", cbsWinXP, 0, false, OnTick, GreyInside},
        {"picture, unknown state draws ticked", cbsWinXP, 7, true, OnTick, Tick},
        {"picture, transparent outside the box", cbsWinXP, 1, true, {2, 2}, Qt::white},
        {"drawn, tick in the given colour", cbsBorland, 1, true, {4, 10}, Red},
        {"drawn, disabled tick is grey", cbsBorland, 1, false, {4, 10}, Grey},
        {"drawn, unticked has no tick", cbsBorland, 0, true, {4, 10}, ColorToQColor(clBtnFace)},
        {"drawn, highlight on the left edge", cbsBorland, 0, true, {2, 8}, ColorToQColor(clBtnHighlight)},
        {"drawn, shadow on the right edge", cbsBorland, 0, true, {17, 8}, ColorToQColor(clBtnShadow)},
        {"drawn, partly ticked fills with shadow", cbsBorland, 2, true, {12, 12}, ColorToQColor(clBtnShadow)},
    };
    for (const TCheckCase& C : Cases) {
        QImage Image = Canvas();
        {
            QPainter P(&Image);
            // Red is passed in each case: the drawn tick takes it when enabled, while the picture
            // keeps its own dark tick and ignores the argument.
            DrawCheck(P, QRect(0, 0, 20, 20), C.State, C.Enabled, clRed, C.Style);
        }
        EXPECT_EQ(Image.pixelColor(C.Probe).rgb(), C.Expected.rgb()) << C.Label;
    }
}

TEST(DrawCheck, StyledBoxesDifferByStateAndStayInTheirSquare) {
    for (TCheckBoxStyle Style : {cbsClassic, cbsFlat}) {
        std::vector<QImage> Images;
        for (int State : {0, 1}) {
            QImage Image = Canvas({40, 40});
            {
                QPainter P(&Image);
                DrawCheck(P, QRect(0, 0, 40, 40), State, true, clBlack, Style);
            }
            // The box is 16 pixels wide and centred, (40 - 16) / 2 = 12, so it covers 12 to 27
            // both ways and the rest must still be white.
            for (int x = 0; x < 40; ++x)
                for (int y = 0; y < 40; ++y)
                    if (x < 12 || x >= 28 || y < 12 || y >= 28) {
                        // An assertion stops at the first stray pixel; up to 1344 pixels lie
                        // outside the box, and each could otherwise report a failure.
                        ASSERT_EQ(Image.pixelColor(x, y), QColor(Qt::white))
                            << "outside the box at " << x << "," << y;
                    }
            Images.push_back(Image);
        }
        EXPECT_NE(Images[0], Images[1]) << "ticked and unticked look different, style " << Style;
    }
}

TEST(DrawGradient, RunsByDirectionAndFillsTheRectangle) {
    for (bool Direction : {false, true}) {
        QImage Image = Canvas({50, 50});
        {
            QPainter P(&Image);
            DrawGradient(P, clBlack, clWhite, 0, QRect(0, 0, 50, 50), Direction);
        }
        const QColor First = Image.pixelColor(0, 0);
        const QColor Along = Direction ? Image.pixelColor(49, 0) : Image.pixelColor(0, 49);
        const QColor Across = Direction ? Image.pixelColor(0, 49) : Image.pixelColor(49, 0);
        // The ends get a tolerance because the outermost pixels need not hit pure black and white.
        // Across the direction the colours must match exactly.
        EXPECT_LT(First.red(), 10) << Direction;
        EXPECT_GT(Along.red(), 245) << Direction;
        EXPECT_EQ(Across, First) << "no change across the direction " << Direction;
    }
    EXPECT_EQ(BoolToGradDir(false), gdTopToBottom);
    EXPECT_EQ(BoolToGradDir(true), gdLeftToRight);
}

TEST(DrawRectangle, FillsWithTheColourAndSkipsNone) {
    QImage Image = Canvas();
    {
        QPainter P(&Image);
        DrawRectangle(P, QRect(0, 0, 10, 10), 0x0000FF);
        // clNone means "do not paint", not black: the canvas stays white here.
        DrawRectangle(P, QRect(10, 10, 10, 10), clNone);
    }
    EXPECT_EQ(Image.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(Image.pixelColor(15, 15), QColor(Qt::white));
}

TEST(TextSize, MeasuresInThePaintersFontAndEmptyIsZero) {
    QImage Image = Canvas();
    QPainter P(&Image);
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setPixelSize(13);
    P.setFont(Font);
    EXPECT_EQ(TextSize(P, QString()), QSize(0, 0));
    // The expected size comes from the metrics of the same font, so the test holds even where that
    // font is replaced by another. Empty text has height 0 too, not the line height.
    const QFontMetrics M(Font);
    EXPECT_EQ(TextSize(P, QStringLiteral("Hello")),
              QSize(M.horizontalAdvance(QStringLiteral("Hello")), M.height()));
    EXPECT_EQ(GetTextWidth(P, QStringLiteral("Hello")), M.horizontalAdvance(QStringLiteral("Hello")));
}

TEST(CheckImages, FourSixteenPixelPicturesWithAlphaRebuiltAfterFree) {
    BuildCheckImages();
    // Pictures are numbered from 1, not 0.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(CheckImage(i).size(), QSize(16, 16));
        EXPECT_TRUE(CheckImage(i).hasAlphaChannel());
        EXPECT_EQ(CheckImage(i).pixelColor(0, 15).alpha(), 0) << "outside the 13 x 13 box";
    }
    // Asking for a picture after this rebuilds the set, so no explicit BuildCheckImages() is
    // needed after freeing.
    FreeCheckImages();
    EXPECT_EQ(CheckImage(2).size(), QSize(16, 16)) << "built again on use";
    EXPECT_EQ(PlusImage().size(), QSize(9, 9));
    EXPECT_NE(PlusImage(), MinusImage());
}

TEST(Colors, BgrValuesSystemColoursAndNone) {
    // Read from the top byte down the value is blue E0, green A4, red 7B; QColor takes them in the
    // opposite order.
    EXPECT_EQ(ColorToQColor(0xE0A47B), QColor(0x7B, 0xA4, 0xE0));
    EXPECT_EQ(QColorToColor(QColor(0x7B, 0xA4, 0xE0)), 0xE0A47B);
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_EQ(clNone, 0x1FFFFFFF);
    QPalette Palette;
    // An unlikely colour, so a match shows that the system colour was looked up in the palette
    // passed in and not in the application's.
    Palette.setColor(QPalette::Active, QPalette::Highlight, QColor(1, 2, 3));
    EXPECT_EQ(ColorToQColor(clHighlight, &Palette), QColor(1, 2, 3));
}

}  // namespace
