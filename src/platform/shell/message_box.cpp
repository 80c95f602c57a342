/*
 * Shows message boxes through a replaceable handler and names the program's own windows by handle.
 * MessageBoxW passes each call to the installed handler, or to the Qt one when none is set. The Qt
 * handler translates the Windows type bits into buttons and icon and the pressed button back into
 * an ID; the scripted one records the call and takes its answer from a queue.
 * ShowMessageBoxOnMainThread carries calls from other threads over to the event loop.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "platform/threads.h"

// Looks at the button bits alone, so icon and MB_DEFBUTTON2 bits do not change the answer.
// MB_OKCANCEL ends in the default branch with IDOK.
int DefaultButton(UINT Type) {
    switch (Type & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return IDYES;
        case MB_RETRYCANCEL:
            return IDRETRY;
        default:
            return IDOK;
    }
}

int TQtMessageBox::Show(HWND Owner, const QString& Text, const QString& Caption, UINT Type) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Widgets may only be used on the application's thread, and a plain QCoreApplication has none
    // at all. Both cases print the text and answer at once instead of blocking.
    if (!app || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(Caption), qUtf8Printable(Text));
        return DefaultButton(Type);
    }
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons buttons;
    switch (Type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = B::Ok | B::Cancel;
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = B::Abort | B::Retry | B::Ignore;
            break;
        case MB_YESNOCANCEL:
            buttons = B::Yes | B::No | B::Cancel;
            break;
        case MB_YESNO:
            buttons = B::Yes | B::No;
            break;
        case MB_RETRYCANCEL:
            buttons = B::Retry | B::Cancel;
            break;
        default:
            buttons = B::Ok;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (Type & MB_ICONMASK) {
        case MB_ICONERROR:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONQUESTION:
            icon = QMessageBox::Question;
            break;
        case MB_ICONWARNING:
            icon = QMessageBox::Warning;
            break;
        case MB_ICONINFORMATION:
            icon = QMessageBox::Information;
            break;
    }
    // OwnWindowOf gives null for a handle that is none of the program's windows, and the box then
    // has no parent.
    QMessageBox box(icon, Caption, Text, buttons, OwnWindowOf(Owner));
    // The second button is chosen by its meaning, not its position, because Qt orders buttons by
    // platform style. For a box with only OK no case matches and Qt's own choice stands.
    if ((Type & MB_DEFMASK) == MB_DEFBUTTON2) {
        switch (Type & MB_TYPEMASK) {
            case MB_OKCANCEL:
            case MB_RETRYCANCEL:
                box.setDefaultButton(B::Cancel);
                break;
            case MB_ABORTRETRYIGNORE:
                box.setDefaultButton(B::Retry);
                break;
            case MB_YESNO:
            case MB_YESNOCANCEL:
                box.setDefaultButton(B::No);
                break;
        }
    }
    if (Type & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec returns the value of the standard button that ended the box; a result outside the known
    // ones counts as cancel.
    switch (box.exec()) {
        case B::Ok:
            return IDOK;
        case B::Cancel:
            return IDCANCEL;
        case B::Abort:
            return IDABORT;
        case B::Retry:
            return IDRETRY;
        case B::Ignore:
            return IDIGNORE;
        case B::Yes:
            return IDYES;
        case B::No:
            return IDNO;
        default:
            return IDCANCEL;
    }
}

// Records the call before it looks for an answer, so a box answered by default is in the list too.
// A queued answer is returned as it is, even if the box has no such button.
int TScriptedMessageBox::Show(HWND Owner, const QString& Text, const QString& Caption, UINT Type) {
    std::lock_guard lock(FLock);
    FShown.push_back({Text, Caption, Type, GetCurrentThreadId(), Owner});
    if (FAnswers.empty()) return DefaultButton(Type);
    const int answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

void TScriptedMessageBox::QueueAnswer(int Answer) {
    std::lock_guard lock(FLock);
    FAnswers.push_back(Answer);
}

// Returns a copy made under the lock, so the caller can walk through it while other threads show
// boxes.
std::vector<TScriptedMessageBox::TShownBox> TScriptedMessageBox::Shown() {
    std::lock_guard lock(FLock);
    return FShown;
}

QStringList TScriptedMessageBox::ShownTexts() {
    std::lock_guard lock(FLock);
    QStringList texts;
    for (const auto& box : FShown) texts << box.Text;
    return texts;
}

// Drops the unused answers as well as the records, so that neither carries over into what follows.
void TScriptedMessageBox::Clear() {
    std::lock_guard lock(FLock);
    FShown.clear();
    FAnswers.clear();
}

static TQtMessageBox GQtBox;
// Not owned: an installed handler has to live until another one, or null, replaces it.
static std::atomic<TMessageBoxHandler*> GBox{nullptr};

// The acquire load pairs with the release store in SetMessageBoxHandler, so a thread that sees the
// new pointer also sees the handler fully built.
TMessageBoxHandler& MessageBoxHandler() {
    TMessageBoxHandler* box = GBox.load(std::memory_order_acquire);
    return box ? *box : GQtBox;
}

void SetMessageBoxHandler(TMessageBoxHandler* Handler) {
    GBox.store(Handler, std::memory_order_release);
}

int MessageBoxW(HWND Owner, const QString& Text, const QString& Caption, UINT Type) {
    return MessageBoxHandler().Show(Owner, Text, Caption, Type);
}

// The handle is the widget's address. OwnWindowOf relies on this when it compares handles.
HWND OwnWindowHandle(const QWidget* Window) {
    return reinterpret_cast<HWND>(Window);
}

QWidget* OwnWindowOf(HWND Handle) {
    if (Handle == 0 || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    // Compared, never dereferenced: a handle may name a window that is gone.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (OwnWindowHandle(window) == Handle) return window;
    return nullptr;
}

void ShowMessageBoxOnMainThread(const QString& Text, UINT Type) {
    const QString caption = QCoreApplication::applicationName();
    if (IsMainThread()) {
        MessageBoxW(0, Text, caption, Type);
        return;
    }
    // The lambda holds copies, because the caller has gone on by the time it runs. Without an
    // application object there is no event loop to queue to, and the text is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [Text, caption, Type] { MessageBoxW(0, Text, caption, Type); }, Qt::QueuedConnection);
}
