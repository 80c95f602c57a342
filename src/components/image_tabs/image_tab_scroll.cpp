/*
 * Moves the tab strip by a pixel shift that a timer changes step by step, and paints the scroll
 * buttons at the strip's ends. ScrollStart, ScrollStop and Scroll set the mode, direction and
 * state; each tick then goes through TimerStep to a steady step or a fling step, which sets the
 * shift through the range check and fires OnChange. The range and the buttons' visibility both
 * come from the rectangles of the first and last visible tabs. TTouch works separately with its
 * own timer, keeping the speed between its two latest mouse samples for others to read.
 */
#include "components/image_tab_scroll.h"

#include <QCursor>
#include <algorithm>
#include <cmath>

#include "components/image_bitmaps.h"
#include "components/image_tab_control.h"
#include "platform/clock.h"

namespace {

constexpr DWORD kScrollInterval = 10;
constexpr DWORD kTouchInterval = 50;

// Halves go to the even neighbour, as the run time's rounding does.
int RoundEven(double Value) {
    // std::nearbyint follows the current rounding mode, by default halves to even, so 2.5 gives 2
    // and 3.5 gives 4; std::round would give 3 for the first.
    return int(std::nearbyint(Value));
}

}  // namespace

TdobImageTabScrollDecoration::TdobImageTabScrollDecoration(TdobImageTabControl* TabControl)
    : FTabControl(TabControl) {
    for (TdobImagePicture* Picture : {&FButtonArrowNext, &FButtonArrowPrev, &FButtonBackground})
        Picture->OnChange = [this](TdobImagePicture*) { Changed(); };
}

// The pictures and the timer hold handlers that capture this object, so they are disconnected
// before the members go.
TdobImageTabScrollDecoration::~TdobImageTabScrollDecoration() {
    OnChange = nullptr;
    for (TdobImagePicture* Picture : {&FButtonArrowNext, &FButtonArrowPrev, &FButtonBackground})
        Picture->OnChange = nullptr;
    if (FScrollTimer) FScrollTimer->SetEnabled(false);
}

void TdobImageTabScrollDecoration::Assign(const TdobImageTabScrollDecoration& Source) {
    if (&Source == this) return;
    FAutoscrollOnMouseOver = Source.FAutoscrollOnMouseOver;
    FButtonSize = Source.FButtonSize;
    FFrictionAccl = Source.FFrictionAccl;
    FScrollStep = Source.FScrollStep;
    FSmoothStartStop = Source.FSmoothStartStop;
    FSmoothStartStopStepCount = Source.FSmoothStartStopStepCount;
    // The getter yields the default when Source has no timer yet, while the setter creates one
    // here, still switched off unless it was already running.
    SetScrollTimerInterval(Source.ScrollTimerInterval());
    FButtonArrowNext.Assign(Source.FButtonArrowNext);
    FButtonArrowPrev.Assign(Source.FButtonArrowPrev);
    FButtonBackground.Assign(Source.FButtonBackground);
    Changed();
}

void TdobImageTabScrollDecoration::SetButtonArrowNext(const TdobImagePicture& Value) {
    FButtonArrowNext.Assign(Value);
    Changed();
}

void TdobImageTabScrollDecoration::SetButtonArrowPrev(const TdobImagePicture& Value) {
    FButtonArrowPrev.Assign(Value);
    Changed();
}

void TdobImageTabScrollDecoration::SetButtonBackground(const TdobImagePicture& Value) {
    FButtonBackground.Assign(Value);
    Changed();
}

void TdobImageTabScrollDecoration::SetButtonSize(int Value) {
    if (Value == FButtonSize) return;
    FButtonSize = Value;
    Changed();
}

DWORD TdobImageTabScrollDecoration::ScrollTimerInterval() const {
    return FScrollTimer ? FScrollTimer->Interval() : kScrollInterval;
}

void TdobImageTabScrollDecoration::SetScrollTimerInterval(DWORD Value) {
    ScrollTimer().SetInterval(Value);
}

