// ThDo: the worker thread.  Runs one job at a time for the console: one command line (a
// command job) or one file (a file job: a script, an S-record or Intel HEX image, or a raw
// binary; engine/filekind.h tells them apart).  Writes everything it does into the run log
// and reaches the station only through the port object, channel 1.
//
// Thread contract:
//  - The console's thread calls StartFile / StartCommand (only while Suspended()), reads
//    Suspended(), finished, warning, totalLines, doneLines, dataBytes, logCount and failure,
//    and sets stopRequested, warning, finished, logCount and failure as the console rules
//    say, all through the accessors below.  The job's file name and command line and its failure
//    are touched by the console only while the worker is suspended.
//  - Everything else runs on the worker's own thread.
//  - The atomic fields are the ones the console touches while a job runs.
//  - The destructor stops a worker that still runs (Shutdown), so a job never outlives the
//    object; the console normally has done so already.
//
// The jobs run on the worker's parts (engine/workerparts.h): the line interpreter, the
// memory window and its block transfer, the attempt loop, and the state they share.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/workerparts.h"
#include "platform/datetime.h"
#include "platform/tthread.h"

namespace kovrin {

class RunLog;
class Tucom;

class ThDo : public TThread {
  public:
    // Created suspended; clears the port's lastError and rxStarts.  The clock gives the date
    // and time of a job's first and last run-log lines; it is called on the worker's thread.
    ThDo(RunLog& protokol, Tucom& port, std::function<DateTimeText()> clock = LocalDateTimeNow);
    ~ThDo() override;  // Shutdown()

    // Throw Exception "Not suspended!" when the worker is not asleep (a job runs, or it has
    // ended); otherwise set the job and wake it.
    void StartFile(const std::string& name);
    void StartCommand(const std::string& line);
    // Ends the worker for good: terminate, stop a running job ("Zastaven."), wake, wait.
    // The worker does not go idle again; calling it twice does no harm.
    void Shutdown();

    // Appends one line to the run log, then raises logCount.
    void AddLog(std::string_view text);

    // What the console reads and changes (its thread; atomic where a job may be running).
    void RequestStop() { state_.stopRequested.store(true); }
    bool stopRequested() const { return state_.stopRequested.load(); }
    bool warning() const { return state_.warning.load(); }
    void SetWarning(bool on) { state_.warning.store(on); }
    bool finished() const { return finished_.load(); }
    void ClearFinished() { finished_.store(false); }
    // Run-log lines that are complete and may be shown.  The console sets it to the log's
    // count after appending lines of its own while the worker is suspended.
    std::int32_t logCount() const { return state_.logCount.load(); }
    void SetLogCount(std::int32_t count) { state_.logCount.store(count); }
    std::int32_t totalLines() const { return counters().totalLines.load(); }
    std::int32_t doneLines() const { return counters().doneLines.load(); }
    // Data bytes of the S2 records placed in the memory window since start-up (the image's
    // own bytes, not the records' text), for the progress display.
    std::uint64_t dataBytes() const { return counters().dataBytes.load(std::memory_order_relaxed); }
    // Running totals since start-up, for a run's summary (read any time; relaxed, like
    // dataBytes): blocks the station accepted, attempts after the first (requests and blocks),
    // late replies dropped, and line errors logged.
    std::uint64_t blocksSent() const {
        return counters().blocksSent.load(std::memory_order_relaxed);
    }
    std::uint64_t repeats() const { return counters().repeats.load(std::memory_order_relaxed); }
    std::uint64_t lateDropped() const {
        return counters().lateDropped.load(std::memory_order_relaxed);
    }
    std::uint64_t lineErrors() const {
        return counters().lineErrors.load(std::memory_order_relaxed);
    }
    // "Šum na lince" reports and "Nerozpoznaná odezva" lines logged.
    std::uint64_t noiseReports() const {
        return counters().noiseReports.load(std::memory_order_relaxed);
    }
    std::uint64_t unrecognised() const {
        return counters().unrecognised.load(std::memory_order_relaxed);
    }
    // The last job's unanswered request, when it failed that way; none after any other end.
    // Only while suspended.
    const std::optional<FailedWait>& failedWait() const { return parts_.attempts.failedWait(); }
    // Jobs in which a reply came that nothing was owed (a duplicate): their count of replies
    // was unsure.
    std::uint64_t unsureJobs() const {
        return counters().unsureJobs.load(std::memory_order_relaxed);
    }
    // The failure text of the last job, empty after a good one.  Only while suspended.
    const std::string& failure() const { return state_.failure; }
    // The file of the failure's newest "Soubor:" entry, by its system name (platform/
    // filename.h; the failure spells it in code page 1250).  Only while suspended.
    const std::string& failureFile() const { return state_.failureFile; }
    void ClearFailure() {
        state_.failure.clear();
        state_.failureFile.clear();
    }
    // The text of the station's last response.  Only while suspended, or on the worker.
    const std::string& response() const { return state_.response; }
    // The job last started: a file name or a command line (the other one empty).
    const std::string& fileName() const { return fileName_; }
    const std::string& command() const { return command_; }

    // Attempts per request or block (9) and receive polls of 10 ms per attempt (30).
    // Tests and rigs shorten them before a job; nothing else changes them.
    std::int32_t retries() const { return parts_.attempts.retries(); }
    std::int32_t waitPolls() const { return parts_.attempts.waitPolls(); }
    void SetRetries(std::int32_t n) { parts_.attempts.SetRetries(n); }
    void SetWaitPolls(std::int32_t n) { parts_.attempts.SetWaitPolls(n); }

    // How long a job waits for its port to come back when the device fails (an adapter
    // unplugged, a remote port's connection dropped: Tucom::DeviceFailed): the worker logs
    // when it went, tries the same name again (Tucom::Reopen) every kPortRetry until it opens
    // with the same settings or the time is up, logs when it came back, and sends the request
    // or block it was sending again (the station keeps what it acknowledged, so the job goes
    // on where it was).  Zero (the default): a failed device is no different from a silent
    // station, as before.  Only while suspended; the console sets it before each job.
    std::chrono::seconds portWait() const { return parts_.attempts.portWait(); }
    void SetPortWait(std::chrono::seconds wait) { parts_.attempts.SetPortWait(wait); }

    // Read-back on or off, its request format and the most bytes a request reads.  Only
    // while suspended; the console sets it before each job.
    const readback::Setting& readBack() const { return parts_.transfer.readBack(); }
    void SetReadBack(readback::Setting setting) { parts_.transfer.SetReadBack(std::move(setting)); }

  protected:
    void Execute() override;

  private:
    void RunJob();
    void AddEndLines();
    const WorkerCounters& counters() const { return state_.counters; }

    WorkerParts parts_;
    WorkerState& state_ = parts_.state;
    Tucom& port_;
    std::string fileName_;
    std::string command_;
    std::atomic<bool> finished_{false};
};

// How long the end of a job waits for its requests still queued to go out.
inline constexpr std::chrono::milliseconds kJobDrain{3000};

}  // namespace kovrin
