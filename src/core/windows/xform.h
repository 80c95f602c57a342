#pragma once
// The base of every window of the program: a status bar and a message panel
// kept at the bottom of the window (the panel lowest, the bar above it, the
// window's own aligned controls in the room above both), and the lines of the
// message manager written into that panel.
//
// The window's own handlers (OnCreate, OnShow, ...) run after the shared
// window actions of default_form_actions (the close query's own handler has
// the last word); OnAfterShow runs once per showing, when the window is on
// screen with the focus, or after 20 ticks of 100 ms at the latest.
#include <QEvent>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "foundation/small_containers.h"
#include "platform/win_window_types.h"

class QStatusBar;
class TMessageLog;
class TTimer;

// Posted by a window to itself: finish construction (the panel and the bar),
// and arm the after-show timer once the window was shown.
constexpr QEvent::Type kXFormInitEvent = QEvent::Type(QEvent::User + 0x0FBA);
constexpr QEvent::Type kXFormAfterShowEvent = QEvent::Type(QEvent::User + 0x0FBB);

// Virtual-key codes of the keys the shared key action knows (Return and
// Escape are the platform's).
constexpr int VK_F10 = 121;
// The virtual-key code of a Qt key (letters and digits as their upper-case
// character), 0 for others.
int VirtualKeyOf(int QtKey);

class TXForm : public QWidget {
    Q_OBJECT
public:
    explicit TXForm(QWidget* Parent = nullptr);
    ~TXForm() override;

    bool IsInDefaultFormActionsMode() const { return true; }

    // The window's own handlers. OnResize runs when the message panel or the
    // status bar changes the window's height, after ResizeForm and when the
    // user or the system resizes the window.
    std::function<void(TXForm*Sender)> OnCreate, OnShow, OnHide, OnActivate, OnAfterShow, OnResize;
    // Key is a virtual-key code; setting it to 0 consumes the key.
    std::function<void(TXForm* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void(TXForm* Sender, bool& CanClose)> OnCloseQuery;

    // The routers: the shared action, then the window's own handler.
    void HandleOnCreateEventEx();
    void HandleOnShowEvent();
    void HandleOnHideEvent();
    void HandleOnActivateEvent();
    void HandleOnKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void HandleOnCloseQuery(bool& CanClose);

    // The after-show timer's state, for tests.
    TTimer* AfterShowTimer() const { return FOnAfterShowTimer.get(); }
    int AfterShowTimerTicks() const { return FOnAfterShowTimerTicks; }
    bool AfterShowLock() const { return FOnAfterShowLock; }

    // Null until the panel is created (by the posted construction step or the
    // first line written).
    TMessageLog* MessageLog() const { return FLog; }
    QStatusBar* StatusBar() const { return FStatusBar; }

    void XLog_AddHint(const QString& Text);
    void XLog_AddNotification(const QString& Text);
    void XLog_AddError(const QString& Text);
    void XLog_AddAdvancedMessage(const QString& Text);
    void XLog_AddInsufficentInputErrorItem(const TDualPointer& Item);
    void ClearLog();
    void HideLog();
    void CreateLog();
    void SetXLogVisible(bool Value);

    bool StatusBarVisible() const { return FStatusBarVisible; }
    void SetStatusBarVisible(bool Value);
    QString StatusBarText() const { return FStatusBarText; }
    void SetStatusBarText(const QString& Value);

    // The height left for the window's own controls: the window's height less
    // the visible bar and panel. Setting adds them back.
    int ClientHeight() const;
    void SetClientHeight(int Value);

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    bool FCreated = false;
    bool FInitialised = false;
    bool FOnAfterShowLock = false;
    bool FOnAfterShowRunning = false;
    int FOnAfterShowTimerTicks = 0;
    std::unique_ptr<TTimer> FOnAfterShowTimer;

    void AfterShowTimerTick();
    QStatusBar* FStatusBar = nullptr;
    bool FStatusBarVisible = false;
    QString FStatusBarText;
    bool FHeightSBAdded = false;
    int FStatusBarGrowth = 0;  // what showing the bar made the window taller
    TMessageLog* FLog = nullptr;

    bool OnMainThread(const char* Name) const;
    void FinishConstruction();
    void LayoutBottomStrips();
};
