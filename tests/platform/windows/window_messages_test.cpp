// The message rules of the controls and the dialog manager, as a program
// driving another program's dialog meets them.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "platform/last_error.h"
#include "platform/threads.h"
#include "window_fixtures.h"

namespace {

using TMessagesTest = TWindowTableTest;

// One row of the click table: a control of the given kind inside a nested page. The rows leave
// WS_TABSTOP out of both styles, so a click is shown not to depend on it. A style of 0 stands for
// a hidden window, since WS_VISIBLE is missing.
struct TClickCase {
    const char* Name;
    TControlKind Kind;
    DWORD Style;        // the button's own style
    DWORD ParentStyle;  // the nested page dialog's style
    bool Pressed;
};

// The control is a grandchild of the dialog, so a row can hide or disable the page while the
// control's own style stays good. The "button of a hidden page" row has a visible, enabled button
// and still expects no press, which proves that the parents' state counts too.
TEST_F(TMessagesTest, APostedClickPressesOnlyAnEnabledVisibleButtonUnderEnabledVisibleParents) {
    const TClickCase cases[] = {
        {"push button", TControlKind::PushButton, WS_VISIBLE, WS_VISIBLE, true},
        {"default push button", TControlKind::DefPushButton, WS_VISIBLE, WS_VISIBLE, true},
        {"radio button", TControlKind::RadioButton, WS_VISIBLE, WS_VISIBLE, true},
        {"check box", TControlKind::CheckBox, WS_VISIBLE, WS_VISIBLE, true},
        {"disabled button", TControlKind::PushButton, WS_VISIBLE | WS_DISABLED, WS_VISIBLE, false},
        {"hidden button", TControlKind::PushButton, 0, WS_VISIBLE, false},
        {"button of a hidden page", TControlKind::PushButton, WS_VISIBLE, 0, false},
        {"button of a disabled page", TControlKind::PushButton, WS_VISIBLE, WS_VISIBLE | WS_DISABLED, false},
        {"group box", TControlKind::GroupBox, WS_VISIBLE, WS_VISIBLE, false},
        {"static", TControlKind::Static, WS_VISIBLE, WS_VISIBLE, false},
    };
    for (const TClickCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One owner serves all rows and its lists only grow, so without this a row would also see
        // the presses of the rows before it.
        Owner->Pressed.clear();
        const HWND dialog = Dialog();
        const HWND page = Control(dialog, TControlKind::Window, QString(), c.ParentStyle);
        const HWND button = Control(page, c.Kind, QStringLiteral("&Next >"), c.Style);
        PostClick(button);
        // Comparing the whole list, not just looking for the button, also fails when one click is
        // reported twice, as both a press and a release.
        EXPECT_EQ(Owner->Pressed, c.Pressed ? std::vector<HWND>{button} : std::vector<HWND>{});
        Table().DestroyWindow(dialog);
    }
}

// The press and the release are delivered in separate turns here, so the button has to remember
// the press from one delivery to the next.
TEST_F(TMessagesTest, AClickNeedsThePressAndTheReleaseAndWaitsForTheProgramsTurn) {
    const HWND dialog = Dialog();
    const HWND button = Control(dialog, TControlKind::PushButton, QStringLiteral("OK"));
    // Delivered before any press, this release must neither press the button nor count towards the
    // click that follows.
    ASSERT_TRUE(PostMessageW(button, WM_LBUTTONUP, 0, 0));
    DeliverPostedWindowMessages();
    EXPECT_TRUE(Owner->Pressed.empty()) << "a release without a press";
    ASSERT_TRUE(PostMessageW(button, WM_LBUTTONDOWN, kLeftButton, 0));
    DeliverPostedWindowMessages();
    EXPECT_TRUE(Owner->Pressed.empty()) << "a press without a release";
    ASSERT_TRUE(PostMessageW(button, WM_LBUTTONUP, 0, 0));
    EXPECT_TRUE(Owner->Pressed.empty()) << "posted, not yet delivered";
    EXPECT_TRUE(Table().HasPosted(kProcessId));
    // The count is 1 because the earlier deliveries emptied the queue and only the last release is
    // waiting. It is this delivery, not the posting, that reports the press.
    EXPECT_EQ(DeliverPostedWindowMessages(), 1);
    EXPECT_EQ(Owner->Pressed, std::vector<HWND>{button});
    EXPECT_FALSE(Table().HasPosted());
}

// The press arrives while the button is enabled, so the state that decides is the one at the
// release.
TEST_F(TMessagesTest, AButtonDisabledBetweenPressAndReleaseIsNotPressed) {
    const HWND dialog = Dialog();
    const HWND button = Control(dialog, TControlKind::PushButton, QStringLiteral("OK"));
    PostMessageW(button, WM_LBUTTONDOWN, kLeftButton, 0);
    // Has to run before the button is disabled; otherwise both messages would meet a disabled
    // button and the test would repeat a row of the click table.
    DeliverPostedWindowMessages();
    Table().EnableWindow(button, false);
    PostMessageW(button, WM_LBUTTONUP, 0, 0);
    DeliverPostedWindowMessages();
    EXPECT_TRUE(Owner->Pressed.empty());
}

// Focus and Pressed index the same button list, while DefaultStyle goes to entry 1 alone. Focus 3
// with Pressed 1 reads: the check box has the focus, yet Return presses "&Next >".
struct TReturnCase {
    const char* Name;
    int Focus;  // index into the buttons below, -1 for none
    DWORD DefaultStyle;
    int Pressed;  // index, -1 for none (Return goes to the program)
};

// The order of choice is the focused button if it is an enabled push button, then the default
// button if it is enabled and visible, then the program itself through ReturnPressed. A disabled
// default does not matter while another push button has the focus, as the last row shows with
// button 0.
TEST_F(TMessagesTest, ReturnPressesTheFocusedPushButtonElseTheDefaultOne) {
    // 0 "< &Back" push, 1 "&Next >" default push, 2 "Cancel" push, 3 check box, 4 disabled push
    const TReturnCase cases[] = {
        {"no focus: the default button", -1, WS_VISIBLE, 1},
        {"focus on a push button: that one", 2, WS_VISIBLE, 2},
        {"focus on the default button", 1, WS_VISIBLE, 1},
        {"focus on a check box: the default button", 3, WS_VISIBLE, 1},
        {"focus on a disabled push button: the default button", 4, WS_VISIBLE, 1},
        {"no focus, default disabled: nothing to press", -1, WS_VISIBLE | WS_DISABLED, -1},
        {"no focus, default hidden: nothing to press", -1, 0, -1},
        {"focus on a push button, default disabled: the focused one", 0, WS_VISIBLE | WS_DISABLED, 0},
    };
    for (const TReturnCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Owner->Pressed.clear();
        Owner->Returns.clear();
        const HWND dialog = Dialog();
        // Holds the check box, so the row with Focus 3 puts the focus one level down and Return
        // must still find the default button among the dialog's direct children.
        const HWND page = Control(dialog, TControlKind::Window, QString(), WS_VISIBLE);
        const std::vector<HWND> buttons = {
            Control(dialog, TControlKind::PushButton, QStringLiteral("< &Back")),
            Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"),
                    c.DefaultStyle | WS_TABSTOP),
            Control(dialog, TControlKind::PushButton, QStringLiteral("Cancel")),
            Control(page, TControlKind::CheckBox, QStringLiteral("Keep settings")),
            Control(dialog, TControlKind::PushButton, QStringLiteral("Help"), WS_VISIBLE | WS_DISABLED),
        };
        // The test for -1 keeps the cast to an unsigned index from turning it into a huge one, and
        // leaves the focus unset for the "no focus" rows.
        if (c.Focus >= 0) Table().SetFocus(buttons[std::size_t(c.Focus)]);
        // Posted to the dialog, not to the focused button, so the button to press has to be found
        // from the thread's focus.
        ASSERT_TRUE(PostMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0));
        DeliverPostedWindowMessages();
        // Return is reported in one way or the other: a pressed button leaves Returns empty, and
        // with nothing to press the dialog's own handle is recorded once.
        if (c.Pressed >= 0) {
            EXPECT_EQ(Owner->Pressed, std::vector<HWND>{buttons[std::size_t(c.Pressed)]});
            EXPECT_TRUE(Owner->Returns.empty());
        } else {
            EXPECT_TRUE(Owner->Pressed.empty());
            EXPECT_EQ(Owner->Returns, std::vector<HWND>{dialog});
        }
        // The rows share one thread and so one focus. Without removing the dialog, a focus set in
        // the fifth row could carry over to the sixth, which expects none.
        Table().DestroyWindow(dialog);
    }
}

