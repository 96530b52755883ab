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
#include "console/console.h"
#include "console/messages.h"
#include "console/signature.h"
#include "options.h"
#include "platform/cp1250.h"
#include "platform/devices.h"
#include "platform/exception.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text.h"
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

// The run log must be writable before a download of many minutes starts, not after it.
// The file is opened for appending, so nothing in it is lost; a file that did not exist is
// removed again (it is written at the end).  A named pipe is not opened: that would wait
// for its reader.  cp1250Name is the name SaveLog writes.
bool CheckLogFile(const std::string& cp1250Name, TerminalView& view) {
    const std::filesystem::path path = kovrin::NativeFileName(cp1250Name);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    const bool existed = std::filesystem::exists(status);
    if (std::filesystem::is_fifo(status)) return true;
    int err = 0;
    if (std::filesystem::is_directory(status)) {
        err = EISDIR;
    } else if (std::FILE* file = kovrin::OpenFile(cp1250Name, "ab")) {
        std::fclose(file);
    } else {
        err = errno;
    }
    if (err != 0) {
        view.Error(cp1250Name + ": " + kovrin::Utf8ToCp1250(std::strerror(err)));
        return false;
    }
    if (!existed) std::filesystem::remove(path, ec);
    return true;
}

// One line a port (DescribePort), in the system's character set, as the terminal takes it.
int ListPorts() {
    for (const kovrin::PortInfo& port : kovrin::ListPorts())
        if (!kovrin::WriteTerminal(kovrin::Stream::Out, kovrin::DescribePort(port) + "\n"))
            return kFailed;
    return kDone;
}

// fileName as typed (the terminal's character set).
int Verify(const std::string& fileName, TerminalView& view) {
    try {
        const bool good =
            kovrin::VerifySigned(view.FromTerminal(fileName)) == kovrin::Verdict::Good;
        const std::string line = fileName + (good ? ": signature good\n" : ": signature BAD\n");
        if (!kovrin::WriteTerminal(kovrin::Stream::Out, line)) return kFailed;
        return good ? kDone : kFailed;
    } catch (const kovrin::Exception& e) {
        view.Error(e);
    }
    return kFailed;
}

// Works off the queue until the run is over.  Returns whether every entry was done: false
// after a failed or stopped job, a rejected entry, or a stop signal.
bool Run(Console& console) {
    bool stopping = false;
    for (;;) {
        if (kovrin::StopRequested() && !stopping) {
            stopping = true;
            console.Stop();
        }
        const bool idle = !console.JobRunning();
        if (idle && !stopping) console.Dispatch();  // also drops the rest after a failed job
        console.Display();

        if (stopping && idle) return false;  // start nothing more
        if (console.RunOver()) return console.Status().failures == 0;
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

int Main(int argc, char** argv) {
    auto parsed = kovrin::batch::ParseOptions(argc, argv);
    if (!parsed.error.empty()) {
        // With no argument at all there is nothing to report but what the program takes.
        if (argc > 1) std::fprintf(stderr, "kovrin-batch: %s\n", parsed.error.c_str());
        std::fputs(kovrin::batch::kUsage.c_str(), stderr);
        return kCannotRun;
    }
    const Options& o = parsed.options;
    if (o.help) {
        std::fputs(kovrin::batch::kUsage.c_str(), stdout);
        return kDone;
    }
    if (o.version) {
        std::printf("kovrin-batch %s\n", KOVRIN_VERSION);
        return kDone;
    }
    if (o.listPorts) return ListPorts();
    // The live list prints its own lines, not the run log's.
    TerminalView view(o.quiet || o.scan, o.progress, kovrin::IsTerminal(kovrin::Stream::Err));
    if (!o.verify.empty()) return Verify(o.verify, view);

    kovrin::CatchStopRequests();
    // The run log's name as the core writes it: converted once, checked and saved alike.
    const std::string logName = view.FromTerminal(o.log);
    if (!o.log.empty() && o.stations.empty() && !CheckLogFile(logName, view)) return kCannotRun;
    kovrin::RegisterSystemDevices();
    // The line's waits (RTS dropped after a transmission, the pause between telegrams) are
    // a few milliseconds: ask for them to end on time, not a timer tick late.
    kovrin::RequestPreciseTimers();
    // Settings and trace as the options give them; a fleet's later stations append to the
    // first one's trace.
    auto configure = [&](Console& console, bool first) {
        console.settings.portOverride = o.port;
        console.settings.speedOverride = o.baud;
        if (o.timeout) console.settings.timeout = *o.timeout;
        console.settings.rtscts = o.rtscts;
        if (!o.trace.empty()) console.SetTrace(view.FromTerminal(o.trace), !first);
    };
    // The core speaks code page 1250; file names go back to the system's form when opened.
    std::vector<std::string> arguments;
    for (const std::string& a : o.arguments) arguments.push_back(view.FromTerminal(a));
    try {
        if (!o.stations.empty())
            return kovrin::batch::RunFleet(o.stations, arguments, logName, view,
                                           {configure, Run, [&](const std::string& name) {
                                                return CheckLogFile(name, view);
                                            }});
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
    int status = o.scan         ? kovrin::batch::RunScan(console, *o.scan, view, o.quiet)
                 : Run(console) ? kDone
                                : kFailed;
    console.Display();  // lines the worker appended after the last look
    if (!o.log.empty()) SaveLog(console, logName, view, status);
    // A run log that did not reach standard output (a full disk, a closed pipe) is a
    // failure of the run.
    if (view.WriteFailed()) status = kFailed;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    // The arguments in the terminal's character set (on Windows from the wide command line).
    std::vector<std::string> args = kovrin::TerminalArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return Main(static_cast<int>(args.size()), pointers.data());
}
