/*
 * Paints the small pieces of a list row: tick boxes, colour fills, the progress bar and its text.
 * DrawCheck centres a box and then hands it to the application style, to a prepared picture or to
 * pixel lines, depending on the style asked for. DrawGauge gets rectangles and colours from
 * GaugeParts, which works from its arguments alone and can be called without a painter, and paints
 * them between two passes of the frame. The pictures are kept in function-local statics and made
 * on first request; the four tick pictures are built together and can be freed, while the plus and
 * minus pictures stay.
 */
#include "components/list_drawing.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// Side of a tick box in pixels. DrawCheck subtracts it from the size of the target rectangle to
// centre the box.
constexpr int kBox = 15;

// A line of pixels from From towards To, To itself left out. Lines are
// straight, flat or at 45 degrees.
void LineTo(QPainter& Canvas, QPoint From, QPoint To, const QColor& Color) {
    // The sign of the distance, so a step is -1, 0 or 1 on each axis. From (2, 13) to (13, 2) it
    // is (1, -1).
    const int dx = (To.x() > From.x()) - (To.x() < From.x());
    const int dy = (To.y() > From.y()) - (To.y() < From.y());
    // The longer distance sets the number of pixels: 11 in that example, ending at (12, 3). Equal
    // points give no steps and draw nothing. At other slopes both axes would still move by one per
    // step and miss the end, hence the limit to flat, upright and 45 degree lines.
    const int Steps = std::max(std::abs(To.x() - From.x()), std::abs(To.y() - From.y()));
    for (int i = 0; i < Steps; ++i) Canvas.fillRect(From.x() + i * dx, From.y() + i * dy, 1, 1, Color);
}

// Draws the box pixel by pixel, without the application style. States 1 and 2 get the same tick;
// the fill behind it is what tells them apart.
void DrawBorlandCheck(QPainter& Canvas, int l, int t, int State, bool Enabled, TColor Color) {
    const QColor Face = ColorToQColor(clBtnFace);
    const QColor Shadow = ColorToQColor(clBtnShadow);
    const QColor Highlight = ColorToQColor(clBtnHighlight);
    Canvas.fillRect(l, t, kBox, kBox, (!Enabled || State == 2) ? Shadow : Face);
    // The frame pen is the face colour; the relief lines below paint over it.
    LineTo(Canvas, {l, t + 15}, {l, t}, Highlight);
    LineTo(Canvas, {l, t}, {l + 15, t}, Highlight);
    // The right and bottom edges lie at offset 15, one pixel past the fill, which covers offsets 0
    // to 14.
    LineTo(Canvas, {l + 15, t}, {l + 15, t + 15}, Shadow);
    LineTo(Canvas, {l + 15, t + 15}, {l, t + 15}, Shadow);
    if (State == 0) return;
    const QColor Tick = Enabled ? ColorToQColor(Color) : QColor(0x80, 0x80, 0x80);
    // Two upright strokes beside each other form the short arm, then two diagonals, one pixel
    // apart, rise to the right from row 13 to row 3.
    LineTo(Canvas, {l + 2, t + 7}, {l + 2, t + 13}, Tick);
    LineTo(Canvas, {l + 3, t + 6}, {l + 3, t + 12}, Tick);
    LineTo(Canvas, {l + 2, t + 13}, {l + 13, t + 2}, Tick);
    LineTo(Canvas, {l + 3, t + 13}, {l + 14, t + 2}, Tick);
}

void DrawStyledCheck(QPainter& Canvas, int l, int t, int State, bool Enabled, bool Flat) {
    QStyleOptionButton Option;
    // There is no widget to take the settings from, so rectangle, state and palette are filled in
    // by hand.
    Option.rect = QRect(l, t, kBox, kBox);
    // A State other than 1 or 2 is drawn as unticked.
    Option.state = State == 1 ? QStyle::State_On : State == 2 ? QStyle::State_NoChange : QStyle::State_Off;
    if (Enabled) Option.state |= QStyle::State_Enabled;
    if (!Flat) Option.state |= QStyle::State_Raised;
    Option.palette = QApplication::palette();
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &Option, &Canvas);
}

// Picture n of CheckImage is kept at place n - 1. An empty optional means the picture has still to
// be built.
struct TCheckImages {
    std::array<std::optional<QImage>, 4> Images;
};

TCheckImages& CheckImages() {
    static TCheckImages Images;
    return Images;
}