// The button that receives the message merely leads to its dialog. No focus is set, so the choice
// falls to the default button and not to the receiver.
TEST_F(TMessagesTest, ReturnPostedToAButtonActsInItsDialog) {
    const HWND dialog = Dialog();
    const HWND back = Control(dialog, TControlKind::PushButton, QStringLiteral("< &Back"));
    const HWND next = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    PostMessageW(back, WM_KEYDOWN, VK_RETURN, 0);
    DeliverPostedWindowMessages();
    EXPECT_EQ(Owner->Pressed, std::vector<HWND>{next})
        << "a button without the focus is not pressed by Return";
}

// The two buttons swap roles after they are built, so the kind they were created with would give
// the wrong answer, "&Next >".
TEST_F(TMessagesTest, TheDefaultFollowsTheStyleWord) {
    const HWND dialog = Dialog();
    const HWND next = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    const HWND cancel = Control(dialog, TControlKind::PushButton, QStringLiteral("Cancel"));
    // The mask limits the change to the button type bits, so WS_VISIBLE and WS_TABSTOP stay and
    // the button can still be pressed.
    Table().ChangeStyle(next, BS_PUSHBUTTON, BS_TYPEMASK);
    Table().ChangeStyle(cancel, BS_DEFPUSHBUTTON, BS_TYPEMASK);
    SendMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Owner->Pressed, std::vector<HWND>{cancel});
    // DM_GETDEFID packs two words: the id of the default button in the low one and the DC_HASDEFID
    // mark in the high one. The mark is what tells a default button whose id is 0 from no default
    // button at all.
    EXPECT_EQ(LOWORD(std::uintptr_t(SendMessageW(dialog, DM_GETDEFID, 0, 0))), 0);
    EXPECT_EQ(HIWORD(std::uintptr_t(SendMessageW(dialog, DM_GETDEFID, 0, 0))), 0x534B);
}

