/*
 * Keeps an in-memory table of windows and answers for them much as Windows' window manager and
 * standard dialog controls would: texts, styles, focus, z-order, button presses, progress bars,
 * posted and sent messages. A public method takes the table's lock, reads or changes the shared
 * state, releases the lock and then calls listeners and window owners, so that these may call back
 * into the table. Sent messages and delivered posted ones meet in one dispatcher, which changes
 * the record first and tells the owning program's object afterwards. Posted messages wait in one
 * queue, in order of posting, until a delivery is asked for. The program's own Qt windows get
 * records too, brought up to date on the main thread, and messages to them have no effect.
 */
#include "platform/window_table_internal.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/processes.h"
#include "platform/threads.h"
#include "platform/window_view.h"

using TRecord = TWindowTable::TRecord;
using TTableLock = TWindowTable::TLock;
constexpr HWND kFirstHandle = TWindowTable::kFirstHandle;
constexpr HWND kHandleStep = TWindowTable::kHandleStep;
// Counts to the end of ControlId, so adding or reordering fields ahead of it, in the record or in
// R, can push the sum past 128 and stop the build.
static_assert(offsetof(TRecord, R) + offsetof(TWindowRecord, ControlId) + sizeof(int) <= 128,
              "a walk's fields fit in a record's first two cache lines");

namespace {

// Windows' limit of the messages waiting for one program: a flood (or a
// hung program's growing queue) ends in refused posts, not in a queue that
// takes ever longer to deliver.
constexpr std::size_t kPostedLimit = 10000;

// WM_LBUTTONDOWN's wParam: the left button is down.
constexpr WPARAM kLeftButtonDown = 0x0001;

// The screen is of a fixed size: the cursor starts at its middle, 960 by 540, and SetCursor keeps
// it within 0 to 1919 and 0 to 1079.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// The kinds whose style word carries a button type. The group box is among them because on Windows
// it is a button by class, though nobody can press it.
bool IsButtonClassKind(TControlKind Kind) {
    switch (Kind) {
        case TControlKind::PushButton:
        case TControlKind::DefPushButton:
        case TControlKind::RadioButton:
        case TControlKind::CheckBox:
        case TControlKind::GroupBox:
            return true;
        default:
            return false;
    }
}

// Leaves out the group box, which shares the button class but takes no press.
bool IsPressable(TControlKind Kind) {
    return IsButtonClassKind(Kind) && Kind != TControlKind::GroupBox;
}

// The kinds that Return presses when they hold the focus; a focused check box or radio button
// leaves Return to the default button.
bool IsPushKind(TControlKind Kind) {
    return Kind == TControlKind::PushButton || Kind == TControlKind::DefPushButton;
}

// The way back from ButtonKindOfStyle. Check boxes and radio buttons get the automatic types, so
// that ApplyPress changes their mark without the program's help. Kinds that are no buttons fall
// through to BS_PUSHBUTTON, so callers ask IsButtonClassKind first.
DWORD ButtonStyleOfKind(TControlKind Kind) {
    switch (Kind) {
        case TControlKind::DefPushButton:
            return BS_DEFPUSHBUTTON;
        case TControlKind::CheckBox:
            return BS_AUTOCHECKBOX;
        case TControlKind::RadioButton:
            return BS_AUTORADIOBUTTON;
        case TControlKind::GroupBox:
            return BS_GROUPBOX;
        default:
            return BS_PUSHBUTTON;
    }
}

// Used when a new window names no class of its own. "#32770" is the class of Windows' dialogs; the
// five button kinds share "Button" through the default case.
QString ClassOfKind(TControlKind Kind) {
    switch (Kind) {
        case TControlKind::Window:
            return QStringLiteral("#32770");
        case TControlKind::Static:
            return QStringLiteral("Static");
        case TControlKind::ProgressBar:
            return QStringLiteral("msctls_progress32");
        case TControlKind::Edit:
            return QStringLiteral("Edit");
        default:
            return QStringLiteral("Button");
    }
}

// The kind a record acts as: a button's kind follows its style word, so a
// stand-in that moves BS_DEFPUSHBUTTON from one button to another moves the
// default with it.
TControlKind KindOf(const TRecord& Record) {
    // Other controls use the same low style bits for other things: ES_CENTER on an edit has the
    // value of BS_DEFPUSHBUTTON, so reading a button type there would turn a centred edit into a
    // default button.
    if (IsButtonClassKind(Record.R.Kind)) return ButtonKindOfStyle(Record.R.Style);
    return Record.R.Kind;
}

// std::clamp is undefined when its low bound exceeds its high one, and a progress range may be
// given reversed, so the bounds are put in order first: position 120 in the range 100 to 0 becomes
// 100.
int ClampPosition(int Position, int Low, int High) {
    return std::clamp(Position, std::min(Low, High), std::max(Low, High));
}

// Takes its own copy of the text, so the record's caption keeps its shortcut mark: "&Save" is
// compared as "Save" and stays "&Save" in the table.
QString WithoutAmpersands(QString Text) {
    return Text.remove(QLatin1Char('&'));
}

// Suspends this thread's hold on the table's lock for a scope, whatever its depth, and resumes the
// same depth at the end. It surrounds calls to owners, listeners and the scheduler: called with
// the lock held, they could wait for a thread that itself waits for the table. A copy would resume
// the lock twice, so copying is deleted.
class TLetGo {
public:
    explicit TLetGo(TTableLock& Lock) : FLock(Lock), FDepth(Lock.Suspend()) {}
    ~TLetGo() { FLock.Resume(FDepth); }
    TLetGo(const TLetGo&) = delete;
    TLetGo& operator=(const TLetGo&) = delete;

private:
    TTableLock& FLock;
    int FDepth;
};

}  // namespace

// Looks at the type bits alone, so WS_VISIBLE or WS_GROUP beside them changes nothing. Plain and
// automatic variants give the same kind; code that must tell them apart, such as ApplyPress, reads
// the style itself. Any type not listed, such as an owner-drawn button, acts as a push button.
TControlKind ButtonKindOfStyle(DWORD Style) {
    switch (Style & BS_TYPEMASK) {
        case BS_DEFPUSHBUTTON:
            return TControlKind::DefPushButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            return TControlKind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return TControlKind::RadioButton;
        case BS_GROUPBOX:
            return TControlKind::GroupBox;
        default:
            return TControlKind::PushButton;
    }
}

// The table's whole changing state. Its fields are used with the inherited Lock held, save
// Changes, which is atomic so that ChangeCount can read it without waiting. The methods up to
// Notify expect the caller to hold the lock; those after it take the lock themselves where they
// need it, unless they say otherwise.
struct TWindowTable::TState : TWindowTable::TCore {
    std::vector<HWND> ZOrder;  // top-level windows, front to back, the program's own among them
    // Shared pointers, so that a call to an owner under way outside the lock keeps it alive while
    // SetOwner replaces or removes it.
    std::map<DWORD, std::shared_ptr<TWindowOwner>> Owners;
    std::map<DWORD, HWND> Focus;                 // each thread's focus
    // The order within a pair matters for detaching, which must name the same two threads the same
    // way round; FocusSeenBy follows a pair in both directions.
    std::set<std::pair<DWORD, DWORD>> Attached;  // (attached thread, thread attached to)
    // Sorted by sequence number, since messages are appended under the lock with rising numbers.
    // DeliverPosted's binary search depends on it.
    std::deque<std::pair<quint64, TPostedMessage>> Queue;
    // Post checks this count against kPostedLimit, which spares it a walk through the queue. An
    // entry that falls to 0 is removed.
    std::map<DWORD, std::size_t> QueuedFor;  // the messages waiting, by process
    // Starts at 1 because DeliverPosted uses 0 for "no message found yet" and subtracts 1 from
    // real numbers.
    quint64 NextSequence = 1;
    // SetForeground moves both this and ActiveWindow, while SetActive moves the active window
    // alone. Both hold 0 when there is none.
    HWND ForegroundWindow = 0;
    HWND ActiveWindow = 0;
    POINT CursorPos{kScreenWidth / 2, kScreenHeight / 2};
    // Not owned. Post and Send copy the pointer under the lock and call it after letting go, so it
    // must outlive any such call, even after SetScheduler has replaced it.
    TWindowScheduler* Scheduler = nullptr;
    // Keyed by rising ids, so listeners are called in the order in which they were added.
    std::map<int, std::function<void()>> Listeners;
    int NextListener = 1;
    // Raised under the lock before the listeners run, so a listener that asks for the count sees
    // the new one.
    std::atomic<quint64> Changes{0};
    // The program's own windows, seen on the main thread only.
    std::vector<std::pair<QPointer<QWidget>, HWND>> OwnWidgets;

    // --- With the lock held -------------------------------------------------
    HWND NewRecord() {
        // Records are appended and a dead one keeps its place, so a handle is not given to another
        // window after its own has died.
        Records.emplace_back();
        Records.back().Alive = true;
        // Kept equal to the number of records, here and in Clear.
        Count = Records.size();
        // Base counts the records dropped by earlier Clears, so handles go on where they stopped:
        // after a Clear of 3 records the next window has index 3 + 1 - 1 = 3 and the handle
        // kFirstHandle + 3 * kHandleStep, which no earlier window had.
        const HWND handle = kFirstHandle + HWND(Base + Records.size() - 1) * kHandleStep;
        Records.back().R.Handle = handle;
        return handle;
    }

