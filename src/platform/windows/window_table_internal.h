#pragma once
// The machine's window table as the platform's own programs see it: the
// scripted stand-in programs create, change and destroy their windows here,
// each process has an owner that is told what reaches its windows, and the
// scheduler delivers the posted messages when the program pumps, sleeps,
// sends or waits. The Win32 window calls (window_api.h) read the same table.
//
// Handles are never reused: a destroyed window's handle stays dead. The
// program's own visible top-level Qt windows are listed too, under
// GetCurrentProcessId(): the table keeps their title, class and state as it
// last saw them, and they ignore messages; the seam's changes refuse them.
//
// The table is guarded by a lock of its own; owners, listeners and the
// scheduler are always called with it let go, so they may call back into the
// table. Owners are called on the thread that sends or delivers, which is the
// main thread.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/win_window_types.h"

class QWidget;

// What a window is, for the rules the controls and the dialog manager follow.
enum class TControlKind {
    Window,         // a top-level window or a nested dialog ("#32770")
    PushButton,     // "Button", BS_PUSHBUTTON
    DefPushButton,  // "Button", BS_DEFPUSHBUTTON: pressed by Return when no push button has the focus
    RadioButton,    // "Button", BS_AUTORADIOBUTTON: checked on a click, the rest of its group cleared
    CheckBox,       // "Button", BS_AUTOCHECKBOX: toggled on a click
    GroupBox,       // "Button", BS_GROUPBOX: a frame, never pressed
    Static,         // "Static"
    ProgressBar,    // "msctls_progress32": a range and a position
    Edit,           // "Edit"
};

// The kind of a "Button" window of Style: its BS_ type.
TControlKind ButtonKindOfStyle(DWORD Style);

// The window a stand-in asks for.
struct TNewWindow {
    DWORD ProcessId = 0;
    DWORD ThreadId = 0;
    HWND Parent = 0;  // 0: a top-level window, placed in front of the others
    TControlKind Kind = TControlKind::Window;
    QString ClassName;  // empty: the kind's own class
    QString Text;
    // Style bits beside the ones the kind gives (WS_CHILD for a child, the
    // button's BS_ kind); WS_VISIBLE, WS_DISABLED, WS_TABSTOP, WS_GROUP and
    // the 0x80 bit are the caller's.
    DWORD Style = WS_VISIBLE;
    DWORD ExStyle = 0;
    int ControlId = 0;
    RECT Rect;  // in the parent's client area (top-level: on the screen)
    // The place among its siblings in the tab order (and the children's
    // enumeration order); -1 puts it last.
    int TabOrder = -1;
    bool Checked = false;
    int RangeLow = 0;
    int RangeHigh = 100;
    int Position = 0;
};

// A copy of one window's record.
struct TWindowRecord {
    HWND Handle = 0;
    DWORD ProcessId = 0;
    DWORD ThreadId = 0;
    HWND Parent = 0;
    TControlKind Kind = TControlKind::Window;
    QString ClassName;
    QString Text;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int ControlId = 0;
    RECT Rect;
    bool Checked = false;
    int RangeLow = 0;
    int RangeHigh = 100;
    int Position = 0;
};

// What a process's windows tell their program. Every call comes after the
// table has applied its own rules (a radio button is checked before it is
// reported pressed) and outside the table's lock.
class TWindowOwner {
public:
    virtual ~TWindowOwner() = default;
    // A hung owner answers nothing: a send to it times out and its posted
    // messages wait in the queue until it answers again.
    virtual bool IsHung() const { return false; }
    // A button of the owner was pressed: a click, Return, BM_CLICK.
    virtual void ButtonPressed(HWND Button) { (void)Button; }
    // Return reached a window that has no push button to press.
    virtual void ReturnPressed(HWND Window) { (void)Window; }
    // WM_CLOSE (or SC_CLOSE) reached a window. The window stays unless the
    // owner destroys it: ignoring the request is ignoring WM_CLOSE.
    virtual void CloseRequested(HWND Window) { (void)Window; }
    // Any other message that the table does not answer itself; the answer
    // is the send's result.
    virtual LRESULT MessageReceived(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
        (void)Window, (void)Msg, (void)wParam, (void)lParam;
        return 0;
    }
    // The table moved the focus to Window, a control of the owner (WM_NEXTDLGCTL, Tab).
    virtual void FocusMoved(HWND Window) { (void)Window; }
    // A top-level window of the owner was made the foreground window, the
    // active one, or was brought to the top.
    enum class TActivation { Foreground, Active, Top };
    virtual void Activated(HWND Window, TActivation How) { (void)Window, (void)How; }
};

