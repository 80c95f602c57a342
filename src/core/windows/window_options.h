#pragma once
// The look every shown window gets: the fonts of the four text roles, the
// standard look of an image tab control and the interface options of a
// window and its controls.
#include <QList>
#include <QString>

#include "core/settings_manager.h"

class QWidget;
class TdobImageTabControl;

// The font of a role, "MainFont", "GroupCaptions", "TabControls" or
// "ListCaptions" (any case): the one the language file names (its size, else
// the role's), else with Interface / Fonts / Defaults on the built-in one
// (stored under Interface / role), else the stored one. Any other role gives
// the settings' default font.
TSettingsFont xf2_GetFont(const QString& Role);
// Applies the four role fonts and switches Interface / Fonts / Defaults off.
void xf2_SetFormFont(QWidget* Form);
// The form's font becomes Main; its text controls and panels take Main, group
// boxes GroupBox as caption font, image tab controls PageControl and results
// lists ListGroup as group fonts. Underlined text keeps its size and style.
void xf2_SetFormFontEx(QWidget* Form, const TSettingsFont& Main, const TSettingsFont& GroupBox,
                       const TSettingsFont& PageControl, const TSettingsFont& ListGroup);
// White, own font, first tab selected, tabs 70 wide, 16-pixel scroll buttons
// stepping 5 pixels with a 5-step smooth start and stop; OnChange once.
void xf2_SetupImageTabControl(TdobImageTabControl* TabControl);
// Fonts, transparency (unless GetFontFromSettingsForm) and the settings of
// every control a shown window has; the status bar shows exactly when the
// window has a results list. Needs the settings manager; windows named
// "tempform" or "nillform" (any part, any case) are left alone.
void xf2_SetFormOptions(QWidget* Form, bool GetFontFromSettingsForm);

// The controls of Form the layout treats as its own: named widgets (Qt's
// "qt_" parts and the unnamed parts of composite controls left out), none of
// them inside the message panel.
QList<QWidget*> FormControls(QWidget* Form);