// Of the windows built here, four are stops: back, radio, next and cancel. The others each lack
// something: visibility, the tab stop style or being enabled, or, for the page, being a control
// rather than a container.
TEST_F(TMessagesTest, NextDialogControlWalksTheEnabledVisibleTabStopsInOrderAcrossNestedPages) {
    const HWND dialog = Dialog();
    // Passing WS_TABSTOP alone drops the default WS_VISIBLE, so this first child is hidden and the
    // walk has to begin at the one after it.
    const HWND hiddenButton = Control(dialog, TControlKind::PushButton, QString(), WS_TABSTOP);
    const HWND back = Control(dialog, TControlKind::PushButton, QStringLiteral("< &Back"));
    // The page carries WS_TABSTOP itself but does not appear in the expected walk; its children
    // take its place in the order, between back and next.
    const HWND page = Control(dialog, TControlKind::Window, QString(), WS_VISIBLE | WS_TABSTOP);
    const HWND radio = Control(page, TControlKind::RadioButton, QStringLiteral("Automatic"),
                               WS_VISIBLE | WS_TABSTOP | WS_GROUP);
    const HWND label = Control(page, TControlKind::Static, QStringLiteral("Choose"), WS_VISIBLE);
    const HWND disabled =
        Control(page, TControlKind::CheckBox, QStringLiteral("Off"), WS_VISIBLE | WS_TABSTOP | WS_DISABLED);
    const HWND next = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    const HWND cancel = Control(dialog, TControlKind::PushButton, QStringLiteral("Cancel"));
    (void)hiddenButton, (void)label, (void)disabled;

    const DWORD self = GetCurrentThreadId();
    // GetFocus answers for the calling thread. Attaching its input to the dialog's thread lets the
    // test read the focus that the dialog moves.
    ASSERT_TRUE(AttachThreadInput(self, kThreadId, true));
    std::vector<HWND> walk;
    // Five steps over four stops: the first goes from no focus to the first stop, and the fifth
    // shows the wrap from cancel to back.
    for (int i = 0; i < 5; ++i) {
        PostMessageW(dialog, WM_NEXTDLGCTL, 0, 0);
        DeliverPostedWindowMessages();
        walk.push_back(GetFocus());
    }
    EXPECT_EQ(walk, (std::vector<HWND>{back, radio, next, cancel, back})) << "it wraps round";
    // The walk ended on back, the first stop, so one step backwards wraps to cancel, the last.
    PostMessageW(dialog, WM_NEXTDLGCTL, 1, 0);
    DeliverPostedWindowMessages();
    EXPECT_EQ(GetFocus(), cancel) << "a non-zero wParam walks backwards";
    // lParam decides how wParam is read: zero makes it a direction, non-zero makes it the handle
    // of the control to focus.
    PostMessageW(dialog, WM_NEXTDLGCTL, WPARAM(radio), 1);
    DeliverPostedWindowMessages();
    EXPECT_EQ(GetFocus(), radio) << "a handle with a non-zero lParam is focused itself";
    // The label lies inside the page after the radio button. The search goes on from that place,
    // passes the disabled check box, leaves the page and reaches next.
    Table().SetFocus(label);
    PostMessageW(dialog, WM_NEXTDLGCTL, 0, 0);
    DeliverPostedWindowMessages();
    EXPECT_EQ(GetFocus(), next) << "from a control that is no tab stop to the next one after it";
    // Undoes the attachment, so that the test thread does not go on sharing its input state with
    // the dialog's thread in later tests.
    ASSERT_TRUE(AttachThreadInput(self, kThreadId, false));
}

