/*
 * Gives the program's windows their common behaviour from creation through showing, hiding and
 * closing, and for the keys they share. Each event handler first asks Skipped, then walks the
 * window's components and treats them by type and name. Work done elsewhere is reached through
 * FormActionHooks, whose entries are tested before use because they may be empty. The handlers
 * also share state: showing stores a time in GlobalVars.OpenedForms that the close query reads
 * back, and the after-show step ends the starting phase during which closing a window cannot end
 * the program.
 */
#include "core/default_form_actions.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "components/adv_outlook_list.h"
#include "components/adv_outlook_list_sorter.h"
#include "components/adv_outlook_panel.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/image_tab_control.h"
#include "components/image_tab_scroll.h"
#include "components/image_tabs.h"
#include "core/cust_types.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/trans_handler.h"
#include "core/window_layout.h"
#include "core/xform.h"
#include "foundation/assert_unit.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "platform/window_view.h"

namespace {

// True tells the handler to return at once: the main-thread assertion failed, the run is already
// terminated, or there is no window. Name tells the assertion which handler was called.
bool Skipped(QWidget* Sender, const char* Name) {
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true, QString::fromLatin1(Name))) return true;
    return Env.RunTimeMode == rtmTerminated || !Sender;
}

// Null is accepted, so the result of a search can be passed straight in. The hook replaces Qt's
// own call and does not add to it.
void FocusControl(QWidget* Control) {
    if (!Control) return;
    if (FormActionHooks().SetFocusEx)
        FormActionHooks().SetFocusEx(Control);
    else
        Control->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// One item with a check state is enough. An empty list, or one holding only headings after
// SetHeaderLines, does not count.
bool IsCheckListBox(const QListWidget* List) {
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->data(Qt::CheckStateRole).isValid()) return true;
    return false;
}

namespace {

void SetHeaderLines(QListWidget* List) {
    for (int i = 0; i < List->count(); ++i) {
        QListWidgetItem* item = List->item(i);
        const QString text = item->text().trimmed();
        // Blank lines and lines such as "-- Browsers" are headings; leading blanks do not matter,
        // as the text is trimmed first.
        const bool header = text.isEmpty() || text.startsWith(QLatin1String("--"));
        item->setData(Qt::UserRole + 1, header);
        if (header) {
            item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable));
            // Taking the flag away is not enough: Qt draws a box for as long as the item holds a
            // valid check state.
            item->setData(Qt::CheckStateRole, QVariant());
        } else {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // An existing tick survives a second show; only an item without a state starts
            // unticked, since Qt shows no box until one is set.
            if (!item->data(Qt::CheckStateRole).isValid()) item->setCheckState(Qt::Unchecked);
        }
    }
}

// Mode 0 all, 1 none, 2 inverted.
void TickCheckList(QListWidget* List, int Mode) {
    for (int i = 0; i < List->count(); ++i) {
        QListWidgetItem* item = List->item(i);
        // Headings lost this flag in SetHeaderLines; setting a state on them would bring their box
        // back.
        if (!(item->flags() & Qt::ItemIsUserCheckable)) continue;
        // When inverting, a partly checked item becomes checked, because only Qt::Checked turns
        // off.
        const bool on = Mode == 0 ? true : Mode == 1 ? false : item->checkState() != Qt::Checked;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void SelectList(QListWidget* List, int Mode) {
    for (int i = 0; i < List->count(); ++i) {
        QListWidgetItem* item = List->item(i);
        item->setSelected(Mode == 0 ? true : Mode == 1 ? false : !item->isSelected());
    }
}

bool NameContains(const QObject* Object, const char* Part) {
    return Object->objectName().contains(QLatin1String(Part), Qt::CaseInsensitive);
}

bool OtherWindowVisible(const QWidget* Form) {
    // During the start the next window may not be visible yet, so the answer is yes and closing an
    // early window does not end the run.
    if (Env.ProgramStarting) return true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The window being closed is still visible when it asks, so it has to be left out by hand.
        // Popups and tooltips cannot keep the program alive either.
        if (widget == Form || !widget->isVisible() || widget->windowType() == Qt::Popup ||
            widget->windowType() == Qt::ToolTip)
            continue;
        if (NameContains(widget, "DebugLogForm")) continue;
        // A window a program of the machine shows (a browser page an
        // uninstaller opened) is not ours: it does not keep the program running.
        if (IsWindowTableViewWindow(widget)) continue;
        return true;
    }
    return false;
}

// The window's components in order, guarded: changing one may free others
// (the inner objects of a text document).
QList<QPointer<QObject>> ComponentsOf(QWidget* Form) {
    // A QPointer turns null when its object is destroyed, so callers test each entry just before
    // using it. Objects created during the walk are not visited.
    QList<QPointer<QObject>> components;
    for (QObject* component : Form->findChildren<QObject*>()) components.append(component);
    return components;
}

// The results' highlight colours, on unless the user switched them off.
bool HighlightSetting(const char* Name) {
    return !Tools.Settings || Tools.Settings->GetData(QStringLiteral("Interface"), QStringLiteral("Settings"),
                                                      QString::fromLatin1(Name), true);
}

}  // namespace

