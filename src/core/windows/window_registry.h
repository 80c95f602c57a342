#pragma once
// The program's windows by number. A number's window is made once, by the
// factory the windows' code registers for it, parked off screen and set up;
// showing lays it out at its saved or default size and position on the
// primary monitor. Numbers without a factory make no window.
//
//   3 registry cleaner, 92 update window, 106 tutorial, 143 initial set-up,
//   153 the wizard (the main window); 21 further numbers are valid but have
//   no window in this program.
#include <QString>
#include <functional>

class QWidget;
class TXForm;

using TFormFactory = std::function<TXForm*()>;
// Registers the factory of Number's window (replacing an earlier one).
void xf2_RegisterForm(int Number, TFormFactory Factory);
// Frees every window made; the factories stay, so a number makes its window
// again when next asked for.
void xf2_FreeForms();
// Frees every window made and forgets the factories too (the end of a run:
// the next run registers its windows again).
void xf2_UnregisterForms();

bool xf2_IsValidFormID(int Number);
// The name trace lines give a number; empty for numbers without one.
QString xf2_GetToolName(int Number);
// The window of a number that has one (null until made); any other number
// gives null (and in the developer mode the box "Internal error xF-01: ").
TXForm* xf2_to_TForm(int Number);
bool xf2_IsCreated(int Number);
// The wizard, or until it exists the first window made, becomes the
// application's main window, which keeps the shared hint (GlobalVars.Hint).
// Every image tab page of a new window gets a scroll box (AddScrollBoxes).
void xf2_CreateForm(int Number);
// True when shown. ParentNumber -1: none; Effect is not used.
bool xf2_ShowForm(int Number, int ParentNumber = -1, int Effect = 0);
void xf2_CloseForm(int Number, bool CanTerminateApp = false);
void xf2_CenterForm(int Number);
void xf2_SetStatusBar(int Number);
void xf2_SetButtons(int Number);
void xf2_SetMainMenu(int Number);

// Client height and width a number's window starts with.
void xf2_GetDefaultFormSize(int Number, int& Height, int& Width);
// The default or saved geometry, kept on the primary monitor: a window larger
// than the monitor keeps its title bar on screen (left and top not below the
// monitor's).
void xf2_GetDefaultFormSizeAndPos(int Number, int& Height, int& Width, bool& Maximized, int& Top, int& Left);
