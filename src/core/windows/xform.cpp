/*
 * Gives a window its life cycle, turning Qt events into handlers its owner can assign.
 * Construction ends in a second step, run by a posted event or by the first show, whichever comes
 * first. Each router first checks the thread, then runs the common default action and the window's
 * own handler. A timer delays OnAfterShow until the window has the focus or enough ticks have
 * passed. The message panel and the status bar take their room from the bottom, and the other
 * controls are aligned in what is left.
 */
#include "core/xform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStatusBar>

#include "components/control_props.h"
#include "core/cust_types.h"
#include "core/default_form_actions.h"
#include "core/message_log.h"
#include "foundation/assert_unit.h"
#include "platform/threads.h"
#include "platform/timer.h"

namespace {

constexpr int kStatusBarHeight = 19;

}  // namespace

// Gives 0 for a key with no counterpart here, and eventFilter lets such a key pass untouched.
int VirtualKeyOf(int QtKey) {
    switch (QtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_F10:
            return VK_F10;
        default:
            break;
    }
    // Qt and the Windows virtual keys both use the ASCII codes for letters and digits, so the
    // value needs no translation.
    if ((QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) || (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9))
        return QtKey;
    return 0;
}

TXForm::TXForm(QWidget* Parent) : QWidget(Parent) {
    FStatusBar = new QStatusBar(this);
    FStatusBar->setSizeGripEnabled(false);
    FStatusBar->setFixedHeight(kStatusBarHeight);
    FStatusBar->hide();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    FOnAfterShowTimerTicks = 0;
    FOnAfterShowTimer = std::make_unique<TTimer>();
    FOnAfterShowTimer->SetEnabled(false);
    FOnAfterShowTimer->SetInterval(100);
    FOnAfterShowTimer->OnTimer = [this](TTimer*) { AfterShowTimerTick(); };
    FOnAfterShowLock = false;
    // The window's keys pass here before they reach the focused control.
    qApp->installEventFilter(this);
    // Posted rather than called, so that derived constructors and the code that assigns the
    // handlers can finish before OnCreate runs.
    QCoreApplication::postEvent(this, new QEvent(kXFormInitEvent));
}

TXForm::~TXForm() {
    // The window's own part is gone by now, while taking down the message
    // panel and the children still resizes and hides: no handler may reach it.
    OnCreate = nullptr;
    OnShow = nullptr;
    OnHide = nullptr;
    OnActivate = nullptr;
    OnAfterShow = nullptr;
    OnResize = nullptr;
    OnKeyDown = nullptr;
    OnCloseQuery = nullptr;
    FOnAfterShowLock = false;
    FOnAfterShowTimer.reset();
    // The member is cleared before the panel is deleted, so layout code that runs during the
    // deletion finds no panel instead of a half-destroyed one.
    TMessageLog* log = FLog;
    FLog = nullptr;
    delete log;
}

// Callers give up when this is false, before they touch a widget; the name tells which method was
// called.
bool TXForm::OnMainThread(const char* Name) const {
    return AssertEx(GetCurrentThreadId(), MainThreadId(), true,
                    QStringLiteral("XForm.") + QLatin1String(Name));
}

void TXForm::FinishConstruction() {
    HandleOnCreateEventEx();
    // Tested after the create step, because an OnCreate handler that shows the window comes back
    // here through showEvent and completes the rest in that inner call.
    if (FInitialised) return;
    FInitialised = true;
    CreateLog();
    FHeightSBAdded = false;
    SetStatusBarVisible(FStatusBarVisible);
    SetStatusBarText(FStatusBarText);
}

// A message added from OnCreate makes the panel before FinishConstruction asks for it; the later
// call then keeps the existing one.
void TXForm::CreateLog() {
    if (!FLog) FLog = new TMessageLog(this);
}

void TXForm::XLog_AddHint(const QString& Text) {
    if (!OnMainThread("XLog_AddHint")) return;
    // Must come before the line below: this call creates the panel if there is none yet. The other
    // adding methods rely on the same order.
    SetXLogVisible(true);
    FLog->AddHint(Text);
}

void TXForm::XLog_AddNotification(const QString& Text) {
    if (!OnMainThread("XLog_AddNotification")) return;
    SetXLogVisible(true);
    FLog->AddNotification(Text);
}

void TXForm::XLog_AddError(const QString& Text) {
    if (!OnMainThread("XLog_AddError")) return;
    SetXLogVisible(true);
    FLog->AddError(Text);
}

void TXForm::XLog_AddAdvancedMessage(const QString& Text) {
    if (!OnMainThread("XLog_AddAdvancedMessage")) return;
    SetXLogVisible(true);
    FLog->AddAdvancedMessage(Text);
}

