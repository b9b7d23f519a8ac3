/*
 * Keeps one error code per thread, so threads never overwrite each other's.
 */
#include "platform/system/winerror.h"

namespace {
thread_local DWORD lastError = 0;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }
