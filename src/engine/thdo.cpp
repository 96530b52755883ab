// The worker's life: construction, job hand-over, the run cycle and its log lines.
#include "engine/thdo.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "engine/comsettings.h"
#include "engine/messages.h"
#include "engine/protokol.h"
#include "engine/reply.h"
#include "link/ucom.h"
#include "platform/exception.h"

namespace kovrin {

ThDo::ThDo(RunLog& log, Tucom& port, std::function<DateTimeText()> clock)
    : TThread(/*createSuspended=*/true),
      protokol_(log),
      logCount_(log.Count()),
      port_(port),
      clock_(std::move(clock)) {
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
    stopRequested_.store(true);
    Resume();
    WaitFor();
}

void ThDo::Reset() {
    response_.clear();
    failure_.clear();
    failureFile_.clear();
    ledger_.Clear();
    windowPending_ = false;
    windowBase_ = 0;
    sent_.Clear();
}

void ThDo::StartFile(const std::string& name) {
    if (!Suspended()) throw Exception(std::string(msg::kNotSuspended));
    stopRequested_.store(false);
    command_.clear();
    fileName_ = name;
    Resume();
}

void ThDo::StartCommand(const std::string& line) {
    if (!Suspended()) throw Exception(std::string(msg::kNotSuspended));
    stopRequested_.store(false);
    fileName_.clear();
    command_ = line;
    Resume();
}

void ThDo::AddLog(std::string_view text) {
    protokol_.Add(text);
    logCount_.fetch_add(1);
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
    failure_.clear();
    failureFile_.clear();
    failedWait_.reset();
    // How late this station answers is learnt anew; how it answers blocks is kept for the
    // port and station.
    ledger_.StartJob(port_.closings(), port_.channel(1).station.load());
    ledger_.SetAttemptWait(AttemptWait());
    nestingFailed_ = false;
    const DateTimeText start = clock_();
    std::string line(msg::kStart);
    line += start.date;
    line += ' ';
    line += start.time;
    line += msg::kStartCom;
    line += ComSettingsText(port_);
    line += msg::kStartEnd;
    AddLog(line);

    Guarded([this] {
        if (!command_.empty()) {
            DoLine(command_);
            if (reply::IsNegative(response_)) throw Exception(std::string(msg::kNegativeReply));
        }
        if (!fileName_.empty()) RunFile(fileName_);
    });
    FlushAtJobEnd();
    // Done means verified, with read-back on; a failed job's record goes nowhere.
    if (failure_.empty()) Guarded([this] { VerifySent(); });
    if (!failure_.empty()) sent_.Clear();
    // Done means sent: a request not waited for ("~") may still be queued for the line,
    // and closing the port would discard it.
    if (failure_.empty() && !port_.dovysli(kJobDrain, &stopRequested_))
        failure_ = std::string(stopRequested_.load() ? msg::kStopped : msg::kUnsent) + " ";
    // The diagnosis belongs to a job that failed for the silent station, not to one that
    // recovered or failed for another reason after it.
    if (failure_.find(msg::kStationSilent) == std::string::npos) failedWait_.reset();
    AddEndLines();
}

template <typename Work>
void ThDo::Guarded(Work work) {
    try {
        work();
    } catch (...) {
        failure_ = reply::CurrentFailureText() + " " + failure_;
    }
}

void ThDo::FlushAtJobEnd() {
    // The image's last window goes out before the job reports itself done; a stopped or
    // failed job's window goes nowhere, so no later job can send it.
    if (failure_.empty()) Guarded([this] { FlushWindow(); });
    if (!failure_.empty()) windowPending_ = false;
}

std::chrono::milliseconds ThDo::AttemptWait() const {
    const std::chrono::milliseconds polls(10 * static_cast<std::int64_t>(waitPolls_));
    const std::chrono::milliseconds timeout(port_.timeouts().ReadTotalTimeoutConstant);
    const auto extra = std::chrono::ceil<std::chrono::milliseconds>(port_.extraLatency());
    return (timeout > kStandardWait ? std::max(polls, timeout) : polls) + extra;
}

bool ThDo::AwaitPort() {
    using Clock = std::chrono::steady_clock;
    if (portWait_.count() <= 0 || !port_.DeviceFailed()) return false;
    // The system's reason first, as a failing device's attempts log it.
    if (std::string failure = port_.TakeDeviceFailure(); !failure.empty()) AddLog(failure);
    const std::string name = port_.portName();
    const auto stamp = [this] {
        const DateTimeText now = clock_();
        return now.date + " " + now.time;
    };
    warning_.store(true);
    AddLog(std::string(msg::kPortLost) + name + " " + stamp() + std::string(msg::kPortWaiting) +
           std::to_string(portWait_.count()) + std::string(msg::kPortSeconds));
    const auto deadline = Clock::now() + portWait_;
    std::string reason;
    for (;;) {
        if (stopRequested_.load()) reply::Fail(msg::kStopped);
        if (port_.Reopen(reason)) break;
        if (Clock::now() >= deadline) {
            // Why the last try failed, each line as a line of the log.
            for (std::size_t at = 0; at < reason.size();) {
                const std::size_t end = std::min(reason.find('\n', at), reason.size());
                AddLog(std::string_view(reason).substr(at, end - at));
                at = end + 1;
            }
            reply::Fail(std::string(msg::kPortNotBack) + name);
        }
        // Slices of 50 ms, so that a stop is heard.
        const auto next = std::min(deadline, Clock::now() + kPortRetry);
        while (Clock::now() < next && !stopRequested_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    AddLog(std::string(msg::kPortBack) + name + " " + stamp());
    return true;
}

void ThDo::AddEndLines() {
    if (ledger_.unsure()) {
        unsureJobs_.fetch_add(1, std::memory_order_relaxed);
        warning_.store(true);
        AddLog(msg::kCountUnsure);
    }
    const DateTimeText end = clock_();
    const std::string stamp = end.date + " " + end.time + std::string(msg::kEndMark);
    if (!failure_.empty()) {
        warning_.store(true);
        AddLog(failure_);
        AddLog(std::string(msg::kAborted) + stamp);
        return;
    }
    if (!fileName_.empty())
        AddLog(std::string(msg::kProcessed) + std::to_string(totalLines_.load()) +
               std::string(msg::kProcessedLines));
    AddLog(std::string(msg::kDone) + stamp);
}

}  // namespace kovrin
