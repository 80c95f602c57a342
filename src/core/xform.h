#pragma once
// The base of every window of the program: a status bar and a message panel
// kept at the bottom of the window (the panel lowest, the bar above it, the
// window's own aligned controls in the room above both), and the lines of the
// message manager written into that panel.
#include <QEvent>
#include <QString>
#include <QWidget>
#include <functional>

#include "foundation/small_containers.h"

class QStatusBar;
class TMessageLog;

// Posted by a window to itself: finish construction (the panel and the bar).
constexpr QEvent::Type kXFormInitEvent = QEvent::Type(QEvent::User + 0x0FBA);

class TXForm : public QWidget {
    Q_OBJECT
public:
    explicit TXForm(QWidget* Parent = nullptr);
    ~TXForm() override;

    bool IsInDefaultFormActionsMode() const { return true; }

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
    void resizeEvent(QResizeEvent* Event) override;

private:
    QStatusBar* FStatusBar = nullptr;
    bool FStatusBarVisible = false;
    QString FStatusBarText;
    bool FHeightSBAdded = false;
    TMessageLog* FLog = nullptr;

    bool OnMainThread(const char* Name) const;
    void FinishConstruction();
    void LayoutBottomStrips();
};
