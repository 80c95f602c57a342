/*
 * Keeps one window per number, makes it on demand and puts it on screen. A factory has to be
 * registered for a number before its first show; showing then makes the window if needed, applies
 * fonts and options, works out default or stored geometry, places the window and posts the
 * after-show event. Two maps hold the state, factories and made windows, beside one hint object
 * the windows share. The create, show and close handlers themselves run inside TXForm, set off by
 * the Qt events these calls cause.
 */
#include "core/window_registry.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>
#include <map>

#include "components/adv_outlook_list.h"
#include "components/halvix_hint.h"
#include "components/image_tab_control.h"
#include "components/main_window.h"
#include "core/cust_types.h"
#include "core/default_form_actions.h"
#include "core/list_helpers.h"
#include "core/message_log.h"
#include "core/nill_form.h"
#include "core/settings_manager.h"
#include "core/window_layout.h"
#include "core/window_options.h"
#include "core/xform.h"
#include "foundation/debug_log.h"
#include "foundation/smart_updater.h"
#include "platform/message_box.h"

namespace {

// Numbers outside this list are ignored by xf2_CreateForm without a message. One that is here but
// not in kMappedNumbers, such as 13, gets as far as the internal error there.
constexpr int kValidNumbers[] = {1,   3,   13,  14,  18,  22,  23,  26,  27,  88,  92,  101, 106,
                                 112, 122, 123, 126, 132, 136, 137, 138, 140, 141, 143, 152, 153};
// Has to stay a subset of kValidNumbers: xf2_CreateForm tests validity first, so a number listed
// only here would never get its window.
constexpr int kMappedNumbers[] = {3, 92, 106, 143, 153};

// Built on the first call, so a registration that runs during static initialisation already finds
// the map ready.
std::map<int, TFormFactory>& Factories() {
    static std::map<int, TFormFactory> factories;
    return factories;
}

// A QPointer turns null when its window is destroyed elsewhere. The number then counts as not
// created, and the next show makes a new window in the same entry.
std::map<int, QPointer<TXForm>>& Windows() {
    static std::map<int, QPointer<TXForm>> windows;
    return windows;
}

bool IsMapped(int Number) {
    for (int n : kMappedNumbers)
        if (n == Number) return true;
    return false;
}

// Once the program is terminating no number gets through; while the initial set-up is forced only
// 106 and 143 do.
bool Blocked(int Number) {
    return Env.RunTimeMode == rtmTerminated || (Env.ForceInitialSetup && Number != 106 && Number != 143);
}

void InternalError(const QString& Text) {
    if (Env.DebugMode || Env.DevelopMode) MessageBoxW(0, Text, ApplicationTitle(), MB_OK);
}

// Windows with one of these three borders keep their default size; the rest take the stored one in
// xf2_GetDefaultFormSizeAndPos.
bool Sizeable(const QWidget* Form) {
    const TFormBorderStyle style = FormBorderStyle(Form);
    return style != bsNone && style != bsDialog && style != bsToolWindow;
}

QPointer<THalvixHint> GSharedHint;

// The wizard is the application's main window, or until it exists the first
// window made. The shared hint is made with the first window and kept on the
// main window, where the hint windows look for it.
void CreateSharedHint(QWidget* Form, int Number) {
    if (Number == 153 || !ApplicationMainWindow()) SetApplicationMainWindow(Form);
    // The pointer clears itself if the hint is destroyed along with its parent, so the next window
    // made then brings a new hint.
    if (!GSharedHint) {
        GSharedHint = new THalvixHint(Form);
        GSharedHint->setObjectName(QStringLiteral("HalvixHint"));
        GlobalVars.Hint = GSharedHint.data();
    }
    // If 106 is made first, it becomes the main window and owns the hint. When 153 is made later
    // it takes over as main window, and the hint moves to it, unless it already has a direct child
    // of that name.
    QWidget* main = ApplicationMainWindow();
    if (main && GSharedHint->parent() != main &&
        !main->findChild<QObject*>(QStringLiteral("HalvixHint"), Qt::FindDirectChildrenOnly))
        GSharedHint->setParent(main);
    Form->setToolTip(QString());
}

// The look and handlers every results list of a shown window gets.
void SetUpResultLists(QWidget* Form) {
    for (TAdvOutlookList* list : ResultListsOf(Form)) {
        // Lists with this name prefix keep their own captions and handlers.
        if (list->objectName().startsWith(QLatin1String("LogPanel_"))) continue;
        list->AutoHint = true;
        list->SetInFilterMode(false);
        list->lower();
        // A text the language file lacks leaves the list's own caption.
        const auto caption = [](QString& Caption, const QString& Text) {
            if (!Text.isEmpty()) Caption = Text;
        };
        caption(list->FilterLabelCaption, L.FilterPanel[1]);
        caption(list->FilterItemsLabelCaption, L.FilterPanel[2]);
        caption(list->FilterRadioMatchLabelCaption, L.FilterPanel[3]);
        caption(list->FilterRadioNonMatchLabelCaption, L.FilterPanel[4]);
        for (int i = 0; i < list->Columns().Count(); ++i) {
            TAdvOutlookColumn* column = list->Columns().Items(i);
            column->HeaderHint.clear();
            column->Hint.clear();
            column->HeaderShowHint = true;
            column->ShowHint = true;
        }
        // The handlers are assigned again at each show, which replaces the earlier ones rather
        // than adding to them.
        list->OnHeaderResized = [](TAdvOutlookList* Sender, int Column, int Width) {
            TNillForm::dAdvOutlookListHeaderResized(Sender, Column, Width);
        };
        list->OnHeaderClick = [](TAdvOutlookList* Sender, int Column) {
            TNillForm::dAdvOutlookListOnColumnClick(Sender, Column);
        };
        list->OnCustomCompare = [](TAdvOutlookList* Sender, POGLItem Item1, POGLItem Item2, int Column,
                                   const QString& Value1, const QString& Value2, int& SortResult) {
            TNillForm::dAdvOutlookListOnCompare(Sender, Item1, Item2, Column, Value1, Value2, SortResult);
        };
    }
}

// Height is the window's height as the settings keep it: the status bar
// included, a visible message panel not.
void PlaceForm(TXForm* Form, int Height, int Width, int Top, int Left) {
    // With a stored height of 500 and a visible message panel of 120, the window becomes 620 high.
    Form->move(Left, Top);
    const TMessageLog* log = Form->MessageLog();
    Form->resize(Width, Height + (log && log->IsVisible() ? log->GetHeight() : 0));
}

}  // namespace

