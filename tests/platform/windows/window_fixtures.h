#pragma once
// A small dialog-building fixture over the window table: an owner that
// records what reaches it, and helpers that make windows of one process.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "platform/window_api.h"
#include "platform/window_table_internal.h"
#include "support/windows/window_builder.h"

// Records every press, Return, close request, other message, focus move and
// activation; hangs on demand.
class TRecordingOwner : public TWindowOwner {
public:
    bool Hung = false;
    std::vector<HWND> Pressed;
    std::vector<HWND> Returns;
    std::vector<HWND> Closes;
    std::vector<UINT> Messages;
    std::vector<HWND> FocusMoves;
    std::vector<std::pair<HWND, TActivation>> Activations;
    LRESULT Answer = 0;

    bool IsHung() const override { return Hung; }
    void ButtonPressed(HWND Button) override { Pressed.push_back(Button); }
    void ReturnPressed(HWND Window) override { Returns.push_back(Window); }
    void CloseRequested(HWND Window) override { Closes.push_back(Window); }
    LRESULT MessageReceived(HWND, UINT Msg, WPARAM, LPARAM) override {
        Messages.push_back(Msg);
        return Answer;
    }
    void FocusMoved(HWND Window) override { FocusMoves.push_back(Window); }
    void Activated(HWND Window, TActivation How) override { Activations.emplace_back(Window, How); }
};

// WM_LBUTTONDOWN's wParam: the left button is down.
constexpr WPARAM kLeftButton = 0x0001;

class TWindowTableTest : public testing::Test {
protected:
    static constexpr DWORD kProcessId = 4242;
    static constexpr DWORD kThreadId = 0x5001;

    std::shared_ptr<TRecordingOwner> Owner = std::make_shared<TRecordingOwner>();

    void SetUp() override {
        WindowTable().Clear();
        WindowTable().SetOwner(kProcessId, Owner);
    }
    void TearDown() override { WindowTable().Clear(); }

    static TWindowTable& Table() { return WindowTable(); }

    HWND Dialog(const QString& Caption = QStringLiteral("Dialog"), DWORD ProcessId = kProcessId,
                DWORD ThreadId = kThreadId) {
        return BuildDialog(ProcessId, ThreadId, Caption, RECT{100, 100, 597, 481});
    }

    HWND Control(HWND Parent, TControlKind Kind, const QString& Text, DWORD Style = WS_VISIBLE | WS_TABSTOP,
                 RECT Rect = RECT()) {
        return BuildControl(Parent, Kind, Text, Style, Rect);
    }

    // Posts a left-button press and release, as a program clicking a button
    // does, and gives the button's program its turn.
    static void PostClick(HWND Button) {
        ASSERT_TRUE(PostMessageW(Button, WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(5, 5)));
        ASSERT_TRUE(PostMessageW(Button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5)));
        DeliverPostedWindowMessages();
    }

    static std::vector<HWND> TopLevel() {
        std::vector<HWND> out;
        EnumWindows(
            [&](HWND Window, LPARAM) {
                out.push_back(Window);
                return BOOL(true);
            },
            0);
        return out;
    }

    static std::vector<HWND> ChildrenOf(HWND Parent) {
        std::vector<HWND> out;
        EnumChildWindows(
            Parent,
            [&](HWND Window, LPARAM) {
                out.push_back(Window);
                return BOOL(true);
            },
            0);
        return out;
    }

    static QString Text(HWND Window) {
        QString text;
        GetWindowTextW(Window, &text, 256);
        return text;
    }
};
