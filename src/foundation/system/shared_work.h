#pragma once
// Work on many independent items shared out over the processor's cores: the
// calling thread works too, and between its parts it may pump its messages or
// call the work off.
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

constexpr int kSharedWorkPart = 16;

// How many threads ShareOutWork uses for Count indices: Threads, or with 0
// one per core (at most 8), and never more than there are parts.
inline int SharedWorkThreads(int Count, int Threads = 0) {
    if (Threads <= 0) Threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return std::max(1, std::min(Threads, (Count + kSharedWorkPart - 1) / kSharedWorkPart));
}

// Runs Work(Index, Slot) once for every Index from 0 to Count - 1, a few
// indices at a time, on the calling thread (slot 0) and on threads of their
// own (slots 1 and up, below SharedWorkThreads(Count, Threads)). Between two
// parts of its own the calling thread runs Between; when it gives false no
// further part begins, so some indices are never worked on. Returns when every
// part begun has ended. Without threads to be had, the calling thread does it
// all.
//
// Work runs on several threads at once: it may read what does not change
// while the work runs and write only what belongs to its index or its slot
// (one thread's: scratch kept per slot needs no lock). An exception leaving
// Work ends that index's work alone.
inline void ShareOutWork(int Count, const std::function<void(int Index, int Slot)>& Work,
                         const std::function<bool()>& Between = nullptr, int Threads = 0) {
    if (Count <= 0) return;
    constexpr int kPart = kSharedWorkPart;
    Threads = SharedWorkThreads(Count, Threads);
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    // The next part's first index, or -1 when none is left or the work is off.
    const auto take = [&] {
        if (stop.load(std::memory_order_relaxed)) return -1;
        const int first = next.fetch_add(kPart, std::memory_order_relaxed);
        return first < Count ? first : -1;
    };
    const auto part = [&](int First, int Slot) {
        for (int i = First; i < std::min(Count, First + kPart); ++i) {
            try {
                Work(i, Slot);
            } catch (...) {
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(Threads));
    for (int t = 1; t < Threads; ++t) {
        try {
            helpers.emplace_back([&, t] {
                for (int first = take(); first >= 0; first = take()) part(first, t);
            });
        } catch (...) {
            break;  // no more threads to be had: the others share the rest
        }
    }
    for (int first = take(); first >= 0; first = take()) {
        part(first, 0);
        if (Between && !Between()) stop.store(true, std::memory_order_relaxed);
    }
    for (std::thread& helper : helpers) helper.join();
}
