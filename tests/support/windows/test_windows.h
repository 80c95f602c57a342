#pragma once
// Windows built straight into the machine's window table for the layers
// above the platform, which see only the Win32 calls: dialogs of a chosen
// make-up (control kinds, styles, hidden ones, progress bars with any range)
// and the hostile ones (thousands of controls, huge captions) that no
// stand-in script describes. The windows belong to no program: the table
// itself answers their messages.
#include <QString>
#include <vector>

#include "platform/win_types.h"

enum class TTestControlKind { Button, DefButton, Radio, CheckBox, Static, Progress, Edit, Dialog };

struct TTestControl {
    TTestControlKind Kind = TTestControlKind::Static;
    QString Text;
    DWORD Style = 0;        // bits beside WS_VISIBLE (0x80 and the like)
    bool Hidden = false;    // without WS_VISIBLE
    bool Disabled = false;  // with WS_DISABLED
    QString ClassName;      // empty: the kind's own class
    int RangeLow = 0, RangeHigh = 100, Position = 0;
    bool Checked = false;
};

// A visible top-level dialog of ProcessId with the controls in tab order;
// the first tab stop has the focus.
HWND BuildTestDialog(DWORD ProcessId, const QString& Caption, const std::vector<TTestControl>& Controls);
// A dialog of Children controls, every third a button, the rest statics,
// each caption CaptionLength characters long.
HWND BuildCrowdedDialog(DWORD ProcessId, const QString& Caption, int Children, int CaptionLength);
bool DestroyTestWindow(HWND Window);
