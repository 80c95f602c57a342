/*
 * Saves what the user does to a results list's header, and passes sorting and comparing on to the
 * hooks in FormActionHooks(). A resize stores the column widths at once. A click runs the
 * StartSort hook first, then stores column and direction under the identifier from
 * TSettingsManager::__GetListViewID, where dPerformAutoSort reads them again. Tools.Settings may
 * be null: a click is still passed to the hook, but nothing is stored.
 */
#include "core/nill_form.h"

#include <QPointer>

#include "components/adv_outlook_list.h"
#include "components/adv_outlook_panel.h"
#include "core/cust_types.h"
#include "core/default_form_actions.h"
#include "core/settings_manager.h"
#include "core/window_layout.h"
#include "platform/clock.h"
#include "platform/message_box.h"

void TNillForm::GlobalExceptionHandler(QObject*, const QString&) {
    Sleep(0);
}

void TNillForm::dAdvOutlookListHeaderResized(QObject* Sender, int, int) {
    auto* list = qobject_cast<TAdvOutlookList*>(Sender);
    if (!list || !Tools.Settings) return;
    TAdvOutlookListColumns columns(list);
    Tools.Settings->SaveColumnWidths(columns);
    Tools.Settings->FlushCaches();
}

namespace {

// The list's own order: 1 ascending, -1 descending.
void StoreSortDirection(TAdvOutlookList* List, const QString& Id) {
    // An order that is not descending is stored as 1, the value dPerformAutoSort also assumes when
    // none is saved.
    const int direction = List->SortSettings().Direction() == sdDescending ? -1 : 1;
    Tools.Settings->AddData(QStringLiteral("Sort"), Id, QStringLiteral("SortDirection"), qint32(direction));
    Tools.Settings->FlushCaches();
}

}  // namespace

void TNillForm::dAdvOutlookListOnColumnClick(QObject* Sender, int Column) {
    auto* list = qobject_cast<TAdvOutlookList*>(Sender);
    if (!list) {
        if (Env.DevelopMode)
            MessageBoxW(0, QStringLiteral("Internal error olsort1"), ApplicationTitle(), MB_OK);
        return;
    }
    if (Column < 0 || Column >= list->Columns().Count()) {
        if (Env.DevelopMode)
            MessageBoxW(0, QStringLiteral("Internal error olsort2"), ApplicationTitle(), MB_OK);
        return;
    }
    const bool trace = Env.DebugMode || Env.DevelopMode;
    // The hook and the settings count columns one lower than the header: a click on header column
    // 3 sorts by and stores 2.
    if (FormActionHooks().StartSort) FormActionHooks().StartSort(list, Column - 1, true, trace);
    if (TAdvOutlookPanel* panel = list->OutlookPanel()) panel->AdjustToAdvOutlookList();
    if (!Tools.Settings) return;
    const QString id = TSettingsManager::__GetListViewID(list);
    Tools.Settings->AddData(QStringLiteral("Sort"), id, QStringLiteral("SortColumn"), qint32(Column - 1));
    StoreSortDirection(list, id);
    // A header click turns the list's order after this handler: the order
    // saved is the one the list shows once the click is done.
    QPointer<TAdvOutlookList> guard(list);
    // The call is bound to list, so Qt drops it if the list is destroyed first. Tools.Settings is
    // tested again because it may be gone by the time the call runs.
    QMetaObject::invokeMethod(
        list,
        [guard, id] {
            if (guard && Tools.Settings) StoreSortDirection(guard, id);
        },
        Qt::QueuedConnection);
}

void TNillForm::dAdvOutlookListOnCompare(TAdvOutlookList* Sender, POGLItem Item1, POGLItem Item2, int Column,
                                         const QString& Value1, const QString& Value2, int& SortResult) {
    // Without a hook any two items compare as equal.
    if (FormActionHooks().CompareItems)
        FormActionHooks().CompareItems(Sender, Item1, Item2, Column, Value1, Value2, SortResult);
    else
        SortResult = 0;
}