TTimer& TdobImageTabScrollDecoration::ScrollTimer() {
    if (!FScrollTimer) {
        FScrollTimer = std::make_unique<TTimer>();
        FScrollTimer->SetInterval(kScrollInterval);
        FScrollTimer->OnTimer = [this](TTimer*) { TimerStep(); };
    }
    return *FScrollTimer;
}

// In normal mode a soft stop still counts as scrolling until its slowdown ends, because the timer
// runs on. A fling counts as over once its speed is down to 1 pixel per second, even if the timer
// has a tick left.
bool TdobImageTabScrollDecoration::InScroll() const {
    const bool Running = FScrollTimer && FScrollTimer->Enabled();
    if (FMode == smNormal) return Running;
    return FSpeed > 1 && Running;
}

void TdobImageTabScrollDecoration::SetScrollShift(int Value) {
    if (Value == FScrollShift) return;
    if (FTabControl == nullptr || FTabControl->TabCount() == 0) return;
    FScrollShift = Value;
    ScrollShiftRangeApply();
}

// Keeps the shift between Lowest and 0. With a width of 300, margins of 4 and tabs spanning 500,
// Lowest is 300 - 500 - 8 = -208. A positive Lowest means that the tabs fit, and with no visible
// tab it stays 0; both put the shift back to 0.
void TdobImageTabScrollDecoration::ScrollShiftRangeApply() {
    if (FScrollShift > 0) FScrollShift = 0;
    if (FTabControl == nullptr) return;
    const TdobImageTab* First = FTabControl->VisibleTabFirst();
    const TdobImageTab* Last = FTabControl->VisibleTabLast();
    int Lowest = 0;
    if (First && Last) {
        const QRect F = First->TabRect(), L = Last->TabRect();
        const int Margins = 2 * FTabControl->TabsMargin();
        if (FTabControl->Horizontal())
            Lowest = FTabControl->width() - (L.x() + L.width() - F.x()) - Margins;
        else
            Lowest = FTabControl->height() - (L.y() + L.height() - F.y()) - Margins;
    }
    if (Lowest > 0)
        FScrollShift = 0;
    else if (FScrollShift < Lowest)
        FScrollShift = Lowest;
}

void TdobImageTabScrollDecoration::ScrollStart(TdobImageTabScrollDirection Direction) {
    FMode = smNormal;
    FScrollDirection = Direction;
    StateChange(itssStart);
}

void TdobImageTabScrollDecoration::ScrollStop(bool Hard) {
    StateChange(itssStop);
    // StateChange returns early when the state is already itssStop, as it is during a fling, so
    // this line is what ends a fling.
    if (Hard) ScrollTimer().SetEnabled(false);
}

void TdobImageTabScrollDecoration::Scroll(TdobImageTabScrollDirection Direction, double Speed) {
    FSpeed = Speed;
    ScrollStart(Direction);
    ScrollStop(false);
    // Set last, because ScrollStart switches to smNormal; from here on the ticks go to FlingStep.
    FMode = smFading;
}

void TdobImageTabScrollDecoration::StateChange(TdobImageTabScrollState Value) {
    // A repeated stop must not set the step counter back to 0, or the slowdown would begin again.
    if (Value == itssStop && FScrollState == itssStop) return;
    TTimer& Timer = ScrollTimer();
    if (FSmoothStartStop) {
        FScrollState = Value;
        if (Value == itssStart) Timer.SetEnabled(false);
        FSmoothScrollStep = 0;
        Timer.SetEnabled(true);
    } else {
        Timer.SetEnabled(false);
        FScrollState = Value;
        if (Value == itssStart) Timer.SetEnabled(true);
    }
}

void TdobImageTabScrollDecoration::TimerStep() {
    if (FMode == smNormal)
        ButtonStep();
    else
        FlingStep();
}

