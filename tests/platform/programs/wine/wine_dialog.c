/* A small Windows dialog of our own for the Wine back-end's tests and
 * benchmark: one top-level window of class "VexloDialog" with 18 controls
 * laid out as an uninstaller's page. "&Next >" writes "Next pressed" into
 * the status line, "Show &details" toggles the check box, "&Finish" ends
 * the program with exit code 7, "Cancel" with 3. At its start it writes
 * HKCU\Software\Vexlo Wine Test "Started" = 1. Started with "/crowd" it is a
 * window of 10,000 static children, one of them with a caption of 65,536
 * characters, for the bounds of a window walk. Started with "/hang" it is
 * the usual dialog that stops taking messages half a second after it is
 * shown, for a minute: a hung program.
 *
 * "< &Back" makes the program change its page on its own, 0.4 s later, with
 * no message from outside: the second line reads "Removing files", "&Next >"
 * is disabled, "Shortcuts" hidden, "&Finish" made the default button,
 * "Cancel" moved 40 pixels up, the progress set to 150, "Program files"
 * checked, and "Keep my files" destroyed for a new "Restart later". Another
 * 1.5 s on, the second line and "&Next >" are as they were. Started with
 * "/churn", the program keeps moving its controls in the z-order and makes
 * and destroys a control "Churn", for the walks over a changing tree; a test
 * steers it by sent messages: WM_APP answers how many moves it has made so
 * far, and WM_APP + 1 with wParam 1 keeps "Churn" made, 2 keeps it destroyed,
 * 0 lets it come and go again (answering 1 once done).
 *
 * Started with "/ask" it is a person's note-taking program instead: a window
 * "Shopping list - Notes" of class "PlainNotes" (nothing in its names that
 * reads as ours) with an edit box of unsaved text. A close request puts up
 * "Save changes to Shopping list?" (Yes, No, Cancel) and the window stays
 * until its user answers; "No" ends the program with exit code 0. */
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <commctrl.h>
#include <string.h>

enum { ID_BACK = 100, ID_NEXT, ID_CANCEL, ID_FINISH, ID_DETAILS, ID_STATUS, ID_CHECK, ID_LATER };
enum { TIMER_HANG = 1, TIMER_CHANGE, TIMER_BACK };
/* The ids of the 18 controls, for the churn. */
static const int kStaying[] = {1,  2,  3,  4,         5,          6,       ID_CHECK, 8,         9,
                               10, 11, 12, ID_STATUS, ID_DETAILS, ID_BACK, ID_NEXT,  ID_FINISH, ID_CANCEL};

static HWND GStatus, GCheck;
static BOOL GCrowd, GHang, GChurn, GAsk;
/* The churn's moves so far, and what it does with "Churn": 0 makes and
 * destroys it in turn, 1 keeps it, 2 keeps it away. */
static unsigned GMoves;
static int GChurnHold;

static HWND Control(HWND Parent, const WCHAR* Class, const WCHAR* Text, DWORD Style, int X, int Y, int W, int H,
                    int Id) {
    return CreateWindowExW(0, Class, Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, Parent,
                           (HMENU)(INT_PTR)Id, GetModuleHandleW(NULL), NULL);
}

/* The extra control "Churn", made or destroyed. */
static void PutChurn(HWND Window, BOOL Made) {
    HWND churn = GetDlgItem(Window, 200);
    if (churn && !Made)
        DestroyWindow(churn);
    else if (!churn && Made)
        Control(Window, L"Static", L"Churn", SS_LEFT, 10, 370, 100, 16, 200);
}

/* The note-taking window of "/ask". The question is put up once the close
 * request has been answered, as a program does that asks from its message
 * loop: the one who asked to close is not kept waiting. */
static LRESULT CALLBACK NotesProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_CREATE:
            CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"milk, eggs, bread (not saved yet)",
                            WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 400, 250, Window,
                            (HMENU)(INT_PTR)1, GetModuleHandleW(NULL), NULL);
            return 0;
        case WM_CLOSE:
            PostMessageW(Window, WM_APP + 2, 0, 0);
            return 0;
        case WM_APP + 2:
            if (MessageBoxW(Window, L"Save changes to Shopping list?", L"Notes",
                            MB_YESNOCANCEL | MB_ICONQUESTION) == IDNO)
                PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(Window, Msg, wParam, lParam);
}

