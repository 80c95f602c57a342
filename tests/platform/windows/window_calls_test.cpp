// The Win32 window calls over the table: enumeration, reading, dead windows,
// sends to hung programs, focus, the z-order, the cursor and the program's
// own windows.
#include <gtest/gtest.h>

#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/last_error.h"
#include "platform/processes.h"
#include "platform/threads.h"
#include "platform/timer.h"
#include "support/test_env.h"
#include "window_fixtures.h"

namespace {

using TCallsTest = TWindowTableTest;

// A handle kept from an earlier window must not come to name a later one. The third window is made
// after Clear(), so emptying the table must not make old handle values available again either.
TEST_F(TCallsTest, HandlesAreNeverReused) {
    const HWND first = Dialog();
    ASSERT_NE(first, HWND(0));
    EXPECT_TRUE(Table().DestroyWindow(first));
    EXPECT_FALSE(IsWindow(first));
    const HWND second = Dialog();
    EXPECT_NE(second, first);
    Table().Clear();
    EXPECT_FALSE(IsWindow(second));
    const HWND third = Dialog();
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(Table().DestroyWindow(first)) << "a dead window stays dead";
}

TEST_F(TCallsTest, TopLevelWindowsAreEnumeratedFrontToBack) {
    const HWND a = Dialog(QStringLiteral("A"));
    const HWND b = Dialog(QStringLiteral("B"));
    const HWND c = Dialog(QStringLiteral("C"));
    EXPECT_EQ(TopLevel(), (std::vector<HWND>{c, b, a})) << "each new window in front";
    EXPECT_TRUE(BringWindowToTop(a));
    EXPECT_EQ(TopLevel(), (std::vector<HWND>{a, c, b}));
    // HWND_BOTTOM takes the window from the front to the very end, turning a, c, b into c, b, a.
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
    EXPECT_TRUE(SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(TopLevel(), (std::vector<HWND>{c, b, a}));
    EXPECT_TRUE(SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    const HWND d = Dialog(QStringLiteral("D"));
    EXPECT_EQ(TopLevel(), (std::vector<HWND>{b, d, c, a})) << "a topmost window stays in front of new ones";
    // The second argument names the window that is to stand directly in front of the moved one. a
    // already follows c, so the order must not change.
    EXPECT_TRUE(SetWindowPos(a, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(TopLevel(), (std::vector<HWND>{b, d, c, a}));
    // Here the same rule does move something: d goes behind c, while the topmost b keeps the
    // front.
    EXPECT_TRUE(SetWindowPos(d, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(TopLevel(), (std::vector<HWND>{b, c, d, a}));
    EXPECT_TRUE(SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_EQ(TopLevel().front(), b) << "SWP_NOZORDER keeps the place";

    // Four windows exist. The callback returns TRUE at the first (1 < 2) and FALSE at the second,
    // so a count of 2 shows that the walk stopped early, and EnumWindows passes the FALSE on as
    // its own result.
    int seen = 0;
    EXPECT_FALSE(EnumWindows(
        [&](HWND, LPARAM lParam) {
            EXPECT_EQ(lParam, 99);
            return BOOL(++seen < 2);
        },
        99));
    EXPECT_EQ(seen, 2) << "FALSE from the callback ends the walk";
}

// Siblings follow the tab order, and a window's descendants are listed right after it, before its
// next sibling. Hidden controls are listed too.
TEST_F(TCallsTest, ChildWindowsAreEveryDescendantDepthFirstInTabOrder) {
    const HWND dialog = Dialog();
    const HWND hidden = Control(dialog, TControlKind::PushButton, QString(), 0);
    const HWND next = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    const HWND page = Control(dialog, TControlKind::Window, QString(), WS_VISIBLE);
    const HWND text = Control(page, TControlKind::Static, QStringLiteral("Welcome"), WS_VISIBLE);
    const HWND inner = Control(page, TControlKind::Window, QString(), WS_VISIBLE);
    const HWND deep = Control(inner, TControlKind::CheckBox, QStringLiteral("Deep"));
    // Created last but with tab order 0, so it has to come out ahead of the siblings that were
    // there before it. A plain append would put it after page.
    TNewWindow first;
    first.Parent = dialog;
    first.Kind = TControlKind::PushButton;
    first.Text = QStringLiteral("First");
    first.TabOrder = 0;
    const HWND head = Table().CreateWindow(first);
    // After page come its own children text and inner, and then deep, which belongs to inner.
    EXPECT_EQ(ChildrenOf(dialog), (std::vector<HWND>{head, hidden, next, page, text, inner, deep}));
    EXPECT_EQ(ChildrenOf(page), (std::vector<HWND>{text, inner, deep}));
    EXPECT_EQ(ChildrenOf(0), TopLevel()) << "the desktop's children are the top-level windows";
    EXPECT_EQ(GetParent(deep), inner);
    EXPECT_EQ(GetParent(dialog), HWND(0));

    // A child's place in the z-order is its place in the tab order.
    EXPECT_TRUE(SetWindowPos(head, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    // Children() gives direct children only: text, inner and deep, which ChildrenOf() reports as
    // descendants, are absent here.
    EXPECT_EQ(Table().Children(dialog), (std::vector<HWND>{hidden, next, page, head}));
    EXPECT_TRUE(SetWindowPos(head, hidden, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(Table().Children(dialog), (std::vector<HWND>{hidden, head, next, page}));

    // Destroying a page takes its descendants with it.
    EXPECT_TRUE(Table().DestroyWindow(page));
    // deep is a grandchild of page, so its handle is dead only if the destruction goes down
    // through every level.
    EXPECT_FALSE(IsWindow(deep));
    EXPECT_EQ(ChildrenOf(dialog), (std::vector<HWND>{hidden, head, next}));
    // Empties the dialog but leaves the dialog itself alive.
    EXPECT_TRUE(Table().DestroyChildren(dialog));
    EXPECT_TRUE(ChildrenOf(dialog).empty());
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(TCallsTest, AWindowDestroyedDuringTheWalkIsSkipped) {
    const HWND dialog = Dialog();
    const HWND a = Control(dialog, TControlKind::PushButton, QStringLiteral("A"));
    const HWND b = Control(dialog, TControlKind::PushButton, QStringLiteral("B"));
    std::vector<HWND> seen;
    EnumChildWindows(
        dialog,
        [&](HWND Window, LPARAM) {
            seen.push_back(Window);
            // The callback runs for a and removes b before the walk reaches it. b was a child when
            // the walk began, yet it must not be reported afterwards. Had b been visited, seen
            // would hold two handles.
            Table().DestroyWindow(b);
            return BOOL(true);
        },
        0);
    EXPECT_EQ(seen, std::vector<HWND>{a});
}

TEST_F(TCallsTest, TextClassStyleAndState) {
    const HWND dialog = Dialog(QStringLiteral("AcmeNote Uninstall"));
    // The style passed is SS_NOPREFIX without WS_VISIBLE, which is why this control counts as
    // hidden further down.
    const HWND brand =
        Control(dialog, TControlKind::Static, QStringLiteral("Nullsoft Install System v3.08"), SS_NOPREFIX);
    const HWND off =
        Control(dialog, TControlKind::PushButton, QStringLiteral("Off"), WS_VISIBLE | WS_DISABLED);
    // An explicit class name wins over the one that would go with the kind, so a progress bar can
    // appear under another toolkit's class.
    TNewWindow custom;
    custom.Parent = dialog;
    custom.Kind = TControlKind::ProgressBar;
    custom.ClassName = QStringLiteral("TProgressBar");
    custom.ControlId = 1004;
    const HWND bar = Table().CreateWindow(custom);

    // Max counts the terminator, so at most Max - 1 characters come back. The title has 18: a size
    // of 19 holds it whole, 18 drops the last letter, and 1 has room for the terminator only. The
    // old text is replaced in each case, even for a size of 0.
    const struct {
        int Max;
        const char* Text;
        int Length;
    } cuts[] = {{256, "AcmeNote Uninstall", 18},
                {19, "AcmeNote Uninstall", 18},
                {18, "AcmeNote Uninstal", 17},
                {5, "Acme", 4},
                {1, "", 0},
                {0, "", 0}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.Max);
        QString text = QStringLiteral("stale");
        EXPECT_EQ(GetWindowTextW(dialog, &text, cut.Max), cut.Length);
        EXPECT_EQ(text, QString::fromLatin1(cut.Text));
    }
    EXPECT_EQ(GetWindowTextLengthW(dialog), 18);
    QString name;
    EXPECT_EQ(GetClassNameW(dialog, &name, 260), 6);
    EXPECT_EQ(name, QStringLiteral("#32770"));
    EXPECT_EQ(GetClassNameW(brand, &name, 260), 6);
    EXPECT_EQ(name, QStringLiteral("Static"));
    // Class names are cut by the same rule: a size of 4 leaves three characters of "Button".
    EXPECT_EQ(GetClassNameW(off, &name, 4), 3);
    EXPECT_EQ(name, QStringLiteral("But"));
    EXPECT_EQ(GetClassNameW(bar, &name, 260), 12);
    EXPECT_EQ(name, QStringLiteral("TProgressBar"));

    // WS_CHILD was not among the styles passed to Control(), yet it is part of the style read
    // back.
    EXPECT_EQ(DWORD(GetWindowLongW(brand, GWL_STYLE)), WS_CHILD | SS_NOPREFIX);
    EXPECT_EQ(DWORD(GetWindowLongW(off, GWL_STYLE)), WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(bar, GWL_ID), 1004);
    // Zero can be a valid window long, so only the last error tells failure from success. It is
    // cleared first, so that the error seen afterwards comes from this call.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongW(bar, 12345), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(IsWindowVisible(brand));
    EXPECT_TRUE(IsWindowVisible(off));
    EXPECT_FALSE(IsWindowEnabled(off));
    EXPECT_TRUE(IsWindowEnabled(brand)) << "hidden is not disabled";
    // Only the dialog is hidden here; off is not touched. Its visibility therefore has to be
    // worked out through its parents.
    Table().ShowWindow(dialog, false);
    EXPECT_FALSE(IsWindowVisible(off)) << "a hidden parent hides its children";
    EXPECT_TRUE(IsWindowEnabled(off) == false);

    DWORD processId = 0;
    EXPECT_EQ(GetWindowThreadProcessId(off, &processId), kThreadId);
    EXPECT_EQ(processId, kProcessId);
    // The process id is optional: with a null pointer the thread id is still returned.
    EXPECT_EQ(GetWindowThreadProcessId(dialog, nullptr), kThreadId);
}

TEST_F(TCallsTest, DeadWindowsGiveWindowsErrors) {
    const HWND dialog = Dialog(QStringLiteral("Gone"));
    const HWND button = Control(dialog, TControlKind::PushButton, QStringLiteral("OK"));
    Table().DestroyProcessWindows(kProcessId);
    EXPECT_TRUE(Table().ProcessWindows(kProcessId).empty());
    // Runs one call that has to fail. The last error is cleared first so that a value left by the
    // previous call can't pass for this one. Calls that return a handle or a wider result are cast
    // to int by the caller, so that all of them can be compared with 0.
    const auto failsWith = [](const char* Name, auto Call, DWORD Error) {
        SCOPED_TRACE(Name);
        SetLastError(0);
        EXPECT_EQ(Call(), 0);
        EXPECT_EQ(GetLastError(), Error);
    };
    // Two handles that once named windows, the zero handle and two numbers that name no window.
    // All of them must fail alike: a destroyed window is not told apart from one that never was.
    for (HWND dead : {dialog, button, HWND(0), HWND(1), HWND(0x12345)}) {
        SCOPED_TRACE(dead);
        // Filled beforehand to show that a failed read empties the string instead of leaving the
        // text of some earlier window in it.
        QString text = QStringLiteral("stale");
        failsWith(
            "GetWindowTextW", [&] { return GetWindowTextW(dead, &text, 256); }, ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_TRUE(text.isEmpty());
        failsWith(
            "GetWindowTextLengthW", [&] { return GetWindowTextLengthW(dead); }, ERROR_INVALID_WINDOW_HANDLE);
        failsWith(
            "GetClassNameW", [&] { return GetClassNameW(dead, &text, 256); }, ERROR_INVALID_WINDOW_HANDLE);
        failsWith(
            "GetWindowLongW", [&] { return GetWindowLongW(dead, GWL_STYLE); }, ERROR_INVALID_WINDOW_HANDLE);
        failsWith(
            "GetParent", [&] { return int(GetParent(dead)); }, ERROR_INVALID_WINDOW_HANDLE);
        // Output values start nonzero here and in the timeout case below, so that a zero
        // afterwards proves that the failed call cleared them.
        DWORD processId = 7;
        failsWith(
            "GetWindowThreadProcessId", [&] { return int(GetWindowThreadProcessId(dead, &processId)); },
            ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(processId, DWORD(0));
        failsWith(
            "PostMessageW", [&] { return PostMessageW(dead, WM_CLOSE, 0, 0); }, ERROR_INVALID_WINDOW_HANDLE);
        failsWith(
            "SendMessageW", [&] { return int(SendMessageW(dead, WM_NULL, 0, 0)); },
            ERROR_INVALID_WINDOW_HANDLE);
        DWORD_PTR result = 5;
        failsWith(
            "SendMessageTimeoutW",
            [&] { return int(SendMessageTimeoutW(dead, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result)); },
            ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(result, DWORD_PTR(0));
        failsWith(
            "SetForegroundWindow", [&] { return SetForegroundWindow(dead); }, ERROR_INVALID_WINDOW_HANDLE);
        failsWith(
            "BringWindowToTop", [&] { return BringWindowToTop(dead); }, ERROR_INVALID_WINDOW_HANDLE);
        failsWith(
            "SetActiveWindow", [&] { return int(SetActiveWindow(dead)); }, ERROR_INVALID_WINDOW_HANDLE);
        failsWith(
            "SetWindowPos", [&] { return SetWindowPos(dead, HWND_TOP, 0, 0, 0, 0, 0); },
            ERROR_INVALID_WINDOW_HANDLE);
        if (dead != 0) {  // 0 is the desktop, whose children are the top-level windows
            failsWith(
                "EnumChildWindows",
                [&] {
                    return EnumChildWindows(
                        dead, [](HWND, LPARAM) { return BOOL(1); }, 0);
                },
                ERROR_INVALID_WINDOW_HANDLE);
        }
        RECT rect;
        failsWith(
            "GetWindowRect", [&] { return GetWindowRect(dead, &rect); }, ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_FALSE(IsWindow(dead));
        EXPECT_FALSE(IsWindowVisible(dead));
        EXPECT_FALSE(IsWindowEnabled(dead));
    }
    TNewWindow orphan;
    orphan.Parent = dialog;
    EXPECT_EQ(Table().CreateWindow(orphan), HWND(0)) << "no child of a dead window";
}

TEST_F(TCallsTest, MessagesPostedToAWindowThatDiesAreDropped) {
    const HWND dialog = Dialog();
    const HWND button = Control(dialog, TControlKind::PushButton, QStringLiteral("OK"));
    // Three messages are queued, two for the button and one for the dialog. Destroying the button
    // takes its two out of the queue, so one is left to deliver and no press reaches the owner.
    PostMessageW(button, WM_LBUTTONDOWN, kLeftButton, 0);
    PostMessageW(button, WM_LBUTTONUP, 0, 0);
    PostMessageW(dialog, WM_USER + 100, 0, 0);
    Table().DestroyWindow(button);
    EXPECT_EQ(Table().Posted().size(), 1u);
    EXPECT_EQ(DeliverPostedWindowMessages(), 1);
    EXPECT_TRUE(Owner->Pressed.empty());
    EXPECT_EQ(Owner->Messages, std::vector<UINT>{WM_USER + 100});
}

TEST_F(TCallsTest, PostedMessagesCarryNoPointersToWriteThroughLater) {
    const HWND dialog = Dialog(QStringLiteral("Text"));
    const HWND bar = Control(dialog, TControlKind::ProgressBar, QString(), WS_VISIBLE);
    {
        std::vector<char16_t> buffer(64, u'x');
        // Both messages carry a buffer address in lParam. A posted message is handled after the
        // call has returned, when the buffer may be gone, so these two may only be sent and
        // posting them is refused.
        for (UINT message : {WM_GETTEXT, WM_SETTEXT}) {
            SetLastError(0);
            EXPECT_FALSE(PostMessageW(dialog, message, 64, LPARAM(buffer.data())));
            EXPECT_EQ(GetLastError(), DWORD(ERROR_MESSAGE_SYNC_ONLY));
        }
        // This message also carries an address but may be posted. Its delivery, after the range
        // has been freed, must count as handled without writing through the pointer.
        auto range = std::make_unique<PBRANGE>();
        EXPECT_TRUE(PostMessageW(bar, PBM_GETRANGE, 1, LPARAM(range.get())));
    }  // the buffers are gone before the program takes its turn
    EXPECT_EQ(DeliverPostedWindowMessages(), 1);
    EXPECT_EQ(Text(dialog), QStringLiteral("Text"));
}

TEST_F(TCallsTest, AProgramsQueueHoldsTenThousandMessages) {
    const HWND dialog = Dialog();
    auto other = std::make_shared<TRecordingOwner>();
    Table().SetOwner(kProcessId + 1, other);
    const HWND second = Dialog(QStringLiteral("Other"), kProcessId + 1, kThreadId + 1);
    // A hung owner takes nothing from its queue, so the posts below pile up to the limit instead
    // of being drained.
    Owner->Hung = true;
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageW(dialog, WM_USER + 100, 0, 0));
    // The limit is exact: 10000 posts are accepted and the next one is refused.
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(dialog, WM_USER + 100, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    EXPECT_TRUE(PostMessageW(second, WM_USER + 100, 0, 0)) << "another program's queue is its own";
    // Only the other program's message goes out, since the owner of the full queue is still hung.
    EXPECT_EQ(DeliverPostedWindowMessages(), 1);
    Owner->Hung = false;
    EXPECT_EQ(DeliverPostedWindowMessages(), 10000);
    EXPECT_TRUE(PostMessageW(dialog, WM_USER + 100, 0, 0)) << "room again once delivered";
    // One message was posted after the queue had drained. It goes with its window, which leaves
    // nothing posted.
    Table().DestroyWindow(dialog);
    EXPECT_FALSE(Table().HasPosted());
}

// One SendMessageTimeoutW call to a hung program. Waited is how far the virtual clock has to move:
// the whole Timeout as a rule, or 0 when SMTO_ABORTIFHUNG gives up at once.
struct TSendCase {
    const char* Name;
    UINT Flags;
    UINT Timeout;
    qint64 Waited;
};

TEST_F(TCallsTest, SendsToAHungProgramTimeOutOnTheVirtualClock) {
    const HWND dialog = Dialog();
    Owner->Hung = true;
    const TSendCase cases[] = {
        {"normal", SMTO_NORMAL, 1000, 1000},
        {"blocking", SMTO_BLOCK, 5000, 5000},
        {"abort if hung", SMTO_ABORTIFHUNG, 5000, 0},
        {"blocking, abort if hung", SMTO_BLOCK | SMTO_ABORTIFHUNG, 5000, 0},
    };
    for (const TSendCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qint64 start = TestClock().Elapsed();
        // Starts nonzero to show that a timed-out send resets the result.
        DWORD_PTR result = 9;
        SetLastError(0);
        EXPECT_EQ(SendMessageTimeoutW(dialog, WM_NULL, 0, 0, c.Flags, c.Timeout, &result), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
        EXPECT_EQ(result, DWORD_PTR(0));
        EXPECT_EQ(TestClock().Elapsed() - start, c.Waited);
    }
    // SendMessageW has no timeout to run down, so with a hung owner it has to fail at once, and
    // the virtual clock must stand still.
    const qint64 start = TestClock().Elapsed();
    SetLastError(0);
    EXPECT_EQ(SendMessageW(dialog, WM_USER + 100, 0, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT)) << "no wait for ever";
    EXPECT_EQ(TestClock().Elapsed(), start);
    // None of the sends above may have reached the owner, neither during the wait nor after it.
    EXPECT_TRUE(Owner->Messages.empty());
    QString text;
    EXPECT_EQ(GetWindowTextW(dialog, &text, 64), 6) << "the text is read without asking the program";

    Owner->Hung = false;
    DWORD_PTR result = 0;
    // The owner's answer comes back through the result pointer, while the return value 1 says only
    // that the send succeeded.
    Owner->Answer = 31;
    EXPECT_EQ(SendMessageTimeoutW(dialog, WM_USER + 100, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 1);
    EXPECT_EQ(result, DWORD_PTR(31));
}

// The timer clears the hang after 300 ms, well inside the timeout of 1000. That can happen only if
// the waiting send lets timers fire. A send that just moved the clock to the end would report a
// timeout.
TEST_F(TCallsTest, AProgramThatRecoversDuringTheTimeOutAnswers) {
    const HWND dialog = Dialog();
    Owner->Hung = true;
    Owner->Answer = 5;
    TTimer recover;
    recover.SetInterval(300);
    recover.OnTimer = [&](TTimer* Sender) {
        Owner->Hung = false;
        // Stops the timer after its first tick, so it recovers the program once.
        Sender->SetEnabled(false);
    };
    recover.SetEnabled(true);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutW(dialog, WM_USER + 100, 0, 0, SMTO_NORMAL, 1000, &result), 1);
    EXPECT_EQ(result, DWORD_PTR(5));
}

TEST_F(TCallsTest, PostedMessagesWaitWhileTheProgramHangs) {
    const HWND dialog = Dialog();
    const HWND ok = Control(dialog, TControlKind::DefPushButton, QStringLiteral("OK"));
    auto other = std::make_shared<TRecordingOwner>();
    Table().SetOwner(kProcessId + 1, other);
    const HWND second = Dialog(QStringLiteral("Other"), kProcessId + 1, kThreadId + 1);
    // The two halves of a click on ok are posted around a message to the second program. The hung
    // program must hold back its own messages without blocking those of the other.
    Owner->Hung = true;
    PostMessageW(ok, WM_LBUTTONDOWN, kLeftButton, 0);
    PostMessageW(second, WM_USER + 100, 0, 0);
    PostMessageW(ok, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(DeliverPostedWindowMessages(), 1) << "only the answering program's message";
    EXPECT_EQ(other->Messages, std::vector<UINT>{WM_USER + 100});
    EXPECT_TRUE(Owner->Pressed.empty());
    EXPECT_TRUE(Table().ClickButton(ok)) << "a person's click waits in the queue too";
    Owner->Hung = false;
    // The second program's only message went out in the earlier delivery, so there is nothing left
    // for it.
    EXPECT_EQ(Table().DeliverPosted(kProcessId + 1), 0);
    // Two messages were posted by hand and two more come from ClickButton(), which makes 4. Each
    // down and up pair is one press, so ok is recorded twice.
    EXPECT_EQ(Table().DeliverPosted(kProcessId), 4);
    EXPECT_EQ(Owner->Pressed, (std::vector<HWND>{ok, ok}));
}

// A program that hangs when its button is pressed: the messages after the
// press wait, in order, until it answers again.
class THangingOwner : public TRecordingOwner {
public:
    // The press is recorded before the hang begins, so it counts as seen. Hung changes in the
    // middle of a delivery, so the delivery loop has to look at it again before each message and
    // not just once at the start.
    void ButtonPressed(HWND Button) override {
        TRecordingOwner::ButtonPressed(Button);
        Hung = true;
    }
};

TEST_F(TCallsTest, AProgramThatHangsOnAPressKeepsItsLaterMessages) {
    auto hanging = std::make_shared<THangingOwner>();
    Table().SetOwner(kProcessId, hanging);
    const HWND dialog = Dialog();
    const HWND ok = Control(dialog, TControlKind::DefPushButton, QStringLiteral("OK"));
    PostClick(ok);
    PostMessageW(dialog, WM_USER + 1, 0, 0);
    PostMessageW(dialog, WM_USER + 2, 0, 0);
    EXPECT_EQ(DeliverPostedWindowMessages(), 0);
    // Clearing the flag delivers nothing by itself. The next delivery picks up the two waiting
    // messages in the order they were posted.
    hanging->Hung = false;
    EXPECT_EQ(DeliverPostedWindowMessages(), 2);
    EXPECT_EQ(hanging->Messages, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

// Notes the process id from each call the table makes to it: MessagePosted() for posts and
// BeforeSend() for sends. Keeping two lists shows that neither kind is reported as the other.
class TRecordingScheduler : public TWindowScheduler {
public:
    std::vector<DWORD> Posted, Sent;
    void MessagePosted(DWORD ProcessId) override { Posted.push_back(ProcessId); }
    void BeforeSend(DWORD ProcessId) override { Sent.push_back(ProcessId); }
};

TEST_F(TCallsTest, TheSchedulerHearsOfPostsAndSends) {
    TRecordingScheduler scheduler;
    Table().SetScheduler(&scheduler);
    const HWND dialog = Dialog();
    PostMessageW(dialog, WM_NULL, 0, 0);
    SendMessageW(dialog, WM_NULL, 0, 0);
    DWORD_PTR result;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_BLOCK, 100, &result);
    // The table holds the address of a local object, so it has to be taken back before scheduler
    // goes out of scope.
    Table().SetScheduler(nullptr);
    EXPECT_EQ(scheduler.Posted, std::vector<DWORD>{kProcessId});
    // Both SendMessageW and SendMessageTimeoutW are announced, one entry each, and neither adds to
    // the posts.
    EXPECT_EQ(scheduler.Sent, (std::vector<DWORD>{kProcessId, kProcessId}));
}

TEST_F(TCallsTest, TheFocusIsSeenThroughAttachedInput) {
    const HWND dialog = Dialog();
    const HWND next = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    Table().SetFocus(next);
    const DWORD self = GetCurrentThreadId();
    EXPECT_EQ(GetFocus(), HWND(0)) << "another thread's focus is not seen";
    // GetFocus() answers for the calling thread. Attaching joins this thread's input to the
    // dialog's thread, and only while they are joined does it see that thread's focus.
    EXPECT_TRUE(AttachThreadInput(self, kThreadId, true));
    EXPECT_EQ(GetFocus(), next);
    EXPECT_TRUE(AttachThreadInput(self, kThreadId, false));
    EXPECT_EQ(GetFocus(), HWND(0));
    // A thread can't be attached to itself, and 0 is no thread on either side. The last row
    // detaches a pair that was already detached above.
    const struct {
        DWORD Attach, To;
        BOOL Join;
    } refused[] = {{self, self, true}, {0, kThreadId, true}, {self, 0, true}, {self, kThreadId, false}};
    for (const auto& r : refused) {
        SetLastError(0);
        EXPECT_FALSE(AttachThreadInput(r.Attach, r.To, r.Join));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    Table().DestroyWindow(next);
    EXPECT_EQ(Table().ThreadFocus(kThreadId), HWND(0)) << "a dead window loses the focus";
}

TEST_F(TCallsTest, ForegroundActiveAndPlace) {
    const HWND a = Dialog(QStringLiteral("A"));
    // The rectangle is relative to the parent, while GetWindowRect() below gives screen
    // coordinates.
    const HWND button =
        Control(a, TControlKind::PushButton, QStringLiteral("OK"), WS_VISIBLE, RECT{10, 20, 85, 43});
    const HWND b = Dialog(QStringLiteral("B"));
    EXPECT_TRUE(SetForegroundWindow(button)) << "a child brings its top-level window";
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(TopLevel().front(), a);
    // The return value is the window that was active before. That is a, since bringing its button
    // to the foreground also made a active.
    EXPECT_EQ(SetActiveWindow(b), a);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(TopLevel().front(), b);
    RECT rect;
    EXPECT_TRUE(GetWindowRect(button, &rect));
    // The dialog stands at 100, 100, so the button's 10, 20 and 85 become 110, 120 and 185.
    EXPECT_EQ(rect.left, 110);
    EXPECT_EQ(rect.top, 120);
    EXPECT_EQ(rect.right, 185);
    // SWP_NOSIZE makes the call ignore the zero width and height, so only the corner moves: the
    // width of 497 stays and the right edge lands at 502. The same call hides the window.
    EXPECT_TRUE(SetWindowPos(a, HWND_TOP, 5, 6, 0, 0, SWP_NOSIZE | SWP_HIDEWINDOW));
    EXPECT_TRUE(GetWindowRect(a, &rect));
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.right, 5 + 497);
    EXPECT_FALSE(IsWindowVisible(a));
    // The reverse case: SWP_NOMOVE ignores the position, the size becomes 300 by 200 and the
    // window is shown again.
    EXPECT_TRUE(SetWindowPos(a, HWND_TOP, 0, 0, 300, 200, SWP_NOMOVE | SWP_SHOWWINDOW));
    EXPECT_TRUE(GetWindowRect(a, &rect));
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 200);
    EXPECT_TRUE(IsWindowVisible(a));
    Table().DestroyWindow(a);
    // b is still alive, but it does not inherit the foreground when a is destroyed.
    EXPECT_EQ(GetForegroundWindow(), HWND(0));
}

TEST_F(TCallsTest, TheCursorIsTheTablesOwnAndStaysOnTheScreen) {
    // The screen is 1920 by 1080, so positions are held to 0..1919 and 0..1079. -50 becomes 0,
    // 5000 becomes the last pixel on each axis, and 1919 stays as it is.
    const struct {
        int X, Y, WantX, WantY;
    } moves[] = {{10, 20, 10, 20}, {-50, 5, 0, 5}, {5000, 5000, 1919, 1079}, {1919, 0, 1919, 0}};
    for (const auto& m : moves) {
        EXPECT_TRUE(SetCursorPos(m.X, m.Y));
        POINT point;
        EXPECT_TRUE(GetCursorPos(&point));
        EXPECT_EQ(point.x, m.WantX);
        EXPECT_EQ(point.y, m.WantY);
    }
    EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST_F(TCallsTest, TheProgramsOwnVisibleWindowsAreListedAndIgnoreMessages) {
    auto form = std::make_unique<QWidget>();
    form->setWindowTitle(QStringLiteral("Own form"));
    form->resize(200, 100);
    // Never shown in this test, so it must not turn up in any of the listings below.
    QWidget hiddenForm;
    hiddenForm.setWindowTitle(QStringLiteral("Hidden form"));
    QWidget view;
    view.setProperty("vexloWindowTableView", true);
    view.show();
    const HWND standIn = Dialog(QStringLiteral("Stand-in"));
    EXPECT_EQ(TopLevel(), std::vector<HWND>{standIn}) << "not shown yet";
    form->show();
    const std::vector<HWND> listed = TopLevel();
    ASSERT_EQ(listed.size(), 2u);
    const HWND own = listed.front() == standIn ? listed.back() : listed.front();
    DWORD processId = 0;
    EXPECT_EQ(GetWindowThreadProcessId(own, &processId), MainThreadId());
    EXPECT_EQ(processId, GetCurrentProcessId());
    EXPECT_EQ(Text(own), QStringLiteral("Own form"));
    QString name;
    GetClassNameW(own, &name, 260);
    EXPECT_EQ(name, QStringLiteral("QWidget"));
    EXPECT_TRUE(IsWindowVisible(own));
    EXPECT_TRUE(IsWindowEnabled(own));
    // Posting reports success but queues nothing, and sending returns 0, so a WM_CLOSE can't close
    // the program's own form.
    EXPECT_TRUE(PostMessageW(own, WM_CLOSE, 0, 0));
    EXPECT_FALSE(Table().HasPosted());
    EXPECT_EQ(SendMessageW(own, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(form->isVisible()) << "nothing happens to it";
    // The table must also refuse to destroy a window that it only lists.
    EXPECT_FALSE(Table().DestroyWindow(own));
    EXPECT_EQ(TopLevel(), listed) << "the same handle while it lives";
    form.reset();
    EXPECT_EQ(TopLevel(), std::vector<HWND>{standIn});
    EXPECT_FALSE(IsWindow(own)) << "a closed form's handle is dead";
}

TEST_F(TCallsTest, AFormKeepsItsHandleFromTheFirstAskToItsEnd) {
    auto form = std::make_unique<QWidget>();
    form->setWindowTitle(QStringLiteral("Wizard"));
    // The form gets its handle at the first ask, while it is still hidden. The handle is valid
    // from then on, although the form is neither visible nor listed.
    const HWND handle = WindowHandleOf(form.get());
    ASSERT_NE(handle, HWND(0));
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_TRUE(TopLevel().empty()) << "a hidden form is not listed";
    form->show();
    EXPECT_EQ(TopLevel(), std::vector<HWND>{handle}) << "listed under the handle it was given";
    EXPECT_EQ(WindowHandleOf(form.get()), handle);
    auto* child = new QWidget(form.get());  // owned by the form
    EXPECT_EQ(WindowHandleOf(child), HWND(0)) << "a control of a form is no window here";
    EXPECT_EQ(WindowHandleOf(nullptr), HWND(0));
    form.reset();
    // The result is dropped. The walk is made only so that the handle is checked after a listing
    // without the form.
    TopLevel();
    EXPECT_FALSE(IsWindow(handle));
}

TEST_F(TCallsTest, ADialogOpensWithItsFirstTabStopFocused) {
    const HWND dialog = Dialog();
    // This button has WS_TABSTOP but not WS_VISIBLE, so it is passed over. The static text after
    // it is visible but no tab stop, and the check box inside page is disabled. The search has to
    // go down into page, where the radio button is the first control that qualifies.
    Control(dialog, TControlKind::PushButton, QString(), WS_TABSTOP);
    Control(dialog, TControlKind::Static, QStringLiteral("Welcome"), WS_VISIBLE);
    const HWND page = Control(dialog, TControlKind::Window, QString(), WS_VISIBLE);
    Control(page, TControlKind::CheckBox, QStringLiteral("Off"), WS_VISIBLE | WS_TABSTOP | WS_DISABLED);
    const HWND radio = Control(page, TControlKind::RadioButton, QStringLiteral("Automatic"));
    Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    EXPECT_EQ(Table().ThreadFocus(kThreadId), HWND(0)) << "no focus before the dialog manager gives it";
    EXPECT_EQ(Table().FocusFirstTabStop(dialog), radio);
    EXPECT_EQ(Table().ThreadFocus(kThreadId), radio);
    const HWND empty = Dialog(QStringLiteral("Empty"));
    // With no tab stop to find, the call returns 0 and leaves the thread's focus where it was, on
    // radio.
    EXPECT_EQ(Table().FocusFirstTabStop(empty), HWND(0));
    EXPECT_EQ(Table().ThreadFocus(kThreadId), radio);
}

TEST_F(TCallsTest, OtherThreadsReadWhileTheMainThreadChangesTheTable) {
    const HWND dialog = Dialog(QStringLiteral("Busy"));
    std::atomic<bool> stop{false};
    // Counts the reader's finished passes. The main thread waits for three before it stops the
    // reader, so a thread that starts late still does some reading.
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            QString text;
            GetWindowTextW(dialog, &text, 64);
            EnumChildWindows(
                dialog,
                [&](HWND Window, LPARAM) {
                    // The button may be destroyed between the walk and these reads, so their
                    // results are not checked. What matters is that the calls cope with a window
                    // vanishing under them.
                    QString child;
                    GetWindowTextW(Window, &child, 64);
                    IsWindowVisible(Window);
                    return BOOL(true);
                },
                0);
            ++reads;
        }
    });
    // Each pass adds a child, changes the title and removes the child, so the reader can meet the
    // table at any of these steps.
    for (int i = 0; i < 200; ++i) {
        const HWND button = Control(dialog, TControlKind::PushButton, QString::number(i));
        Table().SetText(dialog, QString::number(i));
        Table().DestroyWindow(button);
    }
    while (reads.load() < 3) std::this_thread::yield();
    stop = true;
    // The reader uses locals of this test by reference, so it has to end before they do. The final
    // title is the one from the last pass, i = 199.
    reader.join();
    EXPECT_EQ(Text(dialog), QStringLiteral("199"));
}

}  // namespace
