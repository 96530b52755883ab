/*
 * Turns the moments of replies and requests into two sample lists, turnaround and lateness, and
 * reduces them to medians and percentiles. Reply stores the end of a reply, and the next Request
 * takes it away and measures from it, so a turnaround sample needs the calls in that order;
 * NoReply discards the stored end. The mutex covers the recorded state, while Summarise works on
 * copies. Format and Closing only render the finished figures.
 */
#include "station/turnaround.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kovrin::station {

namespace {

double Us(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

std::string Fixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least p % of the values at or below it.
    const auto rank =
        static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    // Ranks count from 1: with 4 values, p = 50 gives rank 2 and index 1, and p = 99 gives
    // ceil(3.96) = 4 and index 3. The clamp lifts the rank 0 of p = 0, which would otherwise index
    // before the first element.
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void TurnaroundLog::Request(Clock::time_point at, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (replyEnd_) {
        const Clock::duration gap = at - *replyEnd_;
        if (gap < kIdleGap) {
            // A request read before the reply's end (the station was late) took no time.
            turnaroundUs_.push_back(std::max(0.0, Us(gap)));
            // Grows only together with turnaroundUs_, so that Summarise can divide by that list's
            // size to get the mean per exchange.
            exchangeBytes_ += bytes + replyBytes_;
        }
    }
    // A reply's end serves one request at most: a second request with no reply in between finds
    // nothing to measure from.
    replyEnd_.reset();
}

void TurnaroundLog::Reply(Clock::time_point end, std::size_t bytes, Clock::duration late) {
    std::lock_guard lock(mutex_);
    replyEnd_ = end;
    replyBytes_ = bytes;
    latenessUs_.push_back(std::max(0.0, Us(late)));
}

void TurnaroundLog::NoReply() {
    std::lock_guard lock(mutex_);
    replyEnd_.reset();
}

TurnaroundSummary TurnaroundLog::Summarise() const {
    std::vector<double> turnaround, lateness;
    TurnaroundSummary s;
    {
        // Only the copying holds the lock, so the sorting in Percentile does not hold up the
        // recording thread.
        std::lock_guard lock(mutex_);
        turnaround = turnaroundUs_;
        lateness = latenessUs_;
        if (!turnaround.empty())
            s.exchangeBytes =
                static_cast<double>(exchangeBytes_) / static_cast<double>(turnaround.size());
    }
    s.exchanges = turnaround.size();
    s.medianUs = Percentile(turnaround, 50);
    s.p99Us = Percentile(turnaround, 99);
    s.replies = lateness.size();
    s.latenessMedianUs = Percentile(lateness, 50);
    s.latenessP99Us = Percentile(lateness, 99);
    s.latenessMaxUs = lateness.empty() ? 0 : lateness.back();  // sorted by Percentile
    return s;
}

std::string TurnaroundSummary::Format() const {
    return "exchanges " + std::to_string(exchanges) + "\n" + "turnaround_median_us " +
           Fixed(medianUs) + "\n" + "turnaround_p99_us " + Fixed(p99Us) + "\n" + "exchange_bytes " +
           Fixed(exchangeBytes) + "\n" + "replies " + std::to_string(replies) + "\n" +
           "lateness_median_us " + Fixed(latenessMedianUs) + "\n" + "lateness_p99_us " +
           Fixed(latenessP99Us) + "\n" + "lateness_max_us " + Fixed(latenessMaxUs) + "\n";
}

std::string TurnaroundSummary::Closing() const {
    // A single reply that no request followed still yields the lateness line, without the
    // turnaround line.
    if (replies == 0) return {};
    std::string text;
    if (exchanges > 0)
        text += "turnaround: " + std::to_string(exchanges) + " exchanges, median " +
                Fixed(medianUs) + " us, p99 " + Fixed(p99Us) +
                " us (end of a reply on the wire to the next request)\n";
    text += "own lateness: " + std::to_string(replies) + " replies, median " +
            Fixed(latenessMedianUs) + " us, p99 " + Fixed(latenessP99Us) + " us, max " +
            Fixed(latenessMaxUs) + " us\n";
    return text;
}

}  // namespace kovrin::station