void xf2_RegisterForm(int Number, TFormFactory Factory) {
    Factories()[Number] = std::move(Factory);
}

void xf2_FreeForms() {
    // The hint belongs to the first window made; it goes first, while that one still holds it.
    if (GSharedHint) delete GSharedHint.data();
    GlobalVars.Hint = nullptr;
    // An entry whose window is already gone holds null, and deleting null does nothing.
    for (auto& [number, window] : Windows()) delete window.data();
    Windows().clear();
}

void xf2_UnregisterForms() {
    xf2_FreeForms();
    Factories().clear();
}

bool xf2_IsValidFormID(int Number) {
    for (int n : kValidNumbers)
        if (n == Number) return true;
    return false;
}

// 96, 135 and 142 have names although xf2_IsValidFormID rejects them, so a name does not prove a
// number valid. Valid numbers without a case of their own get a built name, 13 giving "Tool 13";
// 153 gets none.
QString xf2_GetToolName(int Number) {
    switch (Number) {
        case 3:
            return QStringLiteral("Registry Cleaner");
        case 92:
            return QStringLiteral("Check for updates");
        case 106:
            return QStringLiteral("Quick Tutorial");
        case 143:
            return QStringLiteral("Initial Setup");
        case 96:
            return QStringLiteral("Tool 96");
        case 135:
            return QStringLiteral("Tool 135");
        case 142:
            return QStringLiteral("Tool 142");
        default:
            break;
    }
    return xf2_IsValidFormID(Number) && Number != 153 ? QStringLiteral("Tool %1").arg(Number) : QString();
}

TXForm* xf2_to_TForm(int Number) {
    if (!IsMapped(Number)) {
        if (Env.DevelopMode)
            MessageBoxW(0, QStringLiteral("Internal error xF-01: ") + QString::number(Number),
                        ApplicationTitle(), MB_OK);
        return nullptr;
    }
    const auto it = Windows().find(Number);
    return it == Windows().end() ? nullptr : it->second.data();
}

// Tests the mapping first, so that asking about an unmapped number does not bring up the developer
// box of xf2_to_TForm.
bool xf2_IsCreated(int Number) {
    return IsMapped(Number) && xf2_to_TForm(Number) != nullptr;
}

