// Time of one walk over the machine's window table as a program that looks
// for an uninstaller's windows makes it: 200 top-level windows of 30 children
// each, every window's text, class and state read through the Win32 calls
// (EnumWindows, EnumChildWindows, GetWindowTextW, GetClassNameW,
// GetWindowLongW, IsWindowVisible, IsWindowEnabled); beside the same walk
// over a plain vector of the same records; and the table's walk that reads
// nothing, to tell the enumeration's cost from the reading calls'.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/window_api.h"
#include "support/windows/window_builder.h"

namespace {

constexpr int kWindows = 200;
constexpr int kChildren = 30;
int GRounds = 50;  // the first argument, when given, says how many

struct TPlainWindow {
    QString Text;
    QString ClassName;
    DWORD Style = 0;
    std::vector<TPlainWindow> Children;
};

// The best of GRounds, in nanoseconds: one walk is short, and the best says
// what the walk costs without the machine's other work.
qint64 Best(const std::function<void()>& Work) {
    qint64 best = -1;
    for (int round = 0; round < GRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        Work();
        const qint64 ns = timer.nsecsElapsed();
        best = best < 0 ? ns : std::min(best, ns);
    }
    return best;
}

void Report(const char* Name, qint64 Ns, const char* BaselineName, qint64 BaselineNs) {
    std::printf("%-40s %9.3f ms   (%s: %.3f ms, ratio %.2f)\n", Name, double(Ns) / 1e6, BaselineName,
                double(BaselineNs) / 1e6, BaselineNs ? double(Ns) / double(BaselineNs) : 0.0);
}

QString ChildText(int Window, int Child) {
    return Child % 3 == 0 ? QStringLiteral("&Next >")
                          : QStringLiteral("Label %1 of %2").arg(Child).arg(Window);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1) GRounds = std::max(1, QString::fromLocal8Bit(argv[1]).toInt());

    std::vector<TPlainWindow> plain;
    plain.reserve(kWindows);
    for (int w = 0; w < kWindows; ++w) {
        const QString caption = QStringLiteral("Program %1 Uninstall").arg(w);
        const DWORD style = WS_VISIBLE | WS_CAPTION;
        const HWND window = BuildDialog(1000 + DWORD(w % 7), 5000 + DWORD(w % 7), caption, RECT(), style);
        TPlainWindow record{caption, QStringLiteral("#32770"), style, {}};
        record.Children.reserve(kChildren);
        for (int c = 0; c < kChildren; ++c) {
            const QString text = ChildText(w, c);
            const HWND handle =
                BuildControl(window, c % 3 == 0 ? TControlKind::PushButton : TControlKind::Static, text,
                             (c % 5 == 0 ? 0 : WS_VISIBLE) | (c % 7 == 0 ? WS_DISABLED : 0));
            QString className;
            GetClassNameW(handle, &className, 260);
            record.Children.push_back({text, className, DWORD(GetWindowLongW(handle, GWL_STYLE)), {}});
        }
        plain.push_back(std::move(record));
    }

    // Both walks read the same things and fold them into one figure, so
    // that neither can be left out by the compiler.
    qint64 tableSum = 0, plainSum = 0;
    const auto readTable = [&](HWND Window) {
        QString text, className;
        GetWindowTextW(Window, &text, 256);
        GetClassNameW(Window, &className, 260);
        const DWORD style = DWORD(GetWindowLongW(Window, GWL_STYLE));
        tableSum += text.size() + className.size() + (IsWindowVisible(Window) ? 1 : 0) +
                    (IsWindowEnabled(Window) ? 2 : 0) + (style & 0x80 ? 4 : 0);
    };
    const qint64 tableNs = Best([&] {
        EnumWindows(
            [&](HWND Window, LPARAM) {
                readTable(Window);
                EnumChildWindows(
                    Window,
                    [&](HWND Child, LPARAM) {
                        readTable(Child);
                        return BOOL(true);
                    },
                    0);
                return BOOL(true);
            },
            0);
    });
    const auto readPlain = [&](const TPlainWindow& Window, bool ParentVisible) {
        const QString text = Window.Text.left(255);
        const QString className = Window.ClassName.left(259);
        const DWORD style = Window.Style;
        plainSum += text.size() + className.size() + (ParentVisible && (style & WS_VISIBLE) ? 1 : 0) +
                    (style & WS_DISABLED ? 0 : 2) + (style & 0x80 ? 4 : 0);
    };
    const qint64 plainNs = Best([&] {
        for (const TPlainWindow& window : plain) {
            readPlain(window, true);
            for (const TPlainWindow& child : window.Children) readPlain(child, window.Style & WS_VISIBLE);
        }
    });
    // The walk alone, every window visited and nothing read: what the
    // enumeration costs before the reading calls.
    qint64 visited = 0;
    const qint64 bareNs = Best([&] {
        EnumWindows(
            [&](HWND Window, LPARAM) {
                ++visited;
                EnumChildWindows(
                    Window,
                    [&](HWND, LPARAM) {
                        ++visited;
                        return BOOL(true);
                    },
                    0);
                return BOOL(true);
            },
            0);
    });
    if (visited != qint64(GRounds) * kWindows * (kChildren + 1)) {
        std::fprintf(stderr, "the bare walk visited %lld windows\n", visited);
        return 1;
    }
    if (tableSum != plainSum) {
        std::fprintf(stderr, "the walks read different things: %lld and %lld\n", tableSum, plainSum);
        return 1;
    }
    std::printf("%d top-level windows of %d children, best of %d walks\n", kWindows, kChildren, GRounds);
    Report("window table walk (Win32 calls)", tableNs, "plain vector walk", plainNs);
    Report("window table walk, nothing read", bareNs, "plain vector walk", plainNs);
    return 0;
}
