// kovrin-batch: the console without a window.  It starts like the window (command line,
// settings handler, header lines) and works off the queue with the same core, without
// waiting for timer ticks.
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bus.h"
#include "console/batchoptions.h"
#include "console/console.h"
#include "console/messages.h"
#include "console/porttable.h"
#include "console/progress.h"
#include "console/readahead.h"
#include "console/signature.h"
#include "link/trace.h"
#include "outputs.h"
#include "platform/cp1250.h"
#include "platform/devices.h"
#include "platform/exception.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text.h"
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

enum class Outcome { Done, Failed, Stopped };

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

// The run's totals: the worker's running totals (kovrin-batch runs one worker from start
// to end) and the time the queue took.
kovrin::RunTotals Totals(Console& console, double seconds) {
    const kovrin::ThDo& worker = console.worker();
    kovrin::RunTotals t;
    t.dataBytes = worker.dataBytes();
    t.blocks = worker.blocksSent();
    t.seconds = seconds;
    t.repeats = worker.repeats();
    t.lateDropped = worker.lateDropped();
    t.lineErrors = worker.lineErrors();
    t.unsureJobs = worker.unsureJobs();
    return t;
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

int Main(int argc, char** argv) {
    auto parsed = kovrin::batch::ParseOptions(argc, argv);
    if (!parsed.error.empty()) {
        // With no argument at all there is nothing to report but what the program takes.
        if (argc > 1) std::fprintf(stderr, "kovrin-batch: %s\n", parsed.error.c_str());
        kovrin::WriteTerminal(kovrin::Stream::Err, kovrin::batch::kUsage);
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
    // The run log's name as the core writes it: converted once, checked and saved alike.
    const std::string logName = view.FromTerminal(o.log);
    const std::vector<std::string> logNames = kovrin::batch::LogNames(o, logName);
    // Read ahead before anything is opened: no file written may be one the queue reads,
    // and the log's folder must hold what the queue will log.  The live list runs no queue.
    const bool writesFiles =
        !o.log.empty() || (!o.trace.empty() && o.trace != kovrin::TelegramTrace::kStandardError);
    const kovrin::QueueAhead queue =
        writesFiles && !o.scan ? kovrin::ReadQueueAhead(arguments) : kovrin::QueueAhead{};
    if (!kovrin::batch::CheckOutputNames(logNames, view.FromTerminal(o.trace), queue, view))
        return kCannotRun;
    if (!o.log.empty() && o.stations.empty() && !kovrin::batch::CheckLogFile(logName, view))
        return kCannotRun;
    if (!o.scan && !kovrin::batch::CheckLogRoom(logNames, queue.logBytes, view)) return kCannotRun;
    kovrin::RegisterSystemDevices();
    // The line's waits (RTS dropped after a transmission, the pause between telegrams) are
    // a few milliseconds: ask for them to end on time, not a timer tick late.
    kovrin::RequestPreciseTimers();
    // Settings and trace as the options give them; a fleet's later stations append to the
    // first one's trace.
    auto configure = [&](Console& console, bool first) {
        console.startPort = o.port;
        console.settings.speedOverride = o.baud;
        if (o.timeout) console.settings.timeout = *o.timeout;
        console.settings.rtscts = o.rtscts;
        if (o.operatorName) console.operatorName = view.FromTerminal(*o.operatorName);
        console.SetSigningKey(signingKey);
        if (!o.trace.empty()) console.SetTrace(view.FromTerminal(o.trace), !first);
    };
    try {
        if (!o.stations.empty())
            return kovrin::batch::RunFleet(
                o.stations, arguments, logName, view,
                {configure, [](Console& c) { return Run(c) == Outcome::Done; },
                 [&](const std::string& name) { return kovrin::batch::CheckLogFile(name, view); }});
    } catch (const kovrin::Exception& e) {
        view.Error(e.Message());  // the trace file
        return kCannotRun;
    }
    Console console(view);
    try {
        configure(console, true);
    } catch (const kovrin::Exception& e) {
        view.Error(e.Message());
        return kCannotRun;
    }
    try {
        console.StartUp(arguments);
    } catch (const kovrin::Exception& e) {
        view.Error(e);  // "Nelze vybrat port.", then the device and the system's reason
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
    // A trace that lost lines (a full disk) fails the run, as a lost run log does.
    if (!kovrin::batch::FinishTrace(console, view).empty()) status = kFailed;
    if (!o.log.empty()) SaveLog(console, logName, view, status);
    // A run log that did not reach standard output (a full disk, a closed pipe) is a
    // failure of the run.
    if (view.WriteFailed()) status = kFailed;
    const char* word = outcome == Outcome::Stopped ? "stopped"
                       : status == kDone           ? "done"
                                                   : "failed";
    view.Summary(word, status == kDone, Totals(console, seconds));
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
