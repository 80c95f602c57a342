/*
 * Runs a strip of tabs along one side of a widget, with the tabs' pages filling the rest. Setters
 * store a value and ask for a repaint, and several first call Realign, which gives the pages their
 * rectangle and reapplies the scroll range. Painting draws background, tabs, separating line and
 * scroll buttons into a buffer and then copies it to the widget. Mouse events go through HitTest,
 * which decides between dragging or picking a tab and running the scroll buttons. SetActiveTab is
 * the common way to change the active tab, for clicks, keys and index changes alike, and it lets
 * OnChanging refuse.
 */
#include "components/image_tab_control.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

// A control this wide or high is not painted, so no buffer of that size is allocated: 9000 by 9000
// pixels at four bytes each would take 324 MB.
constexpr int kNoPaintSize = 9000;
constexpr DWORD kClickTime = 350;

}  // namespace

TdobImageTabControl::TdobImageTabControl(QWidget* Parent) : QWidget(Parent) {
    FTabs = std::make_unique<TdobImageTabs>(this);
    FTabs->OnChange = [this](TdobImageTabs*) { Repaint(); };
    FGlyphModified = std::make_unique<TdobImagePicture>();
    FGlyphModified->OnChange = [this](TdobImagePicture*) { Repaint(); };
    // The four decorations share one handler, which tells them apart by address. The setters later
    // assign into these objects rather than replace them, so both the hook and the address stay
    // valid.
    auto MakeDecoration = [this](std::unique_ptr<TdobImageTabDecoration>& Decoration) {
        Decoration = std::make_unique<TdobImageTabDecoration>(this);
        Decoration->OnChange = [this](TdobImageTabDecoration* Sender) {
            DecorationBackgroundChanged(Sender);
        };
    };
    MakeDecoration(FTabDecorationActive);
    MakeDecoration(FTabDecorationDisabled);
    MakeDecoration(FTabDecorationHot);
    MakeDecoration(FTabDecorationNormal);
    FTabScrollDecoration = std::make_unique<TdobImageTabScrollDecoration>(this);
    FTabScrollDecoration->OnChange = [this](TdobImageTabScrollDecoration*) { Repaint(); };
    FTouchMan = std::make_unique<TTouch>(this);
    // The touch tracker asks the control for the button state and position through these
    // callbacks, so the mouse handlers must update both fields before they call it.
    FTouchMan->OnQueryTouching = [this](TTouch*, bool& Touching) { Touching = FMouseIsDown; };
    FTouchMan->OnQueryPosition = [this] { return FMouseLastCoord; };
    // paintEvent covers the whole widget from its buffer, so Qt need not erase the background
    // first, which avoids flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button held, or tabs could not turn hot under the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    resize(100, 100);
}

TdobImageTabControl::~TdobImageTabControl() {
    // Set first: it turns Repaint and Realign into no-ops for whatever the teardown below sets
    // off. The touch tracker goes early because its callbacks read this control, and the tabs go
    // before the decorations.
    FDestroying = true;
    OnChange = nullptr;
    OnChanging = nullptr;
    FHotTab = nullptr;
    FTouchMan.reset();
    FGlyphModified.reset();
    FTabs->Clear();
    FTabs.reset();
    FTabDecorationActive.reset();
    FTabDecorationDisabled.reset();
    FTabDecorationHot.reset();
    FTabDecorationNormal.reset();
    FTabScrollDecoration.reset();
}

// An active tab that is hidden does not count, so hiding it makes ActiveTabReset look for another.
TdobImageTab* TdobImageTabControl::ActiveTab() const {
    for (int i = 0; i < TabCount(); ++i) {
        TdobImageTab* Tab = Tabs(i);
        if (Tab->Active() && Tab->TabVisible()) return Tab;
    }
    return nullptr;
}

// A null Tab is announced to OnChanging as index -1. The new tab is made active before the others
// are reset. If no visible tab is active at the end, ActiveTabReset picks the first visible one
// through a nested call, and OnChanging and OnChange fire again for it.
void TdobImageTabControl::SetActiveTab(TdobImageTab* Tab) {
    bool Allow = true;
    if (OnChanging) OnChanging(this, Tab ? Tab->TabIndex() : -1, Allow);
    if (!Allow) return;
    if (Tab) Tab->SetActive(true);
    for (int i = 0; i < TabCount(); ++i) {
        TdobImageTab* Other = Tabs(i);
        // A tab whose delayed state is active counts too; otherwise its pending change could leave
        // a second active tab.
        if (Other != Tab && (Other->State() == itsActive || Other->StateDelayed() == itsActive))
            Other->StateSet(itsNormal);
    }
    // The control is used again after this handler, so the handler must not destroy it.
    if (OnChange) OnChange(this);
    ActiveTabReset();
    Repaint();
}