// The direction is read after the sort has been started, since AutoDirection leaves its choice to
// the sorter. Without a sorter or a list nothing is sorted and 0 comes back.
int DefaultStartSort(TAdvOutlookList* List, int SortColumn, bool AutoDirection, bool Trace) {
    if (!Tools.AdvOutlookListSorter || !List) return 0;
    Tools.AdvOutlookListSorter->StartSort(List, SortColumn, AutoDirection, Trace);
    return Tools.AdvOutlookListSorter->GetSortDirection();
}

void DefaultCompareItems(TAdvOutlookList* Sender, POGLItem Item1, POGLItem Item2, int Column,
                         const QString& Value1, const QString& Value2, int& SortResult) {
    TAdvOutlookListSorter::AdvOutlookListSorter_Compare(Sender, Item1, Item2, Column, Value1, Value2,
                                                        SortResult);
}

TFormActionHooks& FormActionHooks() {
    // Built on the first call and shared by all callers, so hooks can be set at any time, and a
    // change takes effect from the next event.
    static TFormActionHooks hooks;
    return hooks;
}

// Hidden lists are included; a caller that wants only visible ones must filter them.
QList<TAdvOutlookList*> ResultListsOf(QWidget* Form) {
    QList<TAdvOutlookList*> lists;
    if (!Form) return lists;
    for (TAdvOutlookList* list : Form->findChildren<TAdvOutlookList*>())
        if (!lists.contains(list)) lists.append(list);
    return lists;
}

void DefaultFormAction_FormOnCreate(QWidget* Sender) {
    if (Skipped(Sender, "DefaultFormAction_FormOnCreate")) return;
    for (const QPointer<QObject>& component : ComponentsOf(Sender)) {
        if (!component) continue;
        if (auto* panel = qobject_cast<THalvixPanel*>(component)) {
            // The whole name has to match, ignoring case, unlike NameContains, which accepts a
            // part of it.
            if (panel->objectName().compare(QLatin1String("BottomPanel"), Qt::CaseInsensitive) == 0 ||
                panel->objectName().compare(QLatin1String("ButtonPanel"), Qt::CaseInsensitive) == 0)
                panel->SetCaption(QString());
        } else if (auto* tabs = dynamic_cast<TdobImageTabControl*>(component.data())) {
            tabs->TabDecorationHot().Background().SetPictureName(QStringLiteral("Background"));
            tabs->TabScrollDecoration().ButtonArrowNext().SetPictureName(QStringLiteral("ScrollNext"));
            tabs->TabScrollDecoration().ButtonArrowPrev().SetPictureName(QStringLiteral("ScrollPrev"));
            tabs->TabScrollDecoration().ButtonBackground().SetImageContainer(nullptr);
            tabs->TabScrollDecoration().ButtonBackground().SetPictureName(QString());
        }
    }
}