void TdobImageTabScrollDecoration::ButtonStep() {
    int Step = FScrollStep;
    if (FSmoothStartStop) {
        // A step count below 1 would divide by zero: one step it is.
        const int N = std::max(1, FSmoothStartStopStepCount);
        if (FSmoothScrollStep < N) ++FSmoothScrollStep;
        if (FScrollState == itssStop && FSmoothScrollStep >= N) ScrollTimer().SetEnabled(false);
        // With a scroll step of 5 and N = 4, Part runs 1, 2, 4, 5 (from 1.25, 2.5, 3.75 and 5).
        // Starting moves by these amounts and then stays at 5; stopping moves by the remainders 4,
        // 3, 1, 0, and the timer goes off on the last.
        const int Part = RoundEven(double(FScrollStep) / N * FSmoothScrollStep);
        Step = FScrollState == itssStart ? Part : FScrollStep - Part;
    }
    Step = std::min(Step, FScrollStep);
    const int Before = FScrollShift;
    if (FScrollDirection == itsdNext)
        SetScrollShift(FScrollShift - Step);
    else if (FScrollDirection == itsdPrev)
        SetScrollShift(FScrollShift + Step);
    // A step that changed nothing has met the end of the range, so the timer stops. Zero steps are
    // exempt: a scroll step of 1 with N = 4 begins with 0.25, rounded to 0, and would otherwise
    // end the scrolling on its first tick.
    if (FScrollShift == Before && Step != 0) ScrollTimer().SetEnabled(false);
    Changed();
}

void TdobImageTabScrollDecoration::FlingStep() {
    const double t = ScrollTimerInterval();
    const double v = FSpeed;
    const int d = RoundEven(t * t / 1000000.0 * FFrictionAccl / 2 + t * v / 1000.0);
    // At 10 ms and a friction of 5000 each tick takes off 50 pixels per second, so a fling at 1000
    // lasts 20 ticks. Meeting the end of the range does not shorten it.
    FSpeed = std::max(0.0, v - t * FFrictionAccl / 1000.0);
    if (!(FSpeed > 0)) ScrollTimer().SetEnabled(false);
    const bool Horizontal = FTabControl == nullptr || FTabControl->Horizontal();
    int Delta = 0;
    if (FScrollDirection == itsdNext) Delta = Horizontal ? -d : d;
    if (FScrollDirection == itsdPrev) Delta = Horizontal ? d : -d;
    SetScrollShift(FScrollShift + Delta);
    Changed();
}

void TdobImageTabScrollDecoration::PaintButton(QPainter& Canvas, const QRect& R, TdobImagePicture& Arrow,
                                               bool Turned) {
    Canvas.fillRect(R, ColorToQColor(FTabControl->Color()));
    AlphaBitmapStretchDraw(Canvas, FButtonBackground.PictureBitmapToDraw(), R, FTabControl->SideHeight(),
                           FTabControl->SideWidth());
    QImage Bitmap = Arrow.PictureBitmapToDraw();
    if (Bitmap.isNull()) return;
    // The source is passed as a separate QImage because Bitmap itself receives the result.
    if (Turned) BitmapRotate(QImage(Bitmap), Bitmap, rt270);
    // Centres the arrow at its own size; one larger than the button sticks out on both sides.
    const QRect Target(R.x() + (R.width() - Bitmap.width()) / 2, R.y() + (R.height() - Bitmap.height()) / 2,
                       Bitmap.width(), Bitmap.height());
    AlphaBlendDraw(Bitmap, Canvas, Bitmap.rect(), Target);
}

