#include "diagnose.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "console/cmdline.h"
#include "console/diagnosis.h"
#include "engine/busscan.h"
#include "platform/exception.h"
#include "platform/ports.h"
#include "platform/process.h"

namespace kovrin::batch {

namespace {

bool NamesAPort(const std::string& arg) {
    // The argument's row of the command-line table selects a port when it sets one.
    Settings probe;
    probe.port.clear();
    Queue queue;
    ApplyArgument(arg, probe, queue, [] {});
    return !probe.port.empty();
}

// A device that a run can use: one the enumerator lists, or one that exists and is no
// legacy ttyS port (those exist whether or not a UART answers there; the enumerator lists
// the ones that have one).  A pseudo-terminal named by $KOVRIN_COM1 exists and works.
bool Works(const std::string& device, const std::vector<PortInfo>& ports) {
    if (std::ranges::any_of(ports, [&](const PortInfo& p) { return p.device == device; }))
        return true;
    std::error_code ec;
    return std::filesystem::exists(device, ec) && !device.starts_with("/dev/ttyS");
}

}  // namespace

std::string ChooseDefaultPort(const std::vector<std::string>& arguments, TerminalView& view) {
    if (std::ranges::any_of(arguments, NamesAPort)) return {};
    const std::string com1(kPortItems[0]);
    const std::string device = PortDeviceOf(com1);
    const std::string named = device == com1 ? com1 : com1 + " (" + device + ")";
    const std::vector<PortInfo> ports = ListPorts();
    if (!Works(device, ports) && ports.size() == 1) {
        view.Error("no port given: using " + ports.front().device + ", the only serial port (" +
                   named + " is none)");
        return ports.front().device;
    }
    view.Error("no port given: using " + named);
    return {};
}

void SayWhyTheJobFailed(Console& console, Tucom& port, TerminalView& view) {
    std::optional<JobDiagnosis> d = console.LastDiagnosis();
    if (!d) return;
    if (!PortFailed(*d) && port.IsOpen() && !StopRequested()) {
        ScanSettings settings;
        settings.source = d->source;
        if (const std::optional<int> timer = port.adapterLatency())
            settings.adapterAllowance = std::chrono::milliseconds(std::max(*timer, 1));
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        ScanReport report;
        std::thread scan([&] {
            try {
                report = ScanBus(port, settings, stop);
            } catch (const Exception&) {
                report.stopped = true;  // a channel that would not open: nothing learnt
            }
            done.store(true);
        });
        const auto deadline = std::chrono::steady_clock::now() + kDiagnosisScan;
        while (!done.load() && std::chrono::steady_clock::now() < deadline && !StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.store(true);
        scan.join();
        std::vector<int> live;
        // A short acknowledgement names no address: it proves no station.
        for (const ScanAnswer& answer : report.answers)
            if (!answer.shortAck) live.push_back(answer.address);
        d->liveStations = std::move(live);
    }
    view.Error(DiagnosisText(*d));
}

}  // namespace kovrin::batch
