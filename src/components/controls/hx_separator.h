/*
 * Keeps the separator's look as plain values that Paint reads together with the widget's size, so
 * setters may be called in any order.
 */
#pragma once
// A horizontal or vertical line whose ends fade into the background.
#include <QWidget>

#include "components/colors.h"

enum TSepOrientation { sorHorizontal = 0, sorVertical = 1 };

class THXSeparator : public QWidget {
    Q_OBJECT
public:
    explicit THXSeparator(QWidget* Parent = nullptr);

    TSepOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TSepOrientation Value);
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor Value);
    int LineWidth() const { return FLineWidth; }
    void SetLineWidth(int Value);
    int GradientWidth() const { return FGradientWidth; }
    void SetGradientWidth(int Value);
    bool GradientStart() const { return FGradientStart; }
    void SetGradientStart(bool Value);
    bool GradientEnd() const { return FGradientEnd; }
    void SetGradientEnd(bool Value);

    // Paints the separator as it shows at its current size.
    void Paint(QPainter& Canvas) const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TSepOrientation FOrientation = sorHorizontal;
    TColor FBackColor = clWhite;
    TColor FLineColor = 0xE3D5C2;
    // Thickness across the line's direction; zero or less leaves just the background.
    int FLineWidth = 1;
    // Sets the fade length at each enabled end: 5 makes the blend run over pixels 0 to 7, both
    // pure colours included. Zero or less turns fading off.
    int FGradientWidth = 5;
    bool FGradientStart = true;
    bool FGradientEnd = true;
};
