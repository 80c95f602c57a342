/*
 * Tests the image helpers (stretching with fixed corners, blending, transparency, colour keys,
 * rotation and conversion) and the layout of a glyph beside or above a caption. Most image tests
 * paint or fill a small picture with known values, run one helper and compare single pixels, often
 * through tables of labelled cases. Misuse is checked by counting assertion lines in the log
 * before and after the call and by making sure the destination is unchanged. The layout tests
 * compare rectangles, with exact numbers where the size is fixed and with font metrics where it
 * adapts to the text.
 */
#include "components/image_bitmaps.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <functional>
#include <vector>

#include "foundation/assert_unit.h"

namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

// A picture whose every pixel tells where it came from: red 8 × column,
// green 8 × row, opaque.
QImage CoordinatePicture(int Width, int Height) {
    // Eight levels per pixel keep the channels in range up to 32 pixels a side: column 31 gives
    // 248, while column 32 would give 256 and wrap round to 0.
    QImage Image(Width, Height, kFormat);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) Image.setPixel(x, y, qRgba(x * 8, y * 8, 0, 255));
    return Image;
}

// Undoes the encoding of CoordinatePicture: red 200 and green 176 mean column 25, row 22. The
// pictures are opaque, so premultiplied alpha leaves the channels as they were.
QPoint SourceOf(const QImage& Image, int x, int y) {
    const QRgb P = Image.pixel(x, y);
    return QPoint(qRed(P) / 8, qGreen(P) / 8);
}

// Failed assertions so far.
int AssertLines() {
    // The log may already hold failures from earlier calls, so callers compare the count before
    // and after instead of expecting an absolute number.
    return int(AssertLogLines().filter(QStringLiteral("Assertion failure")).size());
}

TEST(AlphaBitmapStretchDraw, KeepsCornersAndStretchesTheRest) {
    const QImage Frame = CoordinatePicture(30, 30);
    QImage Out(20, 50, kFormat);
    Out.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read.
        QPainter Painter(&Out);
        AlphaBitmapStretchDraw(Painter, Frame, QRect(5, 5, 10, 40), 8, 8);
    }
    // The side width 8 does not fit twice into 10 pixels: corners are 5 wide
    // and keep their 8 rows.
    struct TProbe {
        const char* Label;
        QPoint Dest, Source;
    };
    // Dest is counted from the corner of the target rectangle at (5, 5). Corners are 5 wide and 8
    // high, so the right ones read the source from column 30 − 5 = 25 and the bottom ones from row
    // 30 − 8 = 22.
    const std::vector<TProbe> Probes = {
        {"top-left corner starts at the source's", {0, 0}, {0, 0}},
        {"top-left corner's far pixel", {4, 7}, {4, 7}},
        {"top-right corner starts 5 from the right", {5, 0}, {25, 0}},
        {"bottom-right corner's last pixel", {9, 39}, {29, 29}},
        {"bottom-left corner starts 8 from the bottom", {0, 32}, {0, 22}},
        {"left edge begins below the corner", {0, 8}, {0, 8}},
        {"left edge ends above the corner", {4, 31}, {4, 21}},
    };
    for (const TProbe& P : Probes)
        EXPECT_EQ(SourceOf(Out, 5 + P.Dest.x(), 5 + P.Dest.y()), P.Source) << P.Label;
    // The rectangle covers columns 5 to 14 and rows 5 to 44, so (4, 4) and (15, 45) touch its
    // corners from outside.
    EXPECT_EQ(Out.pixel(4, 4), 0u) << "nothing outside the rectangle";
    EXPECT_EQ(Out.pixel(15, 45), 0u) << "nothing outside the rectangle";
    // The two sides of 5 use up the 10 columns, so the row alone is checked. It must come from the
    // source rows 8 to 21, between the corners.
    const QPoint Centre = SourceOf(Out, 5 + 5, 5 + 20);
    EXPECT_TRUE(Centre.y() >= 8 && Centre.y() < 22) << "the centre comes from the centre rows";
}

