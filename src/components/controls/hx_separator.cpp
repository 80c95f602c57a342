/*
 * Draws a centred line over a filled background and blends its ends into that background pixel by
 * pixel. Setters store a value and schedule a repaint; everything else is derived from the current
 * size at paint time.
 */
#include "components/hx_separator.h"

#include <QPainter>

THXSeparator::THXSeparator(QWidget* Parent) : QWidget(Parent) {
    resize(150, 10);
}

void THXSeparator::SetOrientation(TSepOrientation Value) {
    FOrientation = Value;
    update();
}
void THXSeparator::SetBackColor(TColor Value) {
    FBackColor = Value;
    update();
}
void THXSeparator::SetLineColor(TColor Value) {
    FLineColor = Value;
    update();
}
void THXSeparator::SetLineWidth(int Value) {
    FLineWidth = Value;
    update();
}
void THXSeparator::SetGradientWidth(int Value) {
    FGradientWidth = Value;
    update();
}
void THXSeparator::SetGradientStart(bool Value) {
    FGradientStart = Value;
    update();
}
void THXSeparator::SetGradientEnd(bool Value) {
    FGradientEnd = Value;
    update();
}

void THXSeparator::Paint(QPainter& Canvas) const {
    const QColor Back = ColorToQColor(FBackColor, &palette());
    const QColor Line = ColorToQColor(FLineColor, &palette());
    Canvas.fillRect(rect(), Back);
    if (FLineWidth <= 0) return;
    const bool Horizontal = FOrientation == sorHorizontal;
    const int End = (Horizontal ? width() : height()) - 1;
    const int Centre = (Horizontal ? height() : width()) / 2;
    // For a height of 10 and line width 3, the centre is 5 and the rows are 4 to 6.
    const int First = Centre - FLineWidth / 2;
    auto Pixel = [&](int Along, int Across, const QColor& C) {
        if (Horizontal)
            Canvas.fillRect(Along, Across, 1, 1, C);
        else
            Canvas.fillRect(Across, Along, 1, 1, C);
    };
    for (int Row = First; Row < First + FLineWidth; ++Row) {
        // The line covers positions 0 to End - 1, leaving the last pixel to the background or the
        // end fade.
        if (End > 0) {
            if (Horizontal)
                Canvas.fillRect(0, Row, End, 1, Line);
            else
                Canvas.fillRect(Row, 0, 1, End, Line);
        }
        if (FGradientWidth <= 0) continue;
        const int N = FGradientWidth + 2;
        for (int I = 0; I <= N; ++I) {
            // Step 0 is the pure background and step N the pure line colour. Multiplying before
            // dividing keeps the integer steps accurate: from 255 to 227 with N = 7, step 1 gives
            // 251.
            auto Channel = [&](int B, int L) { return B + I * (L - B) / N; };
            const QColor C(Channel(Back.red(), Line.red()), Channel(Back.green(), Line.green()),
                           Channel(Back.blue(), Line.blue()));
            if (FGradientStart) Pixel(I, Row, C);
            if (FGradientEnd) Pixel(End - I, Row, C);
        }
    }
}

void THXSeparator::paintEvent(QPaintEvent*) {
    QPainter Canvas(this);
    Paint(Canvas);
}
