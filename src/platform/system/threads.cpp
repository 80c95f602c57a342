#include "platform/threads.h"

#include <atomic>

static std::atomic<DWORD> GNextThreadId{1};
static std::atomic<DWORD> GMainThreadId{0};

DWORD GetCurrentThreadId() {
    thread_local const DWORD id = GNextThreadId.fetch_add(1);
    return id;
}

DWORD MainThreadId() {
    DWORD expected = 0;
    GMainThreadId.compare_exchange_strong(expected, GetCurrentThreadId());
    return GMainThreadId.load();
}

void SetMainThread() {
    GMainThreadId.store(GetCurrentThreadId());
}

bool IsMainThread() {
    return GetCurrentThreadId() == MainThreadId();
}
