/*
 * Sets up the two redirection calls and lets a thread switch redirection off and back through
 * them, with the saved state held by the caller.
 */
#include "foundation/wow64_detector.h"
#include "platform/files.h"

TWow64DisableWow64FsRedirection GLOBAL_Wow64DisableWow64FsRedirection = nullptr;
TWow64RevertWow64FsRedirection GLOBAL_Wow64RevertWow64FsRedirection = nullptr;

void Detect64bitWindows() {
    // This must come before Is64bitWindows, which would otherwise return the old answer without
    // asking.
    GLOBAL_is64bitWindows.store(-1);
    GLOBAL_Wow64DisableWow64FsRedirection = nullptr;
    GLOBAL_Wow64RevertWow64FsRedirection = nullptr;
    if (!Is64bitWindows()) return;
    GLOBAL_Wow64DisableWow64FsRedirection = &Wow64DisableWow64FsRedirection;
    GLOBAL_Wow64RevertWow64FsRedirection = &Wow64RevertWow64FsRedirection;
}

bool DisableWow64FsRedirection(void*& OldValue) {
    OldValue = nullptr;
    if (GLOBAL_is64bitWindows.load(std::memory_order_relaxed) != 1) return false;
    // Both calls must be there, so redirection is not switched off without a way to restore it.
    if (!GLOBAL_Wow64DisableWow64FsRedirection || !GLOBAL_Wow64RevertWow64FsRedirection) return false;
    return GLOBAL_Wow64DisableWow64FsRedirection(&OldValue) != 0;
}

void RevertWow64FsRedirection(void* OldValue) {
    if (GLOBAL_Wow64RevertWow64FsRedirection) GLOBAL_Wow64RevertWow64FsRedirection(OldValue);
}
