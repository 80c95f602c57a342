#pragma once
// A white group box with a large coloured caption followed by a thin line, an
// optional border, and a layout that stacks its unaligned children top-down
// and fits its own height to them. The layout runs on layout events (children
// added or removed, a layout request, resizing, showing), never while painting.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "components/colors.h"

class THXGroupBox : public QWidget {
    Q_OBJECT
public:
    explicit THXGroupBox(QWidget* Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TFont& CaptionFont() { return FCaptionFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor Value);
    int LineWidth() const { return FLineWidth; }
    void SetLineWidth(int Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    int CaptionLeftMargin() const { return FCaptLeftMargin; }
    void SetLeftMargin(int Value);
    bool AutoAlignControls() const { return FAlignControls; }
    void SetAlignControls(bool Value);
    int ControlLeftMargin() const { return FControlLeftMargin; }
    void SetControlLeftMargin(int Value);
    int ControlTopMargin() const { return FControlTopMargin; }
    void SetControlTopMargin(int Value);
    int ControlTopSeparation() const { return FControlTopSeparation; }
    void SetControlTopSeparation(int Value);
    int ControlTopDifference() const { return FControlTopDifference; }
    void SetControlTopDifference(int Value);
    bool VerticalAutoSize() const { return FVerticalAutoSize; }
    void SetVerticalAutoSize(bool Value);
    int VerticalAutoSizeMargin() const { return FVerticalAutoSizeMargin; }
    void SetVerticalAutoSizeMargin(int Value);
    bool HorizontalControlAutoSize() const { return FHorizontalControlAutoSize; }
    void SetHorizontalControlAutoSize(bool Value);
    int HorizontalControlAutoSizeMargin() const { return FHorizontalControlAutoSizeMargin; }
    void SetHorizontalControlAutoSizeMargin(int Value);

    // Controls whose width (height) follows the box; each is kept once. Not owned.
    void AddAutoWidthControl(QWidget* Control);
    void AddAutoHeightControl(QWidget* Control);
    int AutoWidthControlCount() const { return int(FAutoWidthControls.size()); }
    int AutoHeightControlCount() const { return int(FAutoHeightControls.size()); }

    // Stacks the children at once (only with AutoAlignControls) and repaints.
    void ForceControlReAlign();
    // The area for aligned children, below the caption; also sizes the
    // auto-width and auto-height controls.
    QRect AdjustClientRect();
    void DoAlignControls();
    void DoVerticalAutoSize();
    // The whole layout pass: client area and aligned children, stacking, height.
    void Relayout();

    void Paint(QPainter& Canvas) const;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    QString FCaption;
    TFont FCaptionFont;
    TColor FColor = clWhite;
    TColor FLineColor = 0xFFDBAB;
    int FLineWidth = 1;
    TColor FBorderColor = 0xBE7824;
    int FBorderWidth = 0;
    int FCaptLeftMargin = 1;
    QList<QPointer<QWidget>> FAutoWidthControls;
    QList<QPointer<QWidget>> FAutoHeightControls;
    bool FAlignControls = false;
    int FControlLeftMargin = 5;
    int FControlTopMargin = 32;
    int FControlTopSeparation = 1;
    int FControlTopDifference = 0;
    bool FVerticalAutoSize = false;
    int FVerticalAutoSizeMargin = 10;
    QString FLastAutoAlignControls;
    QString FLastAutoSizeControls;
    bool FHorizontalControlAutoSize = false;
    int FHorizontalControlAutoSizeMargin = 5;
    bool FInLayout = false;

    void Changed();
    void RequestLayout();
    void SizeAutoWidthControls();
    template <typename T>
    void Store(T& Field, const T& Value) {
        if (Field == Value) return;
        Field = Value;
        Changed();
    }
};
