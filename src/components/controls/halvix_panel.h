#pragma once
// The framed panels of the program's windows: THalvixPanel, a panel with a
// one-pixel frame in two colours and a caption painted without flicker;
// THXWarningPanel, a pale yellow warning strip with a red frame, an icon,
// word-wrapped text, an "x" close mark and a height that follows the text, which
// a click fades into its parent's colour and hides; and THXInfoPanel, the same
// strip as a cream tip with a grey frame. Main thread only.
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

#include "components/colors.h"
#include "components/list_columns.h"

class QLabel;

class THalvixPanel : public QWidget {
    Q_OBJECT

public:
    explicit THalvixPanel(QWidget* Parent = nullptr);

    QString Caption() const { return FCaption; }
    virtual void SetCaption(const QString& Value);
    // The panel's own colour; setting it switches ParentColor off.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // With ParentColor on the panel takes the colour of its parent.
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // The colour painted: the parent's with ParentColor on, else Color.
    QColor PaintColor() const;
    TColor ColorHighLight() const { return FColorHighlight; }
    TColor ColorShadow() const { return FColorShadow; }
    // Index 0 sets ColorHighLight, 1 ColorShadow.
    void SetColors(int Index, TColor Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

    // A raised frame of Width rings inside Rect: top and left edges in
    // TopColor, right and bottom edges in BottomColor.
    static void Frame3DBorder(QPainter& Canvas, QRect Rect, const QColor& TopColor, const QColor& BottomColor,
                              int Width);
    // The panel as Paint draws it, into Canvas at (0, 0).
    void PaintPanel(QPainter& Canvas);

    std::function<void(THalvixPanel* Sender)> OnClick;
    std::function<void(THalvixPanel* Sender)> OnDblClick;
    std::function<void(THalvixPanel* Sender)> OnResize;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    // The frame of Paint: edges in highlight and shadow, or in the panel's
    // colour with ParentColor on.
    void PaintFrame(QPainter& Canvas, const QColor& Fill);
    virtual void Click();

    TColor FColorHighlight = clWhite;
    TColor FColorShadow = clWhite;

private:
    QString FCaption;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    TAlignment FAlignment = taCenter;
};

class THXWarningPanel : public THalvixPanel {
    Q_OBJECT

public:
    explicit THXWarningPanel(QWidget* Parent = nullptr);
    ~THXWarningPanel() override;

    void SetCaption(const QString& Value) override;
    bool AutoSize() const { return FAutoSize; }
    void Set_AutoSize(bool Value);
    bool ClickToHide() const { return FClickToHide; }
    void Set_ClickToHide(bool Value);
    bool FadeOut() const { return FFadeOut; }
    void SetFadeOut(bool Value) { FFadeOut = Value; }
    int FadeTime() const { return FFadeTime; }
    void SetFadeTime(int Value) { FFadeTime = Value; }
    // Takes the parent's colour as the colour the strip fades into.
    void Loaded();
    QColor ParentColorRGB() const { return FColorParent; }

    // Blends the strip into its parent's colour over Duration milliseconds
    // (below 0: FadeTime), one frame per platform-clock step, on the caller's
    // thread; the last frame is the parent's colour. Returns -1.
    int DoFadeOut(int Duration = -1);
    // Fits the height (and, unaligned, the width) to the text and places the close mark.
    void AdjustBounds();
    // The size of Caption drawn word-wrapped within Width.
    QSize DoDrawText(int Width) const;

    QLabel* TextLabel() const { return FLabel; }
    QLabel* CloseLabel() const { return FCloseLabel; }
    const QImage& Icon() const { return FIcon; }
    QSize IconSize() const { return FIconSize; }
    // Frames drawn by the last fade.
    int FadeFrames() const { return FFadeFrames; }

    // Raised after a click has hidden the strip.
    std::function<void(THXWarningPanel* Sender)> OnHide;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void Click() override;
    void SetIcon(const QString& ResourceName);

private:
    int oldwidth = 0, oldheight = 0;
    bool FAutoSize = true;
    bool FClickToHide = true;
    bool FFadeOut = true;
    int FFadeTime = 600;
    QLabel* FLabel = nullptr;
    QLabel* FCloseLabel = nullptr;
    QColor FColorParent;
    QImage FIcon;
    QSize FIconSize;
    QImage FFadeFrame;  // shown instead of the strip from a fade until it shows again
    int FFadeFrames = 0;
    bool FAdjusting = false;

    void LayoutLabels();
    int LabelLeft() const;
};

class THXInfoPanel : public THXWarningPanel {
    Q_OBJECT

public:
    explicit THXInfoPanel(QWidget* Parent = nullptr);
};

// The strips' own pictures, 32 pixels square: "ICONWARNING" (a red-rimmed
// triangle with "!") and "ICONINFO" (a blue disc with "i"); null for any other name.
QImage PanelIconResource(const QString& ResourceName);
