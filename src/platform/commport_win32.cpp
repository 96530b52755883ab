// On Windows the serial calls are the system's own; only PortCancel is ours.
#include "commport.h"

// Wakes every thread blocked in ReadFile or WriteFile on the handle.
//
// Time-outs go to "return at once" first, so a call that starts after this returns
// immediately (with a count of 0, where the POSIX layer fails it); then the calls already
// blocked, whichever thread issued them, are cancelled (they fail with
// ERROR_OPERATION_ABORTED) and the driver's pending transfers aborted.  In this order no call
// can slip in between and block with the old time-outs.
BOOL PortCancel(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return FALSE;
    COMMTIMEOUTS immediate = {MAXDWORD, 0, 0, 0, 1};
    SetCommTimeouts(h, &immediate);
    if (!CancelIoEx(h, nullptr) && GetLastError() != ERROR_NOT_FOUND) return FALSE;
    PurgeComm(h, PURGE_RXABORT | PURGE_TXABORT);
    return TRUE;
}
