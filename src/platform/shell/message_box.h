#pragma once
// Message boxes. The real one is a Qt dialog; tests install a scripted one
// that records what was asked and answers from a queue.
#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/win_types.h"

class QWidget;

class TMessageBoxHandler {
public:
    virtual ~TMessageBoxHandler() = default;
    // Returns the pressed button (IDOK, IDYES, ...). Owner: the window the box
    // belongs to (OwnWindowHandle), 0 for none.
    virtual int Show(HWND Owner, const QString& Text, const QString& Caption, UINT Type) = 0;
};

// A modal QMessageBox when a GUI application runs on the calling thread,
// parented to the owner when that is one of the program's windows; otherwise
// the text goes to the standard error stream and the default button (the
// first one) is the answer.
class TQtMessageBox final : public TMessageBoxHandler {
public:
    int Show(HWND Owner, const QString& Text, const QString& Caption, UINT Type) override;
};

class TScriptedMessageBox final : public TMessageBoxHandler {
public:
    struct TShownBox {
        QString Text;
        QString Caption;
        UINT Type;
        DWORD ThreadId;
        HWND Owner = 0;
    };

    int Show(HWND Owner, const QString& Text, const QString& Caption, UINT Type) override;

    // The answers to give, in order; when none is left, the first button of the box.
    void QueueAnswer(int Answer);
    std::vector<TShownBox> Shown();
    QStringList ShownTexts();
    void Clear();

private:
    std::mutex FLock;
    std::deque<int> FAnswers;
    std::vector<TShownBox> FShown;
};

// The first button of a box of this type: IDOK, IDABORT, IDYES or IDRETRY.
int DefaultButton(UINT Type);

TMessageBoxHandler& MessageBoxHandler();
void SetMessageBoxHandler(TMessageBoxHandler* Handler);

int MessageBoxW(HWND Owner, const QString& Text, const QString& Caption, UINT Type);
// The handle that names one of the program's own windows as a box's owner; 0 for null.
HWND OwnWindowHandle(const QWidget* Window);
// The program's window a handle names; null when it names none of them.
QWidget* OwnWindowOf(HWND Handle);
// A box captioned with the application's name, for code that may run on any
// thread: shown at once on the main thread, otherwise queued to the main
// thread (the caller does not wait for an answer).
void ShowMessageBoxOnMainThread(const QString& Text, UINT Type);
