// The attempt loop on its own, on the real port object over the in-memory line with the
// scripted far end: what each attempt sends, what it logs and how it ends.
#include "engine/attempts.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/workerstate.h"
#include "engine_fixture.h"

namespace kovrin::test {
namespace {

// Drives the attempt loop directly. The base fixture also makes a worker on the same port, but it
// gets no job here, so the requests come from Run.
class AttemptsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        attempts_.emplace(*port, state);
        // Three counts the first attempt too: a silent station gets three requests, of which two
        // are repeats.
        attempts().SetRetries(3);
        attempts().SetWaitPolls(5);
        attempts().StartJob();
    }

    // A text request "I" through the loop: the reply's text, or the failure.
    std::string Run(bool noReply = false) {
        Request request;
        const int count = FillTextRequest(request, "I");
        std::uint8_t reply[reply::kBufferSize];
        try {
            int n = attempts().Run(request, count, msg::kRepeatingCommand, "I", reply, noReply,
                                   ReplyLedger::Target::Text());
            if (noReply) return "";
            n = reply::Trim(reply, n);
            std::string text;
            reply::TakeText(reply, n, 2, text);
            return text;
        } catch (const Exception& e) {
            return e.Message();
        }
    }

    // The loop counts repeats and raises the warning in this object, where the tests read them.
    // Declared ahead of attempts_, it is destroyed after it.
    WorkerState state{log, [] { return DateTimeText{kFixedDate, kFixedTime}; }};
    Attempts& attempts() { return *attempts_; }

    std::optional<Attempts> attempts_;  // on the fixture's port, made in SetUp
};

// An unanswered attempt logs the no-reply text and a repeat adds a line naming the request, so
// three silent attempts leave five lines: three without reply and two repeats between them.
TEST_F(AttemptsTest, EachAttemptWaitsAndTheNextIsLogged) {
    const std::string repeat = Utf8(msg::kRepeatingCommand) + "I";
    const std::string none = Utf8(msg::kNoReply);
    struct Case {
        const char* name;
        std::function<Bytes(int index)> station;
        std::string result;  // the reply's text, or the failure
        std::size_t requests;
        std::vector<std::string> log;
        std::uint64_t repeats;
    };
    const Case cases[] = {
        {"answered at once", [](int) { return TextReply("ok"); }, "ok", 1, {}, 0},
        {"answered at the third attempt",
         [](int i) { return i < 2 ? Bytes{} : TextReply("ok"); },
         "ok",
         3,
         {none, repeat, none, repeat},
         2},
        {"never answered",
         [](int) { return Bytes{}; },
         std::string(msg::kStationSilent),
         3,
         {none, repeat, none, repeat, none},
         2},
        {"noise ahead of the reply",
         [](int) {
             return Bytes{0x01, 0x02} + TextReply("ok");
         },
         "ok",
         1,
         {"Šum na lince (2zn.)"},
         0},
    };
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (log.Count() > 0) log.DeleteLast();
        const std::uint64_t repeats = state.counters.repeats.load();
        const int first = static_cast<int>(before);
        // Request numbers run on through the whole test, so a case subtracts the count before it.
        // The cases send 1, 3, 3 and 1 requests: the second starts at 1, leaves 1 and 2 unanswered
        // and replies to 3.
        Script([&c, first](const FarEnd::Request& r) { return c.station(r.index - first); });
        EXPECT_EQ(Run(), c.result);
        EXPECT_TRUE(Eventually([&] { return station->Requests().size() == before + c.requests; }));
        before = station->Requests().size();
        EXPECT_EQ(Lines(), c.log);
        EXPECT_EQ(state.counters.repeats.load() - repeats, c.repeats);
        // Reading the flag also clears it for the next case. Noise alone sets it: that case has no
        // repeat but one log line.
        EXPECT_EQ(state.warning.exchange(false), c.repeats > 0 || c.log.size() > 0);
        EXPECT_EQ(attempts().failedWait().has_value(), c.result == msg::kStationSilent);
        if (attempts().failedWait()) {
            EXPECT_EQ(attempts().failedWait()->attempts, 3);
        }
        // Each case is a job of its own: the failed wait of the silent case must not show in the
        // noise case after it.
        attempts().StartJob();
    }
}

TEST_F(AttemptsTest, ARequestWithoutReplyGoesOnceAndAStopSendsNothing) {
    Script([](const FarEnd::Request&) { return TextReply("ok"); });
    EXPECT_EQ(Run(/*noReply=*/true), "");
    EXPECT_TRUE(Eventually([&] { return station->Requests().size() == 1; }));
    EXPECT_TRUE(Lines().empty());

    // Set before the loop starts, the stop ends it ahead of its first attempt, and the station's
    // count stays at one.
    state.stopRequested.store(true);
    EXPECT_EQ(Run(), std::string(msg::kStopped));
    EXPECT_EQ(station->Requests().size(), 1u);
}

}  // namespace
}  // namespace kovrin::test