void TdobImageTabControl::ActiveTabReset() {
    // A handler that refuses every change would bring us back here for ever.
    if (FInActiveTabReset || ActiveTab() != nullptr) return;
    TdobImageTab* First = VisibleTabFirst();
    if (First == nullptr) return;
    FInActiveTabReset = true;
    SetActiveTab(First);
    FInActiveTabReset = false;
}

int TdobImageTabControl::TabIndex() const {
    TdobImageTab* Tab = ActiveTab();
    return Tab ? Tab->TabIndex() : -1;
}

// Values out of range are ignored, -1 among them, so this cannot clear the selection.
void TdobImageTabControl::SetTabIndex(int Value) {
    if (Value == TabIndex() || Value < 0 || Value >= TabCount()) return;
    SetActiveTab(Tabs(Value));
}

// Wraps at both ends. With five tabs, 4 + 1 gives 5 and becomes 0, while 0 - 1 gives -1 and
// selects 4. With no active tab the index is -1, so a step forward selects 0 and a step back the
// last. With no tabs SetTabIndex gets -1 and ignores it.
void TdobImageTabControl::TabIndexShift(int Delta) {
    int Target = TabIndex() + Delta;
    if (Target >= TabCount()) Target = 0;
    if (Target >= 0 && TabCount() > 0)
        SetTabIndex(Target);
    else
        SetTabIndex(TabCount() - 1);
}

TdobImageTab* TdobImageTabControl::VisibleTabFirst() const {
    for (int i = 0; i < TabCount(); ++i)
        if (Tabs(i)->TabVisible()) return Tabs(i);
    return nullptr;
}

TdobImageTab* TdobImageTabControl::VisibleTabLast() const {
    for (int i = TabCount() - 1; i >= 0; --i)
        if (Tabs(i)->TabVisible()) return Tabs(i);
    return nullptr;
}

// Null clears the hot tab, and a tab of another control is ignored. Tab becomes hot whatever state
// it had, so callers pass what TabAt returns, which is a normal or hot tab.
void TdobImageTabControl::HotTabSet(TdobImageTab* Tab) {
    if (Tab && Tab->TabControl() != this) return;
    if (Tab == FHotTab) return;
    FHotTab = Tab;
    if (Tab) Tab->StateSet(itsHot);
    for (int i = 0; i < TabCount(); ++i) {
        TdobImageTab* Other = Tabs(i);
        // A tab about to become active is left alone, since setting it to normal here would
        // interfere with that change.
        if (Other != Tab && Other->State() == itsHot && Other->StateDelayed() != itsActive)
            Other->StateSet(itsNormal);
    }
    Repaint();
}

int TdobImageTabControl::TabHeight() const {
    if (!FTabAutosize) return FTabHeight;
    return ContentSizeGet(true);
}

// The height enters the page rectangle, so the pages are realigned as well as the strip repainted.
void TdobImageTabControl::SetTabHeight(int Value) {
    if (Value == FTabHeight) return;
    FTabHeight = Value;
    Realign();
    Repaint();
}

// In a horizontal strip autosize leaves the width as set and adapts the height alone; a vertical
// strip measures both.
int TdobImageTabControl::TabWidth() const {
    if (!FTabAutosize || Horizontal()) return FTabWidth;
    return ContentSizeGet(false);
}

void TdobImageTabControl::SetTabWidth(int Value) {
    if (Value == FTabWidth) return;
    FTabWidth = Value;
    Realign();
    Repaint();
}

int TdobImageTabControl::TabMaxSizeGet() const {
    return ContentSizeGet(Horizontal());
}