// The first round moves from no focus to the button; the other two wrap all the way round past the
// static text and land on the same button again.
TEST_F(TMessagesTest, ADialogWithOneTabStopKeepsItsFocusThere) {
    const HWND dialog = Dialog();
    const HWND close = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Close"));
    Control(dialog, TControlKind::Static, QStringLiteral("Done"), WS_VISIBLE);
    for (int i = 0; i < 3; ++i) {
        PostMessageW(dialog, WM_NEXTDLGCTL, 0, 0);
        DeliverPostedWindowMessages();
        EXPECT_EQ(Table().ThreadFocus(kThreadId), close);
    }
}

// With no stop to find, the search has to end by itself and leave the thread's focus at null.
TEST_F(TMessagesTest, ADialogWithoutTabStopsLeavesTheFocusAlone) {
    const HWND dialog = Dialog();
    Control(dialog, TControlKind::Static, QStringLiteral("Working"), WS_VISIBLE);
    SendMessageW(dialog, WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(Table().ThreadFocus(kThreadId), HWND(0));
}

// A program driving a dialog can learn from these bits what a control is. A check box is a plain
// button with no further bit, a group box counts as static, and bars and nested windows answer 0.
TEST_F(TMessagesTest, TheDialogCodeTellsTheKindOfControl) {
    const HWND dialog = Dialog();
    const struct {
        TControlKind Kind;
        LRESULT Code;
    } cases[] = {
        {TControlKind::PushButton, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {TControlKind::DefPushButton, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {TControlKind::RadioButton, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {TControlKind::CheckBox, DLGC_BUTTON},
        {TControlKind::GroupBox, DLGC_STATIC},
        {TControlKind::Static, DLGC_STATIC},
        {TControlKind::ProgressBar, 0},
        {TControlKind::Window, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Kind));
        const HWND control = Control(dialog, c.Kind, QStringLiteral("x"));
        const LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
        EXPECT_EQ(code, c.Code);
        // Checks the radio bit by itself, as a caller would test it, so no other kind may have
        // that bit among its flags.
        EXPECT_EQ((code & DLGC_RADIOBUTTON) != 0, c.Kind == TControlKind::RadioButton);
    }
}

// WS_GROUP starts a new group that runs up to the next control with that style. The five controls
// thus form three groups: a1 with a2, b1 with b2, and the check box alone.
TEST_F(TMessagesTest, RadioGroupsAndCheckBoxes) {
    const HWND dialog = Dialog();
    const HWND a1 = Control(dialog, TControlKind::RadioButton, QStringLiteral("Automatic"),
                            WS_VISIBLE | WS_TABSTOP | WS_GROUP);
    const HWND a2 = Control(dialog, TControlKind::RadioButton, QStringLiteral("Manual"), WS_VISIBLE);
    const HWND b1 =
        Control(dialog, TControlKind::RadioButton, QStringLiteral("Now"), WS_VISIBLE | WS_TABSTOP | WS_GROUP);
    const HWND b2 = Control(dialog, TControlKind::RadioButton, QStringLiteral("Later"), WS_VISIBLE);
    // Its WS_GROUP also ends the second radio group.
    const HWND check =
        Control(dialog, TControlKind::CheckBox, QStringLiteral("Keep"), WS_VISIBLE | WS_TABSTOP | WS_GROUP);
    const auto checked = [](HWND h) { return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; };

    // One choice is made in each radio group first, so the later click on a2 can show that it
    // clears a1 and leaves b2 alone.
    PostClick(a1);
    PostClick(b2);
    EXPECT_TRUE(checked(a1));
    EXPECT_TRUE(checked(b2));
    PostClick(a2);
    EXPECT_FALSE(checked(a1)) << "the group's other button is cleared";
    EXPECT_TRUE(checked(a2));
    EXPECT_TRUE(checked(b2)) << "the next group keeps its choice";
    EXPECT_FALSE(checked(b1));
    PostClick(check);
    EXPECT_TRUE(checked(check));
    PostClick(check);
    EXPECT_FALSE(checked(check)) << "a check box toggles";
    // Each click is reported, in order, including the second one on the check box that turned it
    // off.
    EXPECT_EQ(Owner->Pressed, (std::vector<HWND>{a1, b2, a2, check, check}));

    // Leaves b1 and b2 checked together for a moment, which is the state the table's own check
    // then has to put right.
    SendMessageW(b1, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(checked(b1));
    EXPECT_TRUE(checked(b2)) << "BM_SETCHECK sets only the one button, as Windows' does";
    // b1 is checked already, so the call must clear the rest of the group even when the button
    // itself does not change.
    Table().SetChecked(b1, true);
    EXPECT_FALSE(checked(b2)) << "the table's own check clears the group";
}

// One message sent to a new bar, followed by the range and position expected afterwards.
// PBM_SETRANGE packs both limits into lParam, while PBM_SETRANGE32 takes the low one in wParam and
// the high one in lParam.
struct TProgressCase {
    const char* Name;
    UINT Msg;
    WPARAM wParam;
    LPARAM lParam;
    int Low, High, Position;
};

// A bar starts with the range 0 to 100. Positions outside are held at the nearer end, so 250
// becomes 100 and -5 becomes 0, and a new range pulls the position along: 0 becomes 50 under 50 to
// 60. A step past the end starts again at the low limit instead.
TEST_F(TMessagesTest, ProgressBarsKeepTheirPositionWithinTheirRange) {
    const TProgressCase cases[] = {
        {"set position", PBM_SETPOS, 40, 0, 0, 100, 40},
        {"position above the range", PBM_SETPOS, 250, 0, 0, 100, 100},
        {"position below the range", PBM_SETPOS, WPARAM(-5), 0, 0, 100, 0},
        {"16-bit range", PBM_SETRANGE, 0, MAKELPARAM(10, 30000), 10, 30000, 10},
        {"32-bit range", PBM_SETRANGE32, 0, 70000, 0, 70000, 0},
        {"range moving over the position", PBM_SETRANGE32, 50, 60, 50, 60, 50},
        {"delta", PBM_DELTAPOS, 15, 0, 0, 100, 15},
        {"step past the end wraps to the start", PBM_STEPIT, 0, 0, 0, 100, 0},
    };
    for (const TProgressCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const HWND dialog = Dialog();
        TNewWindow wanted;
        wanted.Parent = dialog;
        wanted.Kind = TControlKind::ProgressBar;
        // The row's name picks the start: 95 if it contains "wraps", otherwise 0. From 95 the
        // default step of 10 reaches 105, beyond 100, and so wraps to 0; from 0 it would just give
        // 10. Renaming that row therefore changes what it tests.
        wanted.Position = std::string_view(c.Name).find("wraps") != std::string_view::npos ? 95 : 0;
        const HWND bar = Table().CreateWindow(wanted);
        SendMessageW(bar, c.Msg, c.wParam, c.lParam);
        PBRANGE range;
        // wParam chooses which limit is returned, true for the low and false for the high one. The
        // structure passed in lParam receives both, and a zero lParam asks for the return value
        // alone.
        EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, true, LPARAM(&range)), c.Low);
        EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, false, 0), c.High);
        EXPECT_EQ(range.iLow, c.Low);
        EXPECT_EQ(range.iHigh, c.High);
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), c.Position);
        Table().DestroyWindow(dialog);
    }
}

