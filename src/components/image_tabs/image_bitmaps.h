#pragma once
// The bitmap routines under the image tab control: per-pixel alpha drawing, a
// nine-slice stretch of a frame picture, alpha channels made from pictures, a
// fade of the alpha channel, rotation, and the layout of a glyph and a caption
// inside a rectangle.
//
// Every bitmap is a QImage in Format_ARGB32_Premultiplied: four bytes a pixel,
// blue, green, red, alpha, the colours premultiplied by the alpha. Rectangles
// are QRects; a width or height of 0 is an empty rectangle.
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

enum TRotationType { rt0 = 0, rt90 = 1, rt180 = 2, rt270 = 3 };
enum TdobGlyphLyout { glGlyphLeft = 0, glGlyphTop = 1 };

// True while the left, middle or right mouse button is held down.
bool IsMouseBtnDown();

// Draws SourceRect of Source stretched into DestRect of Dest, source-over with
// the source's own alpha.
void AlphaBlendDraw(const QImage& Source, QPainter& Dest, const QRect& SourceRect, const QRect& DestRect);
// A nine-slice stretch of Bitmap into DestRect: the corners keep their size
// (at most half the destination each way), the edges and the centre stretch.
// Nothing for a null or empty bitmap.
void AlphaBitmapStretchDraw(QPainter& Canvas, const QImage& Bitmap, const QRect& DestRect, int SideHeight,
                            int SideWidth);
// Pixels of TransparentColor's red, green and blue become fully transparent
// (all four bytes 0); every other pixel gets alpha 255.
void BitmapAlphaChanelSet(QImage& Bitmap, QRgb TransparentColor);
// The bitmap becomes 32-bit with every byte 0.
void BitmapFullTransparencySet(QImage& Bitmap);
// rt90 and rt270 turn the bitmap a quarter; rt0 copies it and rt180 mirrors
// it top to bottom. A source that is not 32-bit fails an assertion and
// Dest stays as it was.
void BitmapRotate(const QImage& Source, QImage& Dest, TRotationType Rotation);
// Dest becomes Source with every byte b of every pixel (alpha and colours)
// turned into b - trunc(b * Percent / 100): 0 copies, 100 clears, and the
// colours stay premultiplied. A percent above 100 fails an assertion and
// Dest stays as it was.
void BitmapTransparencyIncrease(const QImage& Source, QImage& Dest, int Percent);
QRect EmptyRectGet();
// Bitmap becomes a premultiplied copy of the PNG picture with its alpha kept.
void PNGToBitmap(const QImage& Png, QImage& Bitmap);

// Places a glyph and a caption inside ClientRect shrunk by BorderSpace: the
// glyph left of or above the text, Spacing between them when there are both,
// both moved by Margin. With Autosize the text is measured in Canvas
// (word-wrapped when WordWrap) and ClientRect's right (glyph left) or bottom
// (glyph top) edge follows it. ClientRect comes back grown by BorderSpace
// again. MinWidth and MinHeight take no part. Glyph is the glyph's bitmap; a
// null one means no glyph, and GlyphRect comes back empty.
void GlyphTextRectsCalc(const QFont& Canvas, const QString& Text, const QImage& Glyph, TdobGlyphLyout Layout,
                        bool Autosize, bool WordWrap, int Spacing, int Margin, int MinWidth, int MinHeight,
                        int BorderSpace, QRect& ClientRect, QRect& TextRect, QRect& GlyphRect);

// The program's hand cursor, shown over links and tabs.
QCursor HandPointCursor();