void DefaultFormAction_FormOnShow(QWidget* Sender) {
    if (Skipped(Sender, "DefaultFormAction_FormOnShow")) return;
    auto* form = qobject_cast<TXForm*>(Sender);
    if (!form) return;
    if (NameContains(form, "TagDialog")) return;
    // The window is parked off the screen and the rest is skipped, so it is neither translated nor
    // entered in OpenedForms.
    if (Env.RunTimeMode == rtmHiddenAutomation) {
        form->move(-2000, -2000);
        return;
    }
    if (form->StatusBarVisible()) form->SetStatusBarText(QString());
    // Translation comes before the walk over the components, so what the walk sets, such as "..."
    // on a browse button, has the last word.
    if (Tools.Translator) Tools.Translator->TranslateForm(form);

    for (const QPointer<QObject>& component : ComponentsOf(form)) {
        if (!component) continue;
        if (auto* tabs = dynamic_cast<TdobImageTabControl*>(component.data())) {
            if (tabs->TabList().Count() > 0) tabs->SetTabIndex(0);
        } else if (auto* edit = qobject_cast<QLineEdit*>(component)) {
            // Placeholder texts are emptied: a field named "edtFolder" that still holds
            // "edtFolder" is cleared, while "C:\Temp" stays. Any text beginning with "edt" counts
            // as a placeholder.
            if (edit->text().startsWith(QLatin1String("edt"), Qt::CaseInsensitive) ||
                edit->text().compare(edit->objectName(), Qt::CaseInsensitive) == 0)
                edit->clear();
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(component)) {
            // Memos follow the same rule with "mem", but those named after ignore or search words
            // are emptied at each show, whatever they hold.
            const QString text = memo->toPlainText();
            if (text.startsWith(QLatin1String("mem"), Qt::CaseInsensitive) ||
                text.compare(memo->objectName(), Qt::CaseInsensitive) == 0 ||
                NameContains(memo, "IgnoreWords") || NameContains(memo, "SearchWords"))
                memo->clear();
        } else if (auto* box = qobject_cast<THXGroupBox*>(component)) {
            if (box->AutoAlignControls()) box->ForceControlReAlign();
        } else if (auto* button = qobject_cast<QPushButton*>(component)) {
            // Both sides must be under 30: a button of 29 by 29 gets the dots, one of 30 by 29
            // keeps its text.
            if (NameContains(button, "Browse") && NameContains(button, "Btn") && button->width() < 30 &&
                button->height() < 30)
                button->setText(QStringLiteral("..."));
        } else if (auto* progress = qobject_cast<QProgressBar*>(component)) {
            // Only a bar left full by a finished run is reset; one standing part-way keeps its
            // value.
            if (progress->value() == progress->maximum()) progress->setValue(progress->minimum());
        } else if (auto* list = qobject_cast<QListWidget*>(component)) {
            if (IsCheckListBox(list)) {
                if (list->count() > 0) list->setCurrentRow(0);
                SetHeaderLines(list);
            }
        } else if (auto* results = qobject_cast<TAdvOutlookList*>(component)) {
            // The sort type is set on all columns before the automatic sort, which therefore
            // already finds them custom.
            for (int i = 0; i < results->Columns().Count(); ++i)
                results->Columns().Items(i)->SetSortType(stCustom);
            if (FormActionHooks().PerformAutoSort) FormActionHooks().PerformAutoSort(results);
        } else if (auto* details = qobject_cast<TAdvOutlookPanel*>(component)) {
            details->SetColor(clWhite);
            // Either of the two colours is enough to switch the coding on.
            details->SetColorCoding(HighlightSetting("HighlightGreen") || HighlightSetting("HighlightRed"));
        }
    }

    if (form->isMaximized()) {
        const QRect screen = ScreenGeometry();
        form->setGeometry(0, 0, screen.width(), screen.height());
    }
    if (GlobalVars.OpenedForms) {
        TFastStringList& opened = *GlobalVars.OpenedForms;
        const int index = opened.IndexOf(form->objectName());
        // The old entry goes first, so a name has one entry and its time is that of the latest
        // show.
        if (index >= 0) opened.Delete(index);
        // The object slot holds the tick count itself, not an address: it must never be
        // dereferenced or freed.
        opened.AddObject(form->objectName(), reinterpret_cast<void*>(quintptr(GetTickCount())));
    }
    if (FormActionHooks().SetFormCaption) FormActionHooks().SetFormCaption(form, form->windowTitle());
    if (QWidget* focused = form->focusWidget()) focused->clearFocus();
    FocusControl(xf2_GetResultList(form));
}

