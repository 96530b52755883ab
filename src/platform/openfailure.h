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

// Texts in the system's character set (UTF-8 on POSIX systems, the ANSI code page on
// Windows).
struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::None;
    std::string device;  // the device tried (a COMn name's device path)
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

// The failure for a system error code (errno on POSIX systems, GetLastError on Windows).
OpenFailure OpenFailureFromSystem(std::string_view device, int code);

// What TakeOpenFailure gives when nothing was noted.
OpenFailure UnnotedOpenFailure(std::string_view name);

// "device: reason" in code page 1250, the line a front end shows below "Nelze vybrat port.".
std::string DescribeOpenFailure(const OpenFailure& failure);

}  // namespace kovrin