// Measures the visible tabs and returns the largest extent. The layout call moves one edge of the
// rectangle: the right one for a glyph on the left, the bottom one for a glyph on top. With no
// visible tab the configured size is returned, so the strip does not collapse. The work is
// repeated on each call, which is why PaintTabs keeps the sizes in locals.
int TdobImageTabControl::ContentSizeGet(bool Heights) const {
    QRect Rect(0, 0, FTabWidth, FTabHeight);
    int Largest = 0;
    for (int i = 0; i < TabCount(); ++i) {
        const TdobImageTab* Tab = Tabs(i);
        if (!Tab->TabVisible()) continue;
        QRect TextRect, GlyphRect;
        GlyphTextRectsCalc(font(), Tab->Caption(), Tab->Glyph().PictureBitmap(), Tab->Layout(), true,
                           Tab->WordWrap(), Tab->Spacing(), Tab->Margin(), 0, 0, FTabBorderSpace, Rect,
                           TextRect, GlyphRect);
        Largest = std::max(Largest, Heights ? Rect.height() : Rect.width());
    }
    if (Largest == 0) return Heights ? FTabHeight : FTabWidth;
    return Largest;
}

void TdobImageTabControl::SetTabAutosize(bool Value) {
    if (Value == FTabAutosize) return;
    FTabAutosize = Value;
    Realign();
    Repaint();
}

void TdobImageTabControl::SetTabBorderSpace(int Value) {
    if (Value == FTabBorderSpace) return;
    FTabBorderSpace = Value;
    Repaint();
}

void TdobImageTabControl::SetTabPosition(TdobImageTabPosition Value) {
    // The first call goes through even when it names the current position, so the pages are laid
    // out at least once for it.
    if (Value == FTabPosition && FTabPositionLoaded) return;
    FTabPosition = Value;
    FTabPositionLoaded = true;
    Realign();
    Repaint();
}

void TdobImageTabControl::SetSideHeight(int Value) {
    if (Value == FSideHeight) return;
    FSideHeight = Value;
    Repaint();
}

void TdobImageTabControl::SetSideWidth(int Value) {
    if (Value == FSideWidth) return;
    FSideWidth = Value;
    Repaint();
}

void TdobImageTabControl::SetGUIType(TdobImageTabGUIType Value) {
    if (Value == FGUIType) return;
    FGUIType = Value;
    ActiveTabReset();
    Realign();
    FTabScrollDecoration->ScrollShiftRangeApply();
    Repaint();
}

void TdobImageTabControl::SetTabsLineColor(TColor Value) {
    if (Value == FTabsLineColor) return;
    FTabsLineColor = Value;
    Repaint();
}

void TdobImageTabControl::SetTabsLineSize(quint8 Value) {
    if (Value == FTabsLineSize) return;
    FTabsLineSize = Value;
    Realign();
    Repaint();
}

void TdobImageTabControl::SetTabsMargin(quint8 Value) {
    if (Value == FTabsMargin) return;
    FTabsMargin = Value;
    Realign();
    Repaint();
}

void TdobImageTabControl::SetTabSpace(int Value) {
    if (Value == FTabSpace) return;
    FTabSpace = Value;
    Repaint();
}

void TdobImageTabControl::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Repaint();
}

void TdobImageTabControl::SetTabDecorationActive(const TdobImageTabDecoration& Value) {
    FTabDecorationActive->Assign(Value);
    Repaint();
}

void TdobImageTabControl::SetTabDecorationDisabled(const TdobImageTabDecoration& Value) {
    FTabDecorationDisabled->Assign(Value);
    Repaint();
}

void TdobImageTabControl::SetTabDecorationHot(const TdobImageTabDecoration& Value) {
    FTabDecorationHot->Assign(Value);
    Repaint();
}

void TdobImageTabControl::SetTabDecorationNormal(const TdobImageTabDecoration& Value) {
    FTabDecorationNormal->Assign(Value);
    Repaint();
}

void TdobImageTabControl::SetTabScrollDecoration(const TdobImageTabScrollDecoration& Value) {
    FTabScrollDecoration->Assign(Value);
    Repaint();
}

TdobImageTabDecoration& TdobImageTabControl::DecorationOf(TdobImageTabState State) {
    switch (State) {
        case itsActive:
            return *FTabDecorationActive;
        case itsHot:
            return *FTabDecorationHot;
        case itsDisabled:
            return *FTabDecorationDisabled;
        default:
            return *FTabDecorationNormal;
    }
}

