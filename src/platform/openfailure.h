// Why a port could not be opened, in the system's words.
//
// CreateFileA gives only the invalid handle; the reason is kept per thread, as errno and
// GetLastError are.  Device openers note it where the system call failed (NoteOpenFailure);
// the caller of CreateFileA forgets any old note before the call and takes the new one
// right after a failed call, on the same thread (ForgetOpenFailure, TakeOpenFailure).
#pragma once

#include <string>
#include <string_view>

namespace kovrin {

enum class OpenFailureKind {
    None,
    NoDevice,      // no such device or file
    NoAccess,      // permission denied
    Busy,          // held by another program
    NotSerial,     // the name is no serial device (a plain file, a directory, ...)
    NotAPortName,  // no kind of device takes this name
    Other,
};

// Texts in code page 1250, as the core's; the system's own reason is converted when it is
// noted.
struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::None;
    std::string device;  // the device tried (on POSIX systems, the device a COMn name stands for)
    std::string reason;  // the system's text, with a hint where a common cause is known
};

// Notes why opening a device failed on this thread; replaces an earlier note.
void NoteOpenFailure(OpenFailure failure);
// Forgets a note left on this thread; called before an open whose failure will be taken.
void ForgetOpenFailure();

// The failure noted on this thread since the last take, and forgets it.  When none was
// noted (no opener took the name, or the system left no note), the system's last error
// describes it, with name as the device.
OpenFailure TakeOpenFailure(std::string_view name);

// The failure for a system error code (errno on POSIX systems, GetLastError on Windows):
// its kind, the system's text and a hint (openfailure_posix.cpp, openfailure_win32.cpp).
OpenFailure OpenFailureFromSystem(std::string_view device, int code);

// POSIX only (openfailure_posix.cpp): the hint for a device that refused this user's access, when
// joining the device's group would help: the group may read and write it, the user is not in it,
// and it is not root's group.  Empty otherwise (also when the device cannot be looked at).  UTF-8.
std::string GroupAccessHint(std::string_view device);

// What TakeOpenFailure gives when nothing was noted: every opener notes its system call's
// failure, so no opener took the name.
OpenFailure UnnotedOpenFailure(std::string_view name);

// "device: reason", the line a front end shows below "Nelze vybrat port.".
std::string DescribeOpenFailure(const OpenFailure& failure);

}  // namespace kovrin