    // Climbs the parents to the top-level window; a top-level window is its own root. The climb
    // stops at the last live window if a parent cannot be found, and a dead Window gives 0, which
    // callers take as failure.
    HWND RootOf(HWND Window) const {
        const TRecord* record = Find(Window);
        while (record && record->R.Parent != 0) {
            const TRecord* parent = Find(record->R.Parent);
            if (!parent) break;
            Window = record->R.Parent;
            record = parent;
        }
        return record ? Window : 0;
    }

    // A window takes input only if neither it nor any window above it is disabled, as on Windows;
    // a button in a disabled dialog keeps its own style but fails here. Dead windows fail too.
    bool EnabledChain(HWND Window) const {
        const TRecord* record = Find(Window);
        if (!record) return false;
        while (record) {
            if (record->R.Style & WS_DISABLED) return false;
            record = record->R.Parent ? Find(record->R.Parent) : nullptr;
        }
        return true;
    }

    // A person could click it: a live button, enabled and visible, under
    // enabled, visible parents.
    bool CanPress(HWND Window) const {
        // The kind comes from KindOf, so a style change that makes a button a group box also ends
        // its being pressable.
        const TRecord* record = Find(Window);
        return record && !record->Own && IsPressable(KindOf(*record)) && VisibleChain(Window) &&
               EnabledChain(Window);
    }

    // Appends the descendants depth first, each parent ahead of its children and siblings in tab
    // order, without Window itself. MoveFocus, ReturnTarget and the caption search all take
    // "first" from this order. Only live windows are listed, so callers look them up without a
    // check while they hold the lock.
    void CollectDescendants(HWND Window, std::vector<HWND>& Out) const {
        const TRecord* record = Find(Window);
        if (!record) return;
        // Most windows hold their controls directly: room for the children
        // spares the list its regrowths.
        Out.reserve(Out.size() + record->Children.size());
        CollectBelow(*record, Out);
    }
    void CollectBelow(const TRecord& Record, std::vector<HWND>& Out) const {
        // Most controls hold no windows of their own: a list of such children
        // is taken whole.
        const bool flat = std::all_of(Record.Children.begin(), Record.Children.end(), [&](HWND Child) {
            const TRecord* record = Find(Child);
            return record && record->Children.empty();
        });
        // Taken whole only when every child is alive and childless; one dead or nested child sends
        // the list through the loop below instead.
        if (flat) {
            Out.insert(Out.end(), Record.Children.begin(), Record.Children.end());
            return;
        }
        // With children A and B, and A1 inside A, Out gets A, A1, B.
        for (HWND child : Record.Children) {
            const TRecord* record = Find(child);
            if (!record) continue;
            Out.push_back(child);
            if (!record->Children.empty()) CollectBelow(*record, Out);
        }
    }

    std::vector<HWND> DescendantsOf(HWND Window) const {
        std::vector<HWND> out;
        CollectDescendants(Window, out);
        return out;
    }

    // Climbs from Window, moving handle and record together, and compares before each step up, so
    // a window counts as its own descendant. A dead Window gives false even when it equals Root,
    // since the loop does not start.
    bool IsDescendantOrSelf(HWND Window, HWND Root) const {
        for (const TRecord* record = Find(Window); record; record = Find(record->R.Parent)) {
            if (Window == Root) return true;
            Window = record->R.Parent;
        }
        return false;
    }

    // Hands out a shared pointer, so the caller can let go of the lock and still use the owner;
    // empty when the process has none.
    std::shared_ptr<TWindowOwner> OwnerOf(DWORD ProcessId) const {
        const auto it = Owners.find(ProcessId);
        return it == Owners.end() ? nullptr : it->second;
    }