// Does nothing when the number is blocked, invalid or already has a window, so it can be called
// again without making a second one. A factory that returns null or throws a std::exception leaves
// no entry, and the next call tries again.
void xf2_CreateForm(int Number) {
    if (Blocked(Number) || !xf2_IsValidFormID(Number) || xf2_IsCreated(Number)) return;
    const auto factory = Factories().find(Number);
    if (!IsMapped(Number) || factory == Factories().end() || !factory->second) {
        InternalError(QStringLiteral("Internal Error xf2-cf1"));
        return;
    }
    TXForm* form = nullptr;
    try {
        form = factory->second();
    } catch (const std::exception& e) {
        if (Env.DevelopMode)
            MessageBoxW(0, QStringLiteral("xf2_CreateForm Error:") + QString::fromUtf8(e.what()),
                        ApplicationTitle(), MB_OK);
        form = nullptr;
    }
    if (!form) return;
    // Entered before the set-up steps, because xf2_SetStatusBar looks the window up by number and
    // would return at once without the entry.
    Windows()[Number] = form;
    SetFormNumber(form, Number);
    form->move(-100000, -100000);
    CreateSharedHint(form, Number);
    xf2_SetButtons(form);
    xf2_SetStatusBar(Number);
    xf2_SetFormConstraints(form);
    xf2_FixDobTabControlBug(form);
    xf2_ConfigHXGroupBoxes(form);
    AddScrollBoxes(form);
}

void xf2_GetDefaultFormSize(int Number, int& Height, int& Width) {
    const QRect screen = ScreenGeometry();
    Height = 400;
    Width = 500;
    // Both limits must be exceeded: a 1920 by 1080 screen gives 600 by 500, one of 1920 by 900
    // stays at 500 by 400.
    if (screen.width() > 1800 && screen.height() > 900) {
        Height = 500;
        Width = 600;
    }
    // Window 92 is as high as its two panels together, a missing panel counting as 0. Before the
    // window is made, the general default applies.
    if (Number == 92)
        if (TXForm* form = xf2_IsCreated(92) ? xf2_to_TForm(92) : nullptr) {
            Width = 360;
            QWidget* top = form->findChild<QWidget*>(QStringLiteral("TopPanel"));
            QWidget* buttons = form->findChild<QWidget*>(QStringLiteral("ButtonPanel"));
            Height = (top ? top->height() : 0) + (buttons ? buttons->height() : 0);
        }
}

void xf2_GetDefaultFormSizeAndPos(int Number, int& Height, int& Width, bool& Maximized, int& Top, int& Left) {
    Maximized = false;
    xf2_GetDefaultFormSize(Number, Height, Width);
    TXForm* form = xf2_IsCreated(Number) ? xf2_to_TForm(Number) : nullptr;
    if (!form) return;
    const bool sizeable = Sizeable(form);
    // The general defaults are above 200, so the fallbacks matter for window 92, whose panels may
    // add up to less. They try the current height, then the minimum height, then a fixed value;
    // the width goes the same way.
    if (sizeable) {
        if (Height < 200) Height = form->height();
        if (Height < 200) Height = form->minimumHeight();
        if (Height < 200) Height = 500;
        if (Width < 200) Width = form->width();
        if (Width < 200) Width = form->minimumWidth();
        if (Width < 200) Width = 600;
        Height = std::min(Height, 3000);
        Width = std::min(Width, 3000);
    }
    const QRect monitor = ScreenGeometry();
    // Centred, then raised by 20 pixels. For 600 by 500 on 1920 by 1080 this gives Top 540 - 250 -
    // 20 = 270 and Left 960 - 300 = 660.
    Top = monitor.height() / 2 - Height / 2 - 20;
    Left = monitor.width() / 2 - Width / 2;
    if (!Env.ForceInitialSetup && Tools.Settings) {
        // The stored size is loaded into copies, since a window that is not sizeable takes only
        // the position and the maximised state from the settings.
        int height = Height, width = Width;
        Tools.Settings->LoadFormPosEx(form, Top, Maximized, width, height, Left);
        if (sizeable) {
            Height = height;
            Width = width;
        }
    }
    // Pulled back inside the monitor's right and bottom edges first, so that
    // the floor below keeps the title bar of a window larger than the monitor on screen.
    if (Left + Width > monitor.width()) Left = monitor.width() - Width;
    if (Top + Height > monitor.height()) Top = monitor.height() - Height;
    // A window 2000 wide with Left 100 on a 1920 monitor was first pulled to -80; this floor
    // brings it back to 0.
    Left = std::max({Left, 0, monitor.left()});
    Top = std::max({Top, 0, monitor.top()});
}