TEST(AlphaBitmapStretchDraw, AnEmptyBitmapDrawsNothing) {
    QImage Out(10, 10, kFormat);
    Out.fill(Qt::transparent);
    QPainter Painter(&Out);
    AlphaBitmapStretchDraw(Painter, QImage(), QRect(0, 0, 10, 10), 2, 2);
    AlphaBitmapStretchDraw(Painter, QImage(0, 0, kFormat), QRect(0, 0, 10, 10), 2, 2);
    Painter.end();
    EXPECT_EQ(Out.pixel(5, 5), 0u);
}

TEST(AlphaBlendDraw, BlendsWithTheSourceAlpha) {
    QImage Dest(4, 4, kFormat);
    Dest.fill(qRgba(0, 0, 255, 255));
    QImage Source(2, 2, kFormat);
    Source.fill(qRgba(128, 0, 0, 128));  // half-transparent red, premultiplied
    {
        QPainter Painter(&Dest);
        AlphaBlendDraw(Source, Painter, QRect(0, 0, 2, 2), QRect(0, 0, 4, 4));
    }
    const QRgb P = Dest.pixel(3, 3);
    // The red is already multiplied by its alpha and is added as it stands. The blue beneath keeps
    // the share 1 − 128/255, which gives 127, and rounding may move either by one.
    EXPECT_NEAR(qRed(P), 128, 1);
    EXPECT_NEAR(qBlue(P), 127, 1);
    EXPECT_EQ(qAlpha(P), 255);
}

struct TTransparencyCase {
    const char* Label;
    int Percent;
    QRgb In, Out;
};

TEST(BitmapTransparencyIncrease, TakesThePercentFromEveryByte) {
    // A byte b becomes b − b × Percent / 100 in whole numbers. At 50 percent 101 loses 50 and
    // becomes 51, and 255 loses 127 and becomes 128. At 33 percent 3 loses 99 / 100 = 0 and stays,
    // while 100 becomes 67.
    const std::vector<TTransparencyCase> Cases = {
        {"50 percent", 50, qRgba(200, 101, 0, 255), qRgba(100, 51, 0, 128)},
        {"0 percent copies", 0, qRgba(200, 101, 0, 255), qRgba(200, 101, 0, 255)},
        {"100 percent clears", 100, qRgba(200, 101, 7, 255), 0u},
        {"truncates toward the byte", 33, qRgba(3, 2, 1, 100), qRgba(3 - 0, 2 - 0, 1 - 0, 100 - 33)},
    };
    for (const auto& C : Cases) {
        QImage Source(3, 2, kFormat);
        Source.fill(C.In);
        // The destination starts as a null image, so the helper has to give it the size of the
        // source.
        QImage Dest;
        BitmapTransparencyIncrease(Source, Dest, C.Percent);
        ASSERT_EQ(Dest.size(), Source.size()) << C.Label;
        EXPECT_EQ(Dest.pixel(2, 1), C.Out) << C.Label;
        EXPECT_EQ(Source.pixel(2, 1), C.In) << C.Label << ": the source stays";
    }
}

TEST(BitmapTransparencyIncrease, EveryByteAtEveryPercent) {
    // 65 pixels: the 256 byte values and a tail of 4 more bytes.
    QImage Source(65, 1, kFormat);
    uchar* Bytes = Source.scanLine(0);
    // The bytes are written raw, without regard to which are colour and which are alpha. The
    // result must therefore depend on the byte alone and not on its place in the pixel.
    for (int i = 0; i < 260; ++i) Bytes[i] = uchar(i % 256);
    for (int Percent = 0; Percent <= 100; ++Percent) {
        QImage Dest;
        BitmapTransparencyIncrease(Source, Dest, Percent);
        const uchar* Out = Dest.constScanLine(0);
        for (int i = 0; i < 260; ++i) {
            const int b = i % 256;
            // The product is formed before the division: byte 255 at 1 percent loses 255 / 100 = 2
            // and becomes 253.
            ASSERT_EQ(int(Out[i]), b - b * Percent / 100) << "byte " << b << " at " << Percent << " percent";
        }
    }
}