    // Takes the window out of the one list that names it: the z-order for a top-level window, the
    // parent's children for any other. The record itself stays as it was, for KillTree to finish.
    void Unlink(HWND Window) {
        TRecord* record = Find(Window);
        if (!record) return;
        if (record->R.Parent == 0) {
            ZOrder.erase(std::remove(ZOrder.begin(), ZOrder.end(), Window), ZOrder.end());
        } else if (TRecord* parent = Find(record->R.Parent)) {
            auto& siblings = parent->Children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), Window), siblings.end());
        }
    }

    // Marks the window and its descendants dead and forgets every reference
    // to them: focus, foreground, active window and their posted messages.
    void KillTree(HWND Window) {
        if (!Find(Window)) return;
        std::vector<HWND> dead{Window};
        // The descendants are gathered first, since the walk follows the Children lists that the
        // loop below empties.
        CollectDescendants(Window, dead);
        Unlink(Window);
        const std::set<HWND> gone(dead.begin(), dead.end());
        // The records stay in place, marked dead and emptied of their texts: removing them would
        // shift the index from which every later handle is found.
        for (HWND handle : dead) {
            TRecord* record = Find(handle);
            record->Alive = false;
            record->Children.clear();
            record->R.Text.clear();
            record->R.ClassName.clear();
        }
        // Focus is kept by thread, and a thread may have its focus on a window of another, so
        // every entry is looked at rather than the dead windows' threads alone.
        for (auto it = Focus.begin(); it != Focus.end();) {
            it = gone.count(it->second) ? Focus.erase(it) : std::next(it);
        }
        if (gone.count(ForegroundWindow)) ForegroundWindow = 0;
        if (gone.count(ActiveWindow)) ActiveWindow = 0;
        const auto dropped = std::remove_if(Queue.begin(), Queue.end(), [&](const auto& entry) {
            return gone.count(entry.second.Window) != 0;
        });
        for (auto it = dropped; it != Queue.end(); ++it) Unqueued(it->second.ProcessId);
        Queue.erase(dropped, Queue.end());
    }

    // Drops the entry at 0, so the map lists only processes with something waiting; a process that
    // is not in it is passed over.
    void Unqueued(DWORD ProcessId) {
        const auto it = QueuedFor.find(ProcessId);
        if (it != QueuedFor.end() && --it->second == 0) QueuedFor.erase(it);
    }

    // The front of the window's band: topmost windows before the others.
    void PlaceTop(HWND Window) {
        TRecord* record = Find(Window);
        if (!record || record->R.Parent != 0) return;
        // Taken out before the new place is sought, so the window is neither listed twice nor
        // found as its own neighbour.
        ZOrder.erase(std::remove(ZOrder.begin(), ZOrder.end(), Window), ZOrder.end());
        auto at = ZOrder.begin();
        // With topmost T1 and T2 ahead of A and B, placing B gives T1, T2, B, A, while placing T2
        // gives T2, T1, A, B. Setting Topmost before the call is what moves a window between the
        // bands.
        if (!record->Topmost) {
            at = std::find_if(ZOrder.begin(), ZOrder.end(), [&](HWND other) {
                const TRecord* o = Find(other);
                return !o || !o->Topmost;
            });
        }
        ZOrder.insert(at, Window);
    }

    // Clears Topmost as well, as HWND_BOTTOM does on Windows; a topmost window left at the end
    // would break the rule that topmost windows come first.
    void PlaceBottom(HWND Window) {
        TRecord* record = Find(Window);
        if (!record || record->R.Parent != 0) return;
        record->Topmost = false;
        ZOrder.erase(std::remove(ZOrder.begin(), ZOrder.end(), Window), ZOrder.end());
        ZOrder.push_back(Window);
    }

    // Serves the z-order and a parent's children alike. If After is not in the list, nothing
    // moves.
    void PlaceAfter(std::vector<HWND>& Order, HWND Window, HWND After) {
        if (Window == After) return;
        const auto found = std::find(Order.begin(), Order.end(), After);
        if (found == Order.end()) return;
        Order.erase(std::remove(Order.begin(), Order.end(), Window), Order.end());
        // After is sought again because the erase may have shifted it: in A, B, C, moving A behind
        // C first leaves B, C and then gives B, C, A.
        Order.insert(std::find(Order.begin(), Order.end(), After) + 1, Window);
    }

    // Checking a radio button clears the other radio buttons of its group:
    // the siblings from the nearest one at or before it with WS_GROUP up to
    // the next one with WS_GROUP.
    void CheckRadio(HWND Window) {
        TRecord* record = Find(Window);
        if (!record) return;
        // Marked before the group is sought, so a radio button without siblings to clear still
        // gets its check.
        record->R.Checked = true;
        TRecord* parent = Find(record->R.Parent);
        if (!parent) return;
        const auto& siblings = parent->Children;
        const auto at = std::find(siblings.begin(), siblings.end(), Window);
        if (at == siblings.end()) return;
        // Starts at the button itself, so one that carries WS_GROUP begins its own group. Without
        // any WS_GROUP on the way the group begins at the first sibling.
        auto first = at;
        while (first != siblings.begin()) {
            const TRecord* r = Find(*first);
            if (r && (r->R.Style & WS_GROUP)) break;
            --first;
        }
        // Starts behind the button, or its own WS_GROUP would end the group at once. With R1
        // (WS_GROUP), R2, R3 and a check box with WS_GROUP, checking R3 runs first back to R1 and
        // last up to the check box, and clears R1 and R2.
        auto last = std::next(at);
        while (last != siblings.end()) {
            const TRecord* r = Find(*last);
            if (r && (r->R.Style & WS_GROUP)) break;
            ++last;
        }
        // Other kinds of control within the group, such as a check box between two radio buttons,
        // keep their state.
        for (auto it = first; it != last; ++it) {
            TRecord* other = Find(*it);
            if (other && *it != Window && KindOf(*other) == TControlKind::RadioButton)
                other->R.Checked = false;
        }
    }

    // What a press does to the button itself, before its owner hears of it.
    void ApplyPress(HWND Window) {
        // Callers have asked CanPress already, so this does not check again. The focus moves to
        // the pressed button for every kind, push buttons included.
        TRecord* record = Find(Window);
        if (!record) return;
        Focus[record->R.ThreadId] = Window;
        switch (KindOf(*record)) {
            case TControlKind::RadioButton:
                // A plain BS_RADIOBUTTON or BS_CHECKBOX leaves its mark to the program, which sets
                // it when it hears of the press; changing it here too would undo the program's own
                // change.
                if ((record->R.Style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) CheckRadio(Window);
                break;
            case TControlKind::CheckBox:
                if ((record->R.Style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
                    record->R.Checked = !record->R.Checked;
                break;
            default:
                break;
        }
    }

    // The button Return presses in the window's dialog: the focused push
    // button, else the first enabled, visible default push button; 0 when
    // there is none.
    HWND ReturnTarget(HWND Window) const {
        // Works from the top-level window down, so the answer is the same whichever control of the
        // dialog got the key.
        const HWND root = RootOf(Window);
        const TRecord* rootRecord = Find(root);
        if (!rootRecord) return 0;
        const auto focus = Focus.find(rootRecord->R.ThreadId);
        // The thread's focus may be in another of its dialogs, where it must not draw this
        // dialog's Return to itself.
        if (focus != Focus.end() && IsDescendantOrSelf(focus->second, root)) {
            const TRecord* focused = Find(focus->second);
            if (focused && IsPushKind(KindOf(*focused)) && CanPress(focus->second)) return focus->second;
        }
        // A default button that is hidden or disabled is passed over, and the search goes on to
        // the next one in tab order.
        for (HWND handle : DescendantsOf(root)) {
            const TRecord* record = Find(handle);
            if (KindOf(*record) == TControlKind::DefPushButton && CanPress(handle)) return handle;
        }
        return 0;
    }

    // A nested dialog is no stop itself, whatever its style, but the controls in it are. A stop
    // under a hidden or disabled parent is passed over.
    bool IsTabStop(HWND Window) const {
        const TRecord* record = Find(Window);
        return record && record->R.Kind != TControlKind::Window && (record->R.Style & WS_TABSTOP) &&
               VisibleChain(Window) && EnabledChain(Window);
    }

    // The dialog manager's tab walk over every descendant of the window's
    // top-level window, nested dialogs included.
    void MoveFocus(HWND Window, bool Backward) {
        const HWND root = RootOf(Window);
        const TRecord* rootRecord = Find(root);
        if (!rootRecord) return;
        const std::vector<HWND> all = DescendantsOf(root);
        // Holds positions in the list of all descendants, rising, so that the next stop can be
        // found even from a focused control that is no stop itself.
        std::vector<std::size_t> stops;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (IsTabStop(all[i])) stops.push_back(i);
        }
        if (stops.empty()) return;
        const DWORD thread = rootRecord->R.ThreadId;
        const auto focus = Focus.find(thread);
        // The size of the list stands for "the focus is not in this window", whether the thread
        // has none or has it elsewhere; the walk then enters at the first stop, or at the last
        // when going backward.
        std::size_t current = all.size();
        if (focus != Focus.end()) {
            const auto at = std::find(all.begin(), all.end(), focus->second);
            if (at != all.end()) current = std::size_t(at - all.begin());
        }
        std::size_t next;
        if (current == all.size()) {
            next = Backward ? stops.back() : stops.front();
        } else if (!Backward) {
            // With stops 1, 4 and 6, going forward from 4 gives 6, from 3 gives 4, and from 6
            // wraps round to 1.
            const auto it = std::upper_bound(stops.begin(), stops.end(), current);
            next = it == stops.end() ? stops.front() : *it;
        } else {
            // The first stop not before current; the one ahead of it is wanted. With stops 1, 4
            // and 6, both 4 and 3 lead back to 1, and 1 wraps round to 6.
            const auto it = std::lower_bound(stops.begin(), stops.end(), current);
            next = it == stops.begin() ? stops.back() : *std::prev(it);
        }
        Focus[thread] = all[next];
    }

    // The answer to WM_GETDLGCODE, by which a caller tells the default push button from the others
    // and learns which keys a control wants. It follows KindOf, so it changes with the button's
    // style; kinds not named here answer 0.
    LRESULT DialogCode(const TRecord& Record) const {
        switch (KindOf(Record)) {
            case TControlKind::PushButton:
                return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            case TControlKind::DefPushButton:
                return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            case TControlKind::RadioButton:
                return DLGC_BUTTON | DLGC_RADIOBUTTON;
            case TControlKind::CheckBox:
                return DLGC_BUTTON;
            case TControlKind::GroupBox:
            case TControlKind::Static:
                return DLGC_STATIC;
            case TControlKind::Edit:
                return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            default:
                return 0;
        }
    }

    // A progress bar's own messages; false for any other message.
    bool ProgressMessage(TRecord& Record, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Result) {
        TWindowRecord& r = Record.R;
        // Packs the old limits into one result as Windows does, the low one in the low word.
        // Limits beyond 16 bits are cut: 70000 comes back as 4464.
        const auto oldRange = [&] { return MAKELPARAM(WORD(r.RangeLow), WORD(r.RangeHigh)); };
        switch (Msg) {
            case PBM_SETRANGE:
                Result = oldRange();
                // Both limits come in one parameter as unsigned 16-bit words, so this message
                // cannot set a limit below 0 or above 65535; PBM_SETRANGE32 takes whole integers.
                r.RangeLow = LOWORD(std::uintptr_t(lParam));
                r.RangeHigh = HIWORD(std::uintptr_t(lParam));
                // A narrower range pulls the position in with it: 80 in a new range of 0 to 50
                // becomes 50.
                r.Position = ClampPosition(r.Position, r.RangeLow, r.RangeHigh);
                return true;
            case PBM_SETRANGE32:
                Result = oldRange();
                r.RangeLow = int(wParam);
                r.RangeHigh = int(lParam);
                r.Position = ClampPosition(r.Position, r.RangeLow, r.RangeHigh);
                return true;
            case PBM_SETPOS:
                // The result is the position before the change, here as in the delta and step
                // messages, so it is read first.
                Result = r.Position;
                r.Position = ClampPosition(int(wParam), r.RangeLow, r.RangeHigh);
                return true;
            case PBM_DELTAPOS:
                Result = r.Position;
                // The cast to int turns the parameter back into a signed number, so a program can
                // move the bar backward.
                r.Position = ClampPosition(r.Position + int(wParam), r.RangeLow, r.RangeHigh);
                return true;
            case PBM_SETSTEP:
                Result = Record.Step;
                Record.Step = int(wParam);
                return true;
            case PBM_STEPIT:
                Result = r.Position;
                r.Position += Record.Step;
                // Stepping past the end starts again at the low limit instead of stopping: in 0 to
                // 100, a step of 10 from 95 gives 105 and so 0, while a step that lands on 100
                // stays there.
                if (r.Position > std::max(r.RangeLow, r.RangeHigh))
                    r.Position = std::min(r.RangeLow, r.RangeHigh);
                return true;
            case PBM_GETRANGE:
                // The structure is optional; with 0 the caller gets just the one limit in the
                // result, the low one if wParam is not 0, else the high one. Post relies on this
                // to answer without writing through a pointer.
                if (lParam != 0) {
                    auto* range = reinterpret_cast<PBRANGE*>(lParam);
                    range->iLow = r.RangeLow;
                    range->iHigh = r.RangeHigh;
                }
                Result = wParam ? r.RangeLow : r.RangeHigh;
                return true;
            case PBM_GETPOS:
                Result = r.Position;
                return true;
            default:
                return false;
        }
    }

    // --- Without the lock -------------------------------------------------------
    void Notify() {
        // The listeners are copied under the lock and called without it, so a listener may add or
        // remove listeners, or read and change the table. One that is removed during the calls is
        // still called from the copy.
        std::vector<std::function<void()>> listeners;
        {
            std::lock_guard lock(Lock);
            for (const auto& [id, listener] : Listeners) listeners.push_back(listener);
        }
        // The caller may itself be inside Hold, so the lock is let go to its full depth here;
        // leaving the block above gave back one level alone.
        TLetGo letGo(Lock);
        for (const auto& listener : listeners) listener();
    }

    // The program's own top-level windows as they are now. Main thread only:
    // widgets are not to be touched elsewhere.
    void RefreshOwnWindows() {
        // The cast fails when the running application is not a widget application or there is
        // none; the own windows' records are then left as they are.
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!application || QThread::currentThread() != application->thread()) return;
        const QWidgetList widgets = QApplication::topLevelWidgets();
        bool changed = false;
        std::lock_guard lock(Lock);
        for (auto it = OwnWidgets.begin(); it != OwnWidgets.end();) {
            QWidget* widget = it->first.data();
            // A QPointer empties itself when its widget is deleted. A widget that was given a
            // parent and is no longer a window loses its record too.
            if (!widget || !widget->isWindow() || !widgets.contains(widget)) {
                KillTree(it->second);
                it = OwnWidgets.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        for (QWidget* widget : widgets) {
            if (!IsOwnForm(widget)) continue;
            const bool known = OwnRecordOf(widget) != 0;
            // A form gets its record when first seen visible. One that is already known keeps
            // record and handle while hidden, so the handle stays the same when it is shown again.
            if (!known && !widget->isVisible()) continue;
            RecordOwn(widget);
            changed = changed || !known;
        }
        // Counts forms that came or went; a new title or place is recorded without a change being
        // counted. No listener is called from here.
        if (changed) ++Changes;
    }

    // Pop-ups, tool windows, tool tips and the like are left out, and so are the windows that show
    // the table itself, which would otherwise appear in their own picture.
    static bool IsOwnForm(const QWidget* Widget) {
        if (!Widget || !Widget->isWindow() || IsWindowTableViewWindow(Widget)) return false;
        const Qt::WindowType type = Widget->windowType();
        return type == Qt::Window || type == Qt::Dialog;
    }

    HWND OwnRecordOf(const QWidget* Widget) const {
        for (const auto& [form, handle] : OwnWidgets) {
            if (form.data() == Widget) return handle;
        }
        return 0;
    }

    // The widget's record made or brought up to date, with the lock held;
    // its handle. A new one goes in front of the other windows.
    HWND RecordOwn(QWidget* Widget) {
        HWND handle = OwnRecordOf(Widget);
        if (handle == 0) {
            handle = NewRecord();
            TRecord& record = *Find(handle);
            record.Own = true;
            // Own windows belong to this process and to its main thread, whichever ids the records
            // of other programs carry.
            record.R.ProcessId = GetCurrentProcessId();
            record.R.ThreadId = MainThreadId();
            OwnWidgets.emplace_back(Widget, handle);
            PlaceTop(handle);
        }
        // From here on a new and a known form are treated alike: style, title, class and place are
        // written afresh on every call, so the widget is the source and earlier changes to these
        // fields in the record do not last.
        TRecord& record = *Find(handle);
        DWORD style = WS_CAPTION | WS_SYSMENU;
        if (Widget->isVisible()) style |= WS_VISIBLE;
        if (!Widget->isEnabled()) style |= WS_DISABLED;
        record.R.Style = style;
        record.R.Text = Widget->windowTitle();
        record.R.ClassName = QString::fromLatin1(Widget->metaObject()->className());
        const QRect frame = Widget->frameGeometry();
        // QRect's right and bottom name the last pixel inside, while a RECT's lie one past it: a
        // frame at 100 that is 300 wide has right() 399 and gets 400.
        record.R.Rect = RECT{frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
        return handle;
    }

    // The table's answer to a message that reached a window of a program that answers.
    LRESULT Dispatch(TWindowTable& Table, HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
        // Work goes in two steps: under the lock the record is changed and one action chosen, then
        // the lock is let go and the action carried out. Owners are called in the second step
        // alone, since they may call back into the table.
        enum class TAction { None, Press, Return, Close, Destroy, ToOwner } action = TAction::None;
        std::shared_ptr<TWindowOwner> owner;
        LRESULT result = 0;
        bool changed = false;
        // The window the action is about. It differs from Window when Return presses a button
        // elsewhere in the dialog.
        HWND target = Window;
        HWND focusMoved = 0;
        {
            std::lock_guard lock(Lock);
            TRecord* record = Find(Window);
            // A posted message may arrive after its window has died, as the queue lets go of the
            // lock between taking a message out and dispatching it.
            if (!record || record->Own) return 0;
            owner = OwnerOf(record->R.ProcessId);
            const TControlKind kind = KindOf(*record);
            switch (Msg) {
                case WM_NULL:
                    break;
                case WM_GETTEXT:
                    if (wParam > 0 && lParam != 0) {
                        auto* buffer = reinterpret_cast<char16_t*>(lParam);
                        // wParam counts the closing zero: a buffer of 5 for "Notepad" gets "Note"
                        // and the zero, and the result is 4.
                        const qsizetype count =
                            std::min<qsizetype>(record->R.Text.size(), qsizetype(wParam) - 1);
                        std::copy_n(reinterpret_cast<const char16_t*>(record->R.Text.utf16()), count, buffer);
                        buffer[count] = 0;
                        result = count;
                    }
                    break;
                case WM_GETTEXTLENGTH:
                    result = record->R.Text.size();
                    break;
                case WM_SETTEXT:
                    record->R.Text =
                        lParam ? QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam)) : QString();
                    result = 1;
                    changed = true;
                    break;
                case WM_CLOSE:
                    // A program with an owner decides for itself whether its window closes;
                    // without one the table destroys the window.
                    action = owner ? TAction::Close : TAction::Destroy;
                    break;
                case WM_SYSCOMMAND:
                    // Windows keeps the low four bits of this parameter for itself, so they are
                    // masked off before the comparison.
                    if ((wParam & 0xFFF0) == SC_CLOSE) {
                        action = owner ? TAction::Close : TAction::Destroy;
                    } else {
                        action = TAction::ToOwner;
                    }
                    break;
                case WM_LBUTTONDOWN:
                    // Only arms the button and moves the focus; the press comes with the release.
                    if (CanPress(Window)) {
                        record->Pressed = true;
                        Focus[record->R.ThreadId] = Window;
                        changed = true;
                    }
                    break;
                case WM_LBUTTONUP:
                    // A release without an earlier press on the same button does nothing. CanPress
                    // is asked again because the button may have been hidden or disabled in
                    // between; it is then disarmed without a press.
                    if (record->Pressed) {
                        record->Pressed = false;
                        if (CanPress(Window)) {
                            ApplyPress(Window);
                            action = TAction::Press;
                        }
                        changed = true;
                    }
                    break;
                case BM_CLICK:
                    // A whole click in one message: it neither needs nor touches Pressed.
                    if (CanPress(Window)) {
                        ApplyPress(Window);
                        action = TAction::Press;
                        changed = true;
                    }
                    break;
                case BM_GETCHECK:
                    if (IsButtonClassKind(kind)) result = record->R.Checked ? BST_CHECKED : BST_UNCHECKED;
                    break;
                case BM_SETCHECK:
                    if (kind == TControlKind::RadioButton || kind == TControlKind::CheckBox) {
                        // Sets this one button and leaves the rest of a radio group alone;
                        // clearing the group belongs to a press or to SetChecked. Any value other
                        // than BST_CHECKED clears the mark.
                        record->R.Checked = wParam == WPARAM(BST_CHECKED);
                        changed = true;
                    }
                    break;
                case WM_KEYDOWN:
                    if (wParam == VK_RETURN) {
                        // Any control of the dialog may get the key, and the button it presses is
                        // sought in the whole dialog.
                        target = ReturnTarget(Window);
                        if (target) {
                            ApplyPress(target);
                            action = TAction::Press;
                            changed = true;
                        } else {
                            // With no button to press, the owner hears of Return for the window
                            // that got it, so target goes back from 0.
                            target = Window;
                            action = TAction::Return;
                        }
                    } else if (wParam == VK_TAB) {
                        MoveFocus(Window, false);
                        // Reads the focus after the walk, so that the owner is told where it is
                        // now.
                        focusMoved = FocusOfRoot(Window);
                        changed = true;
                    } else {
                        action = TAction::ToOwner;
                    }
                    break;
                case WM_NEXTDLGCTL:
                    // A low word other than 0 means that wParam is the control to focus; with 0,
                    // wParam gives the direction, and anything but 0 goes backward.
                    if (LOWORD(std::uintptr_t(lParam)) != 0) {
                        const HWND wanted = HWND(wParam);
                        // A handle from another top-level window is refused, so a dialog cannot
                        // send the focus out of itself this way.
                        if (Find(wanted) && RootOf(wanted) == RootOf(Window)) {
                            Focus[Find(wanted)->R.ThreadId] = wanted;
                            focusMoved = wanted;
                        }
                    } else {
                        MoveFocus(Window, wParam != 0);
                        focusMoved = FocusOfRoot(Window);
                    }
                    changed = true;
                    break;
                case WM_GETDLGCODE:
                    result = DialogCode(*record);
                    break;
                case DM_GETDEFID:
                    if (kind == TControlKind::Window) {
                        // Takes the first default push button in tab order, whether or not it
                        // could be pressed now, with its control id in the low word. Without one
                        // the result stays 0.
                        for (HWND handle : DescendantsOf(Window)) {
                            const TRecord* child = Find(handle);
                            if (KindOf(*child) == TControlKind::DefPushButton) {
                                result = MAKELPARAM(WORD(child->R.ControlId), 0x534B);
                                break;
                            }
                        }
                    } else {
                        action = TAction::ToOwner;
                    }
                    break;
                default:
                    // Progress bar messages are answered by the table itself, so the owner does
                    // not hear of them; everything else that is unknown here goes to the owner.
                    if (kind == TControlKind::ProgressBar &&
                        ProgressMessage(*record, Msg, wParam, lParam, result)) {
                        changed = true;
                    } else {
                        action = TAction::ToOwner;
                    }
                    break;
            }
            if (changed) ++Changes;
        }
        // Listeners hear of the change before the owner does. Either may change or destroy
        // windows, so nothing below uses the record pointer from above, just handles and the
        // shared owner.
        if (changed) Notify();
        TLetGo letGo(Lock);
        switch (action) {
            case TAction::Press:
                if (owner) owner->ButtonPressed(target);
                break;
            case TAction::Return:
                if (owner) owner->ReturnPressed(target);
                break;
            case TAction::Close:
                // Needs no check for an owner: Close is chosen above only when there is one, and
                // the shared pointer keeps it alive.
                owner->CloseRequested(target);
                break;
            case TAction::Destroy:
                Table.DestroyWindow(target);
                break;
            case TAction::ToOwner:
                // The one action whose outcome becomes the sender's answer; the others return what
                // was worked out under the lock.
                if (owner) result = owner->MessageReceived(Window, Msg, wParam, lParam);
                break;
            case TAction::None:
                break;
        }
        // A program that keeps its own focus (Wine's) hears where it went.
        if (focusMoved && owner) owner->FocusMoved(focusMoved);
        return result;
    }

    // The focus of the thread of Window's top-level window.
    HWND FocusOfRoot(HWND Window) const {
        // Looks under the thread of the top-level window, the same one MoveFocus writes to, rather
        // than under the thread of Window itself.
        const TRecord* root = Find(RootOf(Window));
        if (!root) return 0;
        const auto it = Focus.find(root->R.ThreadId);
        return it == Focus.end() ? 0 : it->second;
    }
};

namespace {

using TState = TWindowTable::TState;

// Runs a read that calls nobody. Inside a walk, where this thread holds the
// table already, it costs one comparison: no depth count, since nothing can
// let go of the table before the read ends. The locked path is a call of
// its own, marked cold so that the compiler keeps it and its registers out
// of the walk's path (a lone read pays for the mutex far more than for its
// placement): Read is a plain function of the state and the call's own
// arguments.
template <auto Read, typename... TArgs>
[[gnu::noinline, gnu::cold]] auto ReadLocked(const TState& State, TArgs... Args) {
    std::lock_guard lock(State.Lock);
    return Read(State, Args...);
}

template <auto Read, typename... TArgs>
[[gnu::always_inline]] inline auto ReadHeld(const TState& State, TArgs... Args) {
    // Callers must not let go of the table inside Read: the short way takes no lock of its own and
    // leans on the hold this thread has.
    if (State.Lock.HeldHere()) return Read(State, Args...);
    return ReadLocked<Read>(State, Args...);
}

// A plain function, because ReadHeld takes what it runs as a template argument.
std::vector<HWND> DescendantsIn(const TState& State, HWND Window) {
    return State.DescendantsOf(Window);
}

}  // namespace

// FCore points into the object F owns, so F has to be initialised first, and members are
// initialised in the order of their declaration.
TWindowTable::TWindowTable() : F(std::make_unique<TState>()), FCore(F.get()) {}
// Defined here, where TState is complete; std::unique_ptr cannot delete a type that is only
// declared.
TWindowTable::~TWindowTable() = default;

// MaxCount counts the closing zero, so a text of 7 characters with MaxCount 5 keeps 4. It must be
// at least 1, as left() returns the whole text for a negative length.
void TWindowTable::CutLonger(const QString& Text, QString* Out, int MaxCount) {
    *Out = Text.left(MaxCount - 1);
}

// Fills a whole record from the wishes in Wanted, makes it agree with the table's rules, and links
// it into its parent or the z-order before anyone is told. A parent that is dead or one of the
// program's own windows gives 0 and a last error, with nothing created.
HWND TWindowTable::CreateWindow(const TNewWindow& Wanted) {
    HWND handle = 0;
    {
        std::lock_guard lock(F->Lock);
        TWindowRecord r;
        if (Wanted.Parent != 0) {
            const TRecord* parent = F->Find(Wanted.Parent);
            if (!parent || parent->Own) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            // An id of 0 means "as the parent's"; a child may still name a process or thread of
            // its own.
            r.ProcessId = Wanted.ProcessId ? Wanted.ProcessId : parent->R.ProcessId;
            r.ThreadId = Wanted.ThreadId ? Wanted.ThreadId : parent->R.ThreadId;
        } else {
            r.ProcessId = Wanted.ProcessId;
            r.ThreadId = Wanted.ThreadId;
        }
        r.Parent = Wanted.Parent;
        r.Kind = Wanted.Kind;
        r.ClassName = Wanted.ClassName.isEmpty() ? ClassOfKind(Wanted.Kind) : Wanted.ClassName;
        r.Text = Wanted.Text;
        r.Style = Wanted.Style;
        // Since KindOf trusts the style word, the two must agree from the start. A CheckBox with
        // no type bits would act as a push button, so BS_AUTOCHECKBOX is put in; one that came
        // with plain BS_CHECKBOX agrees already and keeps it.
        if (IsButtonClassKind(Wanted.Kind) && ButtonKindOfStyle(Wanted.Style) != Wanted.Kind) {
            r.Style = (Wanted.Style & ~BS_TYPEMASK) | ButtonStyleOfKind(Wanted.Kind);
        }
        if (Wanted.Parent != 0) r.Style = (r.Style | WS_CHILD) & ~WS_POPUP;
        r.ExStyle = Wanted.ExStyle;
        r.ControlId = Wanted.ControlId;
        r.Rect = Wanted.Rect;
        r.Checked = Wanted.Checked &&
                    (Wanted.Kind == TControlKind::RadioButton || Wanted.Kind == TControlKind::CheckBox);
        r.RangeLow = Wanted.RangeLow;
        r.RangeHigh = Wanted.RangeHigh;
        r.Position = ClampPosition(Wanted.Position, Wanted.RangeLow, Wanted.RangeHigh);
        handle = F->NewRecord();
        // The next line replaces the whole R, including the handle that NewRecord stored there, so
        // the handle is put into the new one first.
        r.Handle = handle;
        F->Find(handle)->R = std::move(r);
        if (Wanted.Parent != 0) {
            // The parent is looked up again, since NewRecord has grown the records after the first
            // lookup.
            auto& siblings = F->Find(Wanted.Parent)->Children;
            // A negative TabOrder, or one at or past the end, puts the control last; 0 puts it
            // first and moves the others back.
            const auto at = Wanted.TabOrder < 0 || std::size_t(Wanted.TabOrder) >= siblings.size()
                                ? siblings.end()
                                : siblings.begin() + Wanted.TabOrder;
            siblings.insert(at, handle);
        } else {
            F->PlaceTop(handle);
        }
        ++F->Changes;
    }
    F->Notify();
    return handle;
}

// Removes the window with everything below it at once, without asking its owner; RequestClose is
// the way that asks. Dead windows and the program's own give false.
bool TWindowTable::DestroyWindow(HWND Window) {
    {
        std::lock_guard lock(F->Lock);
        const TRecord* record = F->Find(Window);
        if (!record || record->Own) return false;
        F->KillTree(Window);
        ++F->Changes;
    }
    F->Notify();
    return true;
}

bool TWindowTable::DestroyChildren(HWND Window) {
    {
        std::lock_guard lock(F->Lock);
        const TRecord* record = F->Find(Window);
        if (!record || record->Own) return false;
        // A copy, because KillTree takes each child out of the very list being walked.
        const std::vector<HWND> children = record->Children;
        for (HWND child : children) F->KillTree(child);
        ++F->Changes;
    }
    F->Notify();
    return true;
}

void TWindowTable::DestroyProcessWindows(DWORD ProcessId) {
    {
        std::lock_guard lock(F->Lock);
        // Handles are gathered before any window dies. Killing a parent may kill windows further
        // on in the list, and KillTree passes over those. The process keeps its owner.
        std::vector<HWND> windows;
        for (const TRecord& record : F->Records) {
            if (record.Alive && !record.Own && record.R.ProcessId == ProcessId)
                windows.push_back(record.R.Handle);
        }
        for (HWND window : windows) F->KillTree(window);
        ++F->Changes;
    }
    F->Notify();
}

void TWindowTable::Clear() {
    {
        std::lock_guard lock(F->Lock);
        // Raised by the number of records dropped, so handles from before the Clear stay dead
        // instead of naming new windows.
        F->Base += F->Records.size();
        F->Records.clear();
        F->Count = 0;
        F->ZOrder.clear();
        // Listeners, the scheduler and the sequence numbers are not touched: those who watch the
        // table go on hearing from it.
        F->Owners.clear();
        F->Focus.clear();
        F->Attached.clear();
        F->Queue.clear();
        F->QueuedFor.clear();
        // The pairs hold handles that no longer exist; forms still open get new records at the
        // next refresh.
        F->OwnWidgets.clear();
        F->ForegroundWindow = 0;
        F->ActiveWindow = 0;
        F->CursorPos = POINT{kScreenWidth / 2, kScreenHeight / 2};
        ++F->Changes;
    }
    F->Notify();
}

namespace {

// Runs Change on a live record of the table (not one of the program's own
// windows) and tells the listeners; false for a dead window.
template <typename TChange>
bool ChangeRecord(TWindowTable::TState& S, HWND Window, TChange Change) {
    {
        std::lock_guard lock(S.Lock);
        TRecord* record = S.Find(Window);
        if (!record || record->Own) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // Change runs with the lock held and must not call out. If it returns false, it must have
        // left the record alone, since no change is then counted and no listener told.
        if (!Change(*record)) return false;
        ++S.Changes;
    }
    S.Notify();
    return true;
}

}  // namespace

bool TWindowTable::SetText(HWND Window, const QString& Text) {
    return ChangeRecord(*F, Window, [&](TRecord& r) {
        // The old text may still be shared with a copy another thread is
        // letting go; it is released here, by a move, rather than inside the
        // library's assignment, so the release order of its count is the one
        // the thread checker sees.
        r.R.Text = QString(Text);
        return true;
    });
}

bool TWindowTable::SetStyle(HWND Window, DWORD Style) {
    return ChangeRecord(*F, Window, [&](TRecord& r) {
        // A window with a parent stays a child whatever the caller passes. On a button the new
        // type bits also change the kind it acts as.
        r.R.Style = r.R.Parent ? (Style | WS_CHILD) : Style;
        return true;
    });
}

bool TWindowTable::ChangeStyle(HWND Window, DWORD Add, DWORD Remove) {
    return ChangeRecord(*F, Window, [&](TRecord& r) {
        // Bits are removed before others are added, so one named in both ends up set. This way a
        // button's type can be replaced in one call: remove BS_TYPEMASK and add BS_DEFPUSHBUTTON.
        r.R.Style = (r.R.Style & ~Remove) | Add;
        if (r.R.Parent) r.R.Style |= WS_CHILD;
        return true;
    });
}

bool TWindowTable::ShowWindow(HWND Window, bool Visible) {
    // Visibility is the WS_VISIBLE bit and nothing else; neither the z-order nor the active window
    // moves.
    return Visible ? ChangeStyle(Window, WS_VISIBLE, 0) : ChangeStyle(Window, 0, WS_VISIBLE);
}

bool TWindowTable::EnableWindow(HWND Window, bool Enabled) {
    // Windows stores the opposite of enabled, so enabling takes a bit away.
    return Enabled ? ChangeStyle(Window, 0, WS_DISABLED) : ChangeStyle(Window, WS_DISABLED, 0);
}

bool TWindowTable::SetChecked(HWND Window, bool Checked) {
    return ChangeRecord(*F, Window, [&](TRecord& r) {
        const TControlKind kind = KindOf(r);
        // Checking a radio button clears the rest of its group; unchecking one leaves the group
        // with none checked, as no other is chosen in its place. Any other kind refuses.
        if (kind == TControlKind::RadioButton && Checked) {
            F->CheckRadio(Window);
        } else if (kind == TControlKind::RadioButton || kind == TControlKind::CheckBox) {
            r.R.Checked = Checked;
        } else {
            return false;
        }
        return true;
    });
}

bool TWindowTable::SetProgressRange(HWND Window, int Low, int High) {
    return ChangeRecord(*F, Window, [&](TRecord& r) {
        if (r.R.Kind != TControlKind::ProgressBar) return false;
        r.R.RangeLow = Low;
        r.R.RangeHigh = High;
        // The old position is pulled into the new range, so a position outside its limits is not
        // left behind.
        r.R.Position = ClampPosition(r.R.Position, Low, High);
        return true;
    });
}

bool TWindowTable::SetProgressPosition(HWND Window, int Position) {
    return ChangeRecord(*F, Window, [&](TRecord& r) {
        if (r.R.Kind != TControlKind::ProgressBar) return false;
        r.R.Position = ClampPosition(Position, r.R.RangeLow, r.R.RangeHigh);
        return true;
    });
}

bool TWindowTable::SetFocus(HWND Window) {
    return ChangeRecord(*F, Window, [&](TRecord& r) {
        // The focus belongs to the window's own thread and replaces what that thread had. Whether
        // the window is visible, enabled or a tab stop is not asked.
        F->Focus[r.R.ThreadId] = Window;
        return true;
    });
}

bool TWindowTable::SetThreadFocus(DWORD ThreadId, HWND Window) {
    {
        std::lock_guard lock(F->Lock);
        // 0 takes the thread's focus away. Otherwise the thread need not be the window's own,
        // which is the difference from SetFocus.
        if (Window == 0) {
            F->Focus.erase(ThreadId);
        } else {
            const TRecord* record = F->Find(Window);
            if (!record || record->Own) return false;
            F->Focus[ThreadId] = Window;
        }
        ++F->Changes;
    }
    F->Notify();
    return true;
}

HWND TWindowTable::FocusFirstTabStop(HWND Dialog) {
    HWND focused = 0;
    {
        std::lock_guard lock(F->Lock);
        const TRecord* record = F->Find(Dialog);
        if (!record || record->Own) return 0;
        // Searches below Dialog alone, not from its top-level window, so a nested dialog gives its
        // own first stop. If there is none, the old focus stays and the result is 0.
        for (HWND handle : F->DescendantsOf(Dialog)) {
            if (F->IsTabStop(handle)) {
                focused = handle;
                break;
            }
        }
        if (focused == 0) return 0;
        F->Focus[F->Find(focused)->R.ThreadId] = focused;
        ++F->Changes;
    }
    F->Notify();
    return focused;
}

bool TWindowTable::SetRect(HWND Window, const RECT& Rect) {
    return ChangeRecord(*F, Window, [&](TRecord& r) {
        r.R.Rect = Rect;
        return true;
    });
}

std::optional<TWindowRecord> TWindowTable::Window(HWND Window) const {
    std::lock_guard lock(F->Lock);
    const TRecord* record = F->Find(Window);
    if (!record) return std::nullopt;
    TWindowRecord copy = record->R;
    // Callers get the kind the button acts as now, so a default moved by a style change shows
    // here, while the record keeps the kind it was created with.
    if (IsButtonClassKind(copy.Kind)) copy.Kind = KindOf(*record);
    return copy;
}

std::vector<HWND> TWindowTable::Children(HWND Window) const {
    std::lock_guard lock(F->Lock);
    const TRecord* record = F->Find(Window);
    // The direct children in tab order; a dead window has none.
    return record ? record->Children : std::vector<HWND>();
}

std::vector<HWND> TWindowTable::Descendants(HWND Window) const {
    return ReadHeld<DescendantsIn>(*F, Window);
}

std::vector<HWND> TWindowTable::TopLevelWindows() const {
    std::lock_guard lock(F->Lock);
    std::vector<HWND> out;
    for (HWND window : F->ZOrder) {
        // The z-order holds live windows alone, because KillTree unlinks a window before marking
        // it dead; the lookup therefore needs no check.
        if (!F->Find(window)->Own) out.push_back(window);
    }
    return out;
}

std::vector<HWND> TWindowTable::ProcessWindows(DWORD ProcessId) const {
    std::lock_guard lock(F->Lock);
    std::vector<HWND> out;
    for (HWND window : F->ZOrder) {
        const TRecord* record = F->Find(window);
        if (!record->Own && record->R.ProcessId == ProcessId) out.push_back(window);
    }
    return out;
}

HWND TWindowTable::FindWindowByCaption(HWND Root, const QString& Caption) const {
    std::lock_guard lock(F->Lock);
    const TRecord* root = F->Find(Root);
    if (!root) return 0;
    // Ampersands are taken out of the window's text but not out of Caption, which must come
    // without them: "OK" finds "&OK". The comparison is exact, upper and lower case included. Root
    // is tried first, then its descendants in tab order.
    if (WithoutAmpersands(root->R.Text) == Caption) return Root;
    for (HWND handle : F->DescendantsOf(Root)) {
        if (WithoutAmpersands(F->Find(handle)->R.Text) == Caption) return handle;
    }
    return 0;
}

HWND TWindowTable::ThreadFocus(DWORD ThreadId) const {
    std::lock_guard lock(F->Lock);
    // Looks at this one thread; FocusSeenBy also takes in the threads attached to it.
    const auto it = F->Focus.find(ThreadId);
    return it == F->Focus.end() ? 0 : it->second;
}

bool TWindowTable::ClickButton(HWND Button) {
    // The caller may be inside Hold, and the owner and scheduler reached from here must not run
    // under that hold. The checks below take the lock again, each for itself.
    TLetGo letGo(F->Lock);
    DWORD processId = 0;
    {
        std::lock_guard lock(F->Lock);
        const TRecord* record = F->Find(Button);
        if (!record || !F->CanPress(Button)) return false;
        processId = record->R.ProcessId;
    }
    // A hung program takes the click when it answers again, as Windows
    // keeps a person's input in the program's queue.
    const auto owner = Owner(processId);
    if (owner && owner->IsHung()) {
        // Queued as a press and a release, so the button is checked again when they are delivered:
        // one that is disabled by then is not pressed. True here means that both were queued.
        return Post(Button, WM_LBUTTONDOWN, kLeftButtonDown, 0) && Post(Button, WM_LBUTTONUP, 0, 0);
    }
    F->Dispatch(*this, Button, BM_CLICK, 0, 0);
    return true;
}

bool TWindowTable::PressReturn(HWND Window) {
    TLetGo letGo(F->Lock);
    // The program's own windows are refused up front, as Dispatch would drop the key without a
    // word.
    if (!IsWindow(Window) || IsOwnWindow(Window)) return false;
    DWORD processId = 0;
    ThreadProcess(Window, &processId);
    const auto owner = Owner(processId);
    if (owner && owner->IsHung()) return Post(Window, WM_KEYDOWN, VK_RETURN, 0);
    F->Dispatch(*this, Window, WM_KEYDOWN, VK_RETURN, 0);
    return true;
}

// Only asks: true means that the request reached the program or its queue, not that the window is
// gone, since an owner may keep it open.
bool TWindowTable::RequestClose(HWND Window) {
    TLetGo letGo(F->Lock);
    if (!IsWindow(Window) || IsOwnWindow(Window)) return false;
    DWORD processId = 0;
    ThreadProcess(Window, &processId);
    const auto owner = Owner(processId);
    if (owner && owner->IsHung()) return Post(Window, WM_CLOSE, 0, 0);
    F->Dispatch(*this, Window, WM_CLOSE, 0, 0);
    return true;
}

void TWindowTable::SetOwner(DWORD ProcessId, std::shared_ptr<TWindowOwner> Owner) {
    std::lock_guard lock(F->Lock);
    // An empty owner removes the entry, after which the table itself answers for the process: its
    // windows close when asked and presses change nothing but the buttons.
    if (Owner) {
        F->Owners[ProcessId] = std::move(Owner);
    } else {
        F->Owners.erase(ProcessId);
    }
}

std::shared_ptr<TWindowOwner> TWindowTable::Owner(DWORD ProcessId) const {
    std::lock_guard lock(F->Lock);
    return F->OwnerOf(ProcessId);
}

void TWindowTable::SetScheduler(TWindowScheduler* Scheduler) {
    std::lock_guard lock(F->Lock);
    F->Scheduler = Scheduler;
}

bool TWindowTable::Post(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    TWindowScheduler* scheduler = nullptr;
    DWORD processId = 0;
    {
        std::lock_guard lock(F->Lock);
        const TRecord* record = F->Find(Window);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // A posted message's pointer would be read or written after the
        // poster's buffer may be gone: the text messages are refused, as
        // Windows refuses them, and a progress bar's range is answered
        // without writing through one.
        if (Msg == WM_GETTEXT || Msg == WM_SETTEXT) {
            SetLastError(ERROR_MESSAGE_SYNC_ONLY);
            return false;
        }
        // The program's own windows take the message and do nothing with it.
        if (record->Own) return true;
        processId = record->R.ProcessId;
        // With the pointer gone, ProgressMessage skips its write when the message is delivered.
        if (Msg == PBM_GETRANGE && record->R.Kind == TControlKind::ProgressBar) lParam = 0;
        // Counted first and taken back if it was too many: with 10000 waiting the count reaches
        // 10001, falls back to 10000, and the post is refused.
        if (++F->QueuedFor[processId] > kPostedLimit) {
            --F->QueuedFor[processId];
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        F->Queue.emplace_back(F->NextSequence++, TPostedMessage{Window, processId, Msg, wParam, lParam});
        scheduler = F->Scheduler;
    }
    TLetGo letGo(F->Lock);
    // Called without the lock, so a scheduler may deliver the message at once from inside this
    // call.
    if (scheduler) scheduler->MessagePosted(processId);
    return true;
}

// Delivers what is waiting for one process, or for every process if ProcessId is 0, and returns
// how many messages were dispatched. The lock is taken anew for each step, because every
// dispatched message may post, destroy windows or deliver in its turn.
int TWindowTable::DeliverPosted(DWORD ProcessId) {
    TLetGo letGo(F->Lock);
    quint64 limit = 0;
    {
        std::lock_guard lock(F->Lock);
        // Messages posted from now on wait for the next call. Without this limit a program that
        // answers each message by posting another would keep the loop running for good.
        limit = F->NextSequence;
    }
    // The queue is in the order of posting, so each search goes on after
    // the message the last one found: what it passed over stays passed over
    // (another process's, or a hung one's), and a long queue is walked once.
    const auto after = [this](quint64 Sequence) {
        return std::upper_bound(F->Queue.begin(), F->Queue.end(), Sequence,
                                [](quint64 Value, const auto& Entry) { return Value < Entry.first; });
    };
    // Once a process is found hung, its later messages are passed over too, even if it recovers
    // meanwhile; delivering them would put them ahead of the one left behind.
    std::set<DWORD> hung;
    quint64 last = 0;
    int delivered = 0;
    for (;;) {
        std::optional<std::pair<quint64, TPostedMessage>> next;
        std::shared_ptr<TWindowOwner> owner;
        {
            std::lock_guard lock(F->Lock);
            for (auto it = after(last); it != F->Queue.end(); ++it) {
                const auto& entry = *it;
                if (entry.first >= limit) break;
                if (ProcessId != 0 && entry.second.ProcessId != ProcessId) continue;
                if (hung.count(entry.second.ProcessId)) continue;
                // A copy, since the queue may change as soon as the lock is let go.
                next = entry;
                owner = F->OwnerOf(entry.second.ProcessId);
                break;
            }
        }
        if (!next) break;
        last = next->first;
        // Asked without the lock, because it is a call into the owner. The message stays in the
        // queue for a later delivery.
        if (owner && owner->IsHung()) {
            hung.insert(next->second.ProcessId);
            continue;
        }
        {
            std::lock_guard lock(F->Lock);
            // Finds the first message numbered last or higher. If it is not the same one, it was
            // taken or its window destroyed while the lock was free, and it must not be delivered
            // a second time.
            const auto at = after(last - 1);
            if (at == F->Queue.end() || at->first != last) continue;
            F->Unqueued(at->second.ProcessId);
            // Removed before it is dispatched, so a delivery started from inside the dispatch does
            // not find it again.
            F->Queue.erase(at);
        }
        const TPostedMessage& message = next->second;
        F->Dispatch(*this, message.Window, message.Msg, message.wParam, message.lParam);
        ++delivered;
    }
    return delivered;
}

bool TWindowTable::HasPosted(DWORD ProcessId) const {
    std::lock_guard lock(F->Lock);
    // Counts messages a hung program is not yet taking, so true does not mean that DeliverPosted
    // would deliver any.
    return std::any_of(F->Queue.begin(), F->Queue.end(), [&](const auto& entry) {
        return ProcessId == 0 || entry.second.ProcessId == ProcessId;
    });
}

std::vector<TPostedMessage> TWindowTable::Posted() const {
    std::lock_guard lock(F->Lock);
    std::vector<TPostedMessage> out;
    for (const auto& entry : F->Queue) out.push_back(entry.second);
    return out;
}

int TWindowTable::AddListener(std::function<void()> Listener) {
    std::lock_guard lock(F->Lock);
    // Ids rise and are not given out again, so an old id cannot remove a later listener.
    const int id = F->NextListener++;
    F->Listeners[id] = std::move(Listener);
    return id;
}

void TWindowTable::RemoveListener(int Id) {
    std::lock_guard lock(F->Lock);
    F->Listeners.erase(Id);
}

quint64 TWindowTable::ChangeCount() const {
    return F->Changes.load();
}

std::vector<HWND> TWindowTable::EnumerationOrder() {
    // Comes before the lock and before the order is read, so a form just opened is listed. On any
    // other thread the refresh does nothing, and the records are as the main thread last left
    // them.
    F->RefreshOwnWindows();
    std::lock_guard lock(F->Lock);
    std::vector<HWND> out;
    out.reserve(F->ZOrder.size());
    for (HWND window : F->ZOrder) {
        const TRecord* record = F->Find(window);
        // Hidden windows of other programs are listed, as EnumWindows lists them; the program's
        // own appear only while visible.
        if (!record->Own || (record->R.Style & WS_VISIBLE)) out.push_back(window);
    }
    return out;
}

void TWindowTable::Hold(const std::function<void()>& Work) {
    // Work sees one state of the table from start to end, and its reads take the short way through
    // ReadHeld. A call in it that changes the table still lets go of the lock to tell listeners,
    // and other threads may change the table then.
    std::lock_guard lock(F->Lock);
    Work();
}

DWORD TWindowTable::ThreadProcess(HWND Window, DWORD* ProcessId) const {
    std::lock_guard lock(F->Lock);
    const TRecord* record = F->Find(Window);
    // A dead window gives 0 for both ids, which is how callers learn of it. ProcessId may be null
    // when it is not wanted.
    if (ProcessId) *ProcessId = record ? record->R.ProcessId : 0;
    return record ? record->R.ThreadId : 0;
}

HWND TWindowTable::OwnWindowHandle(QWidget* Form) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || QThread::currentThread() != application->thread() || !TState::IsOwnForm(Form))
        return 0;
    HWND handle = 0;
    {
        std::lock_guard lock(F->Lock);
        // Makes a record even for a form not shown yet, which RefreshOwnWindows would pass over,
        // so a caller can have the handle before the form appears.
        handle = F->RecordOwn(Form);
        ++F->Changes;
    }
    F->Notify();
    return handle;
}

