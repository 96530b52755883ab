// Open failures from errno.  strerror's text is the system's reason; a hint follows where
// a common cause is known.
#include <cerrno>
#include <cstring>

#include "platform/cp1250.h"
#include "platform/openfailure.h"

namespace kovrin {

namespace {

// strerror_r comes in two kinds: GNU's returns the text (maybe not in buffer), POSIX's an int.
[[maybe_unused]] std::string Text(const char* text, const char*) {
    return text;
}
[[maybe_unused]] std::string Text(int, const char* buffer) {
    return buffer;
}

// strerror's text in code page 1250 (the locale's texts are UTF-8, or ASCII).
std::string SystemText(int code) {
    char buffer[256] = {};
    return Utf8ToCp1250(Text(strerror_r(code, buffer, sizeof buffer), buffer));
}

}  // namespace

OpenFailure OpenFailureFromSystem(std::string_view device, int code) {
    OpenFailure f;
    f.device = std::string(device);
    f.reason = SystemText(code);
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            f.kind = OpenFailureKind::NoDevice;
            break;
        case EACCES:
        case EPERM:
            f.kind = OpenFailureKind::NoAccess;
            f.reason +=
                " (serial devices belong to the dialout group: "
                "sudo usermod -aG dialout $USER, then log in again)";
            break;
        case EBUSY:
        case EWOULDBLOCK:
            f.kind = OpenFailureKind::Busy;
            f.reason = SystemText(EBUSY) + " (held by another program)";
            break;
        case ENOTTY:
        case EISDIR:
            f.kind = OpenFailureKind::NotSerial;
            f.reason = "not a serial device";
            break;
        default:
            f.kind = OpenFailureKind::Other;
            break;
    }
    return f;
}

}  // namespace kovrin
