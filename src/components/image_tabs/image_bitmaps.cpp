/*
 * Blends, stretches, rotates, fades and colour-keys images, and lays out a glyph beside or above a
 * caption. The routines that write pixels directly work on premultiplied 32-bit rows, where one
 * QRgb value is one pixel. Rotation and fading build a separate result and assign it last, so
 * Source and Dest may be the same image. Layout is computed with exclusive right and bottom edges
 * and converted to QRect at the end.
 */
#include "components/image_bitmaps.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundation/assert_unit.h"

namespace {

constexpr QImage::Format kBitmapFormat = QImage::Format_ARGB32_Premultiplied;

// Edges as the routines count them: Right and Bottom lie just outside.
struct TEdges {
    int Left, Top, Right, Bottom;
};

// QRect::right() is x + width - 1, so the edges are summed instead: x 10 with width 5 gives Right
// 15, where right() would give 14.
TEdges EdgesOf(const QRect& R) {
    return {R.x(), R.y(), R.x() + R.width(), R.y() + R.height()};
}

QRect RectOf(const TEdges& E) {
    return QRect(E.Left, E.Top, E.Right - E.Left, E.Bottom - E.Top);
}

QRect RectOf(int Left, int Top, int Right, int Bottom) {
    return QRect(Left, Top, Right - Left, Bottom - Top);
}

void ShiftEdges(TEdges& E, int Dx, int Dy) {
    E.Left += Dx;
    E.Right += Dx;
    E.Top += Dy;
    E.Bottom += Dy;
}

bool Is32Bit(const QImage& Image) {
    return !Image.isNull() && Image.depth() == 32;
}

void FailAssertion() {
    AssertEx_Log(QStringLiteral("Assertion failure"));
}

// b - b * Percent div 100 for every byte. For t = b * Percent (at most
// 25500), t div 100 is the high half of t * 41944 shifted right by 6.
void FadeBytes(uchar* Bytes, qsizetype Count, quint16 Percent) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i Zero = _mm_setzero_si128();
    const __m128i P = _mm_set1_epi16(short(Percent));
    // 41944 does not fit a signed short, but the cast keeps its bits and _mm_mulhi_epu16 reads
    // them as unsigned.
    const __m128i M = _mm_set1_epi16(short(41944));
    auto Fade = [&](__m128i b) {
        // The low 16 bits of the product suffice because 25500 is below 65536. Taking the high
        // half shifts by 16, and 6 more make the 22 of the scalar loop.
        const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(b, P), M), 6);
        return _mm_sub_epi16(b, q);
    };
    for (; i + 16 <= Count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + i));
        const __m128i Lo = Fade(_mm_unpacklo_epi8(v, Zero));
        const __m128i Hi = Fade(_mm_unpackhi_epi8(v, Zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Bytes + i), _mm_packus_epi16(Lo, Hi));
    }
#endif
    // Handles the bytes left over from the 16-byte steps, or the whole row without SSE2, with the
    // same result. The product stays below 2^32, so it does not overflow.
    for (; i < Count; ++i) Bytes[i] = uchar(Bytes[i] - ((quint32(Bytes[i]) * Percent * 41944u) >> 22));
}

}  // namespace

bool IsMouseBtnDown() {
    return (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::MiddleButton | Qt::RightButton)) != 0;
}

void AlphaBlendDraw(const QImage& Source, QPainter& Dest, const QRect& SourceRect, const QRect& DestRect) {
    // AlphaBitmapStretchDraw can produce strips of no width or height, for example with a side of
    // 0; they are dropped here.
    if (SourceRect.width() <= 0 || SourceRect.height() <= 0) return;
    if (DestRect.width() <= 0 || DestRect.height() <= 0) return;
    // The caller's composition mode is put back afterwards, so drawing leaves the painter's mode
    // as it was.
    const QPainter::CompositionMode Mode = Dest.compositionMode();
    Dest.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Dest.drawImage(DestRect, Source, SourceRect);
    Dest.setCompositionMode(Mode);
}

void AlphaBitmapStretchDraw(QPainter& Canvas, const QImage& Bitmap, const QRect& DestRect, int SideHeight,
                            int SideWidth) {
    if (Bitmap.isNull() || Bitmap.width() == 0 || Bitmap.height() == 0) return;
    const int sw = Bitmap.width(), sh = Bitmap.height();
    const int dw = DestRect.width(), dh = DestRect.height();
    // Corners keep their size, edges stretch in one direction and the centre in both. If the
    // target is too small for two sides, they share it: with dw 10 and SideWidth 8, w becomes 5
    // and the middle column is empty.
    const int w = dw < 2 * SideWidth ? dw / 2 : SideWidth;
    const int h = dh < 2 * SideHeight ? dh / 2 : SideHeight;
    const int x = DestRect.x(), y = DestRect.y();
    // Target pieces are counted from 0,0; the translation moves them to DestRect.
    auto Draw = [&](const QRect& Src, const QRect& Dst) {
        AlphaBlendDraw(Bitmap, Canvas, Src, Dst.translated(x, y));
    };
    Draw(RectOf(0, 0, w, h), RectOf(0, 0, w, h));
    Draw(RectOf(sw - w, 0, sw, h), RectOf(dw - w, 0, dw, h));
    Draw(RectOf(0, sh - h, w, sh), RectOf(0, dh - h, w, dh));
    Draw(RectOf(sw - w, sh - h, sw, sh), RectOf(dw - w, dh - h, dw, dh));
    Draw(RectOf(0, h, w, sh - h), RectOf(0, h, w, dh - h));
    Draw(RectOf(sw - w, h, sw, sh - h), RectOf(dw - w, h, dw, dh - h));
    Draw(RectOf(w, 0, sw - w, h), RectOf(w, 0, dw - w, h));
    Draw(RectOf(w, sh - h, sw - w, sh), RectOf(w, dh - h, dw - w, dh));
    Draw(RectOf(w, h, sw - w, sh - h), RectOf(w, h, dw - w, dh - h));
}

