/*
 * Keeps one process-wide tally for each kind of window call, raised by the calls in
 * window_api.cpp.
 */
#include "platform/window_call_counts.h"

#include <atomic>

namespace {

std::array<std::atomic<quint64>, kWindowCallKinds>& Counters() {
    static std::array<std::atomic<quint64>, kWindowCallKinds> counters{};
    return counters;
}

}  // namespace

void CountWindowCall(TWindowCallKind Kind) {
    Counters()[std::size_t(Kind)].fetch_add(1, std::memory_order_relaxed);
}

TWindowCallCounts WindowCallCounts() {
    TWindowCallCounts counts{};
    // Each counter is read separately, so calls made meanwhile on other threads may show in some
    // counts and not in others.
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = Counters()[i].load(std::memory_order_relaxed);
    return counts;
}

void ResetWindowCallCounts() {
    for (auto& counter : Counters()) counter.store(0, std::memory_order_relaxed);
}

const char* WindowCallKindName(TWindowCallKind Kind) {
    // Kind is the index, so the names must follow the order of TWindowCallKind.
    static const char* const names[kWindowCallKinds] = {"enumerate", "read",  "post",
                                                        "send",      "focus", "cursor"};
    return names[std::size_t(Kind)];
}