void DefaultFormAction_FormOnAfterShow(QWidget* Sender) {
    if (Skipped(Sender, "DefaultFormAction_FormOnAfterShow")) return;
    auto* form = qobject_cast<TXForm*>(Sender);
    if (!form) return;
    // From here on OtherWindowVisible looks at the real windows. This stands before the
    // "TagDialog" test, so such a dialog ends the starting phase too.
    Env.ProgramStarting = false;
    if (Tools.Settings) Tools.Settings->ProgramStarted();
    if (!GlobalVars.RunOnceOnStartupExecuted) {
        // Set before the work is queued, so a second window shown in the meantime does not queue
        // it again.
        GlobalVars.RunOnceOnStartupExecuted = true;
        if (FormActionHooks().RunOnceOnStartup)
            QTimer::singleShot(0, qApp, [] {
                // This runs from the event loop after the handler has returned, so the hook is
                // tested again in case it was emptied while waiting.
                if (FormActionHooks().RunOnceOnStartup) FormActionHooks().RunOnceOnStartup();
            });
    }
    if (NameContains(form, "TagDialog")) return;

    static const char* const kNoPreferences[] = {"NillForm", "MainForm", "DebugLogForm", "TutorialForm"};
    bool preferences = true;
    for (const char* name : kNoPreferences)
        if (form->objectName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) preferences = false;
    // Preferences count as switched on when the setting is missing, here and in the hide handler.
    if (preferences && Tools.Settings &&
        Tools.Settings->GetData(QStringLiteral("PrefSaving"), QStringLiteral("AutoSaving"),
                                QStringLiteral("Enabled"), true)) {
        if (FormActionHooks().LoadToolPreferences) FormActionHooks().LoadToolPreferences(form);
        if (FormActionHooks().InitalizePreferenceSavingUI)
            FormActionHooks().InitalizePreferenceSavingUI(form);
    }

    const QList<TAdvOutlookList*> lists = ResultListsOf(form);
    if (Tools.Settings)
        for (TAdvOutlookList* list : lists) {
            // The adapter lives only for this call. The widths are loaded before the refresh
            // below, so the list is refreshed with its final columns.
            TAdvOutlookListColumns columns(list);
            Tools.Settings->LoadColumnWidths(columns, true);
        }
    // With two or more result lists there is no obvious one to prefer, so the focus stays where it
    // was.
    if (lists.size() == 1) {
        lists.first()->RefreshList();
        FocusControl(lists.first());
    }
    if (Tools.Settings &&
        Tools.Settings->GetData(QStringLiteral("Misc"), QStringLiteral("ShowOnce"),
                                QStringLiteral("RestartHX"), false) &&
        FormActionHooks().FormOverlayCreate)
        FormActionHooks().FormOverlayCreate(form, QStringLiteral("Please restart Halvix"));
    xf2_SetButtons(form);
}

void DefaultFormAction_FormOnHide(QWidget* Sender) {
    if (Skipped(Sender, "DefaultFormAction_FormOnHide")) return;
    // Only a normal run saves anything here; otherwise a window parked at -2000, -2000 by hidden
    // automation would have that position stored.
    if (Env.RunTimeMode != rtmNormal) return;
    if (Tools.Settings) {
        // The position is saved before the flush so that the same flush can carry it to disk.
        Tools.Settings->SaveFormPos(Sender);
        Tools.Settings->FlushCaches();
        if (Tools.Settings->GetData(QStringLiteral("PrefSaving"), QStringLiteral("AutoSaving"),
                                    QStringLiteral("Enabled"), true) &&
            FormActionHooks().SaveToolPreferences)
            FormActionHooks().SaveToolPreferences(Sender);
    }
    if (Tools.MsgManager) Tools.MsgManager->CloseBox(Sender);
}

void DefaultFormAction_FormOnActivate(QWidget* Sender) {
    // The result is ignored, so the thread assertion inside Skipped is all that happens on
    // activation.
    Skipped(Sender, "DefaultFormAction_FormOnActivate");
}