TEST(BitmapTransparencyIncrease, APercentAbove100FailsAndChangesNothing) {
    QImage Source(2, 2, kFormat);
    Source.fill(qRgba(10, 10, 10, 255));
    QImage Dest(1, 1, kFormat);
    Dest.fill(qRgba(1, 2, 3, 255));
    const int Before = AssertLines();
    // 101 is the first value outside the range. The assertion is logged and the call returns, so
    // the test can go on to see that neither size nor pixel of the destination has changed.
    BitmapTransparencyIncrease(Source, Dest, 101);
    EXPECT_EQ(AssertLines(), Before + 1);
    EXPECT_EQ(Dest.size(), QSize(1, 1));
    EXPECT_EQ(Dest.pixel(0, 0), qRgba(1, 2, 3, 255));
}

TEST(BitmapAlphaChanelSet, KeyedColourVanishesTheRestTurnsOpaque) {
    QImage Bitmap(5, 5, QImage::Format_RGB32);
    Bitmap.fill(Qt::white);
    // Opaque black differs from a cleared pixel in its alpha alone, so this pixel shows that the
    // alpha really is set to 255.
    Bitmap.setPixel(2, 3, qRgb(0, 0, 0));
    BitmapAlphaChanelSet(Bitmap, qRgb(255, 255, 255));
    EXPECT_EQ(Bitmap.format(), kFormat);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Bitmap.pixel(x, y), (x == 2 && y == 3) ? qRgba(0, 0, 0, 255) : 0u) << x << "," << y;
}

TEST(BitmapFullTransparencySet, ClearsEveryByte) {
    QImage Bitmap(3, 3, QImage::Format_RGB888);
    Bitmap.fill(Qt::red);
    BitmapFullTransparencySet(Bitmap);
    // The bitmap came in with 24 bits per pixel, so the call must also convert it, in place, to a
    // format that has an alpha byte.
    EXPECT_EQ(Bitmap.depth(), 32);
    EXPECT_EQ(Bitmap.pixel(1, 1), 0u);
}

// 3 wide, 2 high: pixel (x, y) holds red 10 × x + y.
QImage SmallSource() {
    QImage Image(3, 2, kFormat);
    // The six pixels get the distinct values 0, 10, 20 and 1, 11, 21, so a red value names its
    // source pixel.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) Image.setPixel(x, y, qRgba(10 * x + y, 0, 0, 255));
    return Image;
}

struct TRotationCase {
    const char* Label;
    TRotationType Rotation;
    QSize Size;
    // The source point (column, row) that lands on destination (x, y).
    std::function<QPoint(int x, int y)> From;
};

TEST(BitmapRotate, FourRotations) {
    // From goes backwards, from destination to source. For rt90 the destination (0, 0) takes
    // source (3 − 0 − 1, 0) = (2, 0), so the top right pixel becomes the top left one. For rt270
    // it takes (0, 2 − 0 − 1) = (0, 1), the bottom left pixel. Both swap width and height.
    const std::vector<TRotationCase> Cases = {
        {"rt0 copies", rt0, {3, 2}, [](int x, int y) { return QPoint(x, y); }},
        {"rt90 turns a quarter", rt90, {2, 3}, [](int x, int y) { return QPoint(3 - y - 1, x); }},
        {"rt180 mirrors top to bottom", rt180, {3, 2}, [](int x, int y) { return QPoint(x, 2 - y - 1); }},
        {"rt270 turns the other way", rt270, {2, 3}, [](int x, int y) { return QPoint(y, 2 - x - 1); }},
    };
    const QImage Source = SmallSource();
    for (const auto& C : Cases) {
        QImage Dest;
        BitmapRotate(Source, Dest, C.Rotation);
        ASSERT_EQ(Dest.size(), C.Size) << C.Label;
        for (int y = 0; y < C.Size.height(); ++y)
            for (int x = 0; x < C.Size.width(); ++x) {
                const QPoint F = C.From(x, y);
                EXPECT_EQ(qRed(Dest.pixel(x, y)), 10 * F.x() + F.y()) << C.Label << " at " << x << "," << y;
            }
    }
}

