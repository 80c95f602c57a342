/*
 * Supplies the integer types, structures and constants that the window calls share, with three
 * small functions that pack and unpack 16-bit halves. The numbers are the interface: callers
 * combine style and flag bits, pass message numbers with their two parameters, and compare the
 * answers. Some values coincide across groups, so a number has meaning only together with the
 * word, window class or parameter it belongs to.
 */
#pragma once
// The windows' Win32 words: message parameters, styles, the messages the
// machine's windows answer, the button and progress bar messages, the
// dialog codes and SetWindowPos's flags. Values are Windows' own.
#include "platform/win_types.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

// Right and bottom lie just outside the area, so the width is right - left and the height is
// bottom - top.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

constexpr LONG ERROR_MESSAGE_SYNC_ONLY = 1159;
constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr LONG ERROR_INVALID_INDEX = 1413;
constexpr LONG ERROR_NOT_ENOUGH_QUOTA = 1816;
constexpr LONG ERROR_INVALID_THREAD_ID = 1444;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_BORDER = 0x00800000;
// Contains the WS_BORDER bit, so a test for a caption must compare the whole mask: a window with
// only a border also gives a non-zero result for style & WS_CAPTION.
constexpr DWORD WS_CAPTION = 0x00C00000;
// The bit marks the disabled state, so IsWindowEnabled tests for its absence.
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
// Has the same value as WS_TABSTOP but belongs to the extended style, which is read with
// GWL_EXSTYLE.
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD DS_MODALFRAME = 0x00000080;
constexpr DWORD DS_CONTROL = 0x00000400;

// Button styles (the low four bits are the kind).
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
// The kinds are numbers, not flags: mask the style, then compare for equality. BS_AUTORADIOBUTTON
// (0x9) contains the bit of BS_DEFPUSHBUTTON (0x1), so a plain bit test would confuse them.
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_BITMAP = 0x80;
// Static styles.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_NOPREFIX = 0x80;

// GetWindowLongW.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_ID = -12;

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
// Numbers from here up are defined by each window class, so the same number can mean different
// things to a dialog and to a progress bar.
constexpr UINT WM_USER = 0x0400;
constexpr UINT DM_GETDEFID = WM_USER + 0;

// Comes in the wParam of WM_SYSCOMMAND, whose low four bits Windows uses itself; mask with 0xFFF0
// before comparing.
constexpr WPARAM SC_CLOSE = 0xF060;

// Buttons.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_CLICK = 0x00F5;
constexpr LRESULT BST_UNCHECKED = 0;
constexpr LRESULT BST_CHECKED = 1;
// Arrives in the high word of WM_COMMAND's wParam, with the control's identifier in the low word.
constexpr WORD BN_CLICKED = 0;

// Progress bars.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
// Takes the limits as whole wParam and lParam values, where PBM_SETRANGE packs both into lParam as
// 16-bit halves.
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
// PBM_GETRANGE's answer (lParam points to one, or is 0).
struct PBRANGE {
    int iLow = 0;
    int iHigh = 0;
};

// Virtual keys (int, as the key codes of Qt's events and of the forms' key
// handling are).
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;

// WM_GETDLGCODE's answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
// These answers are bits that combine: a radio button can give DLGC_BUTTON | DLGC_RADIOBUTTON,
// which is 0x2040.
constexpr LRESULT DLGC_BUTTON = 0x2000;

// SendMessageTimeoutW.
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;
constexpr UINT SMTO_ERRORONEXIT = 0x0020;

// SetWindowPos: the place in the z-order and the flags.
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
// A marker in the insert-after parameter of SetWindowPos, not the handle of a window.
constexpr HWND HWND_TOPMOST = HWND(-1);
constexpr HWND HWND_NOTOPMOST = HWND(-2);
// The SWP_NO flags switch parts off, so passing no flags moves, resizes and reorders the window at
// once.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

constexpr WORD LOWORD(std::uintptr_t Value) {
    return WORD(Value & 0xFFFF);
}
// For 0x00020005 this gives 2 and LOWORD gives 5; bits above the low 32 are dropped.
constexpr WORD HIWORD(std::uintptr_t Value) {
    return WORD((Value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD Low, WORD High) {
    // High is widened to DWORD before the shift, so a value from 0x8000 up does not run into the
    // sign bit of an int.
    return LPARAM(DWORD(Low) | (DWORD(High) << 16));
}
