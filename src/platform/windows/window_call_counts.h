#pragma once
// How many window calls the program made, by kind: a cheap count kept by
// every call of the window API, for benchmarks and tests that ask how much
// work a routine asks of the window table (or of the machine behind it).
#include <QtGlobal>
#include <array>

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

// Adds one call of Kind; safe from any thread.
void CountWindowCall(TWindowCallKind Kind);
// The counts since the last reset.
TWindowCallCounts WindowCallCounts();
void ResetWindowCallCounts();
// "enumerate", "read", "post", "send", "focus", "cursor".
const char* WindowCallKindName(TWindowCallKind Kind);
