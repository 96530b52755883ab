/*
 * Runs the live list of a bus and works the queue off on one port or on a series of stations.
 * RunScan polls a console that scans in the background and prints what it finds, turning the
 * outcome into an exit status. RunPort calls RunUnit for each station in turn, and RunUnit builds
 * a fresh port and console, fits the arguments through UnitArguments, and lets the caller's hooks
 * configure and run it. Failures inside a unit end up in its UnitRow rather than leaving as an
 * Exception, so the next station still gets its turn.
 */
#include "bus.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "console/cmdline.h"
#include "console/porttable.h"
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

// Flags may be fewer than arguments: an index past the end of asRequest counts as no request.
bool IsRequest(const std::vector<bool>& asRequest, std::size_t i) {
    return i < asRequest.size() && asRequest[i];
}

}  // namespace

int RunScan(Console& console, const std::vector<int>& speeds, TerminalView& view, bool quiet) {
    try {
        console.StartScan(speeds, /*untilFound=*/true);
    } catch (const Exception& e) {
        view.Error(e);
        return kCannotRun;
    }
    // Latched so that Stop is called once, however many polls see the stop request.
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
            // The write stands first in the condition so that later stations are still printed
            // after one write has failed; the failure itself sticks.
            written = WriteTerminal(Stream::Out, out) && written;
            found = true;
        }
        // The index advances in quiet mode too, and it carries over between calls, so no summary
        // is printed twice.
        const auto& reports = console.ScanReports();
        for (; summarised < reports.size(); ++summarised)
            if (!quiet) WriteTerminal(Stream::Err, ScanSummary(reports[summarised]) + "\n");
    };
    // A stop does not leave this loop: it goes on until the console reports that the scan has
    // ended.
    while (console.ScanRunning()) {
        if (StopRequested() && !stopping) {
            stopping = true;
            console.Stop();
        }
        console.Display();
        show();
        std::this_thread::sleep_for(kScanPoll);
    }
    // Answers that came in between the last look and the end of the scan would be lost without
    // this call.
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
    // A stopped scan gives 1 even when stations had already answered.
    return found && !stopping ? kDone : kFailed;
}

// Both a dot and a placeholder are needed: "fw%a.bin" is a unit file, while "fw.bin" and "%a"
// alone are not.
bool NamesUnitFile(std::string_view argument) {
    return argument.find('.') != std::string_view::npos &&
           (argument.find("%a") != std::string_view::npos ||
            argument.find("%p") != std::string_view::npos);
}

std::vector<std::string> UnitArguments(const std::vector<std::string>& arguments,
                                       const std::vector<bool>& asRequest,
                                       std::string_view shortName,
                                       std::optional<std::uint8_t> station) {
    int address = station.value_or(0);
    if (!station) {
        // The address the arguments leave in the station box, as StartUp will apply them.
        Settings settings;
        // A trial run on throwaway settings and queue; only the station address is taken from it.
        Queue queue;
        ApplyArguments(arguments, asRequest, settings, queue, {});
        address = ReadSettings(settings).station;
    }
    std::vector<std::string> unit = arguments;
    for (std::size_t i = 0; i < unit.size(); ++i)
        if (!IsRequest(asRequest, i) && NamesUnitFile(unit[i]))
            unit[i] = ForStation(ForPort(unit[i], shortName), address);
    return unit;
}

UnitRow RunUnit(const Unit& unit, const std::vector<std::string>& arguments,
                const std::vector<bool>& asRequest, const std::string& logName, TerminalView& view,
                const FleetHooks& hooks, bool first) {
    UnitRow row;
    row.port = unit.shortName;
    if (unit.station) row.station = *unit.station;
    // Set before anything can go wrong, so the early return below already carries a failure.
    row.outcome = JobResult::Failed;
    std::string log = ForPort(logName, unit.shortName);
    if (unit.station) log = ForStation(log, *unit.station);
    const auto started = Clock::now();
    if (!log.empty() && !hooks.checkLog(log, view)) {
        row.result = "cannot write " + log;
        return row;
    }
    {
        // This scope closes the console and then the port, as the console refers to the port. Both
        // are gone before the time is taken and before the next station's unit starts on the same
        // device.
        Tucom port;
        Console console(view, port);
        console.recordUnit = {unit.shortName,
                              unit.station ? std::optional<int>(*unit.station) : std::nullopt};
        if (hooks.record)
            console.onRecordEvent = [&](const std::string& line) { hooks.record->Write(line); };
        if (unit.named) console.unitPort = unit.shortName;
        std::vector<std::string> args =
            UnitArguments(arguments, asRequest, unit.shortName, unit.station);
        // Added at the end, station 5 giving "D5", so the indexes of asRequest still match the
        // arguments before it.
        if (unit.station) args.push_back("D" + std::to_string(*unit.station));
        try {
            hooks.configure(console, unit, first);
            console.StartUp(args, asRequest);
            row.outcome = hooks.run(console, port, view, unit);
            console.Display();
            row.result = ResultText(console.Summary(), row.outcome);
        } catch (const Exception& e) {
            view.Error(e);
            row.outcome = JobResult::Failed;
            row.result = e.Message();
        }
        // Read outside the try block: a unit that threw still reports what it had transferred
        // until then.
        const RunTotals totals = console.Summary().totals;
        row.dataBytes = totals.dataBytes;
        row.blocks = totals.blocks;
        row.repeats = totals.repeats;
        row.lateDropped = totals.lateDropped;
        row.lineErrors = totals.lineErrors;
        // A trace problem overrides even a finished queue, though the result text stays as it was
        // set above.
        if (!console.FinishTrace().empty()) row.outcome = JobResult::Failed;
        // Reached after a failed or stopped run as well, so its log is kept; a log that cannot be
        // saved fails the unit.
        if (!log.empty() && console.CheckSave() == Console::SaveCheck::Ready) {
            try {
                console.SaveLog(log);
            } catch (const Exception& e) {
                view.Error(e);
                row.outcome = JobResult::Failed;
            }
        }
    }
    row.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return row;
}

std::vector<UnitRow> RunPort(const Unit& port, const std::vector<std::uint8_t>& stations,
                             const std::vector<std::string>& arguments,
                             const std::vector<bool>& asRequest, const std::string& logName,
                             TerminalView& view, const FleetHooks& hooks) {
    if (stations.empty()) return {RunUnit(port, arguments, asRequest, logName, view, hooks, true)};
    std::vector<UnitRow> rows;
    for (std::uint8_t station : stations) {
        // Stations not yet begun get no row, so the result can be shorter than the station list;
        // Main compares the counts and reports such a run as failed.
        if (StopRequested()) break;
        Unit unit = port;
        unit.station = station;
        // rows is still empty only for the first station, which makes that one start the trace and
        // the later ones append to it.
        rows.push_back(RunUnit(unit, arguments, asRequest, logName, view, hooks, rows.empty()));
    }
    return rows;
}

}  // namespace kovrin::batch