void DefaultFormAction_FormOnCloseQuery(QWidget* Sender, bool& CanClose) {
    // Set before the test below, so a skipped call lets the window close.
    CanClose = true;
    if (Skipped(Sender, "DefaultFormAction_FormOnCloseQuery")) return;
    if (GlobalVars.OpenedForms) {
        const int index = GlobalVars.OpenedForms->IndexOf(Sender->objectName());
        if (index >= 0) {
            const auto shown = DWORD(reinterpret_cast<quintptr>(GlobalVars.OpenedForms->Objects(index)));
            // A window shown at tick 10000 refuses to close at 10400 (400) and closes at 10500
            // (500). Widening to 64 bits keeps the subtraction from wrapping: if the counter
            // restarted in between, the difference is huge and the window closes.
            const qint64 difference = std::abs(qint64(GetTickCount()) - qint64(shown));
            if (difference < 500) {
                CanClose = false;
                return;
            }
        }
    }
    if (Tools.Settings) {
        Tools.Settings->SaveFormPos(Sender);
        Tools.Settings->FlushCaches();
    }
    // Position and caches are written first, because this may end the run.
    if (!OtherWindowVisible(Sender)) TerminateApplication(32316, false);
}

void DefaultFormAction_FormOnKeyDown(QWidget* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    if (Skipped(Sender, "DefaultFormAction_FormOnKeyDown")) return;
    QWidget* active = QApplication::focusWidget();
    // A focused control of another window is dropped, so the keys below cannot change it.
    if (active && active->window() != Sender) active = nullptr;
    // Ctrl must be the only modifier: Ctrl+Shift+A is not taken as Ctrl+A.
    const bool ctrl = Shift == Qt::ControlModifier;

    if (Key == VK_ESCAPE) {
        auto* edit = qobject_cast<QLineEdit*>(active);
        TAdvOutlookList* owner = nullptr;
        // An edit inside a result list is found by climbing its parents. In filter mode the first
        // Escape only leaves the filter, and the next one closes the window; without a focused
        // edit the loop does not run.
        for (QObject* p = edit ? edit->parent() : nullptr; p && !owner; p = p->parent())
            owner = qobject_cast<TAdvOutlookList*>(p);
        if (owner && owner->InFilterMode())
            owner->SetInFilterMode(false);
        else
            Sender->close();
        return;
    }
    if (ctrl && (Key == 'A' || Key == 'N' || Key == 'I')) {
        const int mode = Key == 'A' ? 0 : Key == 'N' ? 1 : 2;
        // Visible result lists react wherever the focus is; the focused plain list or memo is
        // handled in addition.
        for (TAdvOutlookList* list : ResultListsOf(Sender))
            if (list->isVisible() && FormActionHooks().OutlookListSelect)
                FormActionHooks().OutlookListSelect(list, mode);
        if (auto* list = qobject_cast<QListWidget*>(active)) {
            if (IsCheckListBox(list))
                TickCheckList(list, mode);
            else
                SelectList(list, mode);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(active)) {
            if (mode == 0) {
                memo->selectAll();
            } else if (mode == 1) {
                // textCursor returns a copy, so the cleared cursor must be set back to have an
                // effect.
                QTextCursor cursor = memo->textCursor();
                cursor.clearSelection();
                memo->setTextCursor(cursor);
            }
        }
        return;
    }
    if (Key == VK_RETURN) {
        // Enter belongs to a memo or check list while it has the focus; there only Ctrl+Enter
        // presses the start button. The static_cast is reached only after the qobject_cast has
        // confirmed the type.
        const bool memoOrChecks =
            qobject_cast<QPlainTextEdit*>(active) ||
            (qobject_cast<QListWidget*>(active) && IsCheckListBox(static_cast<QListWidget*>(active)));
        if (ctrl || !memoOrChecks) {
            if (QPushButton* start = xf2_GetStartButton(Sender)) {
                // The enabled and visible test guards only the direct click; with a hook set, the
                // button is passed on in any state.
                if (FormActionHooks().ClickEx)
                    FormActionHooks().ClickEx(start);
                else if (start->isEnabled() && start->isVisible())
                    start->click();
            }
        }
        return;
    }
    // F10 is acted on only in a window with a child object named "MainMenu"; elsewhere nothing
    // happens here.
    if (Key == VK_F10 && Sender->findChild<QObject*>(QStringLiteral("MainMenu")) &&
        FormActionHooks().HelpMenuFunctions)
        FormActionHooks().HelpMenuFunctions(Sender, 8);
}
