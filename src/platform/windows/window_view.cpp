/*
 * Mirrors a table of simulated windows as live Qt widgets and sends clicks and close requests back
 * into that table. A change in the table reaches the view through a listener, which queues one
 * Refresh on the view's thread; Refresh keeps the top-level widgets it can reuse, and Build
 * remakes the controls inside them. Input never alters the mirror's structure directly: it goes to
 * the table, and any resulting change comes back by the same queued path. One view for the whole
 * process is held here between start and stop.
 */
#include "platform/window_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "platform/window_table_internal.h"

namespace {

// A table window's size when its program gave none: a common wizard's.
constexpr int kDefaultWidth = 497;
constexpr int kDefaultHeight = 381;

// The property that keeps these windows out of the program's own windows.
constexpr const char* kViewProperty = "vexloWindowTableView";

// A stand-in's top-level window: its close box asks the table, which asks
// the program; the window goes when the table's window goes. It belongs to a
// program of the machine, not to ours: when our last window closes, the
// program ends, whatever the machine's programs still show.
class TStandInWindow final : public QWidget {
public:
    TStandInWindow(TWindowTable& Table, HWND Window) : FTable(Table), FWindow(Window) {
        // Set on the top-level window only, so IsWindowTableViewWindow answers false for the
        // controls inside it.
        setProperty(kViewProperty, true);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAttribute(Qt::WA_QuitOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent* Event) override {
        // Ignoring the event keeps the Qt window open; it goes in a later Refresh, once the table
        // no longer lists it as visible.
        Event->ignore();
        FTable.RequestClose(FWindow);
    }

private:
    TWindowTable& FTable;
    HWND FWindow;
};

// An empty or inverted rectangle counts as no size, and the callers then choose a place
// themselves.
bool HasSize(const RECT& Rect) {
    return Rect.right > Rect.left && Rect.bottom > Rect.top;
}

// RECT's right and bottom lie just outside the area, so plain differences give the size: {10, 20,
// 110, 50} becomes 100 by 30 at (10, 20).
QRect QtRect(const RECT& Rect) {
    return QRect(Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top);
}

}  // namespace

bool IsWindowTableViewWindow(const QWidget* Widget) {
    return Widget && Widget->property(kViewProperty).toBool();
}

TWindowTableView::TWindowTableView(TWindowTable* Table)
    : FTable(Table ? *Table : WindowTable()), FLink(std::make_shared<TLink>()) {
    FLink->View = this;
    // The table may change on any thread; the windows follow on this one,
    // once per turn of the event loop however many changes came.
    FListener = FTable.AddListener([Link = FLink] {
        // Only the first change since the last queued turn gets past here; later ones are covered
        // by the Refresh already waiting.
        if (Link->Pending.exchange(true)) return;
        // Held until the call is queued, so the destructor cannot finish while another thread is
        // still using the view.
        std::lock_guard lock(Link->Lock);
        if (!Link->View) return;
        TWindowTableView* view = Link->View;
        QMetaObject::invokeMethod(
            view,
            [view, Link] {
                // Cleared before Refresh reads the table, so a change that arrives during the
                // rebuild queues another turn and is not lost.
                Link->Pending = false;
                view->Refresh();
            },
            Qt::QueuedConnection);
    });
}

TWindowTableView::~TWindowTableView() {
    FTable.RemoveListener(FListener);
    {
        // Waits for a listener call in progress; a later one finds nullptr and returns. Calls
        // already queued are dropped by Qt when the QObject is destroyed.
        std::lock_guard lock(FLink->Lock);
        FLink->View = nullptr;
    }
    for (auto& [handle, window] : FWindows) delete window.data();
}

QWidget* TWindowTableView::WindowOf(HWND Window) const {
    const auto it = FWindows.find(Window);
    return it == FWindows.end() ? nullptr : it->second.data();
}

QWidget* TWindowTableView::WidgetOf(HWND Window) const {
    const auto it = FWidgets.find(Window);
    return it == FWidgets.end() ? nullptr : it->second.data();
}

void TWindowTableView::Refresh() {
    const quint64 change = FTable.ChangeCount();
    // The count starts at the largest quint64, so the first Refresh normally goes through even on
    // an unchanged table.
    if (change == FShownChange) return;
    // Taken before the windows are read: a change made during the pass leaves a different count
    // for the next Refresh to notice.
    FShownChange = change;
    FWidgets.clear();

    std::map<HWND, QPointer<QWidget>> shown;
    const std::vector<HWND> windows = FTable.TopLevelWindows();
    int cascade = 0;
    for (HWND handle : windows) {
        const auto record = FTable.Window(handle);
        // The window may have gone from the table since the list was taken, so a missing record is
        // skipped.
        if (!record || !(record->Style & WS_VISIBLE)) continue;
        QPointer<QWidget> window;
        const auto existing = FWindows.find(handle);
        const bool fresh = existing == FWindows.end() || !existing->second;
        if (!fresh) {
            window = existing->second;
            // Whatever is still in FWindows after the loop is no longer shown, and is deleted
            // below.
            FWindows.erase(existing);
        } else {
            window = new TStandInWindow(FTable, handle);
        }
        // The controls are made afresh: a page change replaces them anyway.
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        window->setWindowTitle(record->Text);
        window->setEnabled(!(record->Style & WS_DISABLED));
        // A window is placed when it first shows and when its program moves
        // it; where the person moved it meanwhile is left alone.
        const QRect place = HasSize(record->Rect) ? QtRect(record->Rect) : QRect();
        // The comparison is with the last place taken from the table, not the present geometry, so
        // a window the person dragged stays put until the table's rectangle differs.
        if (fresh || (place.isValid() && window->property("vexloTablePlace").toRect() != place)) {
            if (place.isValid()) {
                window->setGeometry(place);
            } else {
                // Windows without a size step down diagonally within one pass: the first at (80,
                // 80), the next at (104, 104).
                window->setGeometry(80 + 24 * cascade, 80 + 24 * cascade, kDefaultWidth, kDefaultHeight);
                ++cascade;
            }
            window->setProperty("vexloTablePlace", place);
        }
        FWidgets[handle] = window;
        // Comes after the geometry is set, because Build takes the container's width for controls
        // without a size.
        Build(window, handle);
        if (!window->isVisible()) window->show();
        shown[handle] = window;
    }
    for (auto& [handle, window] : FWindows) delete window.data();
    FWindows = std::move(shown);
}

void TWindowTableView::Build(QWidget* Container, HWND Window) {
    int stacked = 0;  // where a control without a size of its own goes
    for (HWND handle : FTable.Children(Window)) {
        const auto record = FTable.Window(handle);
        if (!record || !(record->Style & WS_VISIBLE)) continue;
        const QString text = record->Text;
        QWidget* widget = nullptr;
        switch (record->Kind) {
            case TControlKind::PushButton:
            case TControlKind::DefPushButton: {
                auto* button = new QPushButton(text, Container);
                button->setDefault(record->Kind == TControlKind::DefPushButton);
                button->setAutoDefault(false);
                QObject::connect(button, &QPushButton::clicked, this,
                                 [this, handle] { FTable.ClickButton(handle); });
                widget = button;
                break;
            }
            case TControlKind::RadioButton: {
                auto* button = new QRadioButton(text, Container);
                // Qt would otherwise uncheck sibling radio buttons by itself; which one is checked
                // is read from the table.
                button->setAutoExclusive(false);
                button->setChecked(record->Checked);
                QObject::connect(button, &QRadioButton::clicked, this,
                                 [this, handle] { FTable.ClickButton(handle); });
                widget = button;
                break;
            }
            case TControlKind::CheckBox: {
                auto* button = new QCheckBox(text, Container);
                button->setChecked(record->Checked);
                QObject::connect(button, &QCheckBox::clicked, this,
                                 [this, handle] { FTable.ClickButton(handle); });
                widget = button;
                break;
            }
            case TControlKind::GroupBox:
                widget = new QGroupBox(QString(text).remove(QLatin1Char('&')), Container);
                break;
            case TControlKind::Static: {
                auto* label = new QLabel(Container);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // Without SS_NOPREFIX an "&" marks the next letter, which
                // Windows underlines; the view shows the letter only.
                label->setText((record->Style & SS_NOPREFIX) ? text : QString(text).remove(QLatin1Char('&')));
                widget = label;
                break;
            }
            case TControlKind::ProgressBar: {
                auto* bar = new QProgressBar(Container);
                bar->setTextVisible(false);
                // The limits may be stored in either order, so 100 and 0 still give the range 0 to
                // 100. The range precedes the value because QProgressBar ignores a value outside
                // its range.
                bar->setRange(std::min(record->RangeLow, record->RangeHigh),
                              std::max(record->RangeLow, record->RangeHigh));
                bar->setValue(record->Position);
                widget = bar;
                break;
            }
            case TControlKind::Edit: {
                auto* edit = new QLineEdit(text, Container);
                edit->setReadOnly(true);
                widget = edit;
                break;
            }
            case TControlKind::Window:
                widget = new QWidget(Container);
                break;
        }
        widget->setEnabled(!(record->Style & WS_DISABLED));
        if (HasSize(record->Rect)) {
            widget->setGeometry(QtRect(record->Rect));
        } else {
            // Unsized controls stack in rows 28 apart, at y = 12, 40, 68. In a container 497 wide
            // each is 473 wide, and never under 120.
            widget->setGeometry(12, 12 + 28 * stacked, std::max(120, Container->width() - 24), 24);
            ++stacked;
        }
        FWidgets[handle] = widget;
        // Only a child of kind Window has its own children built, with positions relative to its
        // widget.
        if (record->Kind == TControlKind::Window) Build(widget, handle);
        // Qt keeps a child added to an already visible parent hidden until it is shown explicitly,
        // as happens with a reused window.
        widget->show();
    }
}

namespace {

std::unique_ptr<TWindowTableView> GView;

}  // namespace

void StartWindowTableView() {
    // The cast also fails when there is no application or only a QCoreApplication, so the call
    // does nothing and can be repeated later.
    if (GView || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    GView = std::make_unique<TWindowTableView>();
    // The listener tells only of changes from now on; this shows the windows already in the table.
    GView->Refresh();
}

void StopWindowTableView() {
    // Deletes the view and its Qt windows; with no view it does nothing.
    GView.reset();
}

TWindowTableView* RunningWindowTableView() {
    // Gives nullptr before a successful start and after a stop; the caller does not own the view.
    return GView.get();
}
