// The reading calls a walk's callback makes take a short way of their own
// while the walking thread holds the table. These tests hold that way to the
// ordinary one: the same answers, errors and buffers for every kind of window
// and buffer, the thread's mark set back whenever the table is let go, and
// the calls still counted once a bench asks for the counts.
#include <gtest/gtest.h>

#include <QString>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/last_error.h"
#include "platform/window_call_counts.h"
#include "window_fixtures.h"

namespace {

using TWalkReadsTest = TWindowTableTest;

constexpr DWORD kUntouched = 0xC0DE;
constexpr UINT kAsk = WM_USER + 7;

// What a caller hands in to be read into.
enum class TBuffer { Empty, Literal, OwnText };

QString MakeBuffer(TBuffer Kind) {
    switch (Kind) {
        case TBuffer::Empty:
            return QString();
        case TBuffer::Literal:
            return QStringLiteral("literal");  // points at text it does not own
        case TBuffer::OwnText:
            return QString::number(123456789);  // a string of its own to let go
    }
    return QString();
}

// Every reading call's answer, its buffer afterwards and the last error it left.
struct TAnswers {
    int TextLength = 0;
    QString Text;
    DWORD TextError = 0;
    int ClassLength = 0;
    QString ClassName;
    DWORD ClassError = 0;
    LONG Style = 0;
    DWORD StyleError = 0;
    LONG Id = 0;
    LONG BadIndex = 0;
    DWORD BadIndexError = 0;
    BOOL Visible = 0;
    BOOL Enabled = 0;
    DWORD StateError = 0;

    auto Tied() const {
        return std::tie(TextLength, Text, TextError, ClassLength, ClassName, ClassError, Style, StyleError,
                        Id, BadIndex, BadIndexError, Visible, Enabled, StateError);
    }
    bool operator==(const TAnswers& Other) const { return Tied() == Other.Tied(); }
};

TAnswers Ask(HWND Window, int MaxCount, TBuffer Buffer) {
    TAnswers a;
    a.Text = MakeBuffer(Buffer);
    SetLastError(kUntouched);
    a.TextLength = GetWindowTextW(Window, &a.Text, MaxCount);
    a.TextError = GetLastError();
    a.ClassName = MakeBuffer(Buffer);
    SetLastError(kUntouched);
    a.ClassLength = GetClassNameW(Window, &a.ClassName, MaxCount);
    a.ClassError = GetLastError();
    SetLastError(kUntouched);
    a.Style = GetWindowLongW(Window, GWL_STYLE);
    a.StyleError = GetLastError();
    a.Id = GetWindowLongW(Window, GWL_ID);
    SetLastError(kUntouched);
    a.BadIndex = GetWindowLongW(Window, 12345);
    a.BadIndexError = GetLastError();
    SetLastError(kUntouched);
    a.Visible = IsWindowVisible(Window);
    a.Enabled = IsWindowEnabled(Window);
    a.StateError = GetLastError();
    return a;
}

struct TCase {
    HWND Window;
    int MaxCount;
    TBuffer Buffer;
};

// Answers the owner's question of whether the table was let go for it.
class TAskingOwner : public TRecordingOwner {
public:
    const TWindowTable::TCore* HeldWhenAsked = reinterpret_cast<const TWindowTable::TCore*>(1);
    LRESULT MessageReceived(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) override {
        if (Msg == kAsk) HeldWhenAsked = TWindowTable::HeldCore();
        return TRecordingOwner::MessageReceived(Window, Msg, wParam, lParam);
    }
};

}  // namespace

