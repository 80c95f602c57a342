#pragma once
// How many window calls the program made, by kind, for benchmarks and tests
// that ask how much work a routine asks of the window table (or of the
// machine behind it). Counting starts at the first ResetWindowCallCounts();
// until then a call pays only the load of one flag, so a walk that reads
// thousands of windows costs what it did without the counts.
#include <QtGlobal>
#include <array>
#include <atomic>

enum class TWindowCallKind {
    Enumerate,  // EnumWindows, EnumChildWindows
    Read,       // texts, class names, styles, state, parents, owners, places
    Post,       // PostMessageW
    Send,       // SendMessageW, SendMessageTimeoutW
    Focus,      // focus, input attachment, foreground, activation, z-order
    Cursor,     // the table's mouse cursor
};
constexpr int kWindowCallKinds = 6;

using TWindowCallCounts = std::array<quint64, kWindowCallKinds>;

namespace window_call_counts_internal {
inline std::atomic<bool> Counting{false};
void Count(TWindowCallKind Kind);
}  // namespace window_call_counts_internal

// Counting has started: a call's short way, which counts nothing, is not for now.
inline bool WindowCallsCounted() {
    return window_call_counts_internal::Counting.load(std::memory_order_relaxed);
}
// Adds one call of Kind once counting has started; safe from any thread.
inline void CountWindowCall(TWindowCallKind Kind) {
    if (window_call_counts_internal::Counting.load(std::memory_order_relaxed))
        window_call_counts_internal::Count(Kind);
}
// The counts since the last reset.
TWindowCallCounts WindowCallCounts();
// Sets every count to 0 and starts counting.
void ResetWindowCallCounts();
// "enumerate", "read", "post", "send", "focus", "cursor".
const char* WindowCallKindName(TWindowCallKind Kind);