bool TWindowTable::IsOwnWindow(HWND Window) const {
    std::lock_guard lock(F->Lock);
    const TRecord* record = F->Find(Window);
    return record && record->Own;
}

// Takes the message straight to Dispatch on the calling thread, past the queue, so it may overtake
// messages posted earlier. Result is 0 unless the window's program answers.
TWindowTable::TSendResult TWindowTable::Send(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam,
                                             bool WithTimeout, UINT Flags, UINT Timeout, LRESULT* Result) {
    *Result = 0;
    DWORD processId = 0;
    TWindowScheduler* scheduler = nullptr;
    {
        std::lock_guard lock(F->Lock);
        const TRecord* record = F->Find(Window);
        if (!record) return TSendResult::DeadWindow;
        if (record->Own) return TSendResult::Answered;
        processId = record->R.ProcessId;
        scheduler = F->Scheduler;
    }
    TLetGo letGo(F->Lock);
    // The scheduler may run other work here, so the window is checked again afterwards and the
    // owner is fetched only then.
    if (scheduler) scheduler->BeforeSend(processId);
    if (!IsWindow(Window)) return TSendResult::DeadWindow;
    const auto owner = Owner(processId);
    if (owner && owner->IsHung()) {
        // Without a time-out there is nothing to wait for that is sure to end, so a hung program
        // fails the send at once, as SMTO_ABORTIFHUNG asks for too.
        if (!WithTimeout || (Flags & SMTO_ABORTIFHUNG)) return TSendResult::TimedOut;
        // The wait is a step of the platform's clock: a hung program's
        // time-out passes without real time going by under a virtual clock.
        ::Sleep(Timeout);
        if (!IsWindow(Window)) return TSendResult::DeadWindow;
        // A program that has recovered during the wait gets the message after all.
        if (owner->IsHung()) return TSendResult::TimedOut;
    }
    *Result = F->Dispatch(*this, Window, Msg, wParam, lParam);
    return TSendResult::Answered;
}

