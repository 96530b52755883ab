// The station's turnaround record: which requests make an exchange, and the figures.
#include "station/turnaround.h"

#include <gtest/gtest.h>

namespace kovrin::station {
namespace {

using namespace std::chrono_literals;
using Clock = TurnaroundLog::Clock;

TEST(Turnaround, GapsFromReplyEndToNextRequest) {
    TurnaroundLog log;
    const Clock::time_point t0{};
    log.Request(t0, 143);  // the first request follows no reply
    // 100 exchanges with turnarounds of 1..100 us, replies on time but the last (7 us late).
    Clock::time_point t = t0;
    for (int i = 1; i <= 100; ++i) {
        t += 1ms;
        log.Reply(t, 17, i == 100 ? 7us : 0us);
        log.Request(t + std::chrono::microseconds(i), 143);
    }
    const TurnaroundSummary s = log.Summarise();
    EXPECT_EQ(s.exchanges, 100u);
    EXPECT_DOUBLE_EQ(s.medianUs, 50);
    EXPECT_DOUBLE_EQ(s.p99Us, 99);
    EXPECT_DOUBLE_EQ(s.exchangeBytes, 160);
    EXPECT_EQ(s.replies, 100u);
    EXPECT_DOUBLE_EQ(s.latenessMedianUs, 0);
    EXPECT_DOUBLE_EQ(s.latenessMaxUs, 7);
    EXPECT_NE(s.Format().find("turnaround_median_us 50.0\n"), std::string::npos) << s.Format();
    EXPECT_NE(s.Closing().find("turnaround: 100 exchanges, median 50.0 us, p99 99.0 us"),
              std::string::npos)
        << s.Closing();
}

TEST(Turnaround, IdleGapsLostRepliesAndDisturbedExchangesDoNotCount) {
    TurnaroundLog log;
    const Clock::time_point t0{};
    log.Reply(t0, 17, 0us);
    log.Request(t0 + TurnaroundLog::kIdleGap, 143);  // the loader was idle
    log.Request(t0 + 2s, 143);                       // its reply was dropped: no reply end
    log.Reply(t0 + 3s, 17, 0us);
    log.NoReply();  // a malformed telegram came between
    log.Request(t0 + 3s + 10us, 143);
    log.Reply(t0 + 4s, 17, 0us);
    log.Request(t0 + 4s - 5us, 143);  // read before the reply's end: no time
    const TurnaroundSummary s = log.Summarise();
    EXPECT_EQ(s.exchanges, 1u);
    EXPECT_DOUBLE_EQ(s.medianUs, 0);
    EXPECT_EQ(s.replies, 3u);
}

TEST(Turnaround, NothingExchangedGivesNoClosingLines) {
    TurnaroundLog log;
    EXPECT_EQ(log.Summarise().Closing(), "");
    EXPECT_NE(log.Summarise().Format().find("exchanges 0\n"), std::string::npos);
}

TEST(Turnaround, PercentileByNearestRank) {
    std::vector<double> v{5, 1, 4, 2, 3};
    EXPECT_DOUBLE_EQ(Percentile(v, 50), 3);
    EXPECT_DOUBLE_EQ(Percentile(v, 99), 5);
    EXPECT_DOUBLE_EQ(Percentile(v, 0), 1);
    std::vector<double> none;
    EXPECT_DOUBLE_EQ(Percentile(none, 50), 0);
}

}  // namespace
}  // namespace kovrin::station
