#pragma once
// The one start and stop of the foundation's process-wide state, called after
// StartPlatform and before StopPlatform. A member left empty gets the default;
// what the caller hands in stays owned by it and must outlive StopFoundation.
//
//   member            setter                       default
//   CoreServices      SetCoreServices              the cautious defaults of core_services.h
//   DebugLog          SetDebugLog                  none: nothing is logged
//   AssertDesktopDir  SetAssertDesktopDirProvider  no folder: the assertion log is kept, not saved
//   AssertFileWriter  SetAssertFileWriter          the machine's atomic file write
#include "foundation/assert_unit.h"
#include "foundation/core_services.h"

class TDebugLog;

struct TFoundationStart {
    TCoreServices CoreServices;
    TDebugLog* DebugLog = nullptr;
    TAssertDesktopDirProvider AssertDesktopDir;
    TAssertFileWriter AssertFileWriter;
};

void StartFoundation(const TFoundationStart& Start);
void StopFoundation();