TEST_F(TWalkReadsTest, ReadsInsideAWalkAnswerAsTheSameReadsOutsideIt) {
    const HWND dialog = Dialog(QStringLiteral("AcmeNote Uninstall"));
    const HWND hidden =
        Control(dialog, TControlKind::Static, QStringLiteral("Nullsoft Install System v3.08"), SS_NOPREFIX);
    const HWND off =
        Control(dialog, TControlKind::PushButton, QStringLiteral("Off"), WS_VISIBLE | WS_DISABLED);
    TNewWindow wanted;
    wanted.ProcessId = kProcessId;
    wanted.ThreadId = kThreadId;
    wanted.Parent = dialog;
    wanted.Kind = TControlKind::Window;
    wanted.Style = 0;  // a hidden nested page
    wanted.ControlId = 1018;
    const HWND page = Table().CreateWindow(wanted);
    ASSERT_NE(page, HWND(0));
    const HWND inPage = Control(page, TControlKind::PushButton, QStringLiteral("&Next >"));
    const HWND gone = Control(dialog, TControlKind::Static, QStringLiteral("Gone"));
    ASSERT_TRUE(Table().DestroyWindow(gone));

    std::vector<TCase> cases;
    for (HWND window : {dialog, hidden, off, page, inPage, gone, HWND(0), HWND(1), HWND(0x7FFFFFF0)})
        for (int max : {256, 19, 18, 4, 1, 0, -1})
            for (TBuffer buffer : {TBuffer::Empty, TBuffer::Literal, TBuffer::OwnText})
                cases.push_back({window, max, buffer});

    std::vector<TAnswers> outside;
    for (const TCase& c : cases) outside.push_back(Ask(c.Window, c.MaxCount, c.Buffer));
    ASSERT_EQ(TWindowTable::HeldCore(), nullptr);

    std::vector<TAnswers> inside;
    int walks = 0;
    EnumWindows(
        [&](HWND Window, LPARAM) {
            if (Window != dialog) return BOOL(true);
            ++walks;
            EXPECT_NE(TWindowTable::HeldCore(), nullptr) << "the walk holds the table";
            for (const TCase& c : cases) inside.push_back(Ask(c.Window, c.MaxCount, c.Buffer));
            return BOOL(true);
        },
        0);
    ASSERT_EQ(walks, 1);
    EXPECT_EQ(TWindowTable::HeldCore(), nullptr) << "the mark goes with the walk";
    ASSERT_EQ(inside.size(), outside.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "window " << cases[i].Window << ", max " << cases[i].MaxCount
                                        << ", buffer " << int(cases[i].Buffer));
        EXPECT_TRUE(inside[i] == outside[i])
            << "inside: \"" << inside[i].Text.toStdString() << "\" " << inside[i].TextLength
            << ", outside: \"" << outside[i].Text.toStdString() << "\" " << outside[i].TextLength;
    }
    // The answers themselves, for a few that matter most.
    const TAnswers next = Ask(inPage, 256, TBuffer::OwnText);
    EXPECT_EQ(next.Text, QStringLiteral("&Next >"));
    EXPECT_FALSE(next.Visible) << "a hidden page hides its buttons";
    EXPECT_EQ(Ask(dialog, 18, TBuffer::Literal).Text, QStringLiteral("AcmeNote Uninstal"));
    EXPECT_EQ(Ask(gone, 256, TBuffer::OwnText).TextError, DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(TWalkReadsTest, TheMarkFollowsTheTableWhenAWalkLetsItGo) {
    auto owner = std::make_shared<TAskingOwner>();
    Table().SetOwner(kProcessId, owner);
    const HWND dialog = Dialog(QStringLiteral("Asked"));
    const HWND button = Control(dialog, TControlKind::PushButton, QStringLiteral("OK"));
    const TWindowTable::TCore* other = reinterpret_cast<const TWindowTable::TCore*>(1);
    QString before, after;
    EnumChildWindows(
        dialog,
        [&](HWND Window, LPARAM) {
            // Another thread never takes the walker's table for its own.
            std::thread([&] { other = TWindowTable::HeldCore(); }).join();
            GetWindowTextW(Window, &before, 256);
            SendMessageW(Window, kAsk, 0, 0);  // the owner is called with the table let go
            EXPECT_NE(TWindowTable::HeldCore(), nullptr) << "held again after the owner's answer";
            Table().SetText(Window, QStringLiteral("Close"));
            GetWindowTextW(Window, &after, 256);
            return BOOL(true);
        },
        0);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(owner->HeldWhenAsked, nullptr);
    EXPECT_EQ(before, QStringLiteral("OK"));
    EXPECT_EQ(after, QStringLiteral("Close")) << "a change inside the walk is read at once";
    EXPECT_EQ(TWindowTable::HeldCore(), nullptr);
    EXPECT_EQ(Text(button), QStringLiteral("Close"));
}

// Counting, once started, stays on for the process: this test leaves the
// short way off for the tests after it, which then check the ordinary one.
TEST_F(TWalkReadsTest, ReadsInsideAWalkAreCountedOnceCountingStarts) {
    const HWND dialog = Dialog(QStringLiteral("Counted"));
    for (int i = 0; i < 4; ++i) Control(dialog, TControlKind::Static, QString::number(i));
    ResetWindowCallCounts();
    EnumChildWindows(
        dialog,
        [&](HWND Window, LPARAM) {
            QString text, className;
            GetWindowTextW(Window, &text, 256);
            GetClassNameW(Window, &className, 260);
            GetWindowLongW(Window, GWL_STYLE);
            IsWindowVisible(Window);
            IsWindowEnabled(Window);
            return BOOL(true);
        },
        0);
    const TWindowCallCounts counts = WindowCallCounts();
    EXPECT_EQ(counts[std::size_t(TWindowCallKind::Enumerate)], 1u);
    EXPECT_EQ(counts[std::size_t(TWindowCallKind::Read)], 4u * 5u);
}