// Copies the changed background into the matching background of the tabs, which overwrites one
// that a tab was given on its own.
void TdobImageTabControl::DecorationBackgroundChanged(TdobImageTabDecoration* Decoration) {
    for (int i = 0; i < TabCount(); ++i) {
        TdobImageTab* Tab = Tabs(i);
        if (Decoration == FTabDecorationActive.get())
            Tab->BackgroundActive().Assign(Decoration->Background());
        if (Decoration == FTabDecorationDisabled.get())
            Tab->BackgroundDisabled().Assign(Decoration->Background());
        if (Decoration == FTabDecorationHot.get()) Tab->BackgroundHot().Assign(Decoration->Background());
        if (Decoration == FTabDecorationNormal.get())
            Tab->BackgroundNormal().Assign(Decoration->Background());
    }
    Repaint();
}

// update() queues a paint and Qt merges requests, so several setters in a row cost one repaint.
void TdobImageTabControl::Repaint() {
    if (!FDestroying) update();
}

// The margin counts twice, once on either side of the strip. With the tabs on top, a height of 30,
// a line of 2 and a margin of 3, the page starts at 30 + 2 + 6 = 38; a 300 x 200 control then has
// a page of 300 x 162.
QRect TdobImageTabControl::AdjustClientRect() const {
    const int m = 2 * FTabsMargin;
    int Left = 0, Top = 0, Right = width(), Bottom = height();
    switch (FTabPosition) {
        case itpTop:
            Top = TabHeight() + FTabsLineSize + m;
            break;
        case itpBottom:
            Bottom = height() - TabHeight() - FTabsLineSize - m;
            break;
        case itpLeft:
            Left = TabWidth() + FTabsLineSize + m;
            break;
        case itpRight:
            Right = width() - TabWidth() - FTabsLineSize - m;
            break;
    }
    return QRect(Left, Top, Right - Left, Bottom - Top);
}

void TdobImageTabControl::Realign() {
    if (FDestroying) return;
    const QRect Page = AdjustClientRect();
    for (int i = 0; i < TabCount(); ++i) Tabs(i)->setGeometry(Page);
    FTabScrollDecoration->ScrollShiftRangeApply();
}

// The scroll buttons are tested first, so where they overlap the strip the point belongs to the
// button.
TTabControlArea TdobImageTabControl::HitTest(const QPoint& P) const {
    if (FTabScrollDecoration->ButtonNextRect().contains(P)) return tcaBtnNext;
    if (FTabScrollDecoration->ButtonPrevRect().contains(P)) return tcaBtnPrev;
    QRect Band;
    switch (FTabPosition) {
        case itpTop:
            Band = QRect(0, 0, width(), TabHeight());
            break;
        case itpBottom:
            Band = QRect(0, height() - TabHeight(), width(), TabHeight());
            break;
        case itpLeft:
            Band = QRect(0, 0, TabWidth(), height());
            break;
        case itpRight:
            Band = QRect(width() - TabWidth(), 0, TabWidth(), height());
            break;
    }
    if (Band.contains(P)) return tcaTabs;
    // The upper limits are inclusive, unlike those of the band: in a control 100 wide, x = 100 is
    // still client area and 101 is unknown.
    if (P.x() >= 0 && P.x() <= width() && P.y() >= 0 && P.y() <= height()) return tcaClient;
    return tcaUnknown;
}

// Active and disabled tabs are passed over, so a click on one selects nothing and raises no
// OnChanging.
TdobImageTab* TdobImageTabControl::TabAt(const QPoint& P) const {
    for (int i = 0; i < TabCount(); ++i) {
        TdobImageTab* Tab = Tabs(i);
        if (!Tab->TabVisible()) continue;
        if (Tab->State() != itsNormal && Tab->State() != itsHot) continue;
        if (Tab->TabRect().contains(P)) return Tab;
    }
    return nullptr;
}

// Drops the hot tab pointer before it can dangle; the next HotTabSet compares against it.
void TdobImageTabControl::TabRemoved(TdobImageTab* Tab) {
    if (FHotTab == Tab) FHotTab = nullptr;
}

bool TdobImageTabControl::event(QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        const bool Ctrl = Key->modifiers() & Qt::ControlModifier;
        const bool Shift = Key->modifiers() & Qt::ShiftModifier;
        if (Ctrl && (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab)) {
            // Shift with Tab can arrive as Backtab or as Tab with the Shift modifier, and either
            // form steps back. The condition groups as (Backtab or Shift) ? -1 : 1.
            TabIndexShift(Key->key() == Qt::Key_Backtab || Shift ? -1 : 1);
            Key->accept();
            return true;
        }
    }
    return QWidget::event(Event);
}