HWND TWindowTable::FocusSeenBy(DWORD ThreadId) const {
    std::lock_guard lock(F->Lock);
    // The threads sharing the caller's input: every thread joined to it,
    // directly or through another.
    std::set<DWORD> group{ThreadId};
    std::vector<DWORD> pending{ThreadId};
    while (!pending.empty()) {
        const DWORD thread = pending.back();
        pending.pop_back();
        for (const auto& [a, b] : F->Attached) {
            // 0 means that the pair does not concern this thread; AttachInput refuses 0 as a
            // thread, so it cannot be a real one.
            const DWORD other = a == thread ? b : (b == thread ? a : 0);
            // Only a thread new to the group is followed further, which ends the search when
            // attachments form a ring. With the pairs (1, 2) and (3, 2), thread 1 reaches 2 and
            // through it 3.
            if (other != 0 && group.insert(other).second) pending.push_back(other);
        }
    }
    // The caller's own focus goes first. Failing that, the group is tried in rising order of
    // thread id, so the answer does not depend on the order of attaching.
    const auto own = F->Focus.find(ThreadId);
    if (own != F->Focus.end()) return own->second;
    for (DWORD thread : group) {
        const auto it = F->Focus.find(thread);
        if (it != F->Focus.end()) return it->second;
    }
    return 0;
}

