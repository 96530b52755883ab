// kovrin-batch: the console without a window.  It starts like the window (command line,
// settings handler, header lines) and works off the queue with the same core, without
// waiting for timer ticks.
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bus.h"
#include "console/argcheck.h"
#include "console/batchoptions.h"
#include "console/closingtable.h"
#include "console/cmdline.h"
#include "console/console.h"
#include "console/filecheck.h"
#include "console/inputcheck.h"
#include "console/messages.h"
#include "console/porttable.h"
#include "console/progress.h"
#include "console/readahead.h"
#include "console/settings.h"
#include "console/signature.h"
#include "diagnose.h"
#include "link/trace.h"
#include "outputs.h"
#include "platform/cp1250.h"
#include "platform/datetime.h"
#include "platform/devices.h"
#include "platform/exception.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "record.h"
#include "signing.h"
#include "terminal.h"

namespace {

using kovrin::Console;
using kovrin::batch::Options;
using kovrin::batch::TerminalView;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kCannotRun = 2;

// Between jobs the loop looks at the worker this often: short against a telegram's round
// trip, so that queued command lines follow each other closely.
constexpr auto kPoll = std::chrono::milliseconds(2);
// While a job runs the loop sleeps until it ends, waking this often to show new lines and
// to notice a stop signal; it takes no processor time from the line's threads meanwhile.
constexpr auto kShowPeriod = std::chrono::milliseconds(50);

// The ports as a table, in the system's character set, as the terminal takes it; none is a
// failure with a word on standard error (a script that looks for its adapter learns it).
int ListPorts() {
    const std::string table = kovrin::FormatPortTable(kovrin::ListPorts());
    if (table.empty()) {
        kovrin::WriteTerminal(kovrin::Stream::Err, "kovrin-batch: no serial ports found\n");
        return kFailed;
    }
    return kovrin::WriteTerminal(kovrin::Stream::Out, table) ? kDone : kFailed;
}

// --check: every queued file described as a download would read it, at the speed and
// parity the arguments choose; no port is opened.  0 when every file would load.
int Check(const Options& o, const std::vector<std::string>& arguments, TerminalView& view) {
    kovrin::Settings settings;
    settings.speedItem = kovrin::kDefaultSpeedItem;
    settings.parityItem = 0;
    kovrin::Queue queue;
    kovrin::ApplyArguments(arguments, o.asRequest, settings, queue, {});
    settings.speedOverride = o.baud;
    const std::int32_t speed = kovrin::ReadSettings(settings).speed;
    int status = kDone;
    bool any = false;
    for (const kovrin::QueueEntry& entry : queue) {
        if (!entry.IsFile()) continue;  // a command line
        any = true;
        const kovrin::FileReport report = kovrin::CheckFile(entry.text);
        if (!report.loads) status = kFailed;
        if (!kovrin::WriteTerminal(kovrin::Stream::Out, view.ToTerminal(kovrin::FormatFileReport(
                                                            report, speed, settings.parityItem))))
            status = kFailed;
    }
    if (!any) {
        view.Error("--check: no file queued");
        return kCannotRun;
    }
    return status;
}

using Outcome = kovrin::JobResult;

// Works off the queue until the run is over: Done when every entry was done; Failed after
// a failed job or a rejected entry; Stopped after a stop signal.
Outcome Run(Console& console) {
    bool stopping = false;
    for (;;) {
        if (kovrin::StopRequested() && !stopping) {
            stopping = true;
            console.Stop();
        }
        const bool idle = !console.JobRunning();
        if (idle && !stopping) console.Dispatch();  // also drops the rest after a failed job
        console.Display();

        if (stopping && idle) return Outcome::Stopped;  // start nothing more
        if (console.RunOver())
            return console.Status().failures == 0 ? Outcome::Done : Outcome::Failed;
        if (console.JobRunning())
            console.WaitForJobEnd(kShowPeriod);
        else
            std::this_thread::sleep_for(kPoll);
    }
}

void SaveLog(Console& console, const std::string& fileName, TerminalView& view, int& status) {
    if (console.CheckSave() == Console::SaveCheck::Empty) {
        view.Error(kovrin::msg::kNothingToSave);
        return;
    }
    try {
        console.SaveLog(fileName);
    } catch (const kovrin::Exception& e) {
        view.Error(e);
        status = kFailed;
    }
}

// The arguments without the files chosen per unit (%a, %p): those are looked at by each
// unit's job, so that a missing one fails that station's job and not the run.
struct Checked {
    std::vector<std::string> arguments;
    std::vector<bool> asRequest;
};
Checked WithoutUnitFiles(const std::vector<std::string>& arguments,
                         const std::vector<bool>& asRequest) {
    Checked c;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const bool request = i < asRequest.size() && asRequest[i];
        if (!request && kovrin::batch::NamesUnitFile(arguments[i])) continue;
        c.arguments.push_back(arguments[i]);
        c.asRequest.push_back(request);
    }
    return c;
}