TEST(BitmapRotate, ASourceThatIsNot32BitFailsAndChangesNothing) {
    QImage Source(3, 2, QImage::Format_RGB888);
    Source.fill(Qt::red);
    QImage Dest(1, 1, kFormat);
    Dest.fill(0u);
    const int Before = AssertLines();
    BitmapRotate(Source, Dest, rt90);
    EXPECT_EQ(AssertLines(), Before + 1);
    // The source is 3 by 2, so an unchanged size of 1 by 1 shows that the destination was not even
    // resized before the check.
    EXPECT_EQ(Dest.size(), QSize(1, 1));
}

TEST(PNGToBitmap, KeepsPartialAlphaPremultiplied) {
    QImage Png(2, 1, QImage::Format_ARGB32);
    // Premultiplying scales each colour by 128/255: 200 becomes about 100 and 100 about 50, which
    // is what the tolerances below allow for.
    Png.setPixel(0, 0, qRgba(200, 100, 0, 128));
    Png.setPixel(1, 0, qRgba(0, 0, 0, 0));
    QImage Bitmap;
    PNGToBitmap(Png, Bitmap);
    ASSERT_EQ(Bitmap.format(), kFormat);
    const QRgb P = Bitmap.pixel(0, 0);  // premultiplied on read-back
    EXPECT_EQ(qAlpha(P), 128);
    EXPECT_NEAR(qRed(P), 100, 1);
    EXPECT_NEAR(qGreen(P), 50, 1);
    EXPECT_EQ(Bitmap.pixel(1, 0), 0u);
}

TEST(EmptyRectGet, IsTheZeroRectangle) {
    EXPECT_EQ(EmptyRectGet(), QRect(0, 0, 0, 0));
    EXPECT_TRUE(EmptyRectGet().isEmpty());
}

QImage Glyph(int Width, int Height) {
    QImage Image(Width, Height, kFormat);
    Image.fill(Qt::red);
    return Image;
}

// One layout case. The two fields with a trailing underscore hold the expected rectangles for the
// caption and the glyph.
struct TLayoutCase {
    const char* Label;
    QString Text;
    QImage Glyph;
    TdobGlyphLyout Layout;
    int Margin;
    QRect Text_, Glyph_;
};

TEST(GlyphTextRectsCalc, PlacesGlyphAndTextWithoutAutosize) {
    const QFont Font;
    // Client (0, 0, 100, 60), border 4: the inner rectangle is (4, 4)–(96, 56).
    const std::vector<TLayoutCase> Cases = {
        {"no glyph: the whole inner rectangle, no spacing", QStringLiteral("Mode"), QImage(), glGlyphTop, 3,
         QRect(4, 4, 92, 52), QRect(0, 0, 0, 0)},
        {"glyph top", QStringLiteral("Mode"), Glyph(16, 16), glGlyphTop, 0, QRect(4, 24, 92, 32),
         QRect(4, 4, 92, 16)},
        {"glyph top moved down by the margin", QStringLiteral("Mode"), Glyph(16, 16), glGlyphTop, 2,
         QRect(4, 26, 92, 32), QRect(4, 6, 92, 16)},
        {"glyph left moved right by the margin", QStringLiteral("Mode"), Glyph(16, 10), glGlyphLeft, 2,
         QRect(26, 4, 72, 52), QRect(6, 4, 16, 52)},
        {"glyph without text: no spacing, the glyph fills", QString(), Glyph(16, 16), glGlyphTop, 2,
         QRect(4, 4, 92, 52), QRect(4, 4, 92, 52)},
    };
    // With the glyph on top, it takes rows 4 to 19, a spacing of 4 follows, and the text starts at
    // 4 + 16 + 4 = 24 and keeps 56 − 24 = 32 rows. A margin of 2 shifts both rectangles without
    // shrinking them, so the text then starts at 26 and is still 32 high.
    for (const auto& C : Cases) {
        QRect Client(0, 0, 100, 60), TextRect, GlyphRect;
        GlyphTextRectsCalc(Font, C.Text, C.Glyph, C.Layout, false, true, 4, C.Margin, 500, 500, 4, Client,
                           TextRect, GlyphRect);
        EXPECT_EQ(TextRect, C.Text_) << C.Label;
        EXPECT_EQ(GlyphRect, C.Glyph_) << C.Label;
        // Client is passed in to be changed by autosize; with autosize off it must come back as it
        // was.
        EXPECT_EQ(Client, QRect(0, 0, 100, 60)) << C.Label;
    }
}

