// What the line sees of the loader's speed: for every exchange, the time from the end of the
// station's reply on the wire to the arrival of the loader's next request (the loader's
// turnaround), and how late the station itself put its reply on the line.
//
// The server records; the program summarises at exit.  A request that follows no reply (the
// first one, or one after a dropped reply) or comes after a gap of kIdleGap or more (the
// loader was idle, not turning round) is no exchange.
//
// Thread contract: the server's thread records; Summarise may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kovrin::station {

struct TurnaroundSummary {
    std::size_t exchanges = 0;  // replies followed by a request
    double medianUs = 0;        // turnaround
    double p99Us = 0;
    std::size_t replies = 0;  // replies put on the line
    double latenessMedianUs = 0;
    double latenessP99Us = 0;
    double latenessMaxUs = 0;
    double exchangeBytes = 0;  // mean request + reply telegram bytes of the exchanges

    // "key value" lines, for --stats=FILE.
    std::string Format() const;
    // The closing lines for standard error (empty when nothing was exchanged).
    std::string Closing() const;
};

class TurnaroundLog {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kIdleGap = std::chrono::seconds(1);

    // A request's first byte came in at `at`; the telegram has `bytes` bytes.
    void Request(Clock::time_point at, std::size_t bytes);
    // A reply of `bytes` bytes ended on the wire at `end`; the station was `late` behind the
    // line's pace with it.
    void Reply(Clock::time_point end, std::size_t bytes, Clock::duration late);
    // The reply owed was not sent (dropped on purpose): the next request is no exchange.
    void NoReply();

    TurnaroundSummary Summarise() const;

  private:
    mutable std::mutex mutex_;
    std::optional<Clock::time_point> replyEnd_;
    std::size_t replyBytes_ = 0;
    std::vector<double> turnaroundUs_;
    std::vector<double> latenessUs_;
    std::uint64_t exchangeBytes_ = 0;
};

// The p-th percentile (0..100) by nearest rank; 0 for no values.  Sorts `values`.
double Percentile(std::vector<double>& values, double p);

}  // namespace kovrin::station