QImage MakeCheckImage(bool Ticked, bool Greyed) {
    // A new QImage holds undefined pixels, so it must be cleared before painting or the border
    // outside the box would show garbage.
    QImage Image(16, 16, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    const QColor Frame = Greyed ? QColor(0xB4, 0xB4, 0xB4) : QColor(0x1C, 0x51, 0x80);
    const QColor Inside = Greyed ? QColor(0xE6, 0xE6, 0xE6) : QColor(0xFF, 0xFF, 0xFF);
    const QColor Tick = Greyed ? QColor(0x8C, 0x8C, 0x8C) : QColor(0x21, 0x21, 0x21);
    P.fillRect(1, 1, 13, 13, Frame);
    // The smaller fill leaves one pixel of the first one visible on each side, which is the frame.
    P.fillRect(2, 2, 11, 11, Inside);
    if (Ticked) {
        // Two pixels thick: down from (4, 6) to (6, 8), then up to (11, 3).
        for (int Row = 0; Row < 2; ++Row) {
            // LineTo leaves out its end point, so the targets (7, 9) and (12, 2) make (6, 8) and
            // (11, 3) the last pixels painted.
            LineTo(P, {4, 6 + Row}, {7, 9 + Row}, Tick);
            LineTo(P, {6, 8 + Row}, {12, 2 + Row}, Tick);
        }
    }
    return Image;
}

// Nested fills give a one-pixel grey frame around white. The odd side of 9 has a true middle at 4,
// where the two 5-pixel bars of the plus cross.
QImage MakeButtonImage(bool Plus) {
    QImage Image(9, 9, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.fillRect(0, 0, 9, 9, QColor(0x80, 0x80, 0x80));
    P.fillRect(1, 1, 7, 7, Qt::white);
    P.fillRect(2, 4, 5, 1, Qt::black);
    if (Plus) P.fillRect(4, 2, 1, 5, Qt::black);
    return Image;
}

// A part of the bar from Start to End pixels along it, across its whole inside.
QRect AlongBar(const QRect& R, bool Vertical, int Start, int End, int Inset) {
    // Right and Bottom are one past the last pixel, unlike QRect::right() and bottom(). The
    // rectangles below are built from two corners that both belong to them, hence the extra -1.
    const int Left = R.left(), Top = R.top(), Right = R.left() + R.width(), Bottom = R.top() + R.height();
    if (!Vertical)
        return QRect(QPoint(Left + 1 + Start, Top + Inset), QPoint(Left + End, Bottom - Inset - 1));
    // An upright bar grows from the bottom. With R 20 wide and 102 high at the origin, Start 0,
    // End 50 and Inset 1 give rows 51 to 100, just above the frame in row 101.
    return QRect(QPoint(Left + Inset, Bottom - 1 - End), QPoint(Right - Inset - 1, Bottom - 2 - Start));
}

void LevelColors(const TGaugeSettings& S, int Level, TColor& Color, TColor& ColorTo) {
    switch (Level) {
        case 0:
            Color = S.Level0Color, ColorTo = S.Level0ColorTo;
            break;
        case 1:
            Color = S.Level1Color, ColorTo = S.Level1ColorTo;
            break;
        case 2:
            Color = S.Level2Color, ColorTo = S.Level2ColorTo;
            break;
        // Level 3 and any number outside 0 to 2 end here, so both colours are set whatever the
        // level.
        default:
            Color = S.Level3Color, ColorTo = S.Level3ColorTo;
            break;
    }
}

void FillPart(QPainter& Canvas, const TGaugePart& Part, bool Vertical, bool ShowGradient) {
    if (!ShowGradient) {
        // Without a gradient ColorTo plays no part.
        DrawRectangle(Canvas, Part.Rect, Part.Color);
        return;
    }
    // Two halves across the thickness: ColorTo to Color, then back.
    QRect First = Part.Rect, Second = Part.Rect;
    if (!Vertical) {
        // The second half starts where the first ends and keeps the far edge, so an odd thickness
        // loses nothing: 5 splits into 2 and 3. At thickness 1 the first half is empty, and
        // DrawGradient skips it.
        First.setHeight(Part.Rect.height() / 2);
        Second.setTop(First.top() + First.height());
        DrawGradient(Canvas, Part.ColorTo, Part.Color, 0, First, false);
        DrawGradient(Canvas, Part.Color, Part.ColorTo, 0, Second, false);
    } else {
        First.setWidth(Part.Rect.width() / 2);
        Second.setLeft(First.left() + First.width());
        DrawGradient(Canvas, Part.ColorTo, Part.Color, 0, First, true);
        DrawGradient(Canvas, Part.Color, Part.ColorTo, 0, Second, true);
    }
}

}  // namespace

TGradientDirection BoolToGradDir(bool Direction) {
    return Direction ? gdLeftToRight : gdTopToBottom;
}

void DrawCheck(QPainter& Canvas, const QRect& R, int State, bool Enabled, TColor Color,
               TCheckBoxStyle Style) {
    // In a rectangle 20 wide the box starts 2 pixels in. When R is smaller than the box the offset
    // turns negative and the box sticks out, since nothing is clipped here.
    const int l = R.left() + (R.width() - kBox) / 2;
    const int t = R.top() + (R.height() - kBox) / 2;
    switch (Style) {
        case cbsClassic:
        case cbsFlat:
            DrawStyledCheck(Canvas, l, t, State, Enabled, Style == cbsFlat);
            break;
        case cbsWinXP: {
            // A partly ticked box uses the greyed tick of picture 3 whether enabled or not, the
            // same one as a disabled ticked box. An unknown State keeps picture 1.
            int Index = 1;
            if (State == 1)
                Index = Enabled ? 1 : 3;
            else if (State == 0)
                Index = Enabled ? 2 : 4;
            else if (State == 2)
                Index = 3;
            Canvas.drawImage(l, t, CheckImage(Index));
            break;
        }
        case cbsBorland:
            DrawBorlandCheck(Canvas, l, t, State, Enabled, Color);
            break;
    }
}

void DrawGradient(QPainter& Canvas, TColor FromColor, TColor ToColor, int /*Steps*/, const QRect& R,
                  bool Direction) {
    if (R.isEmpty()) return;
    const QColor From = ColorToQColor(FromColor), To = ColorToQColor(ToColor);
    // If either colour is invalid nothing is painted and the background stays visible.
    if (!From.isValid() || !To.isValid()) return;
    // The gradient line runs along one axis from the first pixel to one past the last, so R spans
    // the whole change of colour.
    QLinearGradient Gradient = BoolToGradDir(Direction) == gdLeftToRight
                                   ? QLinearGradient(R.left(), 0, R.left() + R.width(), 0)
                                   : QLinearGradient(0, R.top(), 0, R.top() + R.height());
    Gradient.setColorAt(0, From);
    Gradient.setColorAt(1, To);
    Canvas.fillRect(R, Gradient);
}

void DrawRectangle(QPainter& Canvas, const QRect& R, TColor aColor) {
    const QColor C = ColorToQColor(aColor);
    if (C.isValid()) Canvas.fillRect(R, C);
}

int RoundHalfEven(double Value) {
    // So 2.5 gives 2 and 3.5 gives 4. nearbyint follows the current floating-point rounding mode,
    // and changing that mode changes this result.
    return int(std::nearbyint(Value));  // the default rounding mode rounds halves to even
}

std::vector<TGaugePart> GaugeParts(const QRect& R, int Position, const TGaugeSettings& S) {
    std::vector<TGaugePart> Parts;
    const bool Vertical = S.Orientation == goVertical;
    // The inside length of the bar: the frame takes one pixel at each end, also when no border is
    // shown.
    const int B = (Vertical ? R.height() : R.width()) - 2;
    if (Position <= 0 || B <= 0) return Parts;
    const int Pos = std::min(Position, 100);  // a bar never grows past its frame
    // With B = 50, 25 percent is 12.5 pixels and becomes 12.
    auto Len = [B](int Percent) { return RoundHalfEven(double(Percent) * B / 100.0); };
    auto Add = [&](int Start, int End, int Level, int Inset) {
        // Parts of no length are dropped, for instance the second stacked part when Pos is exactly
        // Level1Perc.
        if (End <= Start) return;
        TGaugePart Part{AlongBar(R, Vertical, Start, End, Inset), 0, 0};
        LevelColors(S, Level, Part.Color, Part.ColorTo);
        Parts.push_back(Part);
    };
    // Stacked bars keep the colours of the lower ranges. With limits 70 and 90, B = 100 and Pos 95
    // the parts run 0 to 70, 70 to 90 and 90 to 95, in the colours of levels 0, 1 and 3.
    if (S.Stacked) {
        Add(0, Len(std::min(Pos, S.Level1Perc)), 0, 1);
        if (Pos >= S.Level1Perc) Add(Len(S.Level1Perc), Len(std::min(Pos, S.Level2Perc)), 1, 1);
        if (Pos >= S.Level2Perc) Add(Len(S.Level2Perc), Pos == 100 ? B : Len(Pos), 3, 1);
        return Parts;
    }
    // One colour for the whole bar, and a limit belongs to the range above it: with 70 and 90, 69
    // is level 0, 70 is level 1, 90 is level 2 and 100 is level 3.
    const int Level = Pos < S.Level1Perc ? 0 : Pos < S.Level2Perc ? 1 : Pos < 100 ? 2 : 3;
    if (S.CompletionSmooth) {
        Add(0, RoundHalfEven(Pos / 100.0 * B), Level, 1);
        return Parts;
    }
    const int L = RoundHalfEven(double(Pos) * B / 100.0);
    // Blocks of 7 pixels repeat every 9. L = 40 gives four blocks starting at 1, 10, 19 and 28,
    // and the remainder of 4 adds a last one from 37 to 40.
    if (L > 9) {
        int Start = 1;  // two pixels inside the frame
        Add(Start, Start + 7, Level, 2);
        for (int i = 0; i < L / 9 - 1; ++i) {
            Start += 9;
            Add(Start, Start + 7, Level, 2);
        }
        // A remainder of 1 or 2 would fall into the gap between blocks and is not drawn.
        if (L % 9 > 2) {
            Start += 9;
            Add(Start, Start + L % 9 - 1, Level, 2);
        }
    } else if (L >= 2) {
        Add(1, 1 + L, Level, 2);
    }
    return Parts;
}

void DrawGauge(QPainter& Canvas, const QRect& R, int Position, const TGaugeSettings& S) {
    const QColor Background = ColorToQColor(S.BackgroundColor);
    // Without a border the frame is painted in the background colour, so the parts keep the same
    // place either way.
    const QColor Frame = ColorToQColor(S.ShowBorder ? S.BorderColor : S.BackgroundColor);
    auto DrawFrame = [&] {
        if (!Frame.isValid()) return;
        Canvas.save();
        Canvas.setPen(QPen(Frame, 1));
        Canvas.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so the
        // size is reduced to stay inside R.
        Canvas.drawRect(R.adjusted(0, 0, -1, -1));
        Canvas.restore();
    };
    if (Background.isValid()) Canvas.fillRect(R, Background);
    DrawFrame();
    const bool Vertical = S.Orientation == goVertical;
    for (const TGaugePart& Part : GaugeParts(R, Position, S))
        FillPart(Canvas, Part, Vertical, S.ShowGradient);
    if (S.ShowPercentage) {
        // Font, pen and rotation are undone afterwards, so the caller's painter comes back
        // unchanged.
        Canvas.save();
        if (S.Font) {
            Canvas.setFont(S.Font->Font());
            Canvas.setPen(ColorToQColor(S.Font->Color()));
        }
        // The text shows Position as given, while the bar stops at 100.
        const QString Text = QString::number(Position) + QLatin1Char('%');
        if (!Vertical) {
            Canvas.drawText(R, Qt::AlignCenter | Qt::TextSingleLine, Text);
        } else {
            // The origin moves to the middle of R and the axes turn, so the text reads upwards.
            // For a bar 20 wide and 100 high at the origin that is (10, 50), and Turned is the
            // same area with its sides swapped: (-50, -10), 100 by 20.
            Canvas.translate(R.center().x() + 1, R.center().y() + 1);
            Canvas.rotate(-90);
            const QRect Turned(-R.height() / 2, -R.width() / 2, R.height(), R.width());
            Canvas.drawText(Turned, Qt::AlignCenter | Qt::TextSingleLine, Text);
        }
        Canvas.restore();
    }
    // Painted again because parts and text can reach the frame: with B = 9 and L = 9 the single
    // block ends at 10, on the frame's own pixel.
    DrawFrame();
}

QSize TextSize(const QPainter& dc, const QString& sText) {
    if (sText.isEmpty()) return {0, 0};
    const QFontMetrics Metrics(dc.font());
    // The height is that of a line in this font and does not depend on which letters sText holds.
    return QSize(Metrics.horizontalAdvance(sText), Metrics.height());
}

int GetTextWidth(const QPainter& dc, const QString& sText) {
    return TextSize(dc, sText).width();
}

void BuildCheckImages() {
    auto& Images = CheckImages().Images;
    Images[0] = MakeCheckImage(true, false);
    Images[1] = MakeCheckImage(false, false);
    Images[2] = MakeCheckImage(true, true);
    Images[3] = MakeCheckImage(false, true);
}

void FreeCheckImages() {
    // References handed out by CheckImage are dead after this. The next call to CheckImage builds
    // the pictures anew.
    for (auto& Image : CheckImages().Images) Image.reset();
}

const QImage& CheckImage(int Index) {
    auto& Images = CheckImages().Images;
    // Numbers out of range take the nearest picture: 0 gives the first and 9 the fourth.
    const int i = std::clamp(Index, 1, 4) - 1;
    if (!Images[i]) BuildCheckImages();
    return *Images[i];
}

const QImage& PlusImage() {
    // Made once and kept until the program ends; FreeCheckImages does not touch it.
    static const QImage Image = MakeButtonImage(true);
    return Image;
}

const QImage& MinusImage() {
    static const QImage Image = MakeButtonImage(false);
    return Image;
}
