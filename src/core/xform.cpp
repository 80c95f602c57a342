/*
 * Stacks a message panel and a status bar at the bottom edge of a window and routes message lines
 * into that panel. The constructor makes just the bar, hidden, and posts an event to the window
 * itself; event() answers it with FinishConstruction, which makes the panel and applies the stored
 * bar state. Showing, hiding and resizing end in LayoutBottomStrips, which gives the rectangle
 * left over to the aligned children. Calls that write a line or change a strip do nothing when the
 * main-thread check fails.
 */
#include "core/xform.h"

#include <QCoreApplication>
#include <QStatusBar>

#include "components/control_props.h"
#include "core/message_log.h"
#include "foundation/assert_unit.h"
#include "platform/threads.h"

namespace {

constexpr int kStatusBarHeight = 19;

}  // namespace

TXForm::TXForm(QWidget* Parent) : QWidget(Parent) {
    FStatusBar = new QStatusBar(this);
    FStatusBar->setSizeGripEnabled(false);
    FStatusBar->setFixedHeight(kStatusBarHeight);
    FStatusBar->hide();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Posted rather than called, so FinishConstruction runs from the event loop, normally after
    // the derived class's constructor has returned. The event queue takes ownership of the event.
    QCoreApplication::postEvent(this, new QEvent(kXFormInitEvent));
}

TXForm::~TXForm() {
    // FLog is null before the panel goes, so a layout or height query made while it is being
    // destroyed passes over it.
    TMessageLog* log = FLog;
    FLog = nullptr;
    delete log;
}

bool TXForm::OnMainThread(const char* Name) const {
    return AssertEx(GetCurrentThreadId(), MainThreadId(), true,
                    QStringLiteral("XForm.") + QLatin1String(Name));
}

void TXForm::FinishConstruction() {
    CreateLog();
    FHeightSBAdded = false;
    SetStatusBarVisible(FStatusBarVisible);
    SetStatusBarText(FStatusBarText);
}

void TXForm::CreateLog() {
    if (!FLog) FLog = new TMessageLog(this);
}

void TXForm::XLog_AddHint(const QString& Text) {
    if (!OnMainThread("XLog_AddHint")) return;
    // Also creates the panel when there is none yet, so FLog can be used right after.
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
    if (FLog->IsVisible() == Value) return;
    FLog->SetVisible(Value);
    LayoutBottomStrips();
}

void TXForm::SetStatusBarVisible(bool Value) {
    if (!OnMainThread("SetStatusBarVisible")) return;
    FStatusBarVisible = Value;
    // While the flag stands, a repeated true does not enlarge the window a second time.
    if (Value && !FHeightSBAdded) {
        FHeightSBAdded = true;
        FStatusBar->show();
        ResizeForm(this, FStatusBar->height());
    } else if (!Value && !FStatusBar->isHidden() && FHeightSBAdded) {
        FHeightSBAdded = false;
        FStatusBar->hide();
        ResizeForm(this, -FStatusBar->height());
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
    if (!FStatusBar->isHidden()) result -= FStatusBar->height();
    if (FLog && FLog->IsVisible()) result -= FLog->GetHeight();
    return result;
}

void TXForm::SetClientHeight(int Value) {
    int result = Value;
    if (!FStatusBar->isHidden()) result += FStatusBar->height();
    if (FLog && FLog->IsVisible()) result += FLog->GetHeight();
    resize(width(), result);
}

// Works upwards from the bottom edge. In a window 600 high with a panel of 100 and the bar of 19,
// the panel starts at 500, the bar at 481, and the aligned children share 0 to 481.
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

bool TXForm::event(QEvent* Event) {
    if (Event->type() == kXFormInitEvent) {
        FinishConstruction();
        return true;
    }
    if (Event->type() == QEvent::LayoutRequest) LayoutBottomStrips();
    return QWidget::event(Event);
}

void TXForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutBottomStrips();
}