TEST(GlyphTextRectsCalc, GlyphTopAutosizeFollowsAThreeLineCaption) {
    const QFont Font;
    const QString Caption = QStringLiteral("One\nTwo\nThree");
    // A height of 20 does not even hold the glyph with its borders, so the client has to grow.
    QRect Client(0, 0, 100, 20), TextRect, GlyphRect;
    GlyphTextRectsCalc(Font, Caption, Glyph(16, 16), glGlyphTop, true, true, 4, 0, 0, 0, 4, Client, TextRect,
                       GlyphRect);
    const QFontMetrics Metrics(Font);
    EXPECT_EQ(TextRect.top(), 4 + 16 + 4);
    EXPECT_GE(TextRect.height(), 3 * Metrics.height() - 3) << "three lines";
    // The border of 4 must remain below the text. The sum of position and height is used because
    // QRect::bottom() is one less than that.
    EXPECT_EQ(Client.y() + Client.height(), TextRect.y() + TextRect.height() + 4);
    EXPECT_EQ(Client.width(), 100) << "glyph top keeps the width";
}

TEST(GlyphTextRectsCalc, GlyphLeftAutosizeWidensUntilTheCaptionFits) {
    const QFont Font;
    const QFontMetrics Metrics(Font);
    const QString Caption = QStringLiteral("Advanced options of the engine");
    // The line height, a border of 4 above and below, and 2 pixels to spare. A caption that wraps
    // therefore does not fit, and the width has to grow.
    const int Height = Metrics.height() + 8 + 2;  // room for one line
    QRect Client(0, 0, 60, Height), TextRect, GlyphRect;
    GlyphTextRectsCalc(Font, Caption, Glyph(16, 10), glGlyphLeft, true, true, 4, 0, 0, 0, 4, Client, TextRect,
                       GlyphRect);
    EXPECT_EQ(TextRect.left(), 4 + 16 + 4);
    // Measures the caption again, wrapped at the width that was chosen. The rectangle passed in
    // has height 0 because the height is what is wanted back.
    const QRect Fitted = Metrics.boundingRect(QRect(0, 0, TextRect.width(), 0), Qt::TextWordWrap, Caption);
    EXPECT_LE(Fitted.height(), TextRect.height()) << "the caption fits the height it was given";
    EXPECT_EQ(Client.x() + Client.width(), TextRect.x() + TextRect.width() + 4);

    // Line breaks of its own never fit one line: the widening stops.
    QRect Small(0, 0, 40, Height), T2, G2;
    GlyphTextRectsCalc(Font, QStringLiteral("A\nB\nC"), Glyph(8, 8), glGlyphLeft, true, true, 4, 0, 0, 0, 4,
                       Small, T2, G2);
    // The limit is deliberately loose: the starting width plus ten wide letters. It shows that the
    // widening ended early without fixing the exact width at which it stops.
    EXPECT_LT(T2.width(), 40 + 10 * Metrics.horizontalAdvance(QLatin1Char('W')));
}

TEST(HandPointCursor, IsTheHand) {
    EXPECT_EQ(HandPointCursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(IsMouseBtnDown());
}

}  // namespace