// Each setter answers with the value it replaces, so the expected answers also reveal the
// defaults: position 0, range 0 to 100 and step 10.
TEST_F(TMessagesTest, ProgressAnswersComeBackAsTheOldValues) {
    const HWND dialog = Dialog();
    const HWND bar = Control(dialog, TControlKind::ProgressBar, QString(), WS_VISIBLE);
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 30, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 60, 0), 30);
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 200)), MAKELPARAM(0, 100));
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 25, 0), 10);
    // The answer is the position before the step, 60; the step of 25 then brings the bar to 85.
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 60);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 85);
    // 150 fits only because the range was widened to 200 above; under the first range it would
    // have been held at 100.
    Table().SetProgressPosition(bar, 150);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 150);
    EXPECT_TRUE(Owner->Messages.empty()) << "the bar answers these itself";
    // The dialog does not handle this message, so it goes to the owner, whose Answer is 0 by
    // default. The recorded message shows where that zero came from.
    EXPECT_EQ(SendMessageW(dialog, PBM_GETPOS, 0, 0), 0) << "a dialog is no progress bar";
    EXPECT_EQ(Owner->Messages, std::vector<UINT>{PBM_GETPOS});
}

// Lengths count characters without the terminating null, while the size given to WM_GETTEXT
// includes it. The 18-character caption read into 8 places therefore gives 7 characters and a
// null.
TEST_F(TMessagesTest, TextMessages) {
    const HWND dialog = Dialog(QStringLiteral("AcmeNote Uninstall"));
    // Filled with a visible letter, so the following comparison holds only if the null was really
    // written into the last place.
    char16_t buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(SendMessageW(dialog, WM_GETTEXT, 8, LPARAM(buffer)), 7);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("AcmeNot"));
    EXPECT_EQ(SendMessageW(dialog, WM_GETTEXT, 0, LPARAM(buffer)), 0);
    EXPECT_EQ(SendMessageW(dialog, WM_GETTEXTLENGTH, 0, 0), 18);
    // The trailing space must survive being set and read back, since it is all that differs from
    // the first caption.
    const char16_t caption[] = u"AcmeNote Uninstall ";
    EXPECT_EQ(SendMessageW(dialog, WM_SETTEXT, 0, LPARAM(caption)), 1);
    EXPECT_EQ(Text(dialog), QStringLiteral("AcmeNote Uninstall "));
    EXPECT_EQ(SendMessageW(dialog, WM_NULL, 0, 0), 0);
    EXPECT_TRUE(Owner->Messages.empty());
}

