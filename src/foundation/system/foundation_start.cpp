/*
 * Hands the caller's services, log and assertion hooks to the foundation's setters, and puts empty
 * values back in the reverse order.
 */
#include "foundation/foundation_start.h"

#include "foundation/debug_log.h"

void StartFoundation(const TFoundationStart& Start) {
    SetCoreServices(Start.CoreServices);
    SetDebugLog(Start.DebugLog);
    SetAssertDesktopDirProvider(Start.AssertDesktopDir);
    SetAssertFileWriter(Start.AssertFileWriter);
}

void StopFoundation() {
    SetAssertFileWriter(nullptr);
    SetAssertDesktopDirProvider(nullptr);
    SetDebugLog(nullptr);
    SetCoreServices(TCoreServices());
}