void TXForm::XLog_AddInsufficentInputErrorItem(const TDualPointer& Item) {
    if (!OnMainThread("XLog_AddInsufficentInputErrorItem")) return;
    SetXLogVisible(true);
    FLog->AddInsufficentInputErrorItem(Item);
}

void TXForm::ClearLog() {
    if (!OnMainThread("ClearLog")) return;
    if (FLog) FLog->Clear();
}

void TXForm::HideLog() {
    if (!OnMainThread("HideLog")) return;
    if (FLog) FLog->Clear();
    SetXLogVisible(false);
}

void TXForm::SetXLogVisible(bool Value) {
    if (!OnMainThread("SetXLogVisible")) return;
    CreateLog();
    // A repeated request ends here, so a run of messages lays the window out and calls OnResize
    // only for the first.
    if (FLog->IsVisible() == Value) return;
    FLog->SetVisible(Value);
    LayoutBottomStrips();
    if (OnResize) OnResize(this);
}

void TXForm::SetStatusBarVisible(bool Value) {
    if (!OnMainThread("SetStatusBarVisible")) return;
    FStatusBarVisible = Value;
    // The flag lets the window grow once per showing of the bar, however often true is passed.
    // Hiding takes back the growth ResizeForm returned, not the bar's height, so the two steps
    // cancel out.
    if (Value && !FHeightSBAdded) {
        FHeightSBAdded = true;
        FStatusBar->show();
        FStatusBarGrowth = ResizeForm(this, FStatusBar->height());
    } else if (!Value && !FStatusBar->isHidden() && FHeightSBAdded) {
        FHeightSBAdded = false;
        FStatusBar->hide();
        ResizeForm(this, -FStatusBarGrowth);
        FStatusBarGrowth = 0;
    }
    FStatusBar->setVisible(Value);
    LayoutBottomStrips();
}

void TXForm::SetStatusBarText(const QString& Value) {
    if (!OnMainThread("SetStatusBarText")) return;
    if (!FStatusBar) return;
    FStatusBarText = Value;
    FStatusBar->showMessage(Value);
}

int TXForm::ClientHeight() const {
    if (!OnMainThread("GetClientHeight")) return height();
    int result = height();
    // isHidden reads the bar's own state, so the sum also holds while the window is off screen,
    // when isVisible would be false for every child.
    if (!FStatusBar->isHidden()) result -= FStatusBar->height();
    if (FLog && FLog->IsVisible()) result -= FLog->GetHeight();
    return result;
}

// The reverse of ClientHeight: 381 with a status bar of 19 and a panel of 100 makes the window 500
// high.
void TXForm::SetClientHeight(int Value) {
    int result = Value;
    if (!FStatusBar->isHidden()) result += FStatusBar->height();
    if (FLog && FLog->IsVisible()) result += FLog->GetHeight();
    resize(width(), result);
}

// Works upwards from the bottom edge. In a window 500 high, a panel of 100 starts at 400 and a bar
// of 19 above it at 381, which leaves the controls 0 to 381.
void TXForm::LayoutBottomStrips() {
    int bottom = height();
    if (FLog && FLog->IsVisible()) {
        QWidget* strip = FLog->Strip();
        strip->setGeometry(0, bottom - strip->height(), width(), strip->height());
        bottom -= strip->height();
    }
    if (!FStatusBar->isHidden()) {
        FStatusBar->setGeometry(0, bottom - FStatusBar->height(), width(), FStatusBar->height());
        bottom -= FStatusBar->height();
    }
    AlignChildControls(this, QRect(0, 0, width(), bottom));
}

// --- Routers ----------------------------------------------------------------

void TXForm::HandleOnCreateEventEx() {
    if (FCreated) return;
    if (!OnMainThread("HandleOnCreateEventEx")) return;
    // Set before the handlers run, so that one which shows the window does not start them a second
    // time.
    FCreated = true;
    DefaultFormAction_FormOnCreate(this);
    if (OnCreate) OnCreate(this);
}

void TXForm::HandleOnShowEvent() {
    if (!OnMainThread("HandleOnShowEvent")) return;
    DefaultFormAction_FormOnShow(this);
    if (OnShow) OnShow(this);
    DefaultFormAction_FormOnAfterShow(this);
}

void TXForm::HandleOnHideEvent() {
    if (!OnMainThread("HandleOnHideEvent")) return;
    // Released so that the next show can start the after-show timer again.
    FOnAfterShowLock = false;
    DefaultFormAction_FormOnHide(this);
    if (OnHide) OnHide(this);
}