TEST_F(TMessagesTest, CloseGoesToTheProgramWhichMayIgnoreIt) {
    const HWND finish = Dialog(QStringLiteral("AcmeNote Uninstall "));
    // A sent WM_CLOSE and a posted SC_CLOSE both end in CloseRequested, which is why the same
    // handle is expected twice.
    SendMessageW(finish, WM_CLOSE, 0, 0);
    PostMessageW(finish, WM_SYSCOMMAND, SC_CLOSE, 0);
    DeliverPostedWindowMessages();
    EXPECT_EQ(Owner->Closes, (std::vector<HWND>{finish, finish}));
    EXPECT_TRUE(IsWindow(finish)) << "the program ignored it";

    // A window whose program has no owner closes as DefWindowProc closes it.
    Table().SetOwner(kProcessId, nullptr);
    const HWND plain = Dialog(QStringLiteral("Plain"));
    Control(plain, TControlKind::PushButton, QStringLiteral("OK"));
    // With no owner to ask, the close destroys the window before SendMessageW returns, so no
    // delivery is needed.
    SendMessageW(plain, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(plain));
}

// The owner's answer travels back through a sent message. Escape shows that a key other than
// Return or Tab is passed on as an ordinary WM_KEYDOWN.
TEST_F(TMessagesTest, OtherMessagesReachTheProgram) {
    const HWND dialog = Dialog();
    Owner->Answer = 77;
    EXPECT_EQ(SendMessageW(dialog, WM_USER + 50, 1, 2), 77);
    PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    DeliverPostedWindowMessages();
    EXPECT_EQ(Owner->Messages, (std::vector<UINT>{WM_USER + 50, WM_KEYDOWN}));
}

