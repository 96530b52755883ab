// The worker's life: construction, job hand-over, the run cycle and its log lines.
#include "engine/thdo.h"

#include <string>
#include <utility>

#include "engine/comsettings.h"
#include "engine/messages.h"
#include "engine/protokol.h"
#include "engine/reply.h"
#include "link/ucom.h"
#include "platform/exception.h"

namespace kovrin {

ThDo::ThDo(RunLog& log, Tucom& port, std::function<DateTimeText()> clock)
    : TThread(/*createSuspended=*/true), parts_(log, port, std::move(clock)), port_(port) {
    port_.ClearLineStatus();
}

ThDo::~ThDo() {
    // The owner normally has stopped us already; if not, a running job must not outlive the
    // object it runs on.
    Shutdown();
}

void ThDo::Shutdown() {
    // Terminate before waking, so the thread never sleeps again.
    Terminate();
    state_.stopRequested.store(true);
    Resume();
    WaitFor();
}

void ThDo::StartFile(const std::string& name) {
    if (!Suspended()) throw Exception(std::string(msg::kNotSuspended));
    state_.stopRequested.store(false);
    command_.clear();
    fileName_ = name;
    Resume();
}

void ThDo::StartCommand(const std::string& line) {
    if (!Suspended()) throw Exception(std::string(msg::kNotSuspended));
    state_.stopRequested.store(false);
    fileName_.clear();
    command_ = line;
    Resume();
}

void ThDo::AddLog(std::string_view text) {
    state_.AddLog(text);
}

void ThDo::Execute() {
    while (!Terminated()) {
        RunJob();
        finished_.store(true);
        // TThread does not sleep once Terminate() has been called, and a start that comes
        // after the decision to sleep is not lost.
        Suspend();
    }
}

void ThDo::RunJob() {
    state_.failure.clear();
    state_.failureFile.clear();
    parts_.attempts.StartJob();
    parts_.lines.StartJob();
    const DateTimeText start = state_.clock();
    std::string line(msg::kStart);
    line += start.date;
    line += ' ';
    line += start.time;
    line += msg::kStartCom;
    line += ComSettingsText(port_);
    line += msg::kStartEnd;
    AddLog(line);

    state_.Guarded([this] {
        if (!command_.empty()) {
            parts_.lines.DoLine(command_);
            if (reply::IsNegative(state_.response))
                throw Exception(std::string(msg::kNegativeReply));
        }
        if (!fileName_.empty()) parts_.lines.RunFile(fileName_);
    });
    // The image's last window goes out, and with read-back on is verified, before the job
    // reports itself done.
    parts_.FinishLines();
    // Done means sent: a request not waited for ("~") may still be queued for the line,
    // and closing the port would discard it.
    std::string& failure = state_.failure;
    if (failure.empty() && !port_.dovysli(kJobDrain, &state_.stopRequested))
        failure = std::string(state_.stopRequested.load() ? msg::kStopped : msg::kUnsent) + " ";
    // The diagnosis belongs to a job that failed for the silent station, not to one that
    // recovered or failed for another reason after it.
    if (failure.find(msg::kStationSilent) == std::string::npos) parts_.attempts.ForgetFailedWait();
    AddEndLines();
}

void ThDo::AddEndLines() {
    if (parts_.attempts.unsure()) {
        WorkerCounters::Add(state_.counters.unsureJobs);
        state_.warning.store(true);
        AddLog(msg::kCountUnsure);
    }
    const std::string stamp = state_.Stamp() + std::string(msg::kEndMark);
    if (!state_.failure.empty()) {
        state_.warning.store(true);
        AddLog(state_.failure);
        AddLog(std::string(msg::kAborted) + stamp);
        return;
    }
    if (!fileName_.empty())
        AddLog(std::string(msg::kProcessed) + std::to_string(state_.counters.totalLines.load()) +
               std::string(msg::kProcessedLines));
    AddLog(std::string(msg::kDone) + stamp);
}

}  // namespace kovrin
