/*
 * Checks the separator's line and fades pixel by pixel, and the group box's stacking, automatic
 * sizing and painting. Separator cases run from a table: each sets up a fresh separator, paints it
 * into an image and compares single pixels. Group box tests place children by hand, let the box
 * lay them out through posted events, Relayout or ForceControlReAlign, and then compare geometry.
 * Expected colours are TColor values, with blue in the high byte and red in the low one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <functional>
#include <vector>

#include "components/control_props.h"
#include "components/hx_group_box.h"
#include "components/hx_separator.h"

namespace {

// Calls Paint directly, without a window. The image starts black, so any pixel the separator
// leaves unpainted fails a check for its white background.
QImage Painted(const THXSeparator& S) {
    QImage Image(S.size(), QImage::Format_RGB32);
    Image.fill(Qt::black);
    QPainter P(&Image);
    S.Paint(P);
    return Image;
}

TColor At(const QImage& Image, int X, int Y) {
    return QColorToColor(Image.pixelColor(X, Y));
}

TEST(HXSeparator, DrawsItsLineWithFadingEnds) {
    struct TProbe {
        int X, Y;
        TColor Expected;
    };
    struct TCase {
        const char* Label;
        QSize Size;
        std::function<void(THXSeparator&)> Setup;
        std::vector<TProbe> Probes;
    };
    const TColor Line = 0xE3D5C2;
    // The fade runs in equal steps from background to line colour, 8 pixels covering 7 steps. At x
    // 1 each channel has gone a seventh of the way: FF to E3 is 28, so 4 off gives FB; FF to D5 is
    // 42, so 6 off gives F9; FF to C2 is 61, so 8 off gives F7. At x 7 the line colour is reached.
    // The right end mirrors this, with 98 matching 1 and 92 matching 7.
    const std::vector<TCase> Cases = {
        {"defaults on 100 x 10: row 5, ends fading over 8 pixels",
         {100, 10},
         nullptr,
         {{0, 5, clWhite},
          {1, 5, 0xFBF9F7},
          {7, 5, Line},
          {50, 5, Line},
          {92, 5, Line},
          {98, 5, 0xFBF9F7},
          {99, 5, clWhite},
          {50, 4, clWhite},
          {50, 6, clWhite}}},
        {"LineWidth 3 draws rows 4 to 6",
         {100, 10},
         [](THXSeparator& S) { S.SetLineWidth(3); },
         {{50, 3, clWhite}, {50, 4, Line}, {50, 5, Line}, {50, 6, Line}, {50, 7, clWhite}, {1, 4, 0xFBF9F7}}},
        {"LineWidth 0 leaves only the background",
         {100, 10},
         [](THXSeparator& S) {
             // A wide fade is asked for as well, so that one drawn without a line would show at x
             // 98.
             S.SetLineWidth(0);
             S.SetGradientWidth(20);
         },
         {{0, 5, clWhite}, {50, 5, clWhite}, {98, 5, clWhite}}},
        {"GradientStart off keeps the left end in the line colour",
         {100, 10},
         [](THXSeparator& S) { S.SetGradientStart(false); },
         {{0, 5, Line}, {1, 5, Line}, {98, 5, 0xFBF9F7}, {99, 5, clWhite}}},
        {"GradientWidth 0: no fade, the last pixel stays background",
         {100, 10},
         [](THXSeparator& S) { S.SetGradientWidth(0); },
         {{0, 5, Line}, {98, 5, Line}, {99, 5, clWhite}}},
        {"vertical on 10 x 100: column 5",
         {10, 100},
         [](THXSeparator& S) { S.SetOrientation(sorVertical); },
         {{5, 0, clWhite}, {5, 1, 0xFBF9F7}, {5, 50, Line}, {4, 50, clWhite}, {5, 99, clWhite}}},
        {"colours of its own",
         {100, 10},
         [](THXSeparator& S) {
             // The same seventh from black: 0xE0 / 7 is 0x20, in the red byte only.
             S.SetBackColor(clBlack);
             S.SetLineColor(0x0000E0);
         },
         {{0, 5, clBlack}, {1, 5, 0x000020}, {50, 5, 0x0000E0}, {50, 0, clBlack}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        THXSeparator S;
        S.resize(C.Size);
        // An empty Setup stands for the defaults; calling an empty std::function would throw.
        if (C.Setup) C.Setup(S);
        const QImage Image = Painted(S);
        for (const TProbe& P : C.Probes)
            EXPECT_EQ(At(Image, P.X, P.Y), P.Expected) << "at " << P.X << ", " << P.Y;
    }
}

TEST(HXSeparator, GrabShowsThePaint) {
    THXSeparator S;
    S.resize(100, 10);
    // Goes through the widget's own paint event, where the table above calls Paint itself.
    const QImage Image = S.grab().toImage();
    EXPECT_EQ(At(Image, 50, 5), 0xE3D5C2);
    EXPECT_EQ(At(Image, 1, 5), 0xFBF9F7);
}

// Every child starts at x 40 with width 100, so a move to the stack's left edge at 5 or a change
// of width is plain to see. The parent owns it.
template <typename T>
T* Child(QWidget* Parent, int Y, int H) {
    auto* C = new T(Parent);
    C->setGeometry(40, Y, 100, H);
    return C;
}

TEST(HXGroupBox, StacksTheUnalignedChildrenByTheirTops) {
    THXGroupBox Box;
    Box.resize(300, 400);
    Box.SetAlignControls(true);
    Box.SetControlTopDifference(4);
    // The children are created out of order on purpose: tops of 32, 50 and 80 must decide the
    // stacking, not the order of creation.
    auto* Last = Child<QCheckBox>(&Box, 80, 17);
    auto* Label = Child<QLabel>(&Box, 32, 45);
    auto* First = Child<QCheckBox>(&Box, 50, 17);
    auto* Aligned = Child<QLabel>(&Box, 300, 20);
    SetControlAlign(Aligned, alTop);
    Box.AddAutoWidthControl(First);
    // An aligned child may be registered for automatic width, but the box must ignore that and
    // leave it to its alignment.
    Box.AddAutoWidthControl(Aligned);
    Box.show();
    QApplication::sendPostedEvents();

    EXPECT_EQ(Label->pos(), QPoint(5, 32));
    // The stack starts at 32 and each child begins one pixel below the one before. The label ends
    // the first step at 32 + 45 + 1 = 78, the top difference of 4 puts the first check box at 82,
    // and the next follows at 82 + 17 + 1 = 100. No difference is added between the two check
    // boxes.
    EXPECT_EQ(First->pos(), QPoint(5, 78 + 4));
    EXPECT_EQ(Last->pos(), QPoint(5, 78 + 4 + 18));
    EXPECT_EQ(First->width(), 300 - 5 - 5) << "an auto-width control follows the box";
    const int ClientTop = QFontMetrics(Box.CaptionFont().Font()).height() + 14;
    EXPECT_EQ(Aligned->geometry(), QRect(2, ClientTop, 296, 20))
        << "an aligned child is placed below the caption, never stacked nor auto-sized";
}

TEST(HXGroupBox, ASizeChangeOfAChildRestacksOnlyWhenForced) {
    THXGroupBox Box;
    Box.resize(300, 400);
    Box.SetAlignControls(true);
    auto* A = Child<QLabel>(&Box, 10, 20);
    auto* B = Child<QLabel>(&Box, 50, 20);
    Box.show();
    QApplication::sendPostedEvents();
    EXPECT_EQ(B->y(), 32 + 21);
    // The label now covers rows 32 to 71 and overlaps B at 53 until a restack is forced, which
    // moves B to 32 + 40 + 1 = 73.
    A->resize(A->width(), 40);
    QApplication::sendPostedEvents();
    EXPECT_EQ(B->y(), 32 + 21) << "the stacking key holds no child sizes";
    Box.ForceControlReAlign();
    EXPECT_EQ(B->y(), 32 + 41);
    Box.SetAlignControls(false);
    // Stacking again would bring B up to 43, so staying at 73 shows that even a forced call does
    // nothing when the option is off.
    A->resize(A->width(), 10);
    Box.ForceControlReAlign();
    EXPECT_EQ(B->y(), 32 + 41) << "nothing without AutoAlignControls";
}

TEST(HXGroupBox, HorizontalControlAutoSizeWidensTheStackedChildren) {
    THXGroupBox Box;
    Box.resize(300, 400);
    Box.SetAlignControls(true);
    Box.SetHorizontalControlAutoSize(true);
    Box.SetHorizontalControlAutoSizeMargin(12);
    auto* A = Child<QLabel>(&Box, 10, 20);
    Box.Relayout();
    // The margin of 12 replaces the usual 5 on the right, giving a width of 283 without the child
    // being registered for automatic width.
    EXPECT_EQ(A->geometry(), QRect(5, 32, 300 - 5 - 12, 20));
}

TEST(HXGroupBox, VerticalAutoSizeFitsTheChildrenUpTo1000) {
    struct TCase {
        const char* Label;
        int Bottom;
        int Expected;
    };
    // The new height is the lowest child's bottom plus 10. A result above 1000 is dropped, not cut
    // to 1000, so the box keeps its 400; exactly 1000 is still accepted.
    const std::vector<TCase> Cases = {
        {"reaching 150 gives 160", 150, 160},
        {"reaching 995 keeps the height (1005 > 1000)", 995, 400},
        {"reaching 990 gives exactly 1000", 990, 1000},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        THXGroupBox Box;
        Box.resize(300, 400);
        Box.SetVerticalAutoSize(true);
        Child<QLabel>(&Box, C.Bottom - 30, 30);
        auto* Aligned = Child<QLabel>(&Box, 0, 20);
        // A child aligned to the bottom follows the box's own height. It must not count, or the
        // box could not shrink from 400 to 160.
        SetControlAlign(Aligned, alBottom);
        Box.show();
        QApplication::sendPostedEvents();
        EXPECT_EQ(Box.height(), C.Expected);
    }
}

TEST(HXGroupBox, ABoxAlignedToTheClientAreaGivesUpVerticalAutoSize) {
    QWidget Parent;
    Parent.resize(400, 400);
    THXGroupBox Box(&Parent);
    SetControlAlign(&Box, alClient);
    // Filling the parent and fitting the children would both set the height; alignment wins, and
    // the option reads as off once the box has been laid out.
    Box.SetVerticalAutoSize(true);
    Child<QLabel>(&Box, 50, 30);
    Parent.show();
    QApplication::sendPostedEvents();
    EXPECT_FALSE(Box.VerticalAutoSize());
}

TEST(HXGroupBox, AutoWidthAndHeightListsKeepEachControlOnce) {
    THXGroupBox Box;
    Box.resize(300, 200);
    auto* A = Child<QLabel>(&Box, 50, 30);
    Box.AddAutoWidthControl(A);
    Box.AddAutoWidthControl(A);
    Box.AddAutoHeightControl(A);
    Box.AddAutoHeightControl(A);
    EXPECT_EQ(Box.AutoWidthControlCount(), 1);
    EXPECT_EQ(Box.AutoHeightControlCount(), 1);
    Box.Relayout();
    // Position stays at (40, 50) because stacking is off. Width and height reach to 5 pixels from
    // the right and bottom edges: 255 and 145.
    EXPECT_EQ(A->geometry(), QRect(40, 50, 300 - 40 - 5, 200 - 50 - 5));
}

TEST(HXGroupBox, PaintsBorderCaptionAndLine) {
    THXGroupBox Box;
    Box.resize(300, 100);
    Box.SetCaption(QStringLiteral("Options"));
    Box.SetBorderWidth(2);
    Box.SetLineWidth(2);
    const QImage Image = Box.grab().toImage();
    const QFontMetrics M(Box.CaptionFont().Font());
    const int W = M.horizontalAdvance(QStringLiteral("Options")), H = M.height();
    EXPECT_EQ(At(Image, 0, 50), 0xBE7824) << "border";
    EXPECT_EQ(At(Image, 1, 99), 0xBE7824);
    EXPECT_EQ(At(Image, 2, 99 - 2), clWhite) << "box colour inside the border";
    // The line begins 3 pixels after the caption's end at W + 1 and takes rows H - 1 and H. On the
    // right it stops at 297, since 298 and 299 belong to the border.
    EXPECT_EQ(At(Image, W + 1 + 3, H - 1), 0xFFDBAB) << "line starts after the caption";
    EXPECT_EQ(At(Image, 297, H), 0xFFDBAB) << "second row of the line, up to the border";
    EXPECT_EQ(At(Image, 297, H + 1), clWhite);
    EXPECT_EQ(At(Image, W + 1 + 2, H - 1), clWhite);
    bool CaptionInk = false;
    for (int X = 1; X < 1 + W; ++X)
        for (int Y = 3; Y < 3 + H; ++Y)
            if (At(Image, X, Y) != clWhite && At(Image, X, Y) != 0xFFDBAB) CaptionInk = true;
    EXPECT_TRUE(CaptionInk);
}

}  // namespace