// The settings and the queue the arguments give, as StartUp applies them (no port opened).
struct DryRun {
    kovrin::Settings settings;
    kovrin::Queue queue;
};
DryRun ApplyDry(const Options& o, const std::vector<std::string>& arguments) {
    DryRun d;
    kovrin::ApplyArguments(arguments, o.asRequest, d.settings, d.queue, {});
    d.settings.speedOverride = o.baud;
    if (o.timeout) d.settings.timeout = *o.timeout;
    d.settings.rtscts = o.rtscts;
    d.settings.readBack = o.readBack;
    return d;
}

int Main(int argc, char** argv) {
    auto parsed = kovrin::batch::ParseOptions(argc, argv);
    if (!parsed.error.empty()) {
        // With no argument at all there is nothing to report but what the program takes;
        // otherwise the mistake alone, where it cannot scroll away.
        if (argc > 1)
            std::fprintf(stderr, "kovrin-batch: %s\nTry 'kovrin-batch --help'.\n",
                         parsed.error.c_str());
        else
            std::fputs(kovrin::batch::kUsage.c_str(), stderr);
        return kCannotRun;
    }
    const Options& o = parsed.options;
    if (o.help) {
        kovrin::WriteTerminal(kovrin::Stream::Out, kovrin::batch::kUsage);
        return kDone;
    }
    if (o.version) {
        std::printf("kovrin-batch %s\n", KOVRIN_VERSION);
        return kDone;
    }
    if (o.listPorts) return ListPorts();
    kovrin::batch::TerminalTraits traits;
    traits.stdoutTerminal = kovrin::IsTerminal(kovrin::Stream::Out);
    traits.stderrTerminal = kovrin::IsTerminal(kovrin::Stream::Err);
    traits.stderrEscapes = kovrin::TerminalTakesEscapes(kovrin::Stream::Err);
    if (o.json == "-") {
        // Standard output carries the record: the run log goes to standard error.
        traits.logToStderr = true;
        traits.stdoutTerminal = traits.stderrTerminal;
    }
    // The live list prints its own lines, not the run log's.
    TerminalView view(o.quiet || o.scan.has_value(), o.progress, traits);
    if (!o.verify.empty()) return kovrin::batch::VerifyLog(o, view);
    if (!o.keygen.empty()) return kovrin::batch::MakeKeys(o, view);
    // The key is read (and its password asked for) before anything runs: a run of many
    // minutes must not end in a log that cannot be signed.
    std::shared_ptr<const kovrin::minisign::SecretKey> signingKey;
    try {
        signingKey = kovrin::batch::SigningKey(o, view);
    } catch (const kovrin::Exception& e) {
        view.Error(e);
        return kCannotRun;
    }

    // The core speaks code page 1250; file names go back to the system's form when opened.
    std::vector<std::string> arguments;
    for (const std::string& a : o.arguments) arguments.push_back(view.FromTerminal(a));
    if (o.base) arguments = kovrin::WithBaseAddress(std::move(arguments), *o.base);
    // Arguments that are surely mistakes send nothing: a typo must not become a request.
    const Checked checked = WithoutUnitFiles(arguments, o.asRequest);
    const std::vector<std::string> findings =
        kovrin::FindArgumentMistakes(checked.arguments, kovrin::Front::Batch, checked.asRequest);
    for (const std::string& finding : findings) view.Error(finding);
    if (!findings.empty()) return kCannotRun;
    if (const std::string problem = kovrin::FirstInputProblem(checked.arguments);
        !problem.empty()) {
        view.Error(problem);
        return kCannotRun;
    }
    if (o.check) return Check(o, arguments, view);
    const bool severalPorts = o.ports.size() > 1;
    // The ports by their short names (code page 1250), as prefixes, %p and the table give them.
    const DryRun dry = ApplyDry(o, arguments);
    std::vector<std::string> shortNames;
    {
        std::vector<std::string> named = o.ports;
        if (named.empty())
            named.push_back(view.ToTerminal(kovrin::ReadSettings(dry.settings).name));
        for (const std::string& name : kovrin::PortShortNames(named))
            shortNames.push_back(view.FromTerminal(name));
    }
    // The run log's name as the core writes it: converted once, checked and saved alike.
    const std::string logName = view.FromTerminal(o.log);
    const std::vector<std::string> logNames = kovrin::batch::LogNames(o, logName, shortNames);
    // Read ahead before anything is opened: no file written may be one the queue reads,
    // and the log's folder must hold what the queue will log.  The live list runs no queue.
    const std::string recordName = o.json == "-" ? std::string() : view.FromTerminal(o.json);
    const bool writesFiles = !o.log.empty() || !recordName.empty() ||
                             (!o.trace.empty() && o.trace != kovrin::TelegramTrace::kStandardError);
    const kovrin::QueueAhead queue =
        writesFiles && !o.scan ? kovrin::ReadQueueAhead(checked.arguments, checked.asRequest)
                               : kovrin::QueueAhead{};
    std::vector<std::string> traceNames;
    if (!o.trace.empty())
        for (const std::string& port : shortNames)
            traceNames.push_back(kovrin::ForPort(view.FromTerminal(o.trace), port));
    for (const std::string& trace : traceNames)
        if (!kovrin::batch::CheckOutputNames(logNames, trace, queue, view)) return kCannotRun;
    if (traceNames.empty() && !kovrin::batch::CheckOutputNames(logNames, {}, queue, view))
        return kCannotRun;
    if (!kovrin::batch::CheckRecordName(recordName, logNames, traceNames, queue, view))
        return kCannotRun;
    if (!o.log.empty() && o.stations.empty() && !severalPorts &&
        !kovrin::batch::CheckLogFile(logName, view))
        return kCannotRun;
    if (!o.scan && !kovrin::batch::CheckLogRoom(logNames, queue.logBytes, view)) return kCannotRun;
    std::unique_ptr<kovrin::batch::Record> record;
    if (!o.json.empty()) {
        try {
            record = std::make_unique<kovrin::batch::Record>(
                o.json == "-" ? std::string("-") : view.FromTerminal(o.json));
        } catch (const kovrin::Exception& e) {
            view.Error(e.Message());
            return kCannotRun;
        }
    }
    kovrin::RegisterSystemDevices();
    // The line's waits (RTS dropped after a transmission, the pause between telegrams) are
    // a few milliseconds: ask for them to end on time, not a timer tick late.
    kovrin::RequestPreciseTimers();
    // Settings and trace as the options give them; a fleet's later stations append to the
    // first one's trace.
    const std::string port =
        o.ports.empty() ? kovrin::batch::ChooseDefaultPort(arguments, view) : o.ports.front();
    const std::vector<std::string> devices = o.ports.empty() ? std::vector{port} : o.ports;
    if (record) {
        std::vector<kovrin::RecordPort> ports;
        for (std::size_t i = 0; i < devices.size(); ++i)
            ports.push_back({shortNames[i], view.FromTerminal(devices[i])});
        record->Write(kovrin::RunStartEvent(dry.settings, ports, o.stations, dry.queue));
    }
    auto configure = [&](Console& console, const std::string& device, const std::string& shortName,
                         bool first) {
        console.startPort = device;
        console.settings.speedOverride = o.baud;
        if (o.timeout) console.settings.timeout = *o.timeout;
        console.settings.rtscts = o.rtscts;
        console.settings.readBack = o.readBack;
        if (o.readRequest) console.settings.readRequest = *o.readRequest;
        if (o.readMax) console.settings.readMax = *o.readMax;
        if (o.waitPort) console.settings.portWait = *o.waitPort;
        if (!o.trace.empty())
            console.SetTrace(kovrin::ForPort(view.FromTerminal(o.trace), shortName), !first);
        if (o.operatorName) console.operatorName = view.FromTerminal(*o.operatorName);
        console.SetSigningKey(signingKey);
    };
    if (!o.stations.empty() || severalPorts) {
        const kovrin::batch::FleetHooks hooks{
            [&](Console& c, const kovrin::batch::Unit& unit, bool first) {
                configure(c, unit.device, unit.shortName, first);
            },
            [](Console& c, kovrin::Tucom& line, TerminalView& v, const kovrin::batch::Unit& unit) {
                const Outcome outcome = Run(c);
                if (outcome == Outcome::Failed && !unit.station)
                    kovrin::batch::SayWhyTheJobFailed(c, line, v);
                return outcome;
            },
            [](const std::string& name, TerminalView& v) {
                return kovrin::batch::CheckLogFile(name, v);
            },
            record.get()};
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::vector<kovrin::UnitRow>> perPort(devices.size());
        const auto unitOf = [&](std::size_t i) {
            return kovrin::batch::Unit{devices[i], shortNames[i], std::nullopt, true};
        };
        if (!severalPorts) {
            perPort[0] = kovrin::batch::RunPort(unitOf(0), o.stations, arguments, o.asRequest,
                                                logName, view, hooks);
        } else {
            // One console, one view and one thread for each port; the views share the screen.
            std::vector<std::string> startLines;
            for (const std::string& name : shortNames)
                startLines.push_back(view.ToTerminal(name) + ": ...");
            kovrin::batch::Screen screen(
                traits, !o.quiet && o.progress == kovrin::batch::ProgressMode::Auto, startLines);
            std::vector<std::unique_ptr<TerminalView>> views;
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < devices.size(); ++i) {
                views.push_back(std::make_unique<TerminalView>(o.quiet, o.progress, traits));
                views[i]->ShareScreen(&screen, i, shortNames[i] + ": ");
            }
            for (std::size_t i = 0; i < devices.size(); ++i)
                threads.emplace_back([&, i] {
                    try {
                        perPort[i] = kovrin::batch::RunPort(unitOf(i), o.stations, arguments,
                                                            o.asRequest, logName, *views[i], hooks);
                    } catch (const kovrin::Exception& e) {
                        views[i]->Error(e);
                    }
                });
            for (std::thread& t : threads) t.join();
            screen.End();
            for (const auto& v : views)
                if (v->WriteFailed()) view.Error("the run log could not be written");
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::vector<kovrin::UnitRow> rows;
        for (const auto& r : perPort) rows.insert(rows.end(), r.begin(), r.end());
        bool all = rows.size() == devices.size() * std::max<std::size_t>(1, o.stations.size());
        for (const kovrin::UnitRow& r : rows) all = all && r.outcome == Outcome::Done;
        view.WriteOut(kovrin::FormatClosingTable(rows, seconds));
        int status = all ? kDone : kFailed;
        if (record) {
            record->Write(kovrin::RunEndEvent(rows, seconds, status));
            if (record->Failed()) {
                view.Error("--json: the record could not be written");
                status = kFailed;
            }
        }
        return status;
    }
    kovrin::Tucom linePort;
    Console console(view, linePort);
    console.recordUnit = {shortNames.front(), std::nullopt};
    if (record) console.onRecordEvent = [&](const std::string& line) { record->Write(line); };
    try {
        configure(console, port, shortNames.front(), true);
    } catch (const kovrin::Exception& e) {
        view.Error(e.Message());
        return kCannotRun;
    }
    try {
        console.StartUp(arguments, o.asRequest);
    } catch (const kovrin::Exception& e) {
        view.Error(e);  // "Nelze vybrat port.", then the device and the system's reason
        if (record)
            record->Write(kovrin::RunEndEvent(
                {kovrin::UnitRow{shortNames.front(), std::nullopt, Outcome::Failed, e.Message()}},
                0, kCannotRun));
        return kCannotRun;
    }
    const auto started = std::chrono::steady_clock::now();
    if (o.scan) {
        const int scanStatus = kovrin::batch::RunScan(console, *o.scan, view, o.quiet);
        kovrin::batch::FinishTrace(console, view);
        return scanStatus;
    }
    const Outcome outcome = Run(console);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int status = outcome == Outcome::Done ? kDone : kFailed;
    console.Display();  // lines the worker appended after the last look
    if (outcome == Outcome::Failed) kovrin::batch::SayWhyTheJobFailed(console, linePort, view);
    // A trace that lost lines (a full disk) fails the run, as a lost run log does.
    if (!kovrin::batch::FinishTrace(console, view).empty()) status = kFailed;
    if (!o.log.empty()) SaveLog(console, logName, view, status);
    // A run log that did not reach standard output (a full disk, a closed pipe) is a
    // failure of the run.
    if (view.WriteFailed()) status = kFailed;
    const char* word = outcome == Outcome::Stopped ? "stopped"
                       : status == kDone           ? "done"
                                                   : "failed";
    // The run's totals: the worker's running totals (kovrin-batch runs one worker from start
    // to end) and the time the queue took.
    const kovrin::RunSummary summary = console.Summary();
    kovrin::RunTotals totals = summary.totals;
    totals.seconds = seconds;
    view.Summary(word, status == kDone, totals);
    if (record) {
        kovrin::UnitRow row{shortNames.front(),
                            std::nullopt,
                            status == kDone               ? Outcome::Done
                            : outcome == Outcome::Stopped ? Outcome::Stopped
                                                          : Outcome::Failed,
                            kovrin::ResultText(summary, outcome),
                            totals.dataBytes,
                            totals.blocks,
                            seconds,
                            totals.repeats,
                            totals.lateDropped,
                            totals.lineErrors};
        record->Write(kovrin::RunEndEvent({row}, seconds, status));
        if (record->Failed()) {
            view.Error("--json: the record could not be written");
            status = kFailed;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: a stop that comes while the program starts ends the run in order (with
    // the run log saved), not the process in the middle of it.
    kovrin::CatchStopRequests();
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    // The arguments in the terminal's character set (on Windows from the wide command line).
    std::vector<std::string> args = kovrin::TerminalArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return Main(static_cast<int>(args.size()), pointers.data());
}