bool TWindowTable::AttachInput(DWORD Attach, DWORD AttachTo, bool Join) {
    std::lock_guard lock(F->Lock);
    if (Attach == 0 || AttachTo == 0 || Attach == AttachTo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto pair = std::make_pair(Attach, AttachTo);
    if (Join) {
        // A set keeps one copy of a pair: attaching twice is undone by a single detach.
        F->Attached.insert(pair);
        return true;
    }
    // Detaching needs the pair exactly as it was attached; with the threads swapped, or joined
    // only through a third, it fails.
    if (F->Attached.erase(pair) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

HWND TWindowTable::Foreground() const {
    std::lock_guard lock(F->Lock);
    return F->ForegroundWindow;
}

bool TWindowTable::SetForeground(HWND Window) {
    HWND root = 0;
    {
        std::lock_guard lock(F->Lock);
        // Any control may be named; its top-level window is the one that comes to the front.
        root = F->RootOf(Window);
        if (!root) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        F->ForegroundWindow = root;
        F->ActiveWindow = root;
        // The front of its own band: a window that is not topmost still stays behind the topmost
        // ones.
        F->PlaceTop(root);
        ++F->Changes;
    }
    F->Notify();
    // Comes after the listeners, who by then see the new order and may have changed it again.
    TellActivated(root, TWindowOwner::TActivation::Foreground);
    return true;
}

bool TWindowTable::BringToTop(HWND Window) {
    HWND root = 0;
    {
        std::lock_guard lock(F->Lock);
        root = F->RootOf(Window);
        if (!root) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // Moves the window in the z-order alone; the foreground and active windows stay as they
        // were.
        F->PlaceTop(root);
        ++F->Changes;
    }
    F->Notify();
    TellActivated(root, TWindowOwner::TActivation::Top);
    return true;
}

// Returns the window that was active before. This may rightly be 0, so success is told through Ok,
// which must not be null.
HWND TWindowTable::SetActive(HWND Window, bool* Ok) {
    HWND previous = 0, root = 0;
    {
        std::lock_guard lock(F->Lock);
        root = F->RootOf(Window);
        if (!root) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            *Ok = false;
            return 0;
        }
        previous = F->ActiveWindow;
        F->ActiveWindow = root;
        F->PlaceTop(root);
        ++F->Changes;
    }
    *Ok = true;
    F->Notify();
    TellActivated(root, TWindowOwner::TActivation::Active);
    return previous;
}

void TWindowTable::TellActivated(HWND Root, TWindowOwner::TActivation How) {
    TLetGo letGo(F->Lock);
    DWORD processId = 0;
    // A listener may have destroyed the window in the meantime; the process id is then 0 and no
    // owner is called.
    ThreadProcess(Root, &processId);
    if (const auto owner = processId ? Owner(processId) : nullptr) owner->Activated(Root, How);
}

HWND TWindowTable::Active() const {
    std::lock_guard lock(F->Lock);
    return F->ActiveWindow;
}

bool TWindowTable::SetWindowPos(HWND Window, HWND InsertAfter, int X, int Y, int Cx, int Cy, UINT Flags) {
    {
        std::lock_guard lock(F->Lock);
        TRecord* record = F->Find(Window);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        RECT& rect = record->R.Rect;
        // The flags name what to leave alone, so 0 changes place, size and z-order together.
        if (!(Flags & SWP_NOMOVE)) {
            // The size is kept when only the place changes: a rectangle of 10, 10, 110, 60 moved
            // to 200, 300 becomes 200, 300, 300, 350.
            const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
            rect = RECT{X, Y, X + width, Y + height};
        }
        if (!(Flags & SWP_NOSIZE)) {
            // Measured from the corner just set above, so the move has to come first. A negative
            // size counts as 0.
            rect.right = rect.left + std::max(0, Cx);
            rect.bottom = rect.top + std::max(0, Cy);
        }
        // An own window's visibility follows its widget, and the next refresh would overwrite a
        // bit set here.
        if (!record->Own) {
            if (Flags & SWP_SHOWWINDOW) record->R.Style |= WS_VISIBLE;
            if (Flags & SWP_HIDEWINDOW) record->R.Style &= ~WS_VISIBLE;
        }
        if (!(Flags & SWP_NOZORDER)) {
            if (record->R.Parent == 0) {
                if (InsertAfter == HWND_TOPMOST) {
                    // The flag is set first because PlaceTop reads it to choose the band.
                    record->Topmost = true;
                    F->PlaceTop(Window);
                } else if (InsertAfter == HWND_NOTOPMOST) {
                    record->Topmost = false;
                    F->PlaceTop(Window);
                } else if (InsertAfter == HWND_TOP) {
                    F->PlaceTop(Window);
                } else if (InsertAfter == HWND_BOTTOM) {
                    F->PlaceBottom(Window);
                } else if (F->Find(InsertAfter)) {
                    F->PlaceAfter(F->ZOrder, Window, InsertAfter);
                }
            } else if (TRecord* parent = F->Find(record->R.Parent)) {
                // A child's place among its siblings is its place in the tab order.
                auto& siblings = parent->Children;
                // Topmost has no meaning among children, so the three values for the front all put
                // the child first.
                if (InsertAfter == HWND_TOP || InsertAfter == HWND_TOPMOST || InsertAfter == HWND_NOTOPMOST) {
                    siblings.erase(std::remove(siblings.begin(), siblings.end(), Window), siblings.end());
                    siblings.insert(siblings.begin(), Window);
                } else if (InsertAfter == HWND_BOTTOM) {
                    siblings.erase(std::remove(siblings.begin(), siblings.end(), Window), siblings.end());
                    siblings.push_back(Window);
                } else {
                    F->PlaceAfter(siblings, Window, InsertAfter);
                }
            }
            if (!(Flags & SWP_NOACTIVATE) && record->R.Parent == 0) F->ActiveWindow = Window;
        }
        ++F->Changes;
    }
    F->Notify();
    return true;
}

void TWindowTable::SetCursor(int X, int Y) {
    // Moving the cursor counts as no change of the table, and no listener is told.
    std::lock_guard lock(F->Lock);
    F->CursorPos = POINT{std::clamp(X, 0, kScreenWidth - 1), std::clamp(Y, 0, kScreenHeight - 1)};
}

POINT TWindowTable::Cursor() const {
    std::lock_guard lock(F->Lock);
    return F->CursorPos;
}

int DeliverPostedWindowMessages() {
    // 0 stands for every process.
    return WindowTable().DeliverPosted(0);
}
