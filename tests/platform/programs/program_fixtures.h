#pragma once
// Helpers for driving started programs through plain Win32 calls, as any
// program of the machine would: start one, list its windows, read their
// controls, click a button by caption, and let the virtual clock run.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/launcher.h"
#include "platform/window_api.h"

// WM_LBUTTONDOWN's wParam: the left button is down.
constexpr WPARAM kLeftButton = 0x0001;

// A started program; its handles are closed at the end.
struct TStarted {
    PROCESS_INFORMATION Info;
    BOOL Ok = 0;
    DWORD Error = 0;
    ~TStarted() {
        if (Info.hProcess) CloseHandle(Info.hProcess);
        if (Info.hThread) CloseHandle(Info.hThread);
    }
};

inline void StartProgram(TStarted& Started, const QString& CommandLine,
                         const QString& Application = QString()) {
    STARTUPINFOW startup;
    Started.Ok = CreateProcessW(Application, CommandLine, nullptr, nullptr, 0, 0, nullptr, QString(),
                                &startup, &Started.Info);
    Started.Error = Started.Ok ? 0 : GetLastError();
}

inline QString WindowText(HWND Window) {
    QString text;
    GetWindowTextW(Window, &text, 1024);
    return text;
}

inline QString ClassOf(HWND Window) {
    QString name;
    GetClassNameW(Window, &name, 260);
    return name;
}

inline std::vector<HWND> TopLevelWindows(DWORD ProcessId = 0) {
    std::vector<HWND> out;
    EnumWindows(
        [&](HWND Window, LPARAM) {
            DWORD pid = 0;
            GetWindowThreadProcessId(Window, &pid);
            if (ProcessId == 0 || pid == ProcessId) out.push_back(Window);
            return BOOL(1);
        },
        0);
    return out;
}

inline std::vector<HWND> Descendants(HWND Parent) {
    std::vector<HWND> out;
    EnumChildWindows(
        Parent,
        [&](HWND Window, LPARAM) {
            out.push_back(Window);
            return BOOL(1);
        },
        0);
    return out;
}

// The captions of the window's visible, enabled buttons, in tab order.
inline QStringList ButtonCaptions(HWND Window) {
    QStringList captions;
    for (HWND child : Descendants(Window))
        if (ClassOf(child).contains(QLatin1String("button"), Qt::CaseInsensitive) && IsWindowVisible(child) &&
            IsWindowEnabled(child))
            captions << WindowText(child);
    return captions;
}

// The first top-level window whose caption is Caption (trailing blanks kept).
inline HWND WindowCaptioned(const QString& Caption) {
    for (HWND window : TopLevelWindows())
        if (WindowText(window) == Caption) return window;
    return 0;
}

// Posts a left-button press and release to the button of that caption in
// the window, then gives the programs their turn.
inline bool ClickCaption(HWND Window, const QString& Caption) {
    for (HWND child : Descendants(Window))
        if (WindowText(child) == Caption &&
            ClassOf(child).contains(QLatin1String("button"), Qt::CaseInsensitive)) {
            PostMessageW(child, WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(5, 5));
            PostMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
            Sleep(10);
            return true;
        }
    return false;
}

inline DWORD ExitCodeOf(HANDLE Process) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(Process, &code));
    return code;
}