void TdobImageTabScrollDecoration::PaintButtons(QPainter& Canvas) {
    // Cleared before the early returns, so a button not drawn this time leaves no old rectangle
    // behind.
    FButtonNextRect = EmptyRectGet();
    FButtonPrevRect = EmptyRectGet();
    if (FTabControl == nullptr) return;
    TdobImageTabControl& C = *FTabControl;
    const TdobImageTab* First = C.VisibleTabFirst();
    const TdobImageTab* Last = C.VisibleTabLast();
    if (First == nullptr || Last == nullptr) return;
    const int m = C.TabsMargin();
    int Left = m, Top = m, Right = C.width() - m, Bottom = C.height() - m;
    const QRect F = First->TabRect(), L = Last->TabRect();
    bool ShowPrev, ShowNext;
    QRect Prev, Next;
    if (C.Horizontal()) {
        if (C.TabPosition() == itpTop)
            Bottom = Top + C.TabHeight();
        else
            Top = Bottom - C.TabHeight();
        Prev = QRect(Left, Top, FButtonSize, Bottom - Top);
        Next = QRect(Right - FButtonSize, Top, FButtonSize, Bottom - Top);
        ShowPrev = F.x() < Left;
        // x() + width() is the edge just past the tab; QRect::right() would be one pixel less.
        // With a width of 300 and margins of 4, the button appears once the last tab passes 296.
        ShowNext = L.x() + L.width() > Right;
    } else {
        if (C.TabPosition() == itpLeft)
            Right = Left + C.TabWidth();
        else
            Left = Right - C.TabWidth();
        Prev = QRect(Left, Top, Right - Left, FButtonSize);
        Next = QRect(Left, Bottom - FButtonSize, Right - Left, FButtonSize);
        ShowPrev = F.y() < Top;
        ShowNext = L.y() + L.height() > Bottom;
    }
    if (ShowPrev) {
        PaintButton(Canvas, Prev, FButtonArrowPrev, !C.Horizontal());
        FButtonPrevRect = Prev;
    }
    if (ShowNext) {
        PaintButton(Canvas, Next, FButtonArrowNext, !C.Horizontal());
        FButtonNextRect = Next;
    }
}

void TdobImageTabScrollDecoration::Changed() {
    if (OnChange) OnChange(this);
}

TTouch::TTouch(QWidget* Control) : FControl(Control), FTimer(std::make_unique<TTimer>()) {
    FTimer->SetInterval(kTouchInterval);
    FTimer->OnTimer = [this](TTimer*) { Sample(); };
}

TTouch::~TTouch() {
    FTimer->SetEnabled(false);
}

void TTouch::Start(int X, int Y) {
    FTouchPeriod = 0;
    FStartTick = FEndTick = GetTickCount();
    // Both ends begin at the press, so the first sample measures the movement from there.
    FStartCoord = FEndCoord = QPoint(X, Y);
    FSpeedX = FSpeedY = 0;
    FTimer->SetEnabled(true);
}

void TTouch::Stop() {
    FTimer->SetEnabled(false);
}

bool TTouch::IsTouching() {
    bool Touching = false;
    if (OnQueryTouching) OnQueryTouching(this, Touching);
    return Touching;
}

void TTouch::Sample() {
    // Without an OnQueryTouching handler the first tick ends the sampling. The speed measured last
    // is kept for whoever reads it after the release.
    if (!IsTouching()) {
        FTimer->SetEnabled(false);
        return;
    }
    FStartTick = FEndTick;
    FStartCoord = FEndCoord;
    FEndTick = GetTickCount();
    if (OnQueryPosition)
        FEndCoord = OnQueryPosition();
    else if (FControl)
        FEndCoord = FControl->mapFromGlobal(QCursor::pos());
    // Unsigned subtraction stays right when the tick counter wraps round to 0 between two samples.
    const DWORD Elapsed = FEndTick - FStartTick;
    FTouchPeriod += Elapsed;
    // Two samples on one tick measure nothing: the last speed stands.
    if (Elapsed == 0) return;
    // Moving 30 pixels in 50 ms gives 600 pixels per second. The double keeps leftward movement
    // negative; dividing an int by the unsigned Elapsed would turn it into a huge positive number.
    FSpeedX = RoundEven(double(FEndCoord.x() - FStartCoord.x()) * 1000 / Elapsed);
    FSpeedY = RoundEven(double(FEndCoord.y() - FStartCoord.y()) * 1000 / Elapsed);
}