TEST_F(TMessagesTest, TabAndButtonClickMessagesActAsTheDialogManagersOwn) {
    const HWND dialog = Dialog();
    const HWND back = Control(dialog, TControlKind::PushButton, QStringLiteral("< &Back"));
    const HWND next = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    const HWND off = Control(dialog, TControlKind::PushButton, QStringLiteral("Off"),
                             WS_VISIBLE | WS_TABSTOP | WS_DISABLED);
    // Starts the walk at a known stop: Tab then goes to next, and the later BM_CLICK on back has a
    // focus to take away.
    Table().SetFocus(back);
    SendMessageW(dialog, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(Table().ThreadFocus(kThreadId), next) << "Tab walks as WM_NEXTDLGCTL does";
    SendMessageW(off, BM_CLICK, 0, 0);
    SendMessageW(back, BM_CLICK, 0, 0);
    EXPECT_EQ(Owner->Pressed, std::vector<HWND>{back}) << "BM_CLICK presses only an enabled button";
    EXPECT_EQ(Table().ThreadFocus(kThreadId), back) << "and a press takes the focus";
    // That this is the one recorded message also shows that Tab and BM_CLICK were handled without
    // reaching MessageReceived.
    SendMessageW(dialog, WM_SYSCOMMAND, 0xF020 /* SC_MINIMIZE */, 0);
    EXPECT_EQ(Owner->Messages, std::vector<UINT>{WM_SYSCOMMAND}) << "other system commands are the program's";
    EXPECT_TRUE(Owner->Closes.empty());
}

// Calls the table directly, without messages, and needs no delivery. The return value tells
// whether a button was pressed, and the refused click on the disabled button leaves no entry in
// Pressed.
TEST_F(TMessagesTest, APersonsClickAndReturnFollowTheSameRules) {
    const HWND dialog = Dialog();
    const HWND next = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    const HWND off =
        Control(dialog, TControlKind::PushButton, QStringLiteral("Off"), WS_VISIBLE | WS_DISABLED);
    EXPECT_FALSE(Table().ClickButton(off));
    EXPECT_TRUE(Table().ClickButton(next));
    EXPECT_TRUE(Table().PressReturn(dialog));
    EXPECT_EQ(Owner->Pressed, (std::vector<HWND>{next, next}));
    // The search ignores the ampersand that marks the access key, so "Next >" finds "&Next >"; a
    // caption that matches nothing gives a null handle.
    EXPECT_EQ(Table().FindWindowByCaption(dialog, QStringLiteral("Next >")), next);
    EXPECT_EQ(Table().FindWindowByCaption(dialog, QStringLiteral("Finish")), HWND(0));
}

TEST_F(TMessagesTest, TheProgramHearsWhereTheFocusWentAndWhichWindowWasBroughtForward) {
    const HWND dialog = Dialog();
    const HWND back = Control(dialog, TControlKind::PushButton, QStringLiteral("< &Back"));
    const HWND next = Control(dialog, TControlKind::DefPushButton, QStringLiteral("&Next >"));
    const HWND label = Control(dialog, TControlKind::Static, QStringLiteral("Text"), WS_VISIBLE);
    // Belongs to another process and thread. The owner is registered for kProcessId alone, so it
    // must hear nothing about this window.
    const HWND other = Dialog(QStringLiteral("Other"), 4343, 0x5002);
    // Focuses next by handle, the following line steps back to back, and Tab returns to next:
    // three moves, each reported with the window that received the focus.
    SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(next), 1);
    SendMessageW(dialog, WM_NEXTDLGCTL, 1, 0);  // the previous tab stop
    SendMessageW(dialog, WM_KEYDOWN, VK_TAB, 0);
    SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(other), 1);  // not of this dialog: nothing moves
    EXPECT_EQ(Owner->FocusMoves, (std::vector<HWND>{next, back, next}));
    EXPECT_EQ(Table().ThreadFocus(kThreadId), next);
    Q_UNUSED(label);

    using TActivation = TWindowOwner::TActivation;
    ASSERT_TRUE(SetForegroundWindow(next));  // a child: its dialog comes forward
    ASSERT_TRUE(BringWindowToTop(dialog));
    // SetActiveWindow returns the window that was active before, so this answer is not null and
    // the next call gets other back.
    EXPECT_NE(SetActiveWindow(other), HWND(0));  // another program's window: not this owner's
    EXPECT_EQ(SetActiveWindow(dialog), other);
    // No window has this handle, so the call fails and must add nothing to Activations.
    EXPECT_FALSE(SetForegroundWindow(HWND(0x7777)));
    // Three entries for four successful calls: the activation of the other program's window is
    // missing. The first entry names the dialog although the call was made with its child.
    const std::vector<std::pair<HWND, TActivation>> expected = {
        {dialog, TActivation::Foreground}, {dialog, TActivation::Top}, {dialog, TActivation::Active}};
    EXPECT_EQ(Owner->Activations, expected);
}

}  // namespace