void BitmapAlphaChanelSet(QImage& Bitmap, QRgb TransparentColor) {
    if (Bitmap.isNull()) return;
    if (Bitmap.format() != kBitmapFormat) Bitmap = Bitmap.convertToFormat(kBitmapFormat);
    const QRgb Key = TransparentColor & 0x00FFFFFFu;
    for (int Row = 0; Row < Bitmap.height(); ++Row) {
        auto* Line = reinterpret_cast<QRgb*>(Bitmap.scanLine(Row));
        for (int Col = 0; Col < Bitmap.width(); ++Col) {
            // Alpha is ignored in the comparison, and the colour is compared as stored, already
            // premultiplied. A pixel that matches becomes fully transparent and any other fully
            // opaque, so partial transparency does not survive.
            const QRgb Colour = Line[Col] & 0x00FFFFFFu;
            Line[Col] = Colour == Key ? 0u : (Colour | 0xFF000000u);
        }
    }
}

void BitmapFullTransparencySet(QImage& Bitmap) {
    if (Bitmap.format() != kBitmapFormat) Bitmap = Bitmap.convertToFormat(kBitmapFormat);
    Bitmap.fill(Qt::transparent);
}

void BitmapRotate(const QImage& Source, QImage& Dest, TRotationType Rotation) {
    if (!Is32Bit(Source)) {
        FailAssertion();
        return;
    }
    // Other 32-bit formats are converted so that the result has a single format. Src also holds
    // the pixels independently of Dest.
    const QImage Src = Source.format() == kBitmapFormat ? Source : Source.convertToFormat(kBitmapFormat);
    const int sw = Src.width(), sh = Src.height();
    if (Rotation == rt90 || Rotation == rt270) {
        // A quarter turn swaps width and height.
        QImage Out(sh, sw, kBitmapFormat);
        const int dw = sh;
        for (int r = 0; r < sh; ++r) {
            const auto* Line = reinterpret_cast<const QRgb*>(Src.constScanLine(r));
            for (int i = 0; i < sw; ++i) {
                // rt90 turns anticlockwise: the source's right column becomes the top row, so a
                // row A B becomes B above A. The other branch turns clockwise, and the top source
                // row becomes the right column.
                if (Rotation == rt90)
                    reinterpret_cast<QRgb*>(Out.scanLine(i))[r] = Line[sw - i - 1];
                else
                    reinterpret_cast<QRgb*>(Out.scanLine(i))[dw - r - 1] = Line[i];
            }
        }
        Dest = Out;
        return;
    }
    QImage Out(sw, sh, kBitmapFormat);
    for (int r = 0; r < sh; ++r) {
        const int From = Rotation == rt180 ? sh - r - 1 : r;
        std::memcpy(Out.scanLine(r), Src.constScanLine(From), size_t(sw) * 4);
    }
    Dest = Out;
}

void BitmapTransparencyIncrease(const QImage& Source, QImage& Dest, int Percent) {
    // Dest stays untouched when Percent is out of range. Within it, 0 keeps the pixels as they are
    // and 100 clears each byte to 0.
    if (Percent > 100 || Percent < 0) {
        FailAssertion();
        return;
    }
    // FadeBytes works in place, so the result needs pixels of its own; otherwise the fade would
    // reach Source.
    QImage Out = Source.format() == kBitmapFormat ? Source.copy() : Source.convertToFormat(kBitmapFormat);
    const qsizetype RowBytes = qsizetype(Out.width()) * 4;
    for (int Row = 0; Row < Out.height(); ++Row) FadeBytes(Out.scanLine(Row), RowBytes, quint16(Percent));
    Dest = Out;
}

QRect EmptyRectGet() {
    return QRect(0, 0, 0, 0);
}

void PNGToBitmap(const QImage& Png, QImage& Bitmap) {
    Bitmap = QImage(Png.size(), kBitmapFormat);
    // A new QImage has undefined contents, and the drawing below blends onto them, so they must be
    // cleared first.
    BitmapFullTransparencySet(Bitmap);
    if (Png.isNull()) return;
    {
        // The inner scope ends the painter before the rows are accessed directly.
        QPainter Painter(&Bitmap);
        Painter.drawImage(0, 0, Png);
    }
    if (!Png.hasAlphaChannel()) return;
    for (int Row = 0; Row < Png.height(); ++Row) {
        auto* Line = reinterpret_cast<QRgb*>(Bitmap.scanLine(Row));
        for (int Col = 0; Col < Png.width(); ++Col) Line[Col] |= QRgb(qAlpha(Png.pixel(Col, Row))) << 24;
    }
}

