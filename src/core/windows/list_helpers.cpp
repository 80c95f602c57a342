/*
 * Checks what is ticked in a results list before an action, ticks and prints its rows, and gives
 * tab pages scrolling content. The row walks catch errors, log them and go on to their closing
 * steps, so an iteration or list operation opened here is also ended. In the scroll box, a resize
 * leads to Arrange, which measures the free controls and sets the bars; the bars' values then move
 * those controls through ScrollTo, with FOffset holding the distance already applied. Focusing
 * first opens the tab pages around a control, because its visibility is tested afterwards.
 */
#include "core/list_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QPrinter>
#include <QProgressBar>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <exception>

#include "components/adv_outlook_list.h"
#include "components/control_props.h"
#include "components/gui_panels.h"
#include "components/halvix_panel.h"
#include "components/image_tab_control.h"
#include "components/image_tabs.h"
#include "components/list_view_printer.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/dialog_service.h"
#include "core/message_manager.h"
#include "core/system_helpers.h"
#include "core/xform.h"
#include "foundation/assert_unit.h"
#include "foundation/fast_string_utils.h"
#include "foundation/smart_updater.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/threads.h"

namespace {

// Callers return early on false, so off the main thread no widget is touched.
bool OnMainThread(const char* Name) {
    return AssertEx(GetCurrentThreadId(), MainThreadId(), true, QString::fromLatin1(Name));
}

bool IsPanel(const QWidget* Control) {
    return dynamic_cast<const THalvixPanel*>(Control) || dynamic_cast<const TCustomGUIPanel*>(Control);
}

// A walk cut short by an error is not taken for a finished one.
void LogStop(const char* Where, const QString& Reason) {
    AssertEx_Log(QStringLiteral("%1 stopped: %2").arg(QLatin1String(Where), Reason));
}

// A TXForm answers with its own client height; for other widgets the full height stands in.
int ClientHeightOf(QWidget* Form) {
    if (auto* form = qobject_cast<TXForm*>(Form)) return form->ClientHeight();
    return Form->height();
}

}  // namespace

bool view_IsValidInput(QWidget* Form, TAdvOutlookList* OutlookList, TSelectionMode Selection,
                       TSelectionDataType DataType) {
    // Gives false even when there is no message manager, so a missing message never turns a
    // refusal into a pass.
    auto fail = [Form](int Message) {
        if (Tools.MsgManager) Tools.MsgManager->ShowErrorMessage(Form, L.InsufInput[Message]);
        return false;
    };
    // A null list counts as blocked and ends in message 5, so the code below may use OutlookList
    // unchecked.
    bool blocked = !OutlookList || OutlookList->InListOperation();
    if (!blocked && Form)
        for (QWidget* control : ChildControls(Form))
            if (IsPanel(control) && IsControlVisible(control) &&
                control->objectName().contains(QLatin1String("Working"), Qt::CaseInsensitive))
                blocked = true;
    if (blocked) return fail(5);

    // With check boxes on, selected rows are ignored: 3 ticked and 1 selected gives 3.
    const int count =
        OutlookList->CheckBoxes() ? OutlookList->GetCheckedCount() : OutlookList->GetSelectedCount();
    // Zero is settled before the modes are looked at, so tsmOneOrTwo with nothing ticked is
    // refused here. A registry snapshot has no text of its own in this switch and gets 57.
    if (count == 0) {
        switch (DataType) {
            case tsdtFile:
                return fail(61);
            case tsdtRegistry:
                return fail(62);
            case tsdtBackup:
                return fail(60);
            default:
                return fail(57);
        }
    }
    // From here count is at least 1. tsmAtLeastOne meets none of the three tests and passes;
    // tsmOneOrTwo with 3 rows fails on the last.
    if (Selection == tsmAtLeastTwo && count < 2) return fail(DataType == tsdtFile ? 63 : 59);
    if (Selection == tsmOnlyOne && count != 1) return fail(DataType == tsdtFile ? 64 : 58);
    if (Selection == tsmOneOrTwo && count > 2) return fail(DataType == tsdtRegistrySnapshot ? 73 : 70);
    return true;
}

