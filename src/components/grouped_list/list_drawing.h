#pragma once
// Drawing routines the lists share: tick boxes, gradient and rectangle fills,
// the progress bar and text extents. The four tick-box pictures are the only
// state; they are built once and shared by every list.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

#include "components/colors.h"

enum TCheckBoxStyle { cbsClassic = 0, cbsFlat = 1, cbsWinXP = 2, cbsBorland = 3 };
enum TGaugeOrientation { goHorizontal = 0, goVertical = 1 };

struct TGaugeSettings {
    TColor Level0Color = 0x00FF00;
    TColor Level0ColorTo = 0xE1FFE1;
    TColor Level1Color = 0x00FFFF;
    TColor Level1ColorTo = 0xCAFFFF;
    TColor Level2Color = 0x53A9FF;
    TColor Level2ColorTo = 0xA8D3FF;
    TColor Level3Color = 0x0000FF;
    TColor Level3ColorTo = 0xCACAFF;
    int Level1Perc = 70;
    int Level2Perc = 90;
    TColor BorderColor = clBlack;
    bool ShowBorder = false;
    bool Stacked = false;
    bool ShowPercentage = true;
    const TFont* Font = nullptr;  // not owned; the painter's font when null
    bool CompletionSmooth = true;
    bool ShowGradient = true;
    int Steps = 11;
    int Position = 0;
    TColor BackgroundColor = clWhite;
    TGaugeOrientation Orientation = goHorizontal;
};

// The gradient direction: false changes colour from top to bottom, true from left to right.
enum TGradientDirection { gdTopToBottom = 0, gdLeftToRight = 1 };
TGradientDirection BoolToGradDir(bool Direction);

// A 15 x 15 tick box centred in R; State 0 unticked, 1 ticked, 2 partly ticked.
void DrawCheck(QPainter& Canvas, const QRect& R, int State, bool Enabled, TColor Color, TCheckBoxStyle Style);
// Steps is not used.
void DrawGradient(QPainter& Canvas, TColor FromColor, TColor ToColor, int Steps, const QRect& R,
                  bool Direction);
void DrawRectangle(QPainter& Canvas, const QRect& R, TColor aColor);
void DrawGauge(QPainter& Canvas, const QRect& R, int Position, const TGaugeSettings& Settings);

// One filled part of a progress bar, as DrawGauge paints it.
struct TGaugePart {
    QRect Rect;
    TColor Color;
    TColor ColorTo;
};
// The filled parts of a bar of R at Position, in the order they are drawn.
std::vector<TGaugePart> GaugeParts(const QRect& R, int Position, const TGaugeSettings& Settings);
// Rounds to the nearest whole number, halves to the even one.
int RoundHalfEven(double Value);

// The extent of sText in the painter's font; 0 x 0 when there is no font to measure with.
QSize TextSize(const QPainter& dc, const QString& sText);
int GetTextWidth(const QPainter& dc, const QString& sText);

// The tick-box pictures "AOLCHK01" to "AOLCHK04" (16 x 16, transparent
// outside a 13 x 13 box at (1, 1)): ticked, unticked, greyed ticked, greyed.
void BuildCheckImages();
void FreeCheckImages();
// Index 1 to 4; built on first use.
const QImage& CheckImage(int Index);

// The expand and collapse buttons of group rows, 9 x 9.
const QImage& PlusImage();
const QImage& MinusImage();
