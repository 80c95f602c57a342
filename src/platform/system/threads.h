#pragma once
// Thread identity as Windows gives it: a small non-zero number per thread,
// and the main thread, which the program's start names.
#include "platform/win_types.h"

DWORD GetCurrentThreadId();
// The main thread: the one that called SetMainThread, or else the first
// thread that asked.
DWORD MainThreadId();
void SetMainThread();
bool IsMainThread();
