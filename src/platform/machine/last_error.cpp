/*
 * Keeps one error code per thread, 0 until the first SetLastError.
 */
#include "platform/last_error.h"

static thread_local DWORD GLastError = 0;

DWORD GetLastError() {
    return GLastError;
}
void SetLastError(DWORD dwErrCode) {
    GLastError = dwErrCode;
}