void view_SetProgressPanelPos(QWidget* Form, QWidget* Panel, TAdvOutlookList* OutlookList, QWidget* TopPanel,
                              QWidget* ButtonPanel, QWidget* BasicTopPanel) {
    if (!Form || !Panel) return;
    int w = 0, h = 0, v = 0;
    if (OutlookList && IsControlVisible(OutlookList)) {
        w = OutlookList->width();
        h = OutlookList->height();
        v = TopPanel && IsControlVisible(TopPanel) ? TopPanel->y() + TopPanel->height() : OutlookList->y();
        QWidget* parent = OutlookList->parentWidget();
        auto* tabs = parent ? dynamic_cast<TdobImageTabControl*>(parent->parentWidget()) : nullptr;
        if (dynamic_cast<TdobImageTab*>(parent) && tabs) {
            // The list's own position counts from its page, so the tab strip's height and the tab
            // control's top are added to it.
            v += tabs->TabHeight() + tabs->y();
        } else if (parent) {
            // A window's y is a place on the screen, not an offset inside the form, so windows are
            // left out of the sum.
            if (!parent->isWindow()) v += parent->y();
            QWidget* grand = parent->parentWidget();
            if (grand && !grand->isWindow()) v += grand->y();
        }
    } else {
        w = Form->width();
        h = ClientHeightOf(Form);
        // BasicTopPanel stands in only when TopPanel is null. A hidden TopPanel is still the one
        // chosen and leaves v at 0.
        QWidget* top = TopPanel ? TopPanel : BasicTopPanel;
        if (top && IsControlVisible(top))
            v = ButtonPanel && IsControlVisible(ButtonPanel) ? top->height() - ButtonPanel->height()
                                                             : top->height();
    }
    // With w 800, h 600, v 40 and a panel of 200 by 100, the panel lands at x 400 - 100 = 300 and
    // y 300 - 50 + 40 = 290.
    Panel->move(w / 2 - Panel->width() / 2, h / 2 - Panel->height() / 2 + v);
}

TScrollBox::TScrollBox(QWidget* Parent)
    : QWidget(Parent),
      FHorz(new QScrollBar(Qt::Horizontal, this)),
      FVert(new QScrollBar(Qt::Vertical, this)) {
    FHorz->hide();
    FVert->hide();
    // Each bar changes its own axis and takes the other from FOffset, so moving one never resets
    // the other.
    connect(FHorz, &QScrollBar::valueChanged, this, [this](int X) { ScrollTo(QPoint(X, FOffset.y())); });
    connect(FVert, &QScrollBar::valueChanged, this, [this](int Y) { ScrollTo(QPoint(FOffset.x(), Y)); });
    // The box is told of the page's size changes through this filter; eventFilter then refits it.
    if (Parent) Parent->installEventFilter(this);
}

// The bars are children of the box too. Leaving them out keeps them from being measured as content
// or scrolled away with it.
QList<QWidget*> TScrollBox::Content() const {
    QList<QWidget*> content = ChildControls(this);
    content.removeAll(FHorz);
    content.removeAll(FVert);
    return content;
}

bool TScrollBox::eventFilter(QObject* Watched, QEvent* Event) {
    // The parent already has its new size when its resize event arrives, so rect() is current. The
    // event is passed on, not consumed.
    if (Watched == parentWidget() && Event->type() == QEvent::Resize && ControlAlign(this) == alClient)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(Watched, Event);
}

void TScrollBox::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Arrange();
}

// Moves the free controls by the change only: going from offset 0 to 30 shifts them up by 30, and
// a repeat of the same offset does nothing. Aligned controls stay, as Arrange places them in the
// visible area.
void TScrollBox::ScrollTo(QPoint Offset) {
    const QPoint delta = Offset - FOffset;
    if (delta.isNull()) return;
    FOffset = Offset;
    for (QWidget* child : Content())
        if (ControlAlign(child) == alNone) child->move(child->pos() - delta);
}

