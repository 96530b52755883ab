// kovrin-station: the simulated field station as a program.  Serves a pseudo-terminal it
// creates (or a serial device), logs the traffic to standard error, and at SIGINT, SIGTERM
// or after --idle seconds of silence writes and checks its memory and exits.
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/devices.h"
#include "platform/exception.h"
#include "platform/links.h"
#include "platform/process.h"
#include "platform/text.h"
#include "protocol/addresslist.h"
#include "station/fdline.h"
#include "station/options.h"
#include "station/s2dump.h"
#include "station/server.h"

namespace {

using namespace kovrin;
using namespace kovrin::station;

// Replaces a symbolic link (never a regular file) at path by one to target.
void MakeDeviceLink(const std::string& path, const std::string& target) {
    switch (MakeLink(path, target)) {
        case LinkResult::Made:
            return;
        case LinkResult::NotALink:
            throw UsageError("kovrin-station: " + path + " exists and is not a link");
        case LinkResult::Failed:
            throw UsageError("kovrin-station: cannot make link " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteDump(const std::string& path, const SparseMemory& memory) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << FormatS2(memory);
    out.close();
    if (!out) std::cerr << "kovrin-station: cannot write " << path << '\n';
    return static_cast<bool>(out);
}

std::string Shown(std::optional<std::uint8_t> b) {
    return b ? Hex(*b, 2) : "--";
}

bool CheckExpected(const std::string& path, const SparseMemory& memory) {
    SparseMemory expected;
    try {
        expected = ParseS2(ReadFile(path));
    } catch (const Exception& e) {
        std::cerr << "kovrin-station: " << path << ": " << e.Message() << '\n';
        return false;
    }
    const auto diffs = Differences(memory, expected, 10);
    if (diffs.empty()) {
        std::cerr << "memory equals " << path << " (" << expected.Count() << " bytes)\n";
        return true;
    }
    std::cerr << "memory differs from " << path << " (memory " << memory.Count() << " bytes, file "
              << expected.Count() << " bytes):\n";
    for (std::uint32_t a : diffs)
        std::cerr << "  0x" << Hex(a, 6) << ": memory " << Shown(memory.Read(a)) << ", file "
                  << Shown(expected.Read(a)) << '\n';
    return false;
}

// One closing line per station: what it received and what it holds.
void StationLines(const Server& server) {
    const auto stations = server.Stations();
    if (stations.size() < 2) return;
    for (const StationSummary& s : stations) {
        std::cerr << "station " << int(s.address) << ": ";
        if (s.dead)
            std::cerr << "dead, " << s.requests << " requests not answered\n";
        else
            std::cerr << s.requests << " requests (" << s.status << " status, " << s.blocks
                      << " blocks), " << s.bytes << " bytes in memory\n";
    }
}

// Writes and checks each live station's memory; the names take %a for the address.
bool DumpAndCheck(const ProgramOptions& o, const Server& server) {
    bool ok = true;
    for (const StationSummary& s : server.Stations()) {
        if (s.dead) continue;
        const SparseMemory memory = server.Memory(s.address);
        if (!o.dump.empty()) ok = WriteDump(ForStation(o.dump, s.address), memory) && ok;
        if (!o.expect.empty()) ok = CheckExpected(ForStation(o.expect, s.address), memory) && ok;
    }
    return ok;
}

// Waits for a signal, the idle limit or the end of the server.
void Serve(const Server& server, double idleSeconds) {
    const auto idle = std::chrono::duration_cast<Server::Clock::duration>(
        std::chrono::duration<double>(idleSeconds));
    while (!StopRequested() && !server.Ended()) {
        if (idleSeconds > 0 && Server::Clock::now() - server.LastTraffic() >= idle) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Run(const ProgramOptions& o) {
    std::unique_ptr<Pty> pty;
    std::unique_ptr<Transport> line;
    std::string path = o.device;
    if (o.device.empty()) {
        pty = std::make_unique<Pty>();
        path = pty->SlavePath();
        line = pty->TakeMaster(static_cast<std::uint32_t>(o.server.baud));
    } else {
        line =
            OpenDevice(o.device, o.server.baud > 0 ? std::optional(o.server.baud) : std::nullopt);
    }
    ServerOptions serverOptions = o.server;
    if (!o.device.empty()) serverOptions.baud = 0;  // a real line paces itself
    if (!o.link.empty()) MakeDeviceLink(o.link, path);
    std::cout << path << std::endl;

    Server::Log log;
    if (!o.quiet) log = [](const std::string& text) { std::cerr << text << '\n'; };
    Server server(std::move(line), serverOptions, log);
    server.Start();
    Serve(server, o.idleSeconds);
    server.Stop();
    if (!o.link.empty()) RemoveLink(o.link, path);

    const TurnaroundSummary turnaround = server.Turnaround();
    std::cerr << turnaround.Closing();
    StationLines(server);
    if (const auto refused = server.WrongSpeedBytes())
        std::cerr << refused << " bytes sent at another speed than " << o.server.baud
                  << " Bd not taken\n";
    bool ok = server.Failure().empty();
    if (!o.stats.empty()) {
        std::ofstream out(o.stats, std::ios::trunc);
        out << turnaround.Format();
        out.close();
        if (!out) {
            std::cerr << "kovrin-station: cannot write " << o.stats << '\n';
            ok = false;
        }
    }
    ok = DumpAndCheck(o, server) && ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    ProgramOptions options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << e.what() << '\n' << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "kovrin-station " << KOVRIN_VERSION << '\n';
        return 0;
    }
    CatchStopRequests();
    RegisterSystemDevices();
    // The pacer keeps a line's character timing with timed waits: ask for the waits to end
    // on time rather than late.
    RequestPreciseTimers();
    try {
        return Run(options);
    } catch (const UsageError& e) {
        std::cerr << e.what() << '\n';
        return 2;
    } catch (const Exception& e) {
        std::cerr << "kovrin-station: " << e.Message() << '\n';
        return 2;
    }
}
