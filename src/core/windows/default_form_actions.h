#pragma once
// The actions every window shares, run by the routers of TXForm before the
// window's own handlers: on create the panels' captions and the tab
// controls' pictures; on show translation, emptied placeholder texts, the
// show time and the focus; after showing the end of the start-up phase, the
// tool preferences, the saved column widths and the button sizes; on hide the
// saved size and position and the tool preferences; on close query the 500 ms
// guard and the rule that closing the last visible window ends the program;
// the shared keys. The tool preferences load and save only while
// "PrefSaving"/"AutoSaving"/"Enabled" is on.
//
// Each does nothing in the terminated run mode or for a null sender.
#include <QString>
#include <QWidget>
#include <functional>

#include "components/outlook_grouped_list.h"
#include "core/list_helpers.h"
#include "core/tool_preferences.h"

class QListWidget;
class QPushButton;
class TAdvOutlookList;
class TXForm;

void DefaultFormAction_FormOnCreate(QWidget* Sender);
// A details panel on the window turns white, its colour coding on while
// "HighlightGreen" or "HighlightRed" (Interface / Settings) is on.
void DefaultFormAction_FormOnShow(QWidget* Sender);
void DefaultFormAction_FormOnAfterShow(QWidget* Sender);
void DefaultFormAction_FormOnHide(QWidget* Sender);
void DefaultFormAction_FormOnActivate(QWidget* Sender);
// Key: a virtual-key code; Shift: exactly the modifiers held.
void DefaultFormAction_FormOnKeyDown(QWidget* Sender, int& Key, Qt::KeyboardModifiers Shift);
void DefaultFormAction_FormOnCloseQuery(QWidget* Sender, bool& CanClose);

// Sorts List with Tools.AdvOutlookListSorter and answers its direction.
int DefaultStartSort(TAdvOutlookList* List, int SortColumn, bool AutoDirection, bool Trace);
void DefaultCompareItems(TAdvOutlookList* Sender, POGLItem Item1, POGLItem Item2, int Column,
                         const QString& Value1, const QString& Value2, int& SortResult);

// What the shared actions call of the window helpers that are built with the
// windows; each empty one does the plain thing written beside it.
struct TFormActionHooks {
    // Nothing.
    std::function<void(QWidget* Form, const QString& Caption)> SetFormCaption;
    // Control->setFocus(). By default SetFocusEx.
    std::function<void(QWidget* Control)> SetFocusEx = [](QWidget* Control) { ::SetFocusEx(Control); };
    // Clicks an enabled, visible button.
    std::function<void(QPushButton* Button)> ClickEx;
    // Nothing. By default dPerformAutoSort and the automatic tool preferences.
    std::function<void(TAdvOutlookList* List)> PerformAutoSort = dPerformAutoSort;
    std::function<void(QWidget* Form)> LoadToolPreferences = [](QWidget* Form) {
        DefaultFormAction_LoadToolPreferences(Form, nullptr, true);
    };
    std::function<void(QWidget* Form)> SaveToolPreferences = [](QWidget* Form) {
        DefaultFormAction_SaveToolPreferences(Form, nullptr, true);
    };
    std::function<void(QWidget* Form)> InitalizePreferenceSavingUI = [](QWidget* Form) {
        ::InitalizePreferenceSavingUI(Form);
    };
    // Mode 0 all, 1 none, 2 inverted. By default OutlookListSelect with its progress display.
    std::function<void(TAdvOutlookList* List, int Mode)> OutlookListSelect =
        [](TAdvOutlookList* List, int Mode) { ::OutlookListSelect(List, TListSelection(Mode), true); };
    std::function<void(QWidget* Form, const QString& Text)> FormOverlayCreate;
    std::function<void(QWidget* Form, int Action)> HelpMenuFunctions;
    // The one-time start-up job, queued on the first showing.
    std::function<void()> RunOnceOnStartup;
    // The results-list sorter: sorts List by SortColumn (-1 the first column)
    // and answers the direction now in force. Empty: no sort, direction 0.
    // By default Tools.AdvOutlookListSorter sorts (none made: no sort, 0).
    std::function<int(TAdvOutlookList* List, int SortColumn, bool AutoDirection, bool Trace)> StartSort =
        DefaultStartSort;
    // Empty: equal. By default the sorter's comparison of its last sort.
    std::function<void(TAdvOutlookList* Sender, POGLItem Item1, POGLItem Item2, int Column,
                       const QString& Value1, const QString& Value2, int& SortResult)>
        CompareItems = DefaultCompareItems;
};
TFormActionHooks& FormActionHooks();

// The results lists of Form, in component order.
QList<TAdvOutlookList*> ResultListsOf(QWidget* Form);
// A list box whose items carry tick boxes.
bool IsCheckListBox(const QListWidget* List);