void TXForm::HandleOnActivateEvent() {
    if (!OnMainThread("HandleOnActivateEvent")) return;
    DefaultFormAction_FormOnActivate(this);
    if (OnActivate) OnActivate(this);
}

void TXForm::HandleOnKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
    if (!OnMainThread("HandleOnKeyDown")) return;
    // Key is passed by reference: whoever deals with it sets it to 0. The window's own handler
    // runs even then and sees the 0.
    DefaultFormAction_FormOnKeyDown(this, Key, Shift);
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TXForm::HandleOnCloseQuery(bool& CanClose) {
    if (!OnMainThread("HandleOnCloseQuery")) return;
    // Both get the same flag, so the window's own handler has the last word and can overturn the
    // default answer.
    DefaultFormAction_FormOnCloseQuery(this, CanClose);
    if (OnCloseQuery) OnCloseQuery(this, CanClose);
}

void TXForm::AfterShowTimerTick() {
    if (FOnAfterShowRunning) return;
    // Let the window finish what is pending first.
    QCoreApplication::sendPostedEvents(this);
    ++FOnAfterShowTimerTicks;
    const bool focused = isVisible() && isActiveWindow() && QGuiApplication::focusWindow() &&
                         QGuiApplication::focusWindow() == windowHandle();
    // At 100 ms a tick, a first show without focus goes ahead at the 20th tick, after about two
    // seconds.
    if (FOnAfterShowTimerTicks < 20 && !focused) return;
    // Stopped before the handler runs, so that one with an event loop of its own, such as a
    // dialog, is not entered again by the next tick.
    FOnAfterShowTimer->SetEnabled(false);
    if (ApplicationTerminating() || !OnAfterShow) return;
    FOnAfterShowRunning = true;
    OnAfterShow(this);
    FOnAfterShowRunning = false;
}

// --- Events -------------------------------------------------------------------

bool TXForm::event(QEvent* Event) {
    bool result = true;
    switch (static_cast<int>(Event->type())) {
        case kXFormInitEvent:
            FinishConstruction();
            break;
        case kXFormAfterShowEvent:
            // The lock stays set while the window is visible, so further after-show events of the
            // same showing are dropped.
            if (OnAfterShow && !FOnAfterShowLock) {
                FOnAfterShowLock = true;
                FOnAfterShowRunning = false;
                FOnAfterShowTimer->SetEnabled(true);
            }
            break;
        case QEvent::WindowActivate:
            HandleOnActivateEvent();
            result = QWidget::event(Event);
            break;
        case QEvent::LayoutRequest:
            LayoutBottomStrips();
            result = QWidget::event(Event);
            break;
        default:
            result = QWidget::event(Event);
            break;
    }
    // Checked after each event, whatever its type, so a window that is not visible does not keep
    // the lock.
    if (!isVisible()) FOnAfterShowLock = false;
    return result;
}

bool TXForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(Watched);
    // Once per key: where it is first delivered, not again as it passes up to the parents.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    // The filter sees the whole application's events, and each TXForm has one; this test keeps a
    // window to its own keys.
    if (widget != first || widget->window() != this) return false;
    auto* keyEvent = static_cast<QKeyEvent*>(Event);
    int key = VirtualKeyOf(keyEvent->key());
    if (key == 0) return false;
    // Drops other modifiers such as the keypad flag, so Enter on the keypad looks the same to the
    // handlers as Return.
    const Qt::KeyboardModifiers shift =
        keyEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    HandleOnKeyDown(key, shift);
    // True stops the event, so a key a handler has set to 0 never reaches the focused control.
    return key == 0;
}

void TXForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window, and does not count as a new showing.
    if (Event->spontaneous()) return;
    // The window may be shown before its posted init event arrives; calling this here keeps
    // OnCreate ahead of OnShow.
    FinishConstruction();
    HandleOnShowEvent();
    QCoreApplication::postEvent(this, new QEvent(kXFormAfterShowEvent));
}

void TXForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    // Minimising arrives as a spontaneous hide and must not run OnHide.
    if (Event->spontaneous()) return;
    HandleOnHideEvent();
}

void TXForm::closeEvent(QCloseEvent* Event) {
    FOnAfterShowLock = false;
    bool canClose = true;
    HandleOnCloseQuery(canClose);
    if (canClose)
        Event->accept();
    else
        Event->ignore();
}

void TXForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutBottomStrips();
    // A resize by the user or the system; the program's own resizes call the
    // handler where they are made (ResizeForm, the message panel).
    if (Event->spontaneous() && OnResize) OnResize(this);
}
