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
        console.StartScan(speeds);
    } catch (const Exception& e) {
        view.Error(e);
        return kCannotRun;
    }
    bool stopping = false;
    while (console.ScanRunning()) {
        if (StopRequested() && !stopping) {
            stopping = true;
            console.Stop();
        }
        console.Display();
        std::this_thread::sleep_for(kScanPoll);
    }
    const auto& reports = console.ScanReports();
    bool found = false;
    std::string out;
    for (const ScanReport& report : reports) {
        if (!quiet) WriteTerminal(Stream::Err, ScanSummary(report) + "\n");
        if (report.answers.empty()) continue;
        found = true;
        if (reports.size() > 1) out += std::to_string(report.speed) + " Bd\n";
        for (const ScanAnswer& answer : report.answers) out += ScanLine(answer) + "\n";
    }
    if (!WriteTerminal(Stream::Out, out)) return kFailed;
    if (!found) view.Error("no station answered");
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
