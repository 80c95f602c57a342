/*
 * Answers whether Windows is 64-bit by asking the current registry, then serves later calls from a
 * shared atomic once an answer is known.
 */
#include "foundation/wow64_detector.h"

#include "platform/registry_api.h"

std::atomic<int> GLOBAL_is64bitWindows{-1};

namespace {

// The answer IsWow64Process gives for the program: the machine is 64-bit.
bool QueryWow64Process(bool& Wow64) {
    const TMachineRegistry* registry = CurrentRegistry();
    if (!registry) return false;
    Wow64 = registry->Is64BitMachine();
    return true;
}

}  // namespace

bool Is64bitWindows() {
    const int known = GLOBAL_is64bitWindows.load(std::memory_order_relaxed);
    if (known >= 0) return known == 1;
    bool wow64 = false;
    // A failed query is not stored, so the next call asks again.
    if (!QueryWow64Process(wow64)) return false;
    GLOBAL_is64bitWindows.store(wow64 ? 1 : 0, std::memory_order_relaxed);
    return wow64;
}
