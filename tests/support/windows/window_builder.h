#pragma once
// Windows built straight into the machine's window table, as a stand-in
// program builds them: a top-level dialog of a process and its controls.
// For tests and benches that need windows without a program behind them.
#include <QString>

#include "platform/window_table_internal.h"

inline HWND BuildDialog(DWORD ProcessId, DWORD ThreadId, const QString& Caption, const RECT& Rect = RECT(),
                        DWORD Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME) {
    TNewWindow wanted;
    wanted.ProcessId = ProcessId;
    wanted.ThreadId = ThreadId;
    wanted.Text = Caption;
    wanted.Style = Style;
    wanted.Rect = Rect;
    return WindowTable().CreateWindow(wanted);
}

// A control (or a nested dialog, with TControlKind::Window) of Parent's process and thread.
inline HWND BuildControl(HWND Parent, TControlKind Kind, const QString& Text,
                         DWORD Style = WS_VISIBLE | WS_TABSTOP, const RECT& Rect = RECT()) {
    TNewWindow wanted;
    wanted.Parent = Parent;
    wanted.Kind = Kind;
    wanted.Text = Text;
    wanted.Style = Style;
    wanted.Rect = Rect;
    return WindowTable().CreateWindow(wanted);
}
