/*
 * Answers whether Windows is 64-bit by asking if this process runs under WOW64, and keeps a
 * definite answer in an atomic shared by all threads.
 */
#include "foundation/wow64_detector.h"

#include "platform/processes.h"

std::atomic<int> GLOBAL_is64bitWindows{-1};

namespace {

bool QueryWow64Process(bool& Wow64) {
    BOOL wow64 = 0;
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) return false;
    Wow64 = wow64 != 0;
    return true;
}

}  // namespace

bool Is64bitWindows() {
    // Relaxed order is enough: the number guards no other data.
    const int known = GLOBAL_is64bitWindows.load(std::memory_order_relaxed);
    if (known >= 0) return known == 1;
    bool wow64 = false;
    if (!QueryWow64Process(wow64)) return false;
    GLOBAL_is64bitWindows.store(wow64 ? 1 : 0, std::memory_order_relaxed);
    return wow64;
}
