#pragma once
// The Win32 window calls over the machine's window table: enumeration, text,
// class, style, state, the window's process, posted and sent messages, the
// focus, the foreground and the z-order, and the table's own mouse cursor
// (the host's is never moved).
//
// The messages act as Windows' controls and dialog manager do: a posted
// left-button press and release clicks an enabled, visible button; Return
// presses the focused push button, else the default one; WM_NEXTDLGCTL moves
// the focus to the next enabled, visible tab stop; WM_GETDLGCODE answers
// DLGC_RADIOBUTTON for a radio button; a progress bar answers its position
// and range. A call on a dead window fails with ERROR_INVALID_WINDOW_HANDLE.
//
// The program's own visible top-level windows are enumerated under
// GetCurrentProcessId(); they answer every message with 0 and do nothing.
#include <QString>
#include <functional>

#include "platform/win_window_types.h"

class QWidget;

// A callback of the enumerations: FALSE stops the walk.
using WNDENUMPROC = std::function<BOOL(HWND, LPARAM)>;

// The top-level windows, front to back. FALSE when the callback stopped it.
BOOL EnumWindows(const WNDENUMPROC& lpEnumFunc, LPARAM lParam);
// Every descendant of hWndParent, depth first in tab order (0: the
// top-level windows, as EnumWindows).
BOOL EnumChildWindows(HWND hWndParent, const WNDENUMPROC& lpEnumFunc, LPARAM lParam);

// The text, cut to nMaxCount - 1 characters; its length, 0 on failure.
int GetWindowTextW(HWND hWnd, QString* lpString, int nMaxCount);
int GetWindowTextLengthW(HWND hWnd);
// The class name, cut to nMaxCount - 1 characters; its length, 0 on failure.
int GetClassNameW(HWND hWnd, QString* lpClassName, int nMaxCount);
// GWL_STYLE, GWL_EXSTYLE, GWL_ID; 0 and ERROR_INVALID_INDEX for another index.
LONG GetWindowLongW(HWND hWnd, int nIndex);
BOOL IsWindow(HWND hWnd);
// Visible: the window and every ancestor have WS_VISIBLE.
BOOL IsWindowVisible(HWND hWnd);
// Enabled: the window itself lacks WS_DISABLED.
BOOL IsWindowEnabled(HWND hWnd);
HWND GetParent(HWND hWnd);
// The thread that made the window; *lpdwProcessId (when given) its process.
// 0 for a dead window.
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId);

// Queues the message for the window's program; it acts when the program is
// given its turn (when this one pumps, sleeps, sends or waits). Text
// messages cannot be posted (ERROR_MESSAGE_SYNC_ONLY), and one program's
// queue holds 10,000 messages (ERROR_NOT_ENOUGH_QUOTA), as on Windows.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Answered at once. A hung program does not answer: 0 and ERROR_TIMEOUT,
// without waiting (where Windows would wait for ever).
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A hung program's time-out passes on the platform clock (at once with
// SMTO_ABORTIFHUNG); 0 and ERROR_TIMEOUT then. Non-zero on an answer, with
// the result in *lpdwResult.
LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            DWORD_PTR* lpdwResult);

// The focus of the calling thread's input, shared with the threads it was
// attached to.
HWND GetFocus();
BOOL AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL fAttach);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hWnd);
BOOL BringWindowToTop(HWND hWnd);
// The previously active window, 0 on failure.
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL GetWindowRect(HWND hWnd, RECT* lpRect);

// The table's cursor; the host's pointer never moves.
BOOL SetCursorPos(int X, int Y);
BOOL GetCursorPos(POINT* lpPoint);

// The handle one of the program's own forms is known by in the window table
// (as a form's handle is its window's): the same for the form's life, dead
// after it. Main thread only; 0 for a widget that is not a window.
HWND WindowHandleOf(QWidget* Form);
