// The serial port service on POSIX systems: each handle is a PortDevice.
//
// Port names:
//   "COMn"        the device named by the environment variable KOVRIN_COMn, else
//                 /dev/ttyS(n-1); "com3" and "\\.\COM3" work too
//   "/..."        a device path
//   "loop:NAME"   an in-memory test line (loopline.h)
// Anything else gives the invalid handle.
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "commport.h"
#include "loopline.h"
#include "portdevice.h"
#include "termios_device.h"

namespace {

using kovrin::PortDevice;

PortDevice* Device(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    return static_cast<PortDevice*>(h);
}

HANDLE ToHandle(PortDevice* device) {
    return device ? static_cast<HANDLE>(device) : INVALID_HANDLE_VALUE;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((s[i] | 0x20) != (prefix[i] | 0x20)) return false;
    return true;
}

// The device path of a "COMn" name, or empty when the name is not one.
std::string ComDevicePath(std::string_view name) {
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
    if (!StartsWithNoCase(name, "COM")) return {};
    name.remove_prefix(3);
    if (name.empty() || name.size() > 6 || name[0] == '0') return {};
    unsigned n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return {};
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    std::string var = "KOVRIN_COM" + std::to_string(n);
    if (const char* path = std::getenv(var.c_str()); path && *path) return path;
    return "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace

HANDLE CreateFileA(const char* name, DWORD /*access*/, DWORD /*share*/, void* /*security*/,
                   DWORD /*creation*/, DWORD /*flags*/, HANDLE /*templateFile*/) {
    if (name == nullptr) return INVALID_HANDLE_VALUE;
    std::string_view text(name);
    std::string path = text.starts_with('/') || text.starts_with("loop:")
                           ? std::string(text)
                           : ComDevicePath(text);
    // KOVRIN_COMn may name an in-memory line as well as a device.
    if (path.starts_with("loop:")) return ToHandle(kovrin::OpenLoopPort(path));
    if (path.empty()) return INVALID_HANDLE_VALUE;
    return ToHandle(kovrin::TermiosDevice::Open(path).release());
}

BOOL SetupComm(HANDLE h, DWORD inQueue, DWORD outQueue) {
    PortDevice* d = Device(h);
    return d && d->Setup(inQueue, outQueue);
}

BOOL GetCommState(HANDLE h, DCB* dcb) {
    PortDevice* d = Device(h);
    return d && dcb && d->GetState(*dcb);
}

BOOL SetCommState(HANDLE h, DCB* dcb) {
    PortDevice* d = Device(h);
    return d && dcb && d->SetState(*dcb);
}

BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS* timeouts) {
    PortDevice* d = Device(h);
    return d && timeouts && d->SetTimeouts(*timeouts);
}

BOOL SetCommMask(HANDLE h, DWORD mask) {
    PortDevice* d = Device(h);
    return d && d->SetMask(mask);
}

BOOL ClearCommError(HANDLE h, DWORD* errors, COMSTAT* stat) {
    PortDevice* d = Device(h);
    if (!d) return false;
    DWORD flags = 0;
    if (!d->ClearError(flags, stat)) return false;
    if (errors) *errors = flags;
    return true;
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD n, DWORD* moved, void* /*overlapped*/) {
    DWORD count = 0;
    PortDevice* d = Device(h);
    bool ok = d && (buffer || n == 0) && d->Read(buffer, n, count);
    if (moved) *moved = count;
    return ok;
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD n, DWORD* moved, void* /*overlapped*/) {
    DWORD count = 0;
    PortDevice* d = Device(h);
    bool ok = d && (buffer || n == 0) && d->Write(buffer, n, count);
    if (moved) *moved = count;
    return ok;
}

BOOL CloseHandle(HANDLE h) {
    PortDevice* d = Device(h);
    if (!d) return false;
    delete d;
    return true;
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL PortCancel(HANDLE h) {
    PortDevice* d = Device(h);
    if (!d) return false;
    d->Cancel();
    return true;
}