bool TdobImageTabControl::MayPaint() const {
    if (QCoreApplication::closingDown() || isHidden()) return false;
    if (width() < 1 || height() < 1 || width() >= kNoPaintSize || height() >= kNoPaintSize) return false;
    const QWidget* Ancestor = parentWidget();
    // isHidden() reports a widget's own flag and not that of its parents, so up to three ancestors
    // are asked one by one.
    for (int Level = 0; Level < 3 && Ancestor; ++Level, Ancestor = Ancestor->parentWidget())
        if (Ancestor->isHidden()) return false;
    return true;
}

void TdobImageTabControl::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    if (!MayPaint()) return;
    if (FLBitmap.size() != size()) FLBitmap = QImage(size(), QImage::Format_RGB32);
    {
        // The inner scope ends this painter before the buffer is drawn to the widget. The buttons
        // are painted last so that they lie over the tabs.
        QPainter Canvas(&FLBitmap);
        Canvas.fillRect(rect(), ColorToQColor(FColor));
        PaintTabs(Canvas);
        PaintTabsLine(Canvas);
        FTabScrollDecoration->PaintButtons(Canvas);
    }
    QPainter Surface(this);
    Surface.drawImage(0, 0, FLBitmap);
}

void TdobImageTabControl::PaintTabs(QPainter& Canvas) {
    const int m = FTabsMargin;
    Canvas.save();
    // The clip keeps scrolled tabs out of the margin. It must be undone by the restore below, as
    // the line and the buttons are drawn later with the same painter.
    Canvas.setClipRect(rect().adjusted(m, m, -m, -m));
    const int Width = TabWidth(), Height = TabHeight();
    // A negative shift moves the tabs towards the start of the strip.
    int L = m + FTabScrollDecoration->ScrollShift();
    for (int i = 0; i < TabCount(); ++i) {
        TdobImageTab* Tab = Tabs(i);
        if (!Tab->TabVisible()) continue;
        const TdobImageTabDecoration& Decoration = DecorationOf(Tab->State());
        // Starts again from the control's font for each tab, so the styles of one tab do not carry
        // over to the next.
        QFont Font = font();
        Font.setBold(Decoration.FontStyles().Contains(fsBold));
        Font.setItalic(Decoration.FontStyles().Contains(fsItalic));
        Font.setUnderline(Decoration.FontStyles().Contains(fsUnderline));
        Font.setStrikeOut(Decoration.FontStyles().Contains(fsStrikeOut));
        Canvas.setPen(ColorToQColor(Decoration.FontColor()));
        QRect R(0, 0, Width, Height);
        switch (FTabPosition) {
            case itpTop:
                R.moveTo(L, m);
                break;
            case itpBottom:
                R.moveTo(L, height() - Height - m);
                break;
            case itpLeft:
                R.moveTo(m, L);
                break;
            case itpRight:
                R.moveTo(width() - Width - m, L);
                break;
        }
        Tab->PaintTo(Canvas, FTabPosition, R, Font);
        // The far edge is position plus size, because QRect::right() and bottom() are one less. A
        // tab at 2 with a width of 100 and a space of 4 puts the next at 106.
        L = (Horizontal() ? R.x() + R.width() : R.y() + R.height()) + FTabSpace;
    }
    Canvas.restore();
}

void TdobImageTabControl::PaintTabsLine(QPainter& Canvas) {
    // Needed because Qt draws a pen of width 0 as a one-pixel line.
    if (FTabsLineSize == 0) return;
    QPen Pen(ColorToQColor(FTabsLineColor));
    Pen.setWidth(FTabsLineSize);
    Pen.setCapStyle(Qt::FlatCap);
    Canvas.setPen(Pen);
    // The pen is centred on its line, hence the half size. With a height of 30, a line of 4 and a
    // margin of 3, s is 8: the line is centred on 38, covers 36 to 40 and ends where the page
    // begins.
    const int s = FTabsLineSize / 2 + 2 * FTabsMargin;
    switch (FTabPosition) {
        case itpTop:
            Canvas.drawLine(0, TabHeight() + s, width(), TabHeight() + s);
            break;
        case itpBottom:
            // Rows count from 0, hence the extra 1. With a control height of 200, a strip of 30, a
            // line of 1 and no margin this is row 169, just below the last page row, 168.
            Canvas.drawLine(0, height() - TabHeight() - s - 1, width(), height() - TabHeight() - s - 1);
            break;
        case itpLeft:
            Canvas.drawLine(TabWidth() + s, 0, TabWidth() + s, height());
            break;
        case itpRight:
            Canvas.drawLine(width() - TabWidth() - s - 1, 0, width() - TabWidth() - s - 1, height());
            break;
    }
}

