#pragma once
// The program's own hint window: a frameless tool window that takes no focus,
// framed by eight corner and edge pictures, with a white-to-light-blue
// gradient behind the text, the hint font, text wrapped at 400 pixels, placed
// at the mouse cursor. THalvixHint is the component behind it: it becomes the
// hint service of the lists and shows the tool tips of ordinary widgets too,
// with the application's pauses (25 ms between hints, 500 ms before the first,
// hidden after 20,000 ms) kept on timers of the platform clock.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "components/colors.h"
#include "components/hint_service.h"
#include "platform/timer.h"

class THalvixHint;

class THalvixHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit THalvixHintWindow(QWidget* Parent = nullptr);
    // Sizes the window to Text wrapped at the width of R (at most 400) plus
    // the frame, and shows it at the cursor, 3 pixels left and 15 down,
    // without taking the focus. Nothing without a component.
    void ActivateHint(const QRect& R, const QString& Text);
    QString Text() const { return FText; }
    // The picture the window shows: background copy, frame, gradient and text.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QPointer<THalvixHint> FHint;
    QString FText;
};

// The show-hint event: the text may be changed, and CanShow cleared to keep the hint back.
using TShowHintEvent = std::function<void(QString& HintStr, bool& CanShow, QWidget* Control)>;

class THalvixHint : public QObject, public IHintService {
    Q_OBJECT
public:
    // Makes itself the hint service and the handler of the widgets' tool tips.
    explicit THalvixHint(QObject* Owner = nullptr);
    ~THalvixHint() override;

    const TFont& Font() const { return FHintFont; }
    // Copies the font's attributes.
    void SetFont(const TFont& Value);
    TShowHintEvent OnShowHint;

    // Index 0 "CornerNW", 1 "CornerNE", 2 "CornerSW", 3 "CornerSE".
    const QImage& Corner(int Index) const { return FCorner[Index]; }
    // Index 0 "EdgeN", 1 "EdgeE", 2 "EdgeW", 3 "EdgeS".
    const QImage& Edge(int Index) const { return FEdge[Index]; }
    // The screen under the hint window when it was shown.
    QImage& Bg() { return FBg; }
    const QImage& Bg() const { return FBg; }

    THalvixHintWindow* HintWindow() const { return FWindow.get(); }
    TTimer& ShowTimer() { return FShowTimer; }
    TTimer& HideTimer() { return FHideTimer; }
    int HintShortPause() const { return 25; }
    int HintPause() const { return 500; }
    int HintHidePause() const { return 20000; }

    void ShowHint(QWidget* Widget, const QPoint& GlobalPos, const QString& Text, const QRect& Area,
                  int MaxWidth) override;
    void CancelHint() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TFont FHintFont;
    QImage FCorner[4];
    QImage FEdge[4];
    QImage FBg;
    std::unique_ptr<THalvixHintWindow> FWindow;
    TTimer FShowTimer;
    TTimer FHideTimer;
    QPointer<QWidget> FHintControl;  // the widget whose tool tip is due or shown
    QPointer<QWidget> FAreaWidget;   // a list's hint: shown while the cursor stays in FArea
    QRect FArea;

    void Show(QWidget* Control, const QString& Text, int MaxWidth);
    void HideHint();
};

// The component on the main window named "HalvixHint", else its first
// THalvixHint, else a new one made there; nullptr without a main window.
THalvixHint* FindHalvixHint();

// The eight frame pictures: "CornerNW", "CornerNE", "CornerSW", "CornerSE"
// (9 x 9), "EdgeN", "EdgeS" (1 x 9), "EdgeE", "EdgeW" (9 x 1).
QImage HintFramePicture(const QString& Name);
