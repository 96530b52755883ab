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
// The pending memory window is sent when a byte for another window arrives, before any
// request line goes out (so an image's S8 record follows its data) and at the end of a job
// that did not fail (so the last window of an image is not left behind).  Once accepted it
// is no longer pending.  A job that fails or is stopped drops its pending window unsent:
// nothing of an image the operator stopped reaches the station in a later job.
//
// With read-back on (SetReadBack), every window the station accepted in the job is kept and
// read back with the station's read command (engine/readback.h) before the next text
// request goes out (so an image's closing record, or a start command, follows a verified
// image) and at the end of a job that did not fail.  A byte that differs fails the job; a
// read reply that is no answer to the read is asked for again, up to `retries` times.  After
// a read-back the record is empty again; a job that fails or is stopped drops it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/readback.h"
#include "engine/replyledger.h"
#include "link/ucom.h"  // LineCensus
#include "platform/datetime.h"
#include "platform/tthread.h"
#include "protocol/block.h"

namespace kovrin {

class IntelHexImage;
class RunLog;
class Tucom;
struct FileEntry;

// A request that went unanswered through every attempt ("Stanice neodpovídá"): what the line
// brought from its first attempt to the failure, the device's own failure, and channel 1's
// addresses, for a front end to tell the likely cause.
struct FailedWait {
    LineCensus census;          // CensusSince the request's first attempt
    std::string deviceFailure;  // the system's reason (Tucom::LastDeviceFailure), or empty
    int station = 0;
    int source = 0;
    int attempts = 0;
};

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
    void RequestStop() { stopRequested_.store(true); }
    bool stopRequested() const { return stopRequested_.load(); }
    bool warning() const { return warning_.load(); }
    void SetWarning(bool on) { warning_.store(on); }
    bool finished() const { return finished_.load(); }
    void ClearFinished() { finished_.store(false); }
    // Run-log lines that are complete and may be shown.  The console sets it to the log's
    // count after appending lines of its own while the worker is suspended.
    std::int32_t logCount() const { return logCount_.load(); }
    void SetLogCount(std::int32_t count) { logCount_.store(count); }
    std::int32_t totalLines() const { return totalLines_.load(); }
    std::int32_t doneLines() const { return doneLines_.load(); }
    // Data bytes of the S2 records placed in the memory window since start-up (the image's
    // own bytes, not the records' text), for the progress display.
    std::uint64_t dataBytes() const { return dataBytes_.load(std::memory_order_relaxed); }
    // Running totals since start-up, for a run's summary (read any time; relaxed, like
    // dataBytes): blocks the station accepted, attempts after the first (requests and blocks),
    // late replies dropped, and line errors logged.
    std::uint64_t blocksSent() const { return blocksSent_.load(std::memory_order_relaxed); }
    std::uint64_t repeats() const { return repeats_.load(std::memory_order_relaxed); }
    std::uint64_t lateDropped() const { return lateDropped_.load(std::memory_order_relaxed); }
    std::uint64_t lineErrors() const { return lineErrors_.load(std::memory_order_relaxed); }
    // "Šum na lince" reports and "Nerozpoznaná odezva" lines logged.
    std::uint64_t noiseReports() const { return noiseReports_.load(std::memory_order_relaxed); }
    std::uint64_t unrecognised() const { return unrecognised_.load(std::memory_order_relaxed); }
    // The last job's unanswered request, when it failed that way; none after any other end.
    // Only while suspended.
    const std::optional<FailedWait>& failedWait() const { return failedWait_; }
    // Jobs in which a reply came that nothing was owed (a duplicate): their count of replies
    // was unsure.
    std::uint64_t unsureJobs() const { return unsureJobs_.load(std::memory_order_relaxed); }
    // The failure text of the last job, empty after a good one.  Only while suspended.
    const std::string& failure() const { return failure_; }
    // The file of the failure's newest "Soubor:" entry, by its system name (the text shows
    // it in code page 1250, which may have lost letters): what reopens it to quote a line.
    const std::string& failureFile() const { return failureFile_; }
    void ClearFailure() {
        failure_.clear();
        failureFile_.clear();
    }
    // The text of the station's last response.  Only while suspended, or on the worker.
    const std::string& response() const { return response_; }
    // The job last started: a file name (filename.h) or a command line (the other empty).
    const std::string& fileName() const { return fileName_; }
    const std::string& command() const { return command_; }

    // Attempts per request or block (9) and receive polls of 10 ms per attempt (30).
    // Tests and rigs shorten them before a job; nothing else changes them.
    std::int32_t retries() const { return retries_; }
    std::int32_t waitPolls() const { return waitPolls_; }
    void SetRetries(std::int32_t n) { retries_ = n; }
    void SetWaitPolls(std::int32_t n) {
        waitPolls_ = n;
        ledger_.SetAttemptWait(std::chrono::milliseconds(10 * static_cast<std::int64_t>(n)));
    }

