#pragma once
// The calling thread's last error code, as the Win32 calls that answer with
// a Boolean or a handle leave it.
#include "platform/win_types.h"

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