static LRESULT CALLBACK DialogProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_APP:
            return (LRESULT)GMoves;
        case WM_APP + 1:
            GChurnHold = (int)wParam;
            if (GChurnHold) PutChurn(Window, GChurnHold == 1);
            return 1;
        case WM_CREATE: {
            if (GCrowd) {
                static WCHAR caption[65537];
                for (int i = 0; i < 65536; ++i) caption[i] = (WCHAR)(L'a' + i % 26);
                caption[65536] = 0;
                Control(Window, L"Static", caption, SS_LEFT, 0, 0, 10, 10, 1);
                for (int i = 1; i < 10000; ++i) Control(Window, L"Static", L"crowd", SS_LEFT, 0, 0, 10, 10, 1 + i);
                return 0;
            }
            Control(Window, L"Static", L"Vexlo Wine Test Setup", SS_LEFT, 10, 10, 400, 20, 1);
            Control(Window, L"Static", L"Choose what to remove", SS_LEFT, 10, 32, 400, 20, 2);
            Control(Window, L"Static", L"", SS_ETCHEDHORZ, 0, 60, 500, 2, 3);
            Control(Window, L"Button", L"Components", BS_GROUPBOX, 10, 70, 470, 150, 4);
            Control(Window, L"Button", L"Program files", BS_AUTOCHECKBOX | WS_TABSTOP, 20, 90, 200, 20, 5);
            Control(Window, L"Button", L"Shortcuts", BS_AUTOCHECKBOX | WS_TABSTOP, 20, 112, 200, 20, 6);
            GCheck = Control(Window, L"Button", L"Settings", BS_AUTOCHECKBOX | WS_TABSTOP, 20, 134, 200, 20,
                             ID_CHECK);
            Control(Window, L"Button", L"Keep my files", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 240, 90,
                    200, 20, 8);
            Control(Window, L"Button", L"Remove everything", BS_AUTORADIOBUTTON, 240, 112, 200, 20, 9);
            Control(Window, L"Static", L"Uninstalling from:", SS_LEFT, 10, 230, 120, 20, 10);
            Control(Window, L"Edit", L"C:\\Program Files\\Vexlo Wine Test", ES_AUTOHSCROLL | WS_BORDER, 130,
                    230, 350, 20, 11);
            HWND progress = Control(Window, L"msctls_progress32", L"", 0, 10, 260, 470, 16, 12);
            SendMessageW(progress, PBM_SETRANGE32, 0, 200);
            SendMessageW(progress, PBM_SETPOS, 50, 0);
            GStatus = Control(Window, L"Static", L"Ready", SS_LEFT, 10, 285, 470, 20, ID_STATUS);
            Control(Window, L"Button", L"Show &details", BS_PUSHBUTTON | WS_TABSTOP, 10, 310, 100, 24,
                    ID_DETAILS);
            Control(Window, L"Button", L"< &Back", BS_PUSHBUTTON | WS_TABSTOP, 150, 340, 80, 24, ID_BACK);
            Control(Window, L"Button", L"&Next >", BS_DEFPUSHBUTTON | WS_TABSTOP, 232, 340, 80, 24, ID_NEXT);
            Control(Window, L"Button", L"&Finish", BS_PUSHBUTTON | WS_TABSTOP, 314, 340, 80, 24, ID_FINISH);
            Control(Window, L"Button", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 400, 340, 80, 24, ID_CANCEL);
            return 0;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case ID_NEXT:
                    SetWindowTextW(GStatus, L"Next pressed");
                    return 0;
                case ID_BACK:
                    SetTimer(Window, TIMER_CHANGE, 400, NULL);
                    return 0;
                case ID_DETAILS:
                    SendMessageW(GCheck, BM_SETCHECK,
                                 SendMessageW(GCheck, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED
                                                                                      : BST_CHECKED,
                                 0);
                    return 0;
                case ID_FINISH:
                    PostQuitMessage(7);
                    return 0;
                case ID_CANCEL:
                    PostQuitMessage(3);
                    return 0;
            }
            break;
        case WM_TIMER:
            KillTimer(Window, wParam);
            if (wParam == TIMER_CHANGE) {
                SetWindowTextW(GetDlgItem(Window, 2), L"Removing files");
                EnableWindow(GetDlgItem(Window, ID_NEXT), FALSE);
                ShowWindow(GetDlgItem(Window, 6), SW_HIDE);
                HWND finish = GetDlgItem(Window, ID_FINISH);
                SetWindowLongW(finish, GWL_STYLE,
                               (GetWindowLongW(finish, GWL_STYLE) & ~0x0FL) | BS_DEFPUSHBUTTON);
                MoveWindow(GetDlgItem(Window, ID_CANCEL), 400, 300, 80, 24, TRUE);
                SendMessageW(GetDlgItem(Window, 12), PBM_SETPOS, 150, 0);
                SendMessageW(GetDlgItem(Window, 5), BM_SETCHECK, BST_CHECKED, 0);
                DestroyWindow(GetDlgItem(Window, 8));
                Control(Window, L"Button", L"Restart later", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 240,
                        90, 200, 20, ID_LATER);
                SetTimer(Window, TIMER_BACK, 1500, NULL);
            } else if (wParam == TIMER_BACK) {
                SetWindowTextW(GetDlgItem(Window, 2), L"Choose what to remove");
                EnableWindow(GetDlgItem(Window, ID_NEXT), TRUE);
            } else {
                Sleep(60000);
            }
            return 0;
        case WM_CLOSE:
            PostQuitMessage(3);
            return 0;
    }
    return DefWindowProcW(Window, Msg, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE Previous, LPSTR Line, int Show) {
    (void)Previous;
    GCrowd = Line && strstr(Line, "/crowd") != NULL;
    GHang = Line && strstr(Line, "/hang") != NULL;
    GChurn = Line && strstr(Line, "/churn") != NULL;
    GAsk = Line && strstr(Line, "/ask") != NULL;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vexlo Wine Test", 0, NULL, 0, KEY_SET_VALUE, NULL, &key,
                        NULL) == ERROR_SUCCESS) {
        DWORD one = 1;
        RegSetValueExW(key, L"Started", 0, REG_DWORD, (const BYTE*)&one, sizeof one);
        RegCloseKey(key);
    }
    if (GAsk) {
        WNDCLASSW notes = {0};
        notes.lpfnWndProc = NotesProc;
        notes.hInstance = Instance;
        notes.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
        notes.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        notes.lpszClassName = L"PlainNotes";
        RegisterClassW(&notes);
        HWND window = CreateWindowExW(0, L"PlainNotes", L"Shopping list - Notes",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 120, 420, 300, NULL, NULL, Instance,
                                      NULL);
        ShowWindow(window, Show);
        MSG msg;
        while (GetMessageW(&msg, NULL, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return (int)msg.wParam;
    }
    WNDCLASSW type = {0};
    type.lpfnWndProc = DialogProc;
    type.hInstance = Instance;
    type.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    type.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    type.lpszClassName = L"VexloDialog";
    RegisterClassW(&type);
    HWND window = CreateWindowExW(0, L"VexloDialog", L"Vexlo Wine Test Setup",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 500, 400, NULL,
                                  NULL, Instance, NULL);
    ShowWindow(window, Show);
    if (GHang) SetTimer(window, TIMER_HANG, 500, NULL);
    MSG msg;
    for (unsigned step = 0; GChurn; ++step) {
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return (int)msg.wParam;
            if (!IsDialogMessageW(window, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        /* One control to the top or the bottom of its siblings, and now and
         * then the extra control made or destroyed. */
        HWND moved = GetDlgItem(window, kStaying[step % 18]);
        SetWindowPos(moved, (step / 18) % 2 ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ++GMoves;
        if (step % 4 == 0 && !GChurnHold) PutChurn(window, !GetDlgItem(window, 200));
        Sleep(1);
    }
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return (int)msg.wParam;
}