void TScrollBox::Arrange() {
    // A call that comes in while the layout is half done returns at once instead of measuring it.
    if (FArranging) return;
    FArranging = true;
    // The extent of the free controls, as they lie unscrolled.
    int right = 0, bottom = 0;
    for (QWidget* child : Content())
        if (ControlAlign(child) == alNone && IsControlVisible(child)) {
            // Adding FOffset undoes the scrolling: a control now at y -30 with offset 30 is
            // measured at 0. QRect's right() and bottom() name the last pixel inside, hence the +
            // 1.
            const QRect place = child->geometry().translated(FOffset);
            right = std::max(right, place.right() + 1);
            bottom = std::max(bottom, place.bottom() + 1);
        }
    const int barWidth = FVert->sizeHint().width(), barHeight = FHorz->sizeHint().height();
    bool vert = bottom > height(), horz = right > width();
    // One bar takes room from the other direction and can make the second necessary. In a box of
    // 200 by 100 with bars 16 thick, content of 190 by 150 needs the vertical bar; 190 then
    // exceeds the remaining 184, so the horizontal one appears too.
    if (vert && !horz) horz = right > width() - barWidth;
    if (horz && !vert) vert = bottom > height() - barHeight;
    const int clientWidth = width() - (vert ? barWidth : 0), clientHeight = height() - (horz ? barHeight : 0);
    FVert->setGeometry(clientWidth, 0, barWidth, clientHeight);
    FHorz->setGeometry(0, clientHeight, clientWidth, barHeight);
    // The range is the part that does not fit: content 150 high in a client height of 84 gives 0
    // to 66. Without a bar the range is 0, which brings the value and the content back to the
    // start.
    FVert->setRange(0, vert ? bottom - clientHeight : 0);
    FHorz->setRange(0, horz ? right - clientWidth : 0);
    FVert->setPageStep(std::max(1, clientHeight));
    FHorz->setPageStep(std::max(1, clientWidth));
    FVert->setVisible(vert);
    FHorz->setVisible(horz);
    // New ranges may have cut the bars' values. This brings FOffset in line with them, and moves
    // nothing if the bars' signals have already done so.
    ScrollTo(QPoint(FHorz->value(), FVert->value()));
    // Done after the bars are settled, because aligned controls may fill only the area the bars
    // leave free.
    AlignChildControls(this, QRect(0, 0, clientWidth, clientHeight));
    FVert->raise();
    FHorz->raise();
    FArranging = false;
}

void AddScrollBoxes(QWidget* Form) {
    if (!Form || !OnMainThread("AddScrollBoxes")) return;
    QList<TdobImageTabControl*> controls;
    // The search covers all depths and is complete before the first page is changed, since
    // AddScrollBox gives controls new parents.
    for (QWidget* widget : Form->findChildren<QWidget*>())
        if (auto* tabs = dynamic_cast<TdobImageTabControl*>(widget)) controls.append(tabs);
    for (auto it = controls.crbegin(); it != controls.crend(); ++it) AddScrollBox(*it);
}

void AddScrollBox(TdobImageTabControl* PageCtrl) {
    if (!PageCtrl) return;
    for (QWidget* child : ChildControls(PageCtrl)) {
        auto* tab = dynamic_cast<TdobImageTab*>(child);
        if (!tab) continue;
        // Taken before the box is created, so the box is not in the list of controls to be moved
        // into it.
        const QList<QWidget*> controls = ChildControls(tab);
        if (std::any_of(controls.cbegin(), controls.cend(),
                        [](QWidget* c) { return qobject_cast<TScrollBox*>(c) != nullptr; }))
            continue;
        auto* box = new TScrollBox(tab);
        SetControlAlign(box, alClient);
        box->setGeometry(tab->rect());
        for (auto it = controls.crbegin(); it != controls.crend(); ++it) {
            QWidget* control = *it;
            // setParent hides a widget and puts it at the new parent's origin, so visibility and
            // place are saved first and restored after.
            const bool shown = IsControlVisible(control);
            const QRect place = control->geometry();
            control->setParent(box);
            control->setGeometry(place);
            control->setVisible(shown);
            // Each one moved goes under those moved before it: the controls keep
            // their stacking, a page's filler stays below what it is behind.
            control->lower();
        }
        // A hidden widget gets its resize event only when shown, so the layout is called for
        // directly before the box appears.
        box->Arrange();
        box->show();
    }
}

void OutlookListPrint(TAdvOutlookList* AdvResultsList, const QString& Header, const QString&) {
    if (!AdvResultsList || !OnMainThread("OutlookListPrint")) return;
    QPrinter printer;
    if (!DialogService().PrinterSetup(nullptr, printer)) return;
    // Declared after the printer it paints on, so it is destroyed before it.
    TPainterPrintCanvas canvas(&printer);
    TAdvOutlookListViewPrinter listPrinter(&canvas);
    listPrinter.Print(AdvResultsList, Header, ApplicationTitle());
}

void OutlookListUnselectGroup(TAdvOutlookList* OutlookList, const QString& GroupCaption) {
    if (!OutlookList || !OnMainThread("OutlookListUnselectGroup")) return;
    TResultListIterator rows(OutlookList);
    rows.StartIteration(false, nullptr);
    try {
        for (POGLItem row = rows.GetNextItem(); row; row = rows.GetNextItem()) {
            if (!OutlookList->IsGroupItem(row)) continue;
            const TFastStringList* data = OutlookList->GetItemData(row);
            // A group row without strings is compared as an empty caption, so Strings(0) is read
            // only when it exists.
            const QString caption = data && data->Count() > 0 ? data->Strings(0) : QString();
            if (StringCompare(caption, GroupCaption)) OutlookList->CheckItem(row, false);
        }
    } catch (const std::exception& E) {
        LogStop("OutlookListUnselectGroup", QString::fromUtf8(E.what()));
    } catch (...) {
        LogStop("OutlookListUnselectGroup", QStringLiteral("unknown error"));
    }
    rows.StopIteration();
}

