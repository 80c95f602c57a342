#pragma once
// Scrolling of the image tab control's strip: the scroll buttons' look and
// the scrolling state, stepped by a 10 ms timer (steady scrolling while a
// scroll button is used, a decelerating fling after the strip was dragged),
// and the drag tracker that samples the mouse every 50 ms to measure the
// drag speed. Both timers are platform timers, so tests run them on the
// virtual clock.
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

#include "components/image_picture.h"
#include "platform/timer.h"
#include "platform/win_types.h"

enum TScrollMode { smNormal = 0, smFading = 1 };
enum TdobImageTabScrollDirection {
    itsdNone = 0,
    itsdNext = 1,  // towards later tabs: the strip's offset decreases
    itsdPrev = 2
};
enum TdobImageTabScrollState { itssStart = 0, itssScroll = 1, itssStop = 2 };

class TdobImageTabControl;

class TdobImageTabScrollDecoration {
public:
    explicit TdobImageTabScrollDecoration(TdobImageTabControl* TabControl = nullptr);
    ~TdobImageTabScrollDecoration();
    TdobImageTabScrollDecoration(const TdobImageTabScrollDecoration&) = delete;
    TdobImageTabScrollDecoration& operator=(const TdobImageTabScrollDecoration&) = delete;

    // Copies the look and the settings; the scrolling state stays.
    void Assign(const TdobImageTabScrollDecoration& Source);

    bool AutoscrollOnMouseOver() const { return FAutoscrollOnMouseOver; }
    void SetAutoscrollOnMouseOver(bool Value) { FAutoscrollOnMouseOver = Value; }
    TdobImagePicture& ButtonArrowNext() { return FButtonArrowNext; }
    void SetButtonArrowNext(const TdobImagePicture& Value);
    TdobImagePicture& ButtonArrowPrev() { return FButtonArrowPrev; }
    void SetButtonArrowPrev(const TdobImagePicture& Value);
    TdobImagePicture& ButtonBackground() { return FButtonBackground; }
    void SetButtonBackground(const TdobImagePicture& Value);
    // Where the buttons were last painted; empty while hidden.
    const QRect& ButtonNextRect() const { return FButtonNextRect; }
    const QRect& ButtonPrevRect() const { return FButtonPrevRect; }
    int ButtonSize() const { return FButtonSize; }
    void SetButtonSize(int Value);
    double FrictionAccl() const { return FFrictionAccl; }
    void SetFrictionAccl(double Value) { FFrictionAccl = Value; }
    int ScrollStep() const { return FScrollStep; }
    void SetScrollStep(int Value) { FScrollStep = Value; }
    DWORD ScrollTimerInterval() const;
    void SetScrollTimerInterval(DWORD Value);
    bool SmoothStartStop() const { return FSmoothStartStop; }
    void SetSmoothStartStop(bool Value) { FSmoothStartStop = Value; }
    int SmoothStartStopStepCount() const { return FSmoothStartStopStepCount; }
    void SetSmoothStartStopStepCount(int Value) { FSmoothStartStopStepCount = Value; }

    TScrollMode Mode() const { return FMode; }
    TdobImageTabScrollDirection ScrollDirection() const { return FScrollDirection; }
    TdobImageTabScrollState ScrollState() const { return FScrollState; }
    double Speed() const { return FSpeed; }
    int ScrollShift() const { return FScrollShift; }
    // Ignored when unchanged or when the control has no tabs; kept in range.
    void SetScrollShift(int Value);
    // Brings the shift back into the range the visible tabs allow.
    void ScrollShiftRangeApply();
    TTimer& ScrollTimer();
    bool InScroll() const;
    TdobImageTabControl* TabControl() const { return FTabControl; }

    void ScrollStart(TdobImageTabScrollDirection Direction);
    // A soft stop slows down first when smooth start and stop is on; a hard
    // stop also switches the timer off.
    void ScrollStop(bool Hard);
    // A fling at Speed pixels per second.
    void Scroll(TdobImageTabScrollDirection Direction, double Speed);
    // Draws the scroll buttons the strip needs and remembers where.
    void PaintButtons(QPainter& Canvas);

    // Fired after every scroll step and every change of the look.
    std::function<void(TdobImageTabScrollDecoration* Sender)> OnChange;

private:
    TScrollMode FMode = smNormal;
    bool FAutoscrollOnMouseOver = true;
    TdobImagePicture FButtonArrowNext;
    TdobImagePicture FButtonArrowPrev;
    TdobImagePicture FButtonBackground;
    QRect FButtonNextRect;
    QRect FButtonPrevRect;
    int FButtonSize = 8;
    TdobImageTabScrollDirection FScrollDirection = itsdNone;
    int FScrollShift = 0;
    TdobImageTabScrollState FScrollState = itssStart;
    int FScrollStep = 5;
    std::unique_ptr<TTimer> FScrollTimer;
    bool FSmoothStartStop = false;
    int FSmoothStartStopStepCount = 0;
    int FSmoothScrollStep = 0;
    TdobImageTabControl* FTabControl;
    double FSpeed = 0;
    double FFrictionAccl = 5000.0;

    void StateChange(TdobImageTabScrollState Value);
    void TimerStep();
    void ButtonStep();
    void FlingStep();
    void PaintButton(QPainter& Canvas, const QRect& R, TdobImagePicture& Arrow, bool Turned);
    void Changed();
};

enum TTouchState { tsUnknown = 0, tsNotTouching = 1, tsTouching = 2 };

// Samples the mouse every 50 ms while it is held down, for the drag speed.
class TTouch {
public:
    explicit TTouch(QWidget* Control);
    ~TTouch();
    TTouch(const TTouch&) = delete;
    TTouch& operator=(const TTouch&) = delete;

    void Start(int X, int Y);
    void Stop();
    // Asks OnQueryTouching; false without a handler.
    bool IsTouching();

    QPoint StartCoord() const { return FStartCoord; }
    QPoint EndCoord() const { return FEndCoord; }
    double SpeedX() const { return FSpeedX; }
    double SpeedY() const { return FSpeedY; }
    // Milliseconds sampled since the drag began.
    DWORD TouchPeriod() const { return FTouchPeriod; }
    TTimer& Timer() { return *FTimer; }

    std::function<void(TTouch* Sender, bool& Touching)> OnQueryTouching;
    // Where the mouse is, in the control's coordinates; the cursor's
    // position when not set.
    std::function<QPoint()> OnQueryPosition;

private:
    QWidget* FControl;
    DWORD FStartTick = 0, FEndTick = 0;
    QPoint FStartCoord, FEndCoord;
    std::unique_ptr<TTimer> FTimer;
    double FSpeedX = 0, FSpeedY = 0;
    DWORD FTouchPeriod = 0;

    void Sample();
};
