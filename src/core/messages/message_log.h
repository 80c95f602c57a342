#pragma once
// The message panel of a window: a white strip at the bottom that shows the
// message manager's lines, coloured and time-stamped, some of them links to
// the control that needs attention, with a close button and a menu button
// (Save, Copy, Print, Clear, Supress, Close). The strip is hidden while empty;
// showing it makes the window taller by the strip's height so that the rest
// keeps its size, as far as the monitor's work area has the room (the window
// moves up when its bottom would leave it; what it cannot grow, the strip
// takes from the room above), hiding it makes the window shorter again by
// what it grew.
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "components/colors.h"
#include "foundation/small_containers.h"
#include "platform/win_types.h"

class QAction;
class QFrame;
class QLabel;
class TColorLog;
class THXSeparator;
class THalvixPanel;
class TVistaPopUpMenu;

// The four line prefixes and six menu captions of the panels.
struct TMessageLogLanguage {
    QString Msg_Hint = QStringLiteral("Hint");
    QString Msg_Notification = QStringLiteral("Note");
    QString Msg_Error = QStringLiteral("Error");
    QString Msg_Advanced = QStringLiteral("Advanced");
    QString Popup_Save = QStringLiteral("Save");
    QString Popup_Print = QStringLiteral("Print");
    QString Popup_Clear = QStringLiteral("Clear");
    QString Popup_Close = QStringLiteral("Close");
    QString Popup_Copy = QStringLiteral("Copy to clipboard");
    QString Popup_Supress = QStringLiteral("Supress");
};

// A link names the control itself; it is focused when the link is clicked,
// if it still exists then.
struct TNewInfoBoxItem {
    QString Text;
    QString Prefix;
    QPointer<QWidget> Link;
    TColor PrefxColour = clWindowText;
};

// Prefix colours of the line kinds.
constexpr TColor kHintColour = 0xA33901;
constexpr TColor kNotificationColour = 0x098C86;
constexpr TColor kErrorColour = 0x0000AA;
constexpr TColor kAdvancedColour = 0x800080;
constexpr TColor kInputItemColour = 0x808000;

// Actions of the menu items and the two buttons, by tag.
enum TMessageLogAction {
    mlaCopy = -1,
    mlaSave = -2,
    mlaPrint = -3,
    mlaClear = -4,
    mlaClose = -5,
    mlaSupress = -6,
    mlaMenu = -7
};

class TMessageLog : public QObject {
    Q_OBJECT
public:
    // The strip is built on Form, hidden and empty.
    explicit TMessageLog(QWidget* Form);
    ~TMessageLog() override;

    void AddHint(const QString& Text);
    void AddNotification(const QString& Text);
    void AddError(const QString& Text);
    void AddAdvancedMessage(const QString& Text);
    // p1: the item's text (QString*), p2: the control it is about (QWidget*) or null.
    void AddInsufficentInputErrorItem(const TDualPointer& Item);
    // One line; dropped while suppressed or while the window is missing or hidden.
    void AddText(const QString& Text, const QString& Prefix, TColor PrefixColour);
    // One line whose text is a link to Link; the latest link of a text wins.
    void AddTextLink(const QString& Text, const QString& Prefix, QWidget* Link, TColor PrefixColour);
    void Clear();

    void Show();
    void Hide();
    void SetVisible(bool Value);
    bool IsVisible() const;
    int GetHeight() const;
    int GetTop() const;
    void SetTop(int Top);
    void SetLanguage(const TMessageLogLanguage& Texts);
    const TMessageLogLanguage& Language() const { return L; }

    // The recorded entries (nothing in the program records any).
    QList<TNewInfoBoxItem> GetContents() const { return FAddedTexts; }
    bool IsEmpty() const { return FAddedTexts.isEmpty(); }
    void AddItems(const TMessageLog& Source);

    // A click on a link line with its text.
    void OnLinkClick(const QString& LinkText);
    // Runs the action of a menu item or button tag.
    void Action(int Tag);

    bool ShowTimeStamp() const { return FShowTimeStamp; }
    bool Suppressed() const { return FSuppress; }
    DWORD LastTextAdded() const { return FLastTextAdded; }
    QString LastDialogDir() const { return FLastDialogDir; }

    // The parts, for the window's layout and for tests.
    QWidget* Strip() const;
    TColorLog* ColorLog() const { return FColorLog; }
    TVistaPopUpMenu* PopupMenu() const { return FPopupMenu; }
    QLabel* CloseButton() const { return FCloseButton; }
    QLabel* MenuButton() const { return FMenuButton; }
    QWidget* Form() const { return FParentForm; }

private:
    THXSeparator* FSeparator = nullptr;
    TVistaPopUpMenu* FPopupMenu = nullptr;
    QLabel* FCloseButton = nullptr;
    QLabel* FMenuButton = nullptr;
    QFrame* FButtonPanel = nullptr;
    bool FShowTimeStamp = true;
    TColorLog* FColorLog = nullptr;
    QList<QPair<QString, QPointer<QWidget>>> FLinkList;
    QPointer<THalvixPanel> FLogPanel;
    QPointer<QWidget> FParentForm;
    DWORD FLastTextAdded = 0;
    QList<int> FTextLengths;
    QList<TNewInfoBoxItem> FAddedTexts;
    TMessageLogLanguage L;
    QString FLastDialogDir;
    bool FSuppress = false;
    int FGrowth = 0;  // what showing the strip made the window taller

    QString ComponentName(const QString& Prefix, int Number) const;
    void SaveToFile();
    void Print();
    void CopyToClipboard();
};

// Changes Form's height by Change without moving or stretching its controls
// (the window's bottom strips take the change), then calls the window's
// OnResize when it is a TXForm. A shown window grows only within the work area
// of the monitor that holds it: it moves up when its bottom would leave it,
// never above the work area's top, and grows no taller than the work area.
// Returns the change made.
int ResizeForm(QWidget* Form, int Change);

// How a link's control is focused (the default gives it the focus); the
// window helpers replace it with one that also opens the tab page holding it.
void SetLinkedControlFocuser(std::function<void(QWidget* Control)> Focuser);