    // How long a job waits for its port to come back when the device fails (an adapter
    // unplugged, a remote port's connection dropped: Tucom::DeviceFailed): the worker logs
    // when it went, tries the same name again (Tucom::Reopen) every kPortRetry until it opens
    // with the same settings or the time is up, logs when it came back, and sends the request
    // or block it was sending again (the station keeps what it acknowledged, so the job goes
    // on where it was).  Zero (the default): a failed device is no different from a silent
    // station, as before.  Only while suspended; the console sets it before each job.
    std::chrono::seconds portWait() const { return portWait_; }
    void SetPortWait(std::chrono::seconds wait) { portWait_ = wait; }

    // Read-back on or off, its request format and the most bytes a request reads.  Only
    // while suspended; the console sets it before each job.
    const readback::Setting& readBack() const { return readBack_; }
    void SetReadBack(readback::Setting setting) { readBack_ = std::move(setting); }
    // The windows accepted since the last read-back (worker thread, or while suspended).
    const readback::SentRecord& sentRecord() const { return sent_; }

    // The pending memory window, read (worker thread, or while suspended).
    bool windowPending() const { return windowPending_; }
    std::int32_t windowBase() const { return windowBase_; }
    std::span<const std::uint8_t, kWindowSize> windowData() const { return windowData_; }
    std::span<const std::uint8_t, 16> presentMap() const { return presentMap_; }
    // Back to a new worker's state but for the run log and the line counters: response and
    // failure empty, no window pending (a pending one is dropped unsent).  Only while
    // suspended; for rigs that run one worker over independent inputs.
    void Reset();

    // The application payload handed to odesli: function code, service byte, payload.
    struct Request {
        std::uint8_t functionCode = 0;
        std::uint8_t serviceByte = 0;
        std::uint8_t payload[258] = {};
    };
    static_assert(sizeof(Request) == 260, "function code, service byte and payload contiguous");

    // Line language (worker thread only; public for tests that drive a worker directly).
    void RunFile(const std::string& name);
    void DoLine(const std::string& line);
    // The image path: parses the record (ParseS2Record, which throws its rejection) and
    // places its bytes.
    void DoS2Record(const std::string& line);
    // One line of an Intel HEX image: its data placed where the image's addresses say.
    void DoIntelHexLine(IntelHexImage& image, const std::string& line);
    // A raw binary file job: the file read whole, refused when it reaches past 0xFFFFFF,
    // then placed from the entry's load address on, kBinaryLine bytes a line; `piece`
    // counts the lines done.  A binary without a load address fails.
    void RunBinary(const FileEntry& entry, std::size_t& piece);
    // Stores bytes at address, address + 1, ... in the window, one by one through PutByte.
    void PlaceBytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // Stores one byte; a byte for another window first sends the pending one (FlushWindow),
    // and a failed send drops the byte and leaves the pending window as it was.
    void PutByte(std::int32_t address, std::uint8_t value);
    // Sends the pending window as one block and returns once the station accepted it; does
    // nothing when no window is pending.  Leaves the window state unchanged.
    void SendBlock();
    // SendBlock, then the window is no longer pending.
    void FlushWindow();
    // The end of a job: FlushWindow unless the job failed; its failure becomes the job's.
    // A job that failed, here or before, drops the pending window.
    void FlushAtJobEnd();
    // With read-back on: reads back every window accepted since the last read-back and
    // compares it byte for byte; then the record is empty.  Throws the difference, a
    // negative reply, "Stanice neodpovídá", "Zastaven." or a read reply that stayed
    // malformed through every attempt.  Does nothing when off or when nothing was sent.
    void VerifySent();

  protected:
    void Execute() override;

