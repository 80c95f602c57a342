#include "platform/window_api.h"

#include "platform/last_error.h"

BOOL EnumWindows(const WNDENUMPROC&, LPARAM) {
    return true;
}
BOOL EnumChildWindows(HWND, const WNDENUMPROC&, LPARAM) {
    return true;
}
int GetWindowTextW(HWND, QString* lpString, int) {
    if (lpString) lpString->clear();
    return 0;
}
int GetWindowTextLengthW(HWND) {
    return 0;
}
int GetClassNameW(HWND, QString* lpClassName, int) {
    if (lpClassName) lpClassName->clear();
    return 0;
}
LONG GetWindowLongW(HWND, int) {
    return 0;
}
BOOL IsWindow(HWND) {
    return false;
}
BOOL IsWindowVisible(HWND) {
    return false;
}
BOOL IsWindowEnabled(HWND) {
    return false;
}
HWND GetParent(HWND) {
    return 0;
}
DWORD GetWindowThreadProcessId(HWND, DWORD* lpdwProcessId) {
    if (lpdwProcessId) *lpdwProcessId = 0;
    return 0;
}
BOOL PostMessageW(HWND, UINT, WPARAM, LPARAM) {
    return false;
}
LRESULT SendMessageW(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
LRESULT SendMessageTimeoutW(HWND, UINT, WPARAM, LPARAM, UINT, UINT, DWORD_PTR* lpdwResult) {
    if (lpdwResult) *lpdwResult = 0;
    return 0;
}
HWND GetFocus() {
    return 0;
}
BOOL AttachThreadInput(DWORD, DWORD, BOOL) {
    return false;
}
HWND GetForegroundWindow() {
    return 0;
}
BOOL SetForegroundWindow(HWND) {
    return false;
}
BOOL BringWindowToTop(HWND) {
    return false;
}
HWND SetActiveWindow(HWND) {
    return 0;
}
HWND GetActiveWindow() {
    return 0;
}
BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT) {
    return false;
}
BOOL GetWindowRect(HWND, RECT*) {
    return false;
}
BOOL SetCursorPos(int, int) {
    return false;
}
BOOL GetCursorPos(POINT* lpPoint) {
    if (lpPoint) *lpPoint = POINT();
    return false;
}
