#pragma once
// Whether the 32-bit program runs on 64-bit Windows, and the switch of the
// calling thread's WOW64 file-system redirection (System32 seen as SysWOW64)
// around work that must see the real system folders.
#include <atomic>

#include "platform/win_types.h"

// -1 not known yet, 0 not 64-bit Windows, 1 64-bit Windows.
extern std::atomic<int> GLOBAL_is64bitWindows;

using TWow64DisableWow64FsRedirection = BOOL (*)(void** OldValue);
using TWow64RevertWow64FsRedirection = BOOL (*)(void* OldValue);
// The system's two redirection calls; empty on 32-bit Windows. Set by
// Detect64bitWindows, read by everyone afterwards.
extern TWow64DisableWow64FsRedirection GLOBAL_Wow64DisableWow64FsRedirection;
extern TWow64RevertWow64FsRedirection GLOBAL_Wow64RevertWow64FsRedirection;

// Asks the system once and remembers a definite answer; without an answer
// (no machine to ask) it is false and the next call asks again.
bool Is64bitWindows();
// Forgets the answer and looks up the redirection calls again. Run at start-up
// once the machine is current, before other threads start.
void Detect64bitWindows();

// Switches redirection off for the calling thread when the program runs on
// 64-bit Windows and the calls exist. OldValue receives the state to give back
// to RevertWow64FsRedirection on the same thread; false when nothing was switched.
bool DisableWow64FsRedirection(void*& OldValue);
void RevertWow64FsRedirection(void* OldValue);

// Redirection off for the calling thread while the object lives; the saved
// state is its own, so threads never restore each other's state.
class TWow64FsRedirectionOff {
public:
    TWow64FsRedirectionOff() : FSwitched(DisableWow64FsRedirection(FOldValue)) {}
    ~TWow64FsRedirectionOff() {
        if (FSwitched) RevertWow64FsRedirection(FOldValue);
    }
    TWow64FsRedirectionOff(const TWow64FsRedirectionOff&) = delete;
    TWow64FsRedirectionOff& operator=(const TWow64FsRedirectionOff&) = delete;
    bool Switched() const { return FSwitched; }

private:
    void* FOldValue = nullptr;
    bool FSwitched;
};
