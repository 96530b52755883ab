#include "bus.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/messages.h"
#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "protocol/addresslist.h"
#include "protocol/telegram.h"

namespace kovrin::batch {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kCannotRun = 2;
constexpr auto kScanPoll = std::chrono::milliseconds(5);

std::string ForTerminal(std::string_view cp1250) {
    return TerminalIsCp1250() ? std::string(cp1250) : Cp1250ToUtf8(cp1250);
}

// "Dokončeno", as the run log's end line says it.
std::string DoneText() {
    std::string_view done = msg::kDone;  // "=== Dokončeno: "
    done.remove_prefix(4);
    done.remove_suffix(2);
    return std::string(done);
}

// The failure of the last job: the line the worker logged before "=== Přerušeno: ".
std::string FailureText(RunLog& log) {
    for (int i = log.Count() - 1; i > 0; --i)
        if (log.Line(i).starts_with(msg::kAborted)) return log.Line(i - 1);
    return std::string(msg::kStopped);
}

struct Row {
    int address = 0;
    std::string result;  // code page 1250
    std::uint64_t bytes = 0;
    double seconds = 0;
    std::uint64_t repeats = 0;
    std::uint64_t late = 0;
};

void PrintTable(const std::vector<Row>& rows) {
    std::size_t width = 6;
    for (const Row& r : rows) width = std::max(width, r.result.size());
    auto column = [width](std::string text) {
        text.resize(width, ' ');
        return text;
    };
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "  %10s  %9s  %7s  %4s\n", "data bytes", "time",
                  "repeats", "late");
    std::string text = "station  " + column("result") + numbers;
    for (const Row& r : rows) {
        std::snprintf(numbers, sizeof numbers, "%7d  ", r.address);
        text += numbers + ForTerminal(column(r.result));
        std::snprintf(numbers, sizeof numbers, "  %10llu  %7.1f s  %7llu  %4llu\n",
                      static_cast<unsigned long long>(r.bytes), r.seconds,
                      static_cast<unsigned long long>(r.repeats),
                      static_cast<unsigned long long>(r.late));
        text += numbers;
    }
    WriteTerminal(Stream::Out, text);
}

}  // namespace

int RunScan(Console& console, const std::vector<int>& speeds, TerminalView& view, bool quiet) {
    try {
        console.StartScan(speeds, /*untilFound=*/true);
    } catch (const Exception& e) {
        view.Error(e);
        return kCannotRun;
    }
    bool stopping = false;
    bool found = false;
    bool written = true;
    int headed = 0;              // the speed whose "<speed> Bd" line was printed last
    std::size_t summarised = 0;  // reports whose summary was printed
    // Each station as soon as it answers, each speed's summary as soon as it is done.
    const auto show = [&] {
        for (const Console::ScanFind& find : console.TakeScanFinds()) {
            std::string out;
            if (speeds.size() > 1 && find.speed != headed)
                out += std::to_string(find.speed) + " Bd\n";
            headed = find.speed;
            out += ScanLine(find.answer) + "\n";
            written = WriteTerminal(Stream::Out, out) && written;
            found = true;
        }
        const auto& reports = console.ScanReports();
        for (; summarised < reports.size(); ++summarised)
            if (!quiet) WriteTerminal(Stream::Err, ScanSummary(reports[summarised]) + "\n");
    };
    while (console.ScanRunning()) {
        if (StopRequested() && !stopping) {
            stopping = true;
            console.Stop();
        }
        console.Display();
        show();
        std::this_thread::sleep_for(kScanPoll);
    }
    show();
    if (!written) return kFailed;
    if (!found) {
        view.Error("no station answered");
        if (ReadSettings(console.settings).station == kBroadcast)
            view.Error(
                "the station address is 127, the broadcast address, which the live list does not "
                "ask: a station that keeps 127 answers only D127 requests; give it an address "
                "0..126");
    }
    return found && !stopping ? kDone : kFailed;
}

int RunFleet(const std::vector<std::uint8_t>& stations, const std::vector<std::string>& arguments,
             const std::vector<bool>& asRequest, const std::string& logName, TerminalView& view,
             const FleetHooks& hooks) {
    std::vector<Row> rows;
    bool all = true;
    for (std::uint8_t station : stations) {
        if (StopRequested()) break;
        Row row;
        row.address = station;
        const std::string log = ForStation(logName, station);
        const auto started = Clock::now();
        bool done = false;
        if (!log.empty() && !hooks.checkLog(log)) {
            row.result = "cannot write " + log;
        } else {
            Console console(view);
            hooks.configure(console, rows.empty());
            std::vector<std::string> args = arguments;
            args.push_back("D" + std::to_string(station));
            try {
                console.StartUp(args, asRequest);
                done = hooks.run(console);
                console.Display();
                row.result = done ? DoneText() : FailureText(console.protokol());
            } catch (const Exception& e) {
                view.Error(e);
                row.result = e.Message();
            }
            row.bytes = console.worker().dataBytes();
            row.repeats = console.worker().repeats();
            row.late = console.worker().lateDropped();
            if (!log.empty() && console.CheckSave() == Console::SaveCheck::Ready) {
                try {
                    console.SaveLog(log);
                } catch (const Exception& e) {
                    view.Error(e);
                    done = false;
                }
            }
        }
        row.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        all = all && done;
        rows.push_back(row);
    }
    PrintTable(rows);
    return all && rows.size() == stations.size() ? kDone : kFailed;
}

}  // namespace kovrin::batch
