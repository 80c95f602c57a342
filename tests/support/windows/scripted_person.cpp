/*
 * Turns each scripted step into a one-shot timer whose callback looks for its window only when the
 * clock reaches it, so the window may open after the step was given. What it finds gets posted
 * messages, which wait in the queue for the program under test, and the outcome goes into FRecord,
 * hit or miss. FSteps keeps the timers alive until the person is destroyed.
 */
#include "support/windows/scripted_person.h"

#include <functional>

#include "platform/timer.h"
#include "platform/window_api.h"

namespace {

// WM_LBUTTONDOWN's wParam: the left button is down.
constexpr WPARAM kLeftButton = 0x0001;

QString TextOf(HWND Window) {
    QString text;
    GetWindowTextW(Window, &text, 1024);
    return text;
}

// The top-level windows front to back.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [&](HWND Window, LPARAM) {
            windows.push_back(Window);
            return BOOL(1);
        },
        0);
    return windows;
}

// The top-level window of that caption (trailing blanks ignored), front first.
HWND TopLevelNamed(const QString& Caption) {
    for (HWND window : TopLevelWindows())
        if (TextOf(window).trimmed() == Caption.trimmed() && IsWindowVisible(window)) return window;
    return 0;
}

}  // namespace

// Constructor and destructor are defined here because the header only declares TTimer, and
// destroying the unique_ptrs in FSteps needs the complete type.
TScriptedPerson::TScriptedPerson() = default;
TScriptedPerson::~TScriptedPerson() = default;

void TScriptedPerson::Add(DWORD At, std::function<void()> Step) {
    auto timer = std::make_unique<TTimer>();
    // Each delay counts from its own call, not from the step before: two chained steps given 100
    // are both due at 100. An At of 0 becomes 1.
    timer->SetInterval(std::max<DWORD>(1, At));
    timer->OnTimer = [Step](TTimer* Timer) {
        // Switched off before the step runs, so that it happens once even if the step lets the
        // clock move on.
        Timer->SetEnabled(false);
        Step();
    };
    timer->SetEnabled(true);
    FSteps.push_back(std::move(timer));
}

TScriptedPerson& TScriptedPerson::Press(const QString& Caption, DWORD At) {
    Add(At, [this, Caption] {
        // "&" is dropped on both sides, so "Next" finds a button captioned "&Next"; blanks still
        // count here.
        const QString wanted = QString(Caption).remove(u'&');
        for (HWND window : TopLevelWindows()) {
            HWND found = 0;
            EnumChildWindows(
                window,
                [&](HWND Child, LPARAM) {
                    QString className;
                    GetClassNameW(Child, &className, 256);
                    if (!className.contains(QLatin1String("button"), Qt::CaseInsensitive) ||
                        TextOf(Child).remove(u'&') != wanted || !IsWindowVisible(Child) ||
                        !IsWindowEnabled(Child))
                        return BOOL(1);
                    // Returning 0 ends the enumeration at the first match; the 1 above moves on to
                    // the next child.
                    found = Child;
                    return BOOL(0);
                },
                0);
            if (!found) continue;
            // A click as the mouse gives it: press and release over the button.
            PostMessageW(found, WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(5, 5));
            // Posted, not sent, so a handler that opens a modal box does not hold up this step.
            PostMessageW(found, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
            FRecord << QStringLiteral("pressed ") + Caption;
            return;
        }
        FRecord << QStringLiteral("missed ") + Caption;
    });
    return *this;
}

TScriptedPerson& TScriptedPerson::PressReturn(const QString& WindowCaption, DWORD At) {
    Add(At, [this, WindowCaption] {
        const HWND window = TopLevelNamed(WindowCaption);
        // True only when the window was found and the message was queued; the key goes to the
        // top-level window itself, not to a focused child.
        const bool done = window && PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        FRecord << (done ? QStringLiteral("return in ") : QStringLiteral("missed return in ")) +
                       WindowCaption;
    });
    return *this;
}

TScriptedPerson& TScriptedPerson::Close(const QString& WindowCaption, DWORD At) {
    Add(At, [this, WindowCaption] {
        const HWND window = TopLevelNamed(WindowCaption);
        // "closed" records that the request was queued; the window still decides what to do with
        // WM_CLOSE.
        const bool done = window && PostMessageW(window, WM_CLOSE, 0, 0);
        FRecord << (done ? QStringLiteral("closed ") : QStringLiteral("missed close of ")) + WindowCaption;
    });
    return *this;
}
