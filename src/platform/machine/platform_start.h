#pragma once
// The one start and stop of the platform's process-wide state. Whoever runs
// the program (its main, a test main) calls StartPlatform on the main thread
// before any other call, and StopPlatform last. A member left empty gets the
// default; what the caller hands in stays owned by it and must outlive
// StopPlatform.
//
//   member        setter                  default
//   (none)        SetMainThread           the thread calling StartPlatform
//   Clock         SetPlatformClock        the system clock
//   MessageBoxes  SetMessageBoxHandler    Qt's message boxes
//   MessagePump   SetMessagePump          Qt's event loop
//   RandomSource  SetCryptoRandomSource   the system's random bytes
//   Machine       SetCurrentMachine       none: the Win32 calls fail until one is set
//   UrlOpener     SetUrlOpener            Qt's desktop services
//
// The setters stay for the cases that swap one thing later (a test that
// opens a machine of its own); StopPlatform sets every one back.
#include "platform/crypto.h"

class TClock;
class TMachine;
class TMessageBoxHandler;
class TMessagePump;
class TUrlOpener;

struct TPlatformStart {
    TClock* Clock = nullptr;
    TMessageBoxHandler* MessageBoxes = nullptr;
    TMessagePump* MessagePump = nullptr;
    TRandomSource RandomSource;
    TMachine* Machine = nullptr;
    TUrlOpener* UrlOpener = nullptr;
};

void StartPlatform(const TPlatformStart& Start);
void StopPlatform();
