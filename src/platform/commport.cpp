// The serial port service: each handle is a PortDevice, opened through the device
// registry (devices.h).
#include "platform/commport.h"

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/devices.h"
#include "platform/portdevice.h"
#include "platform/text.h"

namespace kovrin {

namespace {

// Gives null for both empty handle values, so the calls below return false for them. A handle
// already closed is not recognised and must not be passed again.
PortDevice* Device(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    return static_cast<PortDevice*>(h);
}

// Ownership leaves the unique_ptr here: the device then lives until CloseHandle deletes it.
HANDLE ToHandle(std::unique_ptr<PortDevice> device) {
    return device ? static_cast<HANDLE>(device.release()) : INVALID_HANDLE_VALUE;
}

struct Entry {
    std::string prefix;
    DeviceOpener opener;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;  // prefixes differ in more than case
};

// Built on the first call, so a device can register during static initialisation, whatever the
// order of the source files.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterDevice(std::string_view prefix, DeviceOpener opener) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (Entry& e : r.entries) {
        // Equal length plus a matching start means the same prefix: "com" after "COM" replaces the
        // opener instead of adding an entry.
        if (e.prefix.size() == prefix.size() && StartsWithNoCase(e.prefix, prefix)) {
            e.opener = opener;
            return;
        }
    }
    r.entries.push_back({std::string(prefix), opener});
}

std::unique_ptr<PortDevice> OpenPortDevice(const std::string& name) {
    DeviceOpener opener = nullptr;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        std::size_t best = 0;
        for (const Entry& e : r.entries) {
            // The longest matching prefix wins, whatever the order of registration: with "COM" and
            // "COM1" registered, "COM12" goes to the opener of "COM1".
            if (StartsWithNoCase(name, e.prefix) && (opener == nullptr || e.prefix.size() > best)) {
                opener = e.opener;
                best = e.prefix.size();
            }
        }
    }
    // Runs with the lock released, so a slow open does not hold up other users of the registry.
    return opener ? opener(name) : nullptr;
}

HANDLE CreateFileA(const char* name, DWORD /*access*/, DWORD /*share*/, void* /*security*/,
                   DWORD /*creation*/, DWORD /*flags*/, HANDLE /*templateFile*/) {
    if (name == nullptr) return INVALID_HANDLE_VALUE;
    return ToHandle(OpenPortDevice(name));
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
    // Written only on success: ReportLineErrors presets its flags to 0, so a failed call counts
    // there as no line error.
    if (errors) *errors = flags;
    return true;
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD n, DWORD* moved, void* /*overlapped*/) {
    DWORD count = 0;
    PortDevice* d = Device(h);
    bool ok = d && (buffer || n == 0) && d->Read(buffer, n, count);
    // Stored on failure too, as ReadExactly adds the count to held before it looks at the result.
    if (moved) *moved = count;
    return ok;
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD n, DWORD* moved, void* /*overlapped*/) {
    DWORD count = 0;
    PortDevice* d = Device(h);
    // A short count alone does not make this false; Tucomtran tells the two apart, showing red for
    // false and teal for short.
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

std::optional<int> GetLatencyTimer(HANDLE h) {
    PortDevice* d = Device(h);
    return d ? d->LatencyTimerMs() : std::nullopt;
}

// Frees nothing: the handle still has to go through CloseHandle.
BOOL PortCancel(HANDLE h) {
    PortDevice* d = Device(h);
    if (!d) return false;
    d->Cancel();
    return true;
}

std::string TakePortFailure(HANDLE h) {
    PortDevice* d = Device(h);
    return d ? d->TakeFailure() : std::string();
}

std::string GetPortNote(HANDLE h) {
    PortDevice* d = Device(h);
    return d ? d->Note() : std::string();
}

std::chrono::microseconds GetPortDelay(HANDLE h) {
    PortDevice* d = Device(h);
    return d ? d->ExtraDelay() : std::chrono::microseconds{0};
}

}  // namespace kovrin
