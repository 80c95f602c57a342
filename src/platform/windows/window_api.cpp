#include "platform/window_api.h"

#include "platform/last_error.h"
#include "platform/threads.h"
#include "platform/window_call_counts.h"
#include "platform/window_table_internal.h"

namespace {

BOOL DeadWindow() {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// Walks a list taken before the walk: a window destroyed by an earlier
// callback is skipped, one created meanwhile is not visited. The table is
// held through the walk, so the callback's own reading calls are cheap.
BOOL Walk(const std::vector<HWND>& Windows, const WNDENUMPROC& Callback, LPARAM lParam) {
    return WindowTable().WalkLive(Windows, [&](HWND Window) { return Callback(Window, lParam) != 0; });
}

}  // namespace

BOOL EnumWindows(const WNDENUMPROC& lpEnumFunc, LPARAM lParam) {
    CountWindowCall(TWindowCallKind::Enumerate);
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The program's own windows are looked at before the table is held:
    // a form may be gone since the last walk.
    const std::vector<HWND> windows = WindowTable().EnumerationOrder();
    return Walk(windows, lpEnumFunc, lParam);
}

BOOL EnumChildWindows(HWND hWndParent, const WNDENUMPROC& lpEnumFunc, LPARAM lParam) {
    CountWindowCall(TWindowCallKind::Enumerate);
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (hWndParent == 0) {
        const std::vector<HWND> windows = WindowTable().EnumerationOrder();
        return Walk(windows, lpEnumFunc, lParam);
    }
    TWindowTable& table = WindowTable();
    if (!table.IsWindow(hWndParent)) return DeadWindow();
    return Walk(table.Descendants(hWndParent), lpEnumFunc, lParam);
}

// The reading calls a walk's callback makes most come in two parts: a short
// way, inlined, for a live window of the table this thread holds, that calls
// nothing and so saves no registers; and the whole call, out of line, for
// everything else (counting, a dead window, a cut, a lone read that takes
// the lock). Both read the same table; the short way only answers the cases
// it can answer alone.
namespace {

// The caller's buffer is read into directly; only a call without one
// pays for a string of its own.
[[gnu::noinline]] int ReadWindowText(HWND hWnd, QString* lpString, int nMaxCount) {
    CountWindowCall(TWindowCallKind::Read);
    if (lpString) {
        if (WindowTable().ReadText(hWnd, lpString, nMaxCount)) return int(lpString->size());
        lpString->clear();
        DeadWindow();
        return 0;
    }
    QString ignored;
    if (!WindowTable().ReadText(hWnd, &ignored, nMaxCount)) DeadWindow();
    return 0;
}

[[gnu::noinline]] int ReadClassName(HWND hWnd, QString* lpClassName, int nMaxCount) {
    CountWindowCall(TWindowCallKind::Read);
    if (lpClassName) {
        if (WindowTable().ReadClassName(hWnd, lpClassName, nMaxCount)) return int(lpClassName->size());
        lpClassName->clear();
        DeadWindow();
        return 0;
    }
    QString ignored;
    if (!WindowTable().ReadClassName(hWnd, &ignored, nMaxCount)) DeadWindow();
    return 0;
}

[[gnu::noinline]] LONG ReadWindowLong(HWND hWnd, int nIndex) {
    CountWindowCall(TWindowCallKind::Read);
    DWORD style = 0, exStyle = 0;
    int id = 0;
    // Only the word asked for is read: a walk that asks each window for its
    // style then touches no more of its record than it must.
    if (!WindowTable().ReadStyle(hWnd, nIndex == GWL_STYLE ? &style : nullptr,
                                 nIndex == GWL_EXSTYLE ? &exStyle : nullptr,
                                 nIndex == GWL_ID ? &id : nullptr)) {
        DeadWindow();
        return 0;
    }
    switch (nIndex) {
        case GWL_STYLE:
            return LONG(style);
        case GWL_EXSTYLE:
            return LONG(exStyle);
        case GWL_ID:
            return LONG(id);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

[[gnu::noinline]] BOOL ReadVisible(HWND hWnd) {
    CountWindowCall(TWindowCallKind::Read);
    return WindowTable().IsVisible(hWnd);
}

[[gnu::noinline]] BOOL ReadEnabled(HWND hWnd) {
    CountWindowCall(TWindowCallKind::Read);
    DWORD style = 0;
    if (!WindowTable().ReadStyle(hWnd, &style)) return false;
    return !(style & WS_DISABLED);
}

}  // namespace

int GetWindowTextW(HWND hWnd, QString* lpString, int nMaxCount) {
    if (!WindowCallsCounted() && lpString && TWindowTable::CopyHeldText(hWnd, lpString, nMaxCount))
        return int(lpString->size());
    return ReadWindowText(hWnd, lpString, nMaxCount);
}

int GetWindowTextLengthW(HWND hWnd) {
    CountWindowCall(TWindowCallKind::Read);
    QString text;
    if (!WindowTable().ReadText(hWnd, &text)) {
        DeadWindow();
        return 0;
    }
    return int(text.size());
}

int GetClassNameW(HWND hWnd, QString* lpClassName, int nMaxCount) {
    if (!WindowCallsCounted() && lpClassName && TWindowTable::CopyHeldClassName(hWnd, lpClassName, nMaxCount))
        return int(lpClassName->size());
    return ReadClassName(hWnd, lpClassName, nMaxCount);
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
    DWORD style = 0;
    if (nIndex == GWL_STYLE && !WindowCallsCounted() && TWindowTable::HeldStyle(hWnd, &style))
        return LONG(style);
    return ReadWindowLong(hWnd, nIndex);
}

BOOL IsWindow(HWND hWnd) {
    CountWindowCall(TWindowCallKind::Read);
    return WindowTable().IsWindow(hWnd);
}

BOOL IsWindowVisible(HWND hWnd) {
    bool visible = false;
    if (!WindowCallsCounted() && TWindowTable::HeldVisible(hWnd, &visible)) return visible;
    return ReadVisible(hWnd);
}

BOOL IsWindowEnabled(HWND hWnd) {
    DWORD style = 0;
    if (!WindowCallsCounted() && TWindowTable::HeldStyle(hWnd, &style)) return !(style & WS_DISABLED);
    return ReadEnabled(hWnd);
}

HWND GetParent(HWND hWnd) {
    CountWindowCall(TWindowCallKind::Read);
    TWindowTable& table = WindowTable();
    if (!table.IsWindow(hWnd)) {
        DeadWindow();
        return 0;
    }
    return table.ParentOf(hWnd);
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId) {
    CountWindowCall(TWindowCallKind::Read);
    DWORD processId = 0;
    const DWORD thread = WindowTable().ThreadProcess(hWnd, &processId);
    if (thread == 0) DeadWindow();
    if (lpdwProcessId) *lpdwProcessId = processId;
    return thread;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    CountWindowCall(TWindowCallKind::Post);
    return WindowTable().Post(hWnd, Msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    CountWindowCall(TWindowCallKind::Send);
    LRESULT result = 0;
    switch (WindowTable().Send(hWnd, Msg, wParam, lParam, false, 0, 0, &result)) {
        case TWindowTable::TSendResult::Answered:
            return result;
        case TWindowTable::TSendResult::DeadWindow:
            DeadWindow();
            return 0;
        case TWindowTable::TSendResult::TimedOut:
            SetLastError(ERROR_TIMEOUT);
            return 0;
    }
    return 0;
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            DWORD_PTR* lpdwResult) {
    CountWindowCall(TWindowCallKind::Send);
    LRESULT result = 0;
    if (lpdwResult) *lpdwResult = 0;
    switch (WindowTable().Send(hWnd, Msg, wParam, lParam, true, fuFlags, uTimeout, &result)) {
        case TWindowTable::TSendResult::Answered:
            if (lpdwResult) *lpdwResult = DWORD_PTR(result);
            return 1;
        case TWindowTable::TSendResult::DeadWindow:
            DeadWindow();
            return 0;
        case TWindowTable::TSendResult::TimedOut:
            SetLastError(ERROR_TIMEOUT);
            return 0;
    }
    return 0;
}

HWND GetFocus() {
    CountWindowCall(TWindowCallKind::Focus);
    return WindowTable().FocusSeenBy(GetCurrentThreadId());
}

BOOL AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL fAttach) {
    CountWindowCall(TWindowCallKind::Focus);
    return WindowTable().AttachInput(idAttach, idAttachTo, fAttach != 0);
}

HWND GetForegroundWindow() {
    CountWindowCall(TWindowCallKind::Focus);
    return WindowTable().Foreground();
}

BOOL SetForegroundWindow(HWND hWnd) {
    CountWindowCall(TWindowCallKind::Focus);
    return WindowTable().SetForeground(hWnd);
}

BOOL BringWindowToTop(HWND hWnd) {
    CountWindowCall(TWindowCallKind::Focus);
    return WindowTable().BringToTop(hWnd);
}

HWND SetActiveWindow(HWND hWnd) {
    CountWindowCall(TWindowCallKind::Focus);
    bool ok = false;
    return WindowTable().SetActive(hWnd, &ok);
}

HWND GetActiveWindow() {
    CountWindowCall(TWindowCallKind::Focus);
    return WindowTable().Active();
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    CountWindowCall(TWindowCallKind::Focus);
    return WindowTable().SetWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
    CountWindowCall(TWindowCallKind::Read);
    const auto record = WindowTable().Window(hWnd);
    if (!record) return DeadWindow();
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Children keep their place in the parent's client area; the screen
    // place adds up the parents'.
    RECT rect = record->Rect;
    for (HWND parent = record->Parent; parent != 0;) {
        const auto up = WindowTable().Window(parent);
        if (!up) break;
        rect.left += up->Rect.left;
        rect.right += up->Rect.left;
        rect.top += up->Rect.top;
        rect.bottom += up->Rect.top;
        parent = up->Parent;
    }
    *lpRect = rect;
    return true;
}

BOOL SetCursorPos(int X, int Y) {
    CountWindowCall(TWindowCallKind::Cursor);
    WindowTable().SetCursor(X, Y);
    return true;
}

BOOL GetCursorPos(POINT* lpPoint) {
    CountWindowCall(TWindowCallKind::Cursor);
    if (!lpPoint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *lpPoint = WindowTable().Cursor();
    return true;
}

HWND WindowHandleOf(QWidget* Form) {
    return WindowTable().OwnWindowHandle(Form);
}
