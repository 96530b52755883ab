/*
 * Keeps at most one open failure per thread, from the opener that notes it to the caller that
 * takes it, and puts it into words.
 */
#include "platform/openfailure.h"

#include <optional>
#include <utility>

namespace kovrin {

namespace {

thread_local std::optional<OpenFailure> noted;

// The names the system's devices take (devices_posix.cpp, commport_win32.cpp).
#ifdef _WIN32
constexpr std::string_view kPortNames = "COMn or a device path beginning with \\\\.\\";
#else
constexpr std::string_view kPortNames = "COMn or a device path beginning with /";
#endif

}  // namespace

void NoteOpenFailure(OpenFailure failure) {
    noted = std::move(failure);
}

void ForgetOpenFailure() {
    noted.reset();
}

OpenFailure TakeOpenFailure(std::string_view name) {
    // The exchange empties the slot, so a second take gets the fallback for the name and not a
    // stale reason.
    std::optional<OpenFailure> taken = std::exchange(noted, std::nullopt);
    if (taken) return std::move(*taken);
    return UnnotedOpenFailure(name);
}

OpenFailure UnnotedOpenFailure(std::string_view name) {
    OpenFailure f;
    f.kind = OpenFailureKind::NotAPortName;
    f.device = std::string(name);
    f.reason = "not a port name (" + std::string(kPortNames) + ")";
    return f;
}

std::string DescribeOpenFailure(const OpenFailure& failure) {
    // With no device the reason stands alone, without a leading colon; "COM3" and "busy" give
    // "COM3: busy".
    if (failure.device.empty()) return failure.reason;
    return failure.device + ": " + failure.reason;
}

}  // namespace kovrin