// Makes the window if needed, and also serves one that is already on screen, which is set up and
// placed again and comes to the front.
bool xf2_ShowForm(int Number, int ParentNumber, int) {
    if (Blocked(Number)) return false;
    if (!xf2_IsCreated(Number)) xf2_CreateForm(Number);
    TXForm* form = xf2_IsCreated(Number) ? xf2_to_TForm(Number) : nullptr;
    if (!form) return false;

    xf2_SetFormOptions(form, false);
    xf2_SetFormConstraints(form);
    xf2_SetupImageTabControl(
        dynamic_cast<TdobImageTabControl*>(form->findChild<QWidget*>(QStringLiteral("PageControl"))));
    int height = 0, width = 0, top = 0, left = 0;
    bool maximized = false;
    xf2_GetDefaultFormSizeAndPos(Number, height, width, maximized, top, left);
    int minWidth = 0, minHeight = 0;
    xf2_SetFormConstraintsEx(form, minWidth, minHeight);
    // A stored size may be smaller than the minimum worked out for the current fonts and controls,
    // so the minimum wins.
    height = std::max(height, minHeight);
    width = std::max(width, minWidth);
    if (FormActionHooks().SetFormCaption) FormActionHooks().SetFormCaption(form, form->windowTitle());
    SetUpResultLists(form);

    PlaceForm(form, height, width, top, left);
    // A visible parent overrides the stored position. The new left and top are kept in the
    // variables because PlaceForm uses them again after the show.
    if (ParentNumber >= 0 && !maximized) {
        TXForm* parent = xf2_IsCreated(ParentNumber) ? xf2_to_TForm(ParentNumber) : nullptr;
        if (parent && parent->isVisible()) {
            left = parent->x() + parent->width() / 2 - form->width() / 2;
            top = parent->y() + parent->height() / 2 - form->height() / 2;
            form->move(left, top);
        }
    }
    // show() sends no show event to a window that is already visible, so its show handlers are
    // called by hand further down.
    const bool wasVisible = form->isVisible();
    form->show();
    SmartUpdate();
    // Showing can run FinishConstruction and the show handlers, which may change the height or
    // open the message panel. Placing the window again restores the wanted geometry with the
    // panel's present height added.
    if (!maximized) PlaceForm(form, height, width, top, left);
    xf2_SetFormConstraints(form);
    if (maximized) form->showMaximized();
    form->raise();
    if (wasVisible) form->HandleOnShowEvent();
    SmartUpdate();
    // A fresh show has already posted this event from showEvent; the lock in TXForm::event lets
    // only the first of the two start the timer.
    QCoreApplication::postEvent(form, new QEvent(kXFormAfterShowEvent));
    return true;
}

// Goes through closeEvent, so the window's OnCloseQuery can refuse and leave it open.
void xf2_CloseForm(int Number, bool) {
    TXForm* form = xf2_IsCreated(Number) ? xf2_to_TForm(Number) : nullptr;
    if (form && form->isVisible()) form->close();
}

void xf2_CenterForm(int Number) {
    TXForm* form = xf2_IsCreated(Number) ? xf2_to_TForm(Number) : nullptr;
    if (!form) return;
    const QRect monitor = ScreenGeometry();
    form->move(monitor.width() / 2 - form->width() / 2, monitor.height() / 2 - form->height() / 2 - 20);
}

void xf2_SetStatusBar(int Number) {
    TXForm* form = xf2_IsCreated(Number) ? xf2_to_TForm(Number) : nullptr;
    if (!form) return;
    // Only the first status bar that is not TXForm's own is sized: a text height of 16 gives a bar
    // of 20.
    for (QStatusBar* bar : form->findChildren<QStatusBar*>()) {
        if (bar == form->StatusBar()) continue;
        const QFontMetrics metrics(bar->font());
        const int height = metrics.boundingRect(QStringLiteral("123highlightHIGHLIGHTIiJjhH")).height();
        bar->setFixedHeight(height > 0 ? height + 4
                                       : int(std::lround(96.0 / ScreenPixelsPerInch() * 21)) + 4);
        break;
    }
}

void xf2_SetButtons(int Number) {
    if (TXForm* form = xf2_IsCreated(Number) ? xf2_to_TForm(Number) : nullptr) xf2_SetButtons(form);
}

void xf2_SetMainMenu(int) {}