  private:
    // The attempt loop shared by requests and blocks: sends request (count bytes) for
    // target up to `retries` times, each followed by a wait of `waitPolls` polls after the
    // request has left the line, and the post-wait report; logs repeatPrefix + repeatRest
    // ahead of attempts 2 and on.  Returns the reply count (0 only when noReply is set: a "~"
    // line ends right after the first odesli).  Throws "Zastaven." or "Stanice neodpovídá".
    // shortAck: the short acknowledgement 0xE5 answers this request (the reset request);
    // elsewhere it is noise.
    int Attempts(int count, std::string_view repeatPrefix, std::string_view repeatRest,
                 std::uint8_t* reply, bool noReply, ReplyLedger::Target target,
                 bool shortAck = false);
    // One attempt's wait, as WaitForReply sees it: what it waits for, when the request could
    // first have left the line, and what it found.
    struct Arrival {
        ReplyLedger::Target target;
        std::chrono::steady_clock::time_point earliest;
        int attempt = 1;
        bool shortAck = false;
        std::chrono::steady_clock::time_point began{};  // of the reply taken
        int noise = 0;                                  // short acknowledgements taken for noise
        bool early = false;  // a reply was put aside as begun before the request was out
    };
    // How long one attempt waits for its reply after the request left the line: the receive
    // polls, or the time-out setting when that is longer than the polls' standard 300 ms;
    // and on top the port's extra latency (a remote port's round trip; none locally).
    std::chrono::milliseconds AttemptWait() const;
    // After an attempt without a reply: when the device failed and portWait is set, waits for
    // the port to come back (logging both ends) and returns true once it is open again;
    // false when the device did not fail or no wait is set.  Throws "Zastaven." or "Port se
    // nevrátil: NAME" (after logging why the last try failed).
    bool AwaitPort();
    // Waits for the answer to target until stationTime after the request left the line
    // (`sent`), dropping the late replies that arrive meanwhile; each one that was owed
    // starts the station's time anew.  The reply count, 0 when none came.
    int WaitForReply(Arrival& arrival, std::uint8_t* reply,
                     std::chrono::steady_clock::time_point sent,
                     std::chrono::steady_clock::duration stationTime);
    // The post-wait report of one attempt; true when noise was seen.
    bool PostWaitReport();
    // Before a request's first attempt: waits for the owed replies that could be taken for
    // the answer to `next` (each until its deadline) and drops them, then drops whatever
    // else waits in channel 1's queue.
    void SettleLine(ReplyLedger::Target next);
    // Drops a reply that belongs to no request being waited for; logs it unless the ledger
    // says it was owed quietly.  True when it was owed to an earlier attempt.
    // unconfirmed: an answer too late to trust (ReplyLedger::Verdict::Unconfirmed).
    bool DiscardReply(std::uint8_t* reply, int n, bool unconfirmed = false);
    // Builds, sends and checks a text or reset request; `text` is the request text.  The
    // pending window goes first, then the read-back of what was sent (VerifySent).
    void SendRequest(const std::string& line, std::string_view text, bool noReply);
    void RunInclude(const std::string& name);
    // The request as the contiguous bytes handed to odesli.
    const std::uint8_t* RequestBytes() const {
        return reinterpret_cast<const std::uint8_t*>(&request_);
    }
    void RunJob();
    // Runs work; any failure it throws goes in front of `failure`.
    template <typename Work>
    void Guarded(Work work);
    void AddEndLines();
    // One read request of the read-back: its reply's bytes, asked for again while the
    // reply is no answer to it (readbackrun.cpp).
    std::vector<int> ReadBackRun(const readback::ReadRun& run);
    // Drops whatever comes on channel 1 until it has been quiet for a debt's time (at most
    // ten of them).
    void QuietLine();

    // Fields, in declaration order.
    Request request_;
    std::int32_t windowBase_ = 0;  // base of the pending 128-byte window
    std::int32_t retries_ = 9;
    std::int32_t waitPolls_ = 30;
    std::chrono::seconds portWait_{0};
    std::uint8_t presentMap_[16] = {};
    std::uint8_t windowData_[kWindowSize] = {};
    std::string response_;
    std::string fileName_;
    std::string command_;
    std::string failure_;
    std::string failureFile_;
    readback::Setting readBack_;
    readback::SentRecord sent_;
    RunLog& protokol_;
    std::atomic<std::int32_t> totalLines_{0};
    std::atomic<std::int32_t> doneLines_{0};
    std::atomic<std::uint64_t> dataBytes_{0};
    std::atomic<std::uint64_t> blocksSent_{0};
    std::atomic<std::uint64_t> repeats_{0};
    std::atomic<std::uint64_t> lateDropped_{0};
    std::atomic<std::uint64_t> lineErrors_{0};
    std::atomic<std::uint64_t> unsureJobs_{0};
    std::atomic<std::uint64_t> noiseReports_{0};
    std::atomic<std::uint64_t> unrecognised_{0};
    std::optional<FailedWait> failedWait_;
    std::atomic<std::int32_t> logCount_;
    std::atomic<bool> warning_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};

    // A window is pending: kept apart from windowBase, so that the window of addresses
    // 0..0x7F is sent like any other.
    bool windowPending_ = false;

    Tucom& port_;
    const std::function<DateTimeText()> clock_;
    int includeDepth_ = 0;  // "#" lines being run, nested
    bool inImage_ = false;  // the file being run is an S-record image (*.s24)
    // An include went past the nesting limit: every file of the job stops reading, so a file
    // that includes itself more than once does not run 2^depth times.
    bool nestingFailed_ = false;

    // What the station still owes and how its replies are told apart.
    ReplyLedger ledger_{std::chrono::milliseconds(300)};
};

// The standard wait of one attempt (30 polls of 10 ms); a longer time-out setting replaces it.
inline constexpr std::chrono::milliseconds kStandardWait{300};

// How often a failed port is tried again while a job waits for it.
inline constexpr std::chrono::milliseconds kPortRetry{200};

// How long the end of a job waits for its requests still queued to go out.
inline constexpr std::chrono::milliseconds kJobDrain{3000};

// A raw binary counts a line of progress for every this many bytes.
inline constexpr std::size_t kBinaryLine = 16;

// Includes nest up to this depth; a deeper "#" line fails.
inline constexpr int kMaxIncludeDepth = 32;

}  // namespace kovrin