// The program's side of a stand-in's messages, installed by the scheduler.
class TWindowScheduler {
public:
    virtual ~TWindowScheduler() = default;
    // A message was queued for a window of ProcessId (told on the posting
    // thread, after the queueing).
    virtual void MessagePosted(DWORD ProcessId) { (void)ProcessId; }
    // A message is about to be sent to a window of ProcessId, whose steps
    // that are due may run first.
    virtual void BeforeSend(DWORD ProcessId) { (void)ProcessId; }
};

// A message waiting in the queue.
struct TPostedMessage {
    HWND Window = 0;
    DWORD ProcessId = 0;
    UINT Msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class TWindowTable {
public:
    // --- The table's own parts -------------------------------------------------
    // The records and the lock are declared here so that the reading calls a
    // walk makes (text, class, style, visibility) are inlined into the Win32
    // calls: inside a walk, where the calling thread holds the table, a read
    // is a comparison, a little arithmetic and the copy.

    // Handles start above the small numbers a careless caller might pass and
    // go up in steps of two, as Windows' do; the record of a handle is found
    // by arithmetic, so a walk over the table costs no search.
    static constexpr HWND kFirstHandle = 0x00010010;
    static constexpr HWND kHandleStep = 2;

    // The table's lock. A thread that holds it may take it again at the cost
    // of a counter, so a walk over the table that holds it for the whole walk
    // pays for one lock, not one for each call its callback makes. Owners,
    // listeners and the scheduler are called with it let go altogether, so
    // that another thread is never kept waiting on a program's answer or a
    // sleep.
    class TLock {
    public:
        // Context is what HeldContext() answers on a thread holding this lock
        // (the table's core), so that a read inside a walk finds the table
        // from the thread alone.
        explicit TLock(const void* Context) : FContext(Context) {}
        void lock() {
            if (FOwner.load(std::memory_order_relaxed) == Self()) {
                ++FDepth;
                return;
            }
            LockFirst();
        }
        void unlock() {
            if (--FDepth == 0) {
                LetGoHere();
                FMutex.unlock();
            }
        }
        // This thread holds the lock already, as a walk's callback does.
        bool HeldHere() const { return FOwner.load(std::memory_order_relaxed) == Self(); }
        // Lets go of the lock if this thread holds it; the depth to take again.
        int Suspend() {
            if (FOwner.load(std::memory_order_relaxed) != Self()) return 0;
            const int depth = FDepth;
            FDepth = 0;
            LetGoHere();
            FMutex.unlock();
            return depth;
        }
        void Resume(int Depth) {
            if (Depth == 0) return;
            FMutex.lock();
            TakeHere();
            FDepth = Depth;
        }
        // The context of the lock the calling thread took last and still
        // holds, or nullptr: one load of a thread-local word, no call.
        static const void* HeldContext() { return tHeldContext; }

    private:
        std::mutex FMutex;
        std::atomic<const void*> FOwner{nullptr};  // the holder's mark
        int FDepth = 0;                            // touched by the holder only
        const void* const FContext;
        const void* FOuterContext = nullptr;  // the holder's mark before it took this lock
        // Initial-exec: the platform is linked into the program (and the
        // tests) at start, never loaded later, so the word is found at a
        // fixed offset from the thread's block instead of through a call.
        [[gnu::tls_model("initial-exec")]] static inline constinit thread_local const void* tHeldContext =
            nullptr;

        [[gnu::noinline]] void LockFirst() {
            FMutex.lock();
            TakeHere();
            FDepth = 1;
        }
        // With the mutex held: the holder's marks set, and set back. A lock
        // taken inside another is let go before it, so the marks nest.
        void TakeHere() {
            FOwner.store(Self(), std::memory_order_relaxed);
            FOuterContext = tHeldContext;
            tHeldContext = FContext;
        }
        void LetGoHere() {
            tHeldContext = FOuterContext;
            FOwner.store(nullptr, std::memory_order_relaxed);
        }

        // A mark of the calling thread that costs no call to find: the
        // address of a thread-local byte.
        static const void* Self() {
            static thread_local char mark;
            return &mark;
        }
    };

    // One window. The fields a walk looks at come first, so that a walk over
    // the table, its children's lists included, touches only the first two
    // cache lines of each record: the life and the children, then the record
    // up to its style and control id. The rest (place, check, range) is for
    // the rarer calls.
    struct alignas(64) TRecord {
        bool Alive = false;
        bool Own = false;            // one of the program's own top-level windows
        bool Topmost = false;        // in the topmost band of the z-order
        bool Pressed = false;        // the left button went down on it
        int Step = 10;               // a progress bar's PBM_STEPIT step
        std::vector<HWND> Children;  // in tab order
        TWindowRecord R;
    };

    // The part of the table's state the inlined reads see.
    struct TCore {
        mutable TLock Lock{this};
        std::vector<TRecord> Records;  // Records[i] holds handle kFirstHandle + (Base + i) * kHandleStep
        std::size_t Base = 0;          // records before it were cleared; their handles stay dead
        std::size_t Count = 0;         // Records.size(), kept so that a look-up costs no division

        // With the lock held. Every reading call starts here, so it is kept
        // to one test of each kind: a handle below the first, or of a
        // cleared record, wraps round to an index past the end.
        [[gnu::always_inline]] TRecord* Find(HWND Window) {
            const HWND offset = Window - kFirstHandle;
            if (offset % kHandleStep != 0) return nullptr;
            const std::size_t index = std::size_t(offset / kHandleStep) - Base;
            if (index >= Count) return nullptr;
            TRecord& record = Records[index];
            return record.Alive ? &record : nullptr;
        }
        [[gnu::always_inline]] const TRecord* Find(HWND Window) const {
            return const_cast<TCore*>(this)->Find(Window);
        }
        // The window and every ancestor have WS_VISIBLE.
        [[gnu::always_inline]] bool VisibleChain(HWND Window) const {
            const TRecord* record = Find(Window);
            if (!record) return false;
            while (record) {
                if (!(record->R.Style & WS_VISIBLE)) return false;
                record = record->R.Parent ? Find(record->R.Parent) : nullptr;
            }
            return true;
        }
    };

    // --- Reads inside a walk, for the Win32 calls -------------------------
    // The core of the table the calling thread holds, as a walk's callback
    // does; nullptr elsewhere. The process has one table (WindowTable()), so
    // a reading call inside a walk finds it from the thread alone: no table
    // to look up first and no lock to test.
    [[gnu::always_inline]] static const TCore* HeldCore() {
        return static_cast<const TCore*>(TLock::HeldContext());
    }
    // The reading calls' short way: false when this thread does not hold
    // the table, the window is dead or the read needs more than a copy (a
    // cut, a buffer holding a string of its own to let go); the caller then makes the ordinary read, which
    // sees the same table and sets the error.
    [[gnu::always_inline]] static bool CopyHeldText(HWND Window, QString* Out, int MaxCount) {
        return CopyHeld(Window, &TWindowRecord::Text, Out, MaxCount);
    }
    [[gnu::always_inline]] static bool CopyHeldClassName(HWND Window, QString* Out, int MaxCount) {
        return CopyHeld(Window, &TWindowRecord::ClassName, Out, MaxCount);
    }
    [[gnu::always_inline]] static bool HeldStyle(HWND Window, DWORD* Style) {
        const TCore* core = HeldCore();
        const TRecord* record = core ? core->Find(Window) : nullptr;
        if (!record) return false;
        *Style = record->R.Style;
        return true;
    }
    // False when this thread does not hold the table; *Visible as IsVisible.
    [[gnu::always_inline]] static bool HeldVisible(HWND Window, bool* Visible) {
        const TCore* core = HeldCore();
        if (!core) return false;
        *Visible = core->VisibleChain(Window);
        return true;
    }

    TWindowTable();
    ~TWindowTable();
    TWindowTable(const TWindowTable&) = delete;
    TWindowTable& operator=(const TWindowTable&) = delete;

    // --- Windows --------------------------------------------------------------
    // A new window; 0 when the parent given is not a live window. A new
    // top-level window goes in front of the others.
    HWND CreateWindow(const TNewWindow& Wanted);
    // Destroys the window and its descendants; their posted messages are dropped.
    bool DestroyWindow(HWND Window);
    // Destroys the children of a window, as a page gives way to the next.
    bool DestroyChildren(HWND Window);
    // Destroys every window of a process (as its end does).
    void DestroyProcessWindows(DWORD ProcessId);
    // Forgets every window, owner, focus and posted message (handles still
    // are not reused), for a test's start and end. The scheduler and the
    // listeners stay.
    void Clear();

    // --- Changes --------------------------------------------------------------
    bool SetText(HWND Window, const QString& Text);
    // Replaces the whole style word.
    bool SetStyle(HWND Window, DWORD Style);
    // Sets the bits of Add and clears those of Remove.
    bool ChangeStyle(HWND Window, DWORD Add, DWORD Remove);
    bool ShowWindow(HWND Window, bool Visible);
    bool EnableWindow(HWND Window, bool Enabled);
    // A button's check; checking a radio button clears the rest of its group.
    bool SetChecked(HWND Window, bool Checked);
    // A progress bar's range and position (the position is held within the range).
    bool SetProgressRange(HWND Window, int Low, int High);
    bool SetProgressPosition(HWND Window, int Position);
    // The focus of the window's thread.
    bool SetFocus(HWND Window);
    // The focus of a thread; 0 clears it.
    bool SetThreadFocus(DWORD ThreadId, HWND Window);
    // Gives the focus to the first enabled, visible tab stop of the dialog
    // (nested pages included), as the dialog manager does when a dialog
    // opens; a new window has no focus until then. The control focused, or 0.
    HWND FocusFirstTabStop(HWND Dialog);
    bool SetRect(HWND Window, const RECT& Rect);

    // --- Reading --------------------------------------------------------------
    bool IsWindow(HWND Window) const { return Read<IsLiveIn>(Window); }
    std::optional<TWindowRecord> Window(HWND Window) const;
    // The direct children, in tab order.
    std::vector<HWND> Children(HWND Window) const;
    // Every descendant, depth first, in tab order.
    std::vector<HWND> Descendants(HWND Window) const;
    // The table's top-level windows, front to back (not the program's own).
    std::vector<HWND> TopLevelWindows() const;
    // The top-level windows of a process, front to back.
    std::vector<HWND> ProcessWindows(DWORD ProcessId) const;
    // The first descendant of Root (Root itself included) whose text, with
    // every "&" removed, equals Caption; 0 when none.
    HWND FindWindowByCaption(HWND Root, const QString& Caption) const;
    HWND ThreadFocus(DWORD ThreadId) const;

    // --- Input as a person gives it ----------------------------------------
    // A click on a button, at once: nothing for a disabled or hidden one
    // (or one under a disabled or hidden parent); false then.
    bool ClickButton(HWND Button);
    // Return in the window's dialog: the focused push button, else the
    // default one, else the owner is told.
    bool PressReturn(HWND Window);
    // The window's close box.
    bool RequestClose(HWND Window);

    // --- Owners, the queue and the scheduler ---------------------------------
    // The owner of a process's windows (nullptr removes it). A process
    // without an owner answers every message with 0 at once.
    void SetOwner(DWORD ProcessId, std::shared_ptr<TWindowOwner> Owner);
    std::shared_ptr<TWindowOwner> Owner(DWORD ProcessId) const;
    // Installed by the scheduler (nullptr: none); stays owned by the caller.
    void SetScheduler(TWindowScheduler* Scheduler);
    // Queues a message for a live window; false with the error otherwise:
    // ERROR_INVALID_WINDOW_HANDLE, ERROR_MESSAGE_SYNC_ONLY for a text
    // message (its pointer would outlive the poster's buffer),
    // ERROR_NOT_ENOUGH_QUOTA past 10,000 messages waiting for one process.
    // The program's own windows take any message and do nothing.
    bool Post(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
    // Delivers, in the order they were posted, the waiting messages of
    // ProcessId (0: of every process) whose owners are not hung; messages
    // posted meanwhile wait for the next delivery. The number delivered.
    int DeliverPosted(DWORD ProcessId = 0);
    bool HasPosted(DWORD ProcessId = 0) const;
    std::vector<TPostedMessage> Posted() const;

    // A change listener (the view's): told after any change of the table,
    // outside its lock. Returns an id for RemoveListener.
    int AddListener(std::function<void()> Listener);
    void RemoveListener(int Id);
    // Grows by one with every change, for a view that asks instead of listening.
    quint64 ChangeCount() const;

    // --- For the Win32 calls ---------------------------------------------------
    // The top-level windows to enumerate, front to back: the table's and the
    // program's own visible ones (looked at afresh on the main thread).
    std::vector<HWND> EnumerationOrder();
    // The text or class name, cut to MaxCount - 1 characters.
    bool ReadText(HWND Window, QString* Text, int MaxCount = 0x7FFFFFFF) const {
        return Read<CopyTextIn>(Window, Text, MaxCount);
    }
    bool ReadClassName(HWND Window, QString* ClassName, int MaxCount = 0x7FFFFFFF) const {
        return Read<CopyClassNameIn>(Window, ClassName, MaxCount);
    }
    // Runs Work with the table held by the calling thread: the calls Work
    // makes cost no lock of their own, and other threads wait until it ends
    // (or until an owner, a listener or the scheduler is called, for which
    // the table is let go).
    void Hold(const std::function<void()>& Work);
    // Visits the windows of the list that are alive when their turn comes,
    // with the table held (as Hold); false when Visit (bool(HWND)) stopped
    // the walk.
    template <typename TVisit>
    bool WalkLive(const std::vector<HWND>& Windows, TVisit&& Visit) {
        std::lock_guard lock(FCore->Lock);
        for (HWND window : Windows) {
            if (FCore->Find(window) && !Visit(window)) return false;
        }
        return true;
    }
    bool ReadStyle(HWND Window, DWORD* Style, DWORD* ExStyle = nullptr, int* ControlId = nullptr) const {
        return Read<CopyStyleIn>(Window, Style, ExStyle, ControlId);
    }
    // The window and every ancestor have WS_VISIBLE.
    bool IsVisible(HWND Window) const { return Read<IsVisibleIn>(Window); }
    HWND ParentOf(HWND Window) const { return Read<ParentIn>(Window); }
    // The thread that made the window, 0 for a dead one; *ProcessId its process.
    DWORD ThreadProcess(HWND Window, DWORD* ProcessId) const;
    // The program's own windows are listed but answer nothing.
    bool IsOwnWindow(HWND Window) const;
    // The handle a form of the program is known by, made on the first ask
    // (main thread only; 0 elsewhere or for a widget that is no window).
    HWND OwnWindowHandle(QWidget* Form);

    enum class TSendResult { Answered, DeadWindow, TimedOut };
    // A send with the rules of SendMessageTimeoutW: a hung owner's time-out
    // passes on the platform clock (none with SMTO_ABORTIFHUNG); without
    // WithTimeout a hung owner is not waited for at all.
    TSendResult Send(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam, bool WithTimeout, UINT Flags,
                     UINT Timeout, LRESULT* Result);

    // The focus the calling thread sees: its own input's, shared with the
    // threads attached to it.
    HWND FocusSeenBy(DWORD ThreadId) const;
    // Errors: ERROR_INVALID_PARAMETER for a thread joined to itself or to 0,
    // or for undoing an attachment that was not made.
    bool AttachInput(DWORD Attach, DWORD AttachTo, bool Join);
    HWND Foreground() const;
    bool SetForeground(HWND Window);
    bool BringToTop(HWND Window);
    // The window active before; 0 with a dead window.
    HWND SetActive(HWND Window, bool* Ok);
    HWND Active() const;
    bool SetWindowPos(HWND Window, HWND InsertAfter, int X, int Y, int Cx, int Cy, UINT Flags);
    // The table's cursor, held on the screen (0..1919, 0..1079).
    void SetCursor(int X, int Y);
    POINT Cursor() const;

    struct TState;

private:
    std::unique_ptr<TState> F;
    // Tells the owner of a top-level window that it was brought forward.
    void TellActivated(HWND Root, TWindowOwner::TActivation How);
    TCore* FCore;  // F's part that the inlined reads see

    // Runs a read that calls nobody: Work is a plain function of the table's
    // core and the call's own arguments, taken by value so that they stay in
    // registers. Inside a walk, where this thread holds the table already, it
    // costs one comparison: no depth count, since nothing can let go of the
    // table before the read ends. The locked path is a call of its own,
    // marked cold so that the compiler keeps it and its registers out of the
    // walk's path (a lone read pays for the mutex far more than for its
    // placement).
    template <auto Work, typename... TArgs>
    [[gnu::always_inline]] auto Read(TArgs... Args) const
        -> decltype(Work(std::declval<const TCore&>(), Args...)) {
        if (HeldCore() == FCore) return Work(*FCore, Args...);
        return ReadLocked<Work>(Args...);
    }
    template <auto Work, typename... TArgs>
    [[gnu::noinline, gnu::cold]] auto ReadLocked(TArgs... Args) const
        -> decltype(Work(std::declval<const TCore&>(), Args...)) {
        std::lock_guard lock(FCore->Lock);
        return Work(*FCore, Args...);
    }
    [[gnu::always_inline]] static bool IsLiveIn(const TCore& Core, HWND Window) {
        return Core.Find(Window) != nullptr;
    }
    [[gnu::always_inline]] static bool CopyTextIn(const TCore& Core, HWND Window, QString* Text,
                                                  int MaxCount) {
        const TRecord* record = Core.Find(Window);
        if (!record) return false;
        CutCopy(record->R.Text, Text, MaxCount);
        return true;
    }
    [[gnu::always_inline]] static bool CopyClassNameIn(const TCore& Core, HWND Window, QString* ClassName,
                                                       int MaxCount) {
        const TRecord* record = Core.Find(Window);
        if (!record) return false;
        CutCopy(record->R.ClassName, ClassName, MaxCount);
        return true;
    }
    [[gnu::always_inline]] static bool CopyStyleIn(const TCore& Core, HWND Window, DWORD* Style,
                                                   DWORD* ExStyle, int* ControlId) {
        const TRecord* record = Core.Find(Window);
        if (!record) return false;
        if (Style) *Style = record->R.Style;
        if (ExStyle) *ExStyle = record->R.ExStyle;
        if (ControlId) *ControlId = record->R.ControlId;
        return true;
    }
    [[gnu::always_inline]] static bool IsVisibleIn(const TCore& Core, HWND Window) {
        return Core.VisibleChain(Window);
    }
    [[gnu::always_inline]] static HWND ParentIn(const TCore& Core, HWND Window) {
        const TRecord* record = Core.Find(Window);
        return record ? record->R.Parent : HWND(0);
    }
    [[gnu::always_inline]] static void CutCopy(const QString& Text, QString* Out, int MaxCount) {
        if (MaxCount <= 0) {
            Out->clear();
        } else if (Text.size() < MaxCount) {
            // A shared copy swapped in: the same as assigning it, without the
            // library's out-of-line assignment on every read.
            QString copy = Text;
            Out->swap(copy);
        } else {
            CutLonger(Text, Out, MaxCount);
        }
    }
    [[gnu::always_inline]] static bool CopyHeld(HWND Window, QString TWindowRecord::*Field, QString* Out,
                                                int MaxCount) {
        const TCore* core = HeldCore();
        const TRecord* record = core ? core->Find(Window) : nullptr;
        if (!record) return false;
        const QString& text = record->R.*Field;
        // A buffer that holds a string of its own goes the ordinary way,
        // which lets that string go. Here the buffer owns nothing (it is
        // empty, or points at text it does not own), so the copy is made in
        // its place: one count up, nothing freed, nothing called.
        if (text.size() >= MaxCount || Out->data_ptr().d_ptr() != nullptr) return false;
        std::destroy_at(Out);
        std::construct_at(Out, text);
        return true;
    }
    [[gnu::noinline, gnu::cold]] static void CutLonger(const QString& Text, QString* Out, int MaxCount);
};

// The window table of the process (every machine's windows live in it, as
// on one desktop).
inline TWindowTable& WindowTable() {
    static TWindowTable table;
    return table;
}

// Delivers the waiting posted messages of every process whose owner is not
// hung; the scheduler calls it when the program pumps, sleeps, sends or waits.
int DeliverPostedWindowMessages();