namespace {

QRect MeasureText(const QFontMetrics& Metrics, const QString& Text, int Width, bool WordWrap) {
    const int Flags = Qt::AlignLeft | Qt::AlignTop | (WordWrap ? Qt::TextWordWrap : 0);
    // The height of 0 sets no limit; the result reports the height the text needs at this width.
    return Metrics.boundingRect(QRect(0, 0, Width, 0), Flags, Text);
}

// Widens the text rectangle (glyph left) until the caption fits its height,
// or raises its bottom to the caption's height (glyph top).
void FitTextRect(const QFont& Canvas, const QString& Text, TdobGlyphLyout Layout, bool WordWrap,
                 TEdges& TextEdges) {
    const QFontMetrics Metrics(Canvas);
    const int Width = TextEdges.Right - TextEdges.Left;
    QRect Measured = MeasureText(Metrics, Text, Width, WordWrap);
    if (Layout == glGlyphTop) {
        TextEdges.Bottom = TextEdges.Top + Measured.height();
        return;
    }
    const QRect W = Metrics.boundingRect(QStringLiteral("W"));
    int Available = TextEdges.Bottom - TextEdges.Top;
    // A rectangle lower than one line could not be met by widening, so the target is raised to one
    // line plus a pixel.
    if (Available < W.height()) Available = W.height() + 1;
    // A caption with line breaks of its own never gets lower; stop once the
    // rectangle holds the caption's longest line.
    const int Widest = MeasureText(Metrics, Text, 0, false).width() + W.width();
    int MeasuredWidth = Measured.width();
    // Each step adds the width of one W and measures again. A single word wider than the rectangle
    // counts with its real width, so the result still holds it.
    while (Measured.height() > Available && MeasuredWidth < Widest) {
        MeasuredWidth += W.width();
        Measured = MeasureText(Metrics, Text, MeasuredWidth, WordWrap);
        MeasuredWidth = qMax(MeasuredWidth, Measured.width());
    }
    // This also applies when the caption fitted at once, so the text rectangle shrinks to the
    // measured width.
    TextEdges.Right = TextEdges.Left + MeasuredWidth;
}

}  // namespace

void GlyphTextRectsCalc(const QFont& Canvas, const QString& Text, const QImage& Glyph, TdobGlyphLyout Layout,
                        bool Autosize, bool WordWrap, int Spacing, int Margin, int MinWidth, int MinHeight,
                        int BorderSpace, QRect& ClientRect, QRect& TextRect, QRect& GlyphRect) {
    Q_UNUSED(MinWidth);
    Q_UNUSED(MinHeight);
    const bool HasGlyph = !Glyph.isNull() && Glyph.width() > 0 && Glyph.height() > 0;
    const bool HasText = !Text.isEmpty();
    // ClientRect is both input and output: it is reduced by BorderSpace for the layout and
    // enlarged by the same amount at the end.
    TEdges C = EdgesOf(ClientRect);
    C.Left += BorderSpace;
    C.Top += BorderSpace;
    C.Right -= BorderSpace;
    C.Bottom -= BorderSpace;
    const int Gap = HasText && HasGlyph ? Spacing : 0;
    TEdges G = HasGlyph ? C : EdgesOf(EmptyRectGet());
    TEdges T = C;
    // Spacing and Margin matter only when there is both a glyph and a text; one alone keeps the
    // whole inner area.
    if (HasText && HasGlyph) {
        if (Layout == glGlyphLeft) {
            // With C.Left 2, a glyph 16 wide, Spacing 4 and Margin 3, the glyph spans 2 to 18 and
            // the text starts at 22; the margin then moves them to 5 to 21 and 25.
            G.Right = C.Left + Glyph.width();
            T.Left = G.Right + Gap;
            ShiftEdges(G, Margin, 0);
            ShiftEdges(T, Margin, 0);
        } else {
            G.Bottom = C.Top + Glyph.height();
            T.Top = G.Bottom + Gap;
            ShiftEdges(G, 0, Margin);
            ShiftEdges(T, 0, Margin);
        }
    }
    if (Autosize) {
        FitTextRect(Canvas, Text, Layout, WordWrap, T);
        // Autosize moves one edge, the right for a glyph on the left and otherwise the bottom; the
        // other three stay where the caller put them.
        if (Layout == glGlyphLeft)
            C.Right = T.Right;
        else
            C.Bottom = T.Bottom;
    }
    GlyphRect = RectOf(G);
    TextRect = RectOf(T);
    ClientRect =
        RectOf(C.Left - BorderSpace, C.Top - BorderSpace, C.Right + BorderSpace, C.Bottom + BorderSpace);
}

QCursor HandPointCursor() {
    return QCursor(Qt::PointingHandCursor);
}
