// Open failures from GetLastError, in FormatMessage's words.  A COM port that another
// program holds answers "access denied" on Windows: that is the busy case here.
#include <string>

#include "platform/openfailure.h"
#include "platform/win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

OpenFailure OpenFailureFromSystem(std::string_view device, int code) {
    OpenFailure f;
    f.device = std::string(device);
    f.reason = SystemMessage(static_cast<DWORD>(code));
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            f.kind = OpenFailureKind::NoDevice;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            f.kind = OpenFailureKind::Busy;
            f.reason += " (held by another program)";
            break;
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            f.kind = OpenFailureKind::NotSerial;
            f.reason += " (not a serial device)";
            break;
        default:
            f.kind = OpenFailureKind::Other;
            break;
    }
    return f;
}

}  // namespace kovrin
