// The attempt-and-reply loop that text requests, reset requests, blocks and read requests
// share: a request goes out up to `retries` times, each attempt waits for its answer after
// the request has left the line, late replies are told apart and dropped (the reply ledger,
// engine/replyledger.h), and what the line brought (noise, line errors, a failed device) is
// logged after each wait.  With a port wait set, a device that failed during the wait is
// waited for and the request goes again.
//
// Thread contract: the worker's thread only; the setters and failedWait only while the
// worker is suspended (or on the thread that runs the attempts).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/replyledger.h"
#include "link/ucom.h"  // LineCensus

namespace kovrin {

struct WorkerState;

// The application payload handed to odesli: function code, service byte, payload.
struct Request {
    std::uint8_t functionCode = 0;
    std::uint8_t serviceByte = 0;
    std::uint8_t payload[258] = {};

    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};
static_assert(sizeof(Request) == 260, "function code, service byte and payload contiguous");

// A text request: 47 F5, the text and a line feed.  Returns the count handed to odesli; a
// text too long for a telegram copies nothing and gets a count that odesli refuses.
int FillTextRequest(Request& request, std::string_view text);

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

// The standard wait of one attempt (30 polls of 10 ms); a longer time-out setting replaces it.
inline constexpr std::chrono::milliseconds kStandardWait{300};

// How often a failed port is tried again while a job waits for it.
inline constexpr std::chrono::milliseconds kPortRetry{200};

class Attempts {
  public:
    Attempts(Tucom& port, WorkerState& state) : port_(port), state_(state) {}

    // Attempts per request or block (9) and receive polls of 10 ms per attempt (30).
    std::int32_t retries() const { return retries_; }
    std::int32_t waitPolls() const { return waitPolls_; }
    void SetRetries(std::int32_t n) { retries_ = n; }
    void SetWaitPolls(std::int32_t n);
    // How long a job waits for a failed device to come back (ThDo::SetPortWait); zero: a
    // failed device is no different from a silent station.
    std::chrono::seconds portWait() const { return portWait_; }
    void SetPortWait(std::chrono::seconds wait) { portWait_ = wait; }

    // The start of a job: how late this station answers is learnt anew (how it answers
    // blocks is kept for the port and station), and no unanswered request is on record.
    void StartJob();
    // The job's count of replies was unsure: a reply came that nothing was owed.
    bool unsure() const { return ledger_.unsure(); }
    // The job's unanswered request, when its last attempt failed that way.
    const std::optional<FailedWait>& failedWait() const { return failedWait_; }
    void ForgetFailedWait() { failedWait_.reset(); }

    // Sends request (count bytes) for target up to `retries` times, each followed by a wait
    // of `waitPolls` polls after the request has left the line, and the post-wait report;
    // logs repeatPrefix + repeatRest ahead of attempts 2 and on.  Returns the reply count
    // (0 only when noReply is set: a "~" line ends right after the first odesli).  Throws
    // "Zastaven." or "Stanice neodpovídá" (after recording failedWait).
    // shortAck: the short acknowledgement 0xE5 answers this request (the reset request);
    // elsewhere it is noise.
    int Run(const Request& request, int count, std::string_view repeatPrefix,
            std::string_view repeatRest, std::uint8_t* reply, bool noReply,
            ReplyLedger::Target target, bool shortAck = false);
    // Logs a repeat of a request that Run answered with something that is no answer to it
    // (a read request asked again), as Run logs its own.
    void LogRepeat(std::string_view text, int attempt);
    // Drops whatever comes on channel 1 until it has been quiet for a debt's time (at most
    // ten of them).
    void QuietLine();

  private:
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

    Tucom& port_;
    WorkerState& state_;
    std::int32_t retries_ = 9;
    std::int32_t waitPolls_ = 30;
    std::chrono::seconds portWait_{0};
    std::optional<FailedWait> failedWait_;
    // What the station still owes and how its replies are told apart.
    ReplyLedger ledger_{std::chrono::milliseconds(300)};
};

}  // namespace kovrin