void OutlookListSelect(TAdvOutlookList* OutlookList, TListSelection Select, bool ShowProgress) {
    if (!OutlookList || !OnMainThread("OutlookListSelect")) return;
    // Only the call that opened the list operation refreshes the list and later ends the
    // operation; one opened by a caller stays open.
    const bool opened = !OutlookList->InListOperation();
    if (opened) {
        OutlookList->RefreshList();
        OutlookList->ListOperationStart();
    }
    const int count = OutlookList->GetItemCount();
    TWorkingPanel progress;
    if (ShowProgress && count > 50) {
        progress = GetWorkingPanel(GetForm(OutlookList));
        if (progress.Panel) {
            progress.ProgressBar->setValue(0);
            progress.ProgressBar->setMaximum(count);
            progress.Panel->show();
            progress.Panel->raise();
            SmartUpdate();
        }
    }
    try {
        POGLItem row = OutlookList->GetNextItem(nullptr);
        // An upper bound on the walk, so it ends even if GetNextItem keeps returning rows: 100
        // items allow 209 steps.
        const qint64 steps = qint64(count) * 2 + 9;
        for (qint64 step = 0; row && step < steps; ++step, row = OutlookList->GetNextItem(row)) {
            // Group rows advance the bar as well. QProgressBar ignores values above its maximum,
            // so extra rows leave it where it is.
            if (progress.ProgressBar) progress.ProgressBar->setValue(progress.ProgressBar->value() + 1);
            SmartUpdate();
            if (OutlookList->IsGroupItem(row)) continue;
            switch (Select) {
                case sAll:
                    OutlookList->CheckItem(row, true);
                    if (OutlookList->List()->VertPos() < 16)
                        OutlookList->SetFocusedItem(OutlookList->GetFirstGroupItem());
                    break;
                case sNone:
                    OutlookList->CheckItem(row, false);
                    OutlookList->UnSelectItem(row);
                    break;
                case sInverse:
                    // State 1 becomes unticked; every other state becomes ticked.
                    OutlookList->CheckItem(row, row->iCheckState != 1);
                    break;
                case sHighlighted:
                    if (OutlookList->IsItemSelected(row)) OutlookList->CheckItem(row, true);
                    break;
            }
        }
    } catch (const std::exception& E) {
        LogStop("OutlookListSelect", QString::fromUtf8(E.what()));
    } catch (...) {
        LogStop("OutlookListSelect", QStringLiteral("unknown error"));
    }
    // The loop skips group rows, so a selection on them is cleared here.
    if (Select == sNone) OutlookList->UnselectAll();
    if (opened) OutlookList->ListOperationEnd();
    if (progress.Panel) {
        progress.ProgressBar->setValue(progress.ProgressBar->maximum());
        // Lets the full bar be painted before the pause. The pauses block the main thread: 200 ms
        // on every call that gets this far, 300 ms when the panel was shown.
        ProcessMessages();
        Sleep(100);
        progress.Panel->hide();
        ProcessMessages();
    }
    SetFocusEx(OutlookList);
    ProcessMessages();
    Sleep(200);
}

void SetFocusEx(QWidget* c) {
    if (!c) return;
    try {
        if (!QApplication::activeWindow() && !QApplication::focusWidget()) return;
        // Climbs through all parents, so nested tab controls each switch to the page holding c. It
        // must come before the visibility tests, as a control on a page that is not open would
        // fail them.
        for (QWidget* p = c; p; p = p->parentWidget()) {
            auto* tab = dynamic_cast<TdobImageTab*>(p);
            auto* tabs = tab ? dynamic_cast<TdobImageTabControl*>(tab->parentWidget()) : nullptr;
            if (tabs) tabs->SetTabIndex(tab->TabIndex());
        }
        if (!c->isVisible() || !c->isEnabled() || qobject_cast<QRadioButton*>(c) ||
            qobject_cast<QCheckBox*>(c))
            return;
        if (!c->isWindow()) {
            QWidget* form = c->window();
            if (form && form != c && form->isVisible() && !form->isEnabled()) return;
        }
        for (QWidget* p = c; p; p = p->parentWidget())
            if (!IsControlVisible(p) || !p->isEnabled()) return;
        c->setFocus(Qt::OtherFocusReason);
    } catch (...) {
    }
}
