#pragma once
// The stand-in programs' windows shown to a person: each visible top-level
// window of the table is a plain Qt window holding its visible controls, and
// a click on a button, or the window's close box, goes into the table as a
// person's input, so a person can answer a stand-in in manual mode.
//
// The Qt windows follow the table at the event loop's next turn after a
// change (or at once with Refresh). They are not the program's own windows:
// EnumWindows does not list them.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win_window_types.h"

class TWindowTable;

class TWindowTableView : public QObject {
public:
    // Shows the windows of Table (the process's table unless another is given).
    explicit TWindowTableView(TWindowTable* Table = nullptr);
    ~TWindowTableView() override;
    TWindowTableView(const TWindowTableView&) = delete;
    TWindowTableView& operator=(const TWindowTableView&) = delete;

    // Brings the Qt windows up to date with the table now.
    void Refresh();
    // The Qt window of a top-level window, nullptr when it is not shown.
    QWidget* WindowOf(HWND Window) const;
    // The Qt widget of a window or control, nullptr when it is not shown.
    QWidget* WidgetOf(HWND Window) const;

private:
    TWindowTable& FTable;
    // The listener's way back to the view, which may be going when the table
    // tells of a change on another thread.
    struct TLink {
        std::mutex Lock;
        TWindowTableView* View = nullptr;
        std::atomic<bool> Pending{false};
    };
    std::shared_ptr<TLink> FLink;
    int FListener = 0;
    quint64 FShownChange = ~quint64(0);
    std::map<HWND, QPointer<QWidget>> FWindows;
    std::map<HWND, QPointer<QWidget>> FWidgets;

    void Build(QWidget* Container, HWND Window);
};

// The program's view of the stand-ins' windows, for a program that lets a
// person answer them (not under tests, where nothing is shown): made on the
// first call, on the main thread, once a Qt application exists; stopped
// before the application goes. Both may be called more than once.
void StartWindowTableView();
void StopWindowTableView();

// Whether Widget is a window of a view: a stand-in program's window, not one
// of the program's own (which decide, by themselves, when the program ends).
bool IsWindowTableViewWindow(const QWidget* Widget);
TWindowTableView* RunningWindowTableView();
