#pragma once
// Every message the user sees goes through the one message manager
// (Tools.MsgManager): lines in a window's message panel, with repeats of the
// same line in the same window dropped while they follow each other closely;
// Yes/No(/Cancel) questions in a message box, whose answers can be
// remembered; a line of text; a folder. Silent mode answers every question
// itself (Yes, empty texts, no folder); super-silent mode also writes no lines.
//
// Remembered entries: a line written under window name + text (value -1), an
// answered question under its text (the answer). At most the 10 newest are
// kept, all are forgotten before a line when the last line was written more
// than 5 s ago, and at a trim when the previous trim was more than 10 s ago.
#include <QList>
#include <QPair>
#include <QString>

#include "core/message_log.h"
#include "platform/win_types.h"

class QWidget;
class TDualPointerList;
class TXForm;

// The kinds of DoShowMessage.
enum TMessageKind { mkAdvanced = 1, mkNotification = 2, mkError = 3, mkHint = 4 };

class TMessageManager {
public:
    TMessageManager();

    bool ShowAdvMessages() const { return FShowAdvMessages; }
    void SetShowAdvMessages(bool Value) { FShowAdvMessages = Value; }
    bool SilentMode() const { return FSilentMode; }
    void SetSilentMode(bool Value) { FSilentMode = Value; }
    bool SuperSilentMode() const { return FSuperSilentMode; }
    void SetSuperSilentMode(bool Value) { FSuperSilentMode = Value; }
    bool ShowTimeStamp() const { return FShowTimeStamp; }
    void SetShowTimeStamp(bool Value) { FShowTimeStamp = Value; }
    DWORD LastMessageShown() const { return FLastMessageShown; }
    int MessagesShown() const { return FMessagesShown; }
    int MessagesSkipped() const { return FMessagesSkipped; }
    const TMessageLogLanguage& Language() const { return FLang; }

    // A line of Kind in the panel of Form (a TXForm; the active window when null).
    void DoShowMessage(QWidget* Form, const QString& Text, int Kind);
    void ShowAdvancedMessage(QWidget* Form, const QString& Text);
    void ShowInfoMessage(QWidget* Form, const QString& Text);
    void ShowErrorMessage(QWidget* Form, const QString& Text);
    void ShowHintMessage(QWidget* Form, const QString& Text);
    // The message as an error and a line per entry of Errors (p1 the text,
    // p2 the control or null); Errors may be null. Nothing when silent.
    void ShowInsufficentInputError(QWidget* Form, const QString& Message, const TDualPointerList* Errors);

    // The box belongs to Form's window (to none for null).
    // IDYES, IDNO or IDCANCEL. With AllowCaching a remembered answer is given
    // without asking (the oldest when the text was answered more than once).
    int ShowConfirmation(QWidget* Form, const QString& Text, bool AllowCancel, bool AllowCaching);
    // The text entered; empty when cancelled or silent.
    QString ShowInputDialog(QWidget* Form, const QString& Text, const QString& Default);
    // The text the field held; Aborted when cancelled. Silent: Default, not aborted.
    QString ShowInputDialogEx(QWidget* Form, bool& Aborted, const QString& Default, const QString& Text);
    // A folder chosen starting at StartDir; empty when cancelled, StartDir when silent.
    QString BrowseDirectory(QWidget* Form, const QString& Caption, const QString& StartDir = {});

    // Empties and hides the panel of Form.
    void CloseBox(QWidget* Form);
    // With CloseAll: every window's panel emptied and hidden.
    void ClearAll(bool CloseAll);
    // New texts for the panels, handed to every window's panel at once.
    void SetLanguageInterface(const TMessageLogLanguage& Texts);
    void ClearCache();
    // Forgets everything when the last line was written more than 5 s ago.
    void ClearCaches();
    // Drops the oldest entries down to 10 (Keep10 and the previous trim at
    // most 10 s ago) or to none.
    void ClearFLastMessages(bool Keep10);
    int RememberedCount() const { return int(FLastMessages.size()); }

private:
    bool FShowAdvMessages = true;
    bool FSilentMode = false;
    bool FSuperSilentMode = false;
    bool FShowTimeStamp = true;
    bool FScreenLock = false;
    TMessageLogLanguage FLang;
    QList<QPair<QString, int>> FLastMessages;  // oldest first
    DWORD FlastMessagesTimer = 0;
    DWORD FLastMessageShown = 0;
    int FMessagesShown = 0;
    int FMessagesSkipped = 0;

    // The oldest entry of Key (ignoring case), or -1.
    int FindRemembered(const QString& Key) const;
    bool Silenced() const { return FSilentMode || FSuperSilentMode; }
};

// A modal box that closes itself: Text with a button ButtonText; after
// DelaySeconds the button shows CountdownText ("{1}" the seconds left) and
// counts CountdownSeconds down to 0, then the box closes. One box at a time:
// while one is open this returns at once. The count runs on a platform timer.
void ShowTimeoutMessageBox(const QString& Caption, const QString& Text, const QString& ButtonText,
                           const QString& CountdownText, QWidget* ParentForm, int DelaySeconds,
                           int CountdownSeconds);
