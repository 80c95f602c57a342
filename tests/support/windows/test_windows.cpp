/*
 * Builds dialogs by filling TNewWindow records and handing them to the machine's window table. The
 * dialog is created first because each control needs its handle as Parent. The controls follow in
 * order, and the focus is set last, once there are tab stops to choose from.
 */
#include "support/windows/test_windows.h"

#include "platform/window_table_internal.h"

namespace {

// A nested Dialog becomes a plain Window; Static has no case of its own and takes the default.
TControlKind KindOf(TTestControlKind Kind) {
    switch (Kind) {
        case TTestControlKind::Button:
            return TControlKind::PushButton;
        case TTestControlKind::DefButton:
            return TControlKind::DefPushButton;
        case TTestControlKind::Radio:
            return TControlKind::RadioButton;
        case TTestControlKind::CheckBox:
            return TControlKind::CheckBox;
        case TTestControlKind::Progress:
            return TControlKind::ProgressBar;
        case TTestControlKind::Edit:
            return TControlKind::Edit;
        case TTestControlKind::Dialog:
            return TControlKind::Window;
        default:
            return TControlKind::Static;
    }
}

// Kinds that take no keyboard input get no WS_TABSTOP from here.
bool TabStop(TTestControlKind Kind) {
    return Kind != TTestControlKind::Static && Kind != TTestControlKind::Progress &&
           Kind != TTestControlKind::Dialog;
}

HWND NewDialog(DWORD ProcessId, const QString& Caption) {
    TNewWindow wanted;
    wanted.ProcessId = ProcessId;
    // A made-up thread id derived from the process: process 500 gets thread 501.
    wanted.ThreadId = ProcessId + 1;
    wanted.Text = Caption;
    // The class name Windows gives its standard dialogs.
    wanted.ClassName = QStringLiteral("#32770");
    wanted.Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    wanted.Rect = RECT{100, 100, 600, 460};
    return WindowTable().CreateWindow(wanted);
}

}  // namespace

HWND BuildTestDialog(DWORD ProcessId, const QString& Caption, const std::vector<TTestControl>& Controls) {
    const HWND dialog = NewDialog(ProcessId, Caption);
    int y = 10;
    for (const TTestControl& control : Controls) {
        TNewWindow wanted;
        wanted.Parent = dialog;
        wanted.Kind = KindOf(control.Kind);
        wanted.ClassName = control.ClassName;
        wanted.Text = control.Text;
        // The caller's bits are kept and the flags added to them: a hidden, disabled button gets
        // WS_DISABLED and WS_TABSTOP but not WS_VISIBLE.
        wanted.Style = control.Style | (control.Hidden ? 0 : WS_VISIBLE) |
                       (control.Disabled ? WS_DISABLED : 0) | (TabStop(control.Kind) ? WS_TABSTOP : 0);
        wanted.Rect = RECT{10, y, 300, y + 20};
        wanted.RangeLow = control.RangeLow;
        wanted.RangeHigh = control.RangeHigh;
        wanted.Position = control.Position;
        wanted.Checked = control.Checked;
        // Rows are 20 high and 24 apart, so they never overlap: the third control runs from 58 to
        // 78.
        y += 24;
        WindowTable().CreateWindow(wanted);
    }
    WindowTable().FocusFirstTabStop(dialog);
    return dialog;
}

HWND BuildCrowdedDialog(DWORD ProcessId, const QString& Caption, int Children, int CaptionLength) {
    const HWND dialog = NewDialog(ProcessId, Caption);
    for (int i = 0; i < Children; ++i) {
        TNewWindow wanted;
        wanted.Parent = dialog;
        // Indexes 0, 3, 6 and so on are buttons, so 7 children give 3 buttons and 4 statics.
        wanted.Kind = i % 3 == 0 ? TControlKind::PushButton : TControlKind::Static;
        QString text = QStringLiteral("Next %1 ").arg(i);
        while (text.size() < CaptionLength) text += QStringLiteral("restart later ");
        // Padding overshoots and is then cut to length: for 30, "Next 4 " grows from 7 to 21 to 35
        // characters and is trimmed to 30. A length below 7 cuts into the number or the word.
        text.truncate(CaptionLength);
        wanted.Text = text;
        wanted.Style = WS_VISIBLE | (i % 3 == 0 ? WS_TABSTOP : 0);
        wanted.Rect = RECT{10, 10, 100, 30};
        WindowTable().CreateWindow(wanted);
    }
    WindowTable().FocusFirstTabStop(dialog);
    return dialog;
}

bool DestroyTestWindow(HWND Window) {
    return WindowTable().DestroyWindow(Window);
}
