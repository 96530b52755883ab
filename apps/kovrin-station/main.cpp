// kovrin-station: the simulated field station as a program.  Serves a pseudo-terminal it
// creates (or a serial device), logs the traffic to standard error, and at SIGINT, SIGTERM
// or after --idle seconds of silence writes and checks its memory and exits.
//
// Its texts are UTF-8 and go out through the terminal writer (platform/terminal.h), which
// shows them right in a Windows console; file names from the command line are opened by
// the name the system takes (TerminalPath).
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/devices.h"
#include "platform/exception.h"
#include "platform/links.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "protocol/addresslist.h"
#include "station/fdline.h"
#include "station/options.h"
#include "station/s2dump.h"
#include "station/server.h"

namespace {

using namespace kovrin;
using namespace kovrin::station;

void Out(const std::string& text) {
    WriteTerminal(Stream::Out, text);
}

void Err(const std::string& text) {
    WriteTerminal(Stream::Err, text);
}

// Replaces a symbolic link (never a regular file) at path by one to target.
void MakeDeviceLink(const std::string& path, const std::string& target) {
    // Both failures are thrown as UsageError, which main prints as it stands; that is why the
    // texts carry the program's name themselves.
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
    std::ifstream in(TerminalPath(path), std::ios::binary);
    if (!in) throw Exception("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteDump(const std::string& path, const SparseMemory& memory) {
    std::ofstream out(TerminalPath(path), std::ios::binary | std::ios::trunc);
    out << FormatS2(memory);
    out.close();
    if (!out) Err("kovrin-station: cannot write " + path + "\n");
    return static_cast<bool>(out);
}

// An address that holds no byte is shown as "--", which keeps it apart from a stored 00.
std::string Shown(std::optional<std::uint8_t> b) {
    return b ? Hex(*b, 2) : "--";
}

bool CheckExpected(const std::string& path, const SparseMemory& memory) {
    SparseMemory expected;
    try {
        expected = ParseS2(ReadFile(path));
    } catch (const Exception& e) {
        Err("kovrin-station: " + path + ": " + e.Message() + "\n");
        return false;
    }
    const auto diffs = Differences(memory, expected, 10);
    if (diffs.empty()) {
        Err("memory equals " + path + " (" + std::to_string(expected.Count()) + " bytes)\n");
        return true;
    }
    std::string text = "memory differs from " + path + " (memory " +
                       std::to_string(memory.Count()) + " bytes, file " +
                       std::to_string(expected.Count()) + " bytes):\n";
    for (std::uint32_t a : diffs)
        text += "  0x" + Hex(a, 6) + ": memory " + Shown(memory.Read(a)) + ", file " +
                Shown(expected.Read(a)) + "\n";
    Err(text);
    return false;
}

// One closing line per station: what it received and what it holds.
void StationLines(const Server& server) {
    const auto stations = server.Stations();
    if (stations.size() < 2) return;
    for (const StationSummary& s : stations) {
        std::string line = "station " + std::to_string(int(s.address)) + ": ";
        if (s.dead)
            line += "dead, " + std::to_string(s.requests) + " requests not answered\n";
        else
            line += std::to_string(s.requests) + " requests (" + std::to_string(s.status) +
                    " status, " + std::to_string(s.blocks) + " blocks), " +
                    std::to_string(s.bytes) + " bytes in memory\n";
        Err(line);
    }
}

// The closing line of the faults that happened, when any did.
void FaultLine(const ServerStats& stats) {
    std::string line;
    const auto add = [&](std::uint64_t count, const char* one, const char* many) {
        if (count == 0) return;
        line += (line.empty() ? "faults: " : ", ") + std::to_string(count) + " " +
                (count == 1 ? one : many);
    };
    add(stats.dropped, "reply dropped", "replies dropped");
    add(stats.duplicates, "duplicate sent", "duplicates sent");
    add(stats.bursts, "burst", "bursts");
    add(stats.forgotten, "block forgotten", "blocks forgotten");
    add(stats.reboots, "reboot", "reboots");
    if (!line.empty()) Err(line + "\n");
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
    // The limit may be a fraction of a second; it is converted to the clock's own ticks once, for
    // the comparison in the loop.
    const auto idle = std::chrono::duration_cast<Server::Clock::duration>(
        std::chrono::duration<double>(idleSeconds));
    while (!StopRequested() && !server.Ended()) {
        // A limit of 0 or less means none: the loop then ends only by a signal or by the server
        // itself.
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
    Out(path + "\n");

    Server::Log log;
    if (!o.quiet) log = [](const std::string& text) { Err(text + "\n"); };
    Server server(std::move(line), serverOptions, log);
    server.Start();
    Serve(server, o.idleSeconds);
    server.Stop();
    if (!o.link.empty()) RemoveLink(o.link, path);

    const TurnaroundSummary turnaround = server.Turnaround();
    Err(turnaround.Closing());
    StationLines(server);
    FaultLine(server.Stats());
    if (const auto refused = server.WrongSpeedBytes())
        Err(std::to_string(refused) + " bytes sent at another speed than " +
            std::to_string(o.server.baud) + " Bd not taken\n");
    bool ok = server.Failure().empty();
    if (!o.stats.empty()) {
        std::ofstream out(TerminalPath(o.stats), std::ios::trunc);
        out << turnaround.Format();
        out.close();
        if (!out) {
            Err("kovrin-station: cannot write " + o.stats + "\n");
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
        // UTF-8 on Windows, whatever the ANSI code page; as given elsewhere.
        std::vector<std::string> args = TerminalArguments(argc, argv);
        if (!args.empty()) args.erase(args.begin());
        options = ParseOptions(args);
    } catch (const UsageError& e) {
        Err(e.what() + std::string("\n") + Usage());
        return 2;
    }
    if (options.help) {
        Out(Usage());
        return 0;
    }
    if (options.version) {
        Out(std::string("kovrin-station ") + KOVRIN_VERSION + "\n");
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
        Err(e.what() + std::string("\n"));
        return 2;
    } catch (const Exception& e) {
        Err("kovrin-station: " + e.Message() + "\n");
        return 2;
    }
}
