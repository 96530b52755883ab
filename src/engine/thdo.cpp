// The worker's life: construction, job hand-over, the run cycle and its log lines.
#include "engine/thdo.h"

#include <exception>
#include <new>

#include "engine/clock.h"
#include "engine/comsettings.h"
#include "engine/messages.h"
#include "engine/protokol.h"
#include "link/ucom.h"
#include "platform/exception.h"

namespace kovrin {

ThDo::ThDo(RunLog& log) : ThDo(log, com) {}

ThDo::ThDo(RunLog& log, Tucom& port)
    : TThread(/*createSuspended=*/true), protokol(log), logCount(log.Count()), port_(port) {
    port_.lastError.store(nullptr);
    port_.rxStarts.store(0);
}

ThDo::~ThDo() {
    // The owner normally has stopped us already; if not, a running job must not outlive the
    // object it runs on.  Terminate before waking, so the thread never sleeps again.
    Terminate();
    stopRequested.store(true);
    Resume();
    WaitFor();
}

void ThDo::StartFile(const std::string& name) {
    if (!Suspended()) throw Exception(std::string(msg::kNotSuspended));
    stopRequested.store(false);
    command.clear();
    fileName = name;
    Resume();
}

void ThDo::StartCommand(const std::string& line) {
    if (!Suspended()) throw Exception(std::string(msg::kNotSuspended));
    stopRequested.store(false);
    fileName.clear();
    command = line;
    Resume();
}

void ThDo::AddLog(std::string_view text) {
    protokol.Add(text);
    logCount.fetch_add(1);
}

void ThDo::Execute() {
    while (!Terminated()) {
        RunJob();
        finished.store(true);
        // TThread does not sleep once Terminate() has been called, and a start that comes
        // after the decision to sleep is not lost.
        Suspend();
    }
}

void ThDo::RunJob() {
    failure.clear();
    nestingFailed_ = false;
    const DateTimeText start = Now();
    std::string line(msg::kStart);
    line += start.date;
    line += ' ';
    line += start.time;
    line += msg::kStartCom;
    line += ComSettingsText(port_);
    line += msg::kStartEnd;
    AddLog(line);

    Guarded([this] {
        if (!command.empty()) {
            DoLine(command);
            if (response.find_first_of("!?") != std::string::npos)
                throw Exception(std::string(msg::kNegativeReply));
        }
        if (!fileName.empty()) RunFile(fileName);
    });
    // The image's last window goes out before the job reports itself done.
    if (failure.empty()) Guarded([this] { FlushWindow(); });
    // Done means sent: a request not waited for ("~") may still be queued for the line,
    // and closing the port would discard it.
    if (!port_.dovysli(kJobDrain) && failure.empty())
        failure = std::string(msg::kUnsent) + " " + failure;
    AddEndLines();
}

template <typename Work>
void ThDo::Guarded(Work work) {
    // Every failure ends the job, also one that is no Exception (out of memory, say).
    try {
        work();
    } catch (const Exception& e) {
        failure = e.Message() + " " + failure;
    } catch (const std::bad_alloc&) {
        failure = std::string(msg::kOutOfMemory) + " " + failure;
    } catch (const std::exception& e) {
        failure = std::string(e.what()) + " " + failure;
    }
}

void ThDo::AddEndLines() {
    const DateTimeText end = Now();
    const std::string stamp = end.date + " " + end.time + std::string(msg::kEndMark);
    if (!failure.empty()) {
        warning.store(true);
        AddLog(failure);
        AddLog(std::string(msg::kAborted) + stamp);
        return;
    }
    if (!fileName.empty())
        AddLog(std::string(msg::kProcessed) + std::to_string(totalLines.load()) +
               std::string(msg::kProcessedLines));
    AddLog(std::string(msg::kDone) + stamp);
}

}  // namespace kovrin
