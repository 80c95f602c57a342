/*
 * Turns the system's BOOL answer about the current process into IsWOW64, or throws.
 */
#include "hivescrub/redundancy_system.h"

#include "platform/processes.h"

TRedundancySystem::TRedundancySystem() {
    BOOL wow64 = 0;
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) throw std::runtime_error("Bad process handle");
    IsWOW64 = wow64 != 0;
}