void TdobImageTabControl::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Realign();
}

// Any area but tcaBtnPrev scrolls to the next side, so callers check for a button first. The hot
// tab is cleared because the pointer is on a button, not on a tab.
void TdobImageTabControl::ButtonScrollStart(TTabControlArea Area) {
    FTabScrollDecoration->ScrollStart(Area == tcaBtnPrev ? itsdPrev : itsdNext);
    HotTabSet(nullptr);
}

void TdobImageTabControl::mousePressEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    FMouseLastCoord = P;
    FMouseIsDown = true;
    FMouseDownStartCoord = FMouseDownEndCoord = P;
    const TTabControlArea Area = HitTest(P);
    if (Area == tcaTabs) {
        // A new press ends a scroll still going on, before the tracker starts on the new touch.
        FTabScrollDecoration->ScrollStop(true);
        FTouchMan->Start(P.x(), P.y());
    } else if (Area == tcaBtnNext || Area == tcaBtnPrev) {
        ButtonScrollStart(Area);
    }
    QWidget::mousePressEvent(Event);
}

void TdobImageTabControl::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    FMouseLastCoord = P;
    const TTabControlArea Area = HitTest(P);
    const bool Held = Event->buttons() & (Qt::LeftButton | Qt::RightButton);
    TdobImageTabScrollDecoration& Scroll = *FTabScrollDecoration;
    if (Area == tcaTabs) {
        Scroll.ScrollStop(false);
        HotTabSet(TabAt(P));
        unsetCursor();
        if (Held) {
            // The old end becomes the new start, so Moved is the distance since the last event and
            // not since the press. Going from 50 to 57 adds 7 to the shift.
            FMouseDownStartCoord = FMouseDownEndCoord;
            FMouseDownEndCoord = P;
            const QPoint Moved = FMouseDownEndCoord - FMouseDownStartCoord;
            Scroll.SetScrollShift(Scroll.ScrollShift() + (Horizontal() ? Moved.x() : Moved.y()));
            if (Scroll.OnChange) Scroll.OnChange(&Scroll);
        }
    } else if (Area == tcaBtnNext || Area == tcaBtnPrev) {
        // InScroll keeps further moves over the button from starting the scroll again.
        if ((Scroll.AutoscrollOnMouseOver() || Held) && !Scroll.InScroll()) ButtonScrollStart(Area);
    }
    QWidget::mouseMoveEvent(Event);
}

void TdobImageTabControl::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    FMouseLastCoord = P;
    const TTabControlArea Area = HitTest(P);
    FMouseIsDown = false;
    FTouchMan->Stop();
    TdobImageTabScrollDecoration& Scroll = *FTabScrollDecoration;
    // With scrolling on mouse-over the scroll goes on after the release, as the pointer is still
    // on the button.
    if ((Area == tcaBtnNext || Area == tcaBtnPrev) && !Scroll.AutoscrollOnMouseOver())
        Scroll.ScrollStop(false);
    if (Area == tcaTabs) {
        const QPoint Moved = FTouchMan->EndCoord() - FTouchMan->StartCoord();
        if (Horizontal())
            Scroll.Scroll(Moved.x() < 0 ? itsdNext : itsdPrev, std::abs(FTouchMan->SpeedX()));
        else
            Scroll.Scroll(Moved.y() < 0 ? itsdPrev : itsdNext, std::abs(FTouchMan->SpeedY()));
        // Selection waits for the release, so that a longer drag scrolls the strip without
        // changing the active tab.
        if (FTouchMan->TouchPeriod() < kClickTime) {
            if (TdobImageTab* Tab = TabAt(P)) SetActiveTab(Tab);
            unsetCursor();
        }
    }
    QWidget::mouseReleaseEvent(Event);
}

void TdobImageTabControl::enterEvent(QEnterEvent* Event) {
    // A button may have been pressed or released outside the control, where no event reached it,
    // so the state is read afresh.
    FMouseIsDown = IsMouseBtnDown();
    QWidget::enterEvent(Event);
}

void TdobImageTabControl::leaveEvent(QEvent* Event) {
    FMouseIsDown = false;
    HotTabSet(nullptr);
    if (FTabScrollDecoration->InScroll()) FTabScrollDecoration->ScrollStop(false);
    QWidget::leaveEvent(Event);
}
