// The reply ledger on a fake clock: what is owed, for how long, what must be awaited
// before the next request, and how replies that name a block are judged.
#include "engine/replyledger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kovrin {
namespace {

using namespace std::chrono_literals;
using Target = ReplyLedger::Target;
using Verdict = ReplyLedger::Verdict;
using Dropped = ReplyLedger::Dropped;

// Milliseconds on the fake clock.
ReplyLedger::TimePoint T(int ms) {
    return ReplyLedger::TimePoint{} + std::chrono::milliseconds(ms);
}

constexpr std::uint32_t kOpen = 1;  // the port's count of closings while it stays open
const Target kText = Target::Text();
const Target kA = Target::Block(0x012300);
const Target kB = Target::Block(0x012380);

// A ledger that has learnt that the station names the block in its replies.
ReplyLedger Echoing() {
    ReplyLedger ledger(300ms);
    ledger.Answered(kA, kA.address, T(0), T(10), kOpen);
    EXPECT_EQ(ledger.echo(), ReplyLedger::Echo::Address);
    return ledger;
}

std::optional<std::uint32_t> Named(const std::string& text) {
    std::vector<std::uint8_t> reply{0x07, 0xF5};
    reply.insert(reply.end(), text.begin(), text.end());
    return ReplyLedger::NamedAddress(reply.data(), static_cast<int>(reply.size()));
}

TEST(ReplyLedger, NamedAddress) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> named;
    };
    const Case cases[] = {
        {"*012305", 0x012305},
        {"*012305\r\n", 0x012305},
        {"*abcDEF", 0xABCDEF},
        {"*ACK012", {}},
        {"*01230", {}},
        {"*0123056", {}},
        {"x012305", {}},
        {" *012305", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Named(c.text), c.named) << c.text;
    const std::uint8_t fixed[] = {0x08};
    EXPECT_EQ(ReplyLedger::NamedAddress(fixed, 1), std::nullopt);
    const std::uint8_t ack[] = {0xE5};
    EXPECT_EQ(ReplyLedger::NamedAddress(ack, -1), std::nullopt);
}

TEST(ReplyLedger, HowTheStationAnswersBlocksIsLearntFromAReplyNothingElseCouldHaveSent) {
    struct Case {
        const char* what;
        bool owedBefore;
        std::optional<std::uint32_t> named;
        ReplyLedger::Echo learnt;
    };
    const Case cases[] = {
        {"names the block", false, kA.address, ReplyLedger::Echo::Address},
        {"a fixed text", false, std::nullopt, ReplyLedger::Echo::Other},
        {"names another block", false, kB.address, ReplyLedger::Echo::Other},
        {"came while a reply was owed", true, kA.address, ReplyLedger::Echo::Unknown},
    };
    for (const Case& c : cases) {
        ReplyLedger ledger(300ms);
        if (c.owedBefore) ledger.Unanswered(kA, T(0), kOpen, false);
        ledger.Answered(kA, c.named, T(400), T(410), kOpen);
        EXPECT_EQ(ledger.echo(), c.learnt) << c.what;
        // A text request's answer teaches nothing about blocks.
        ReplyLedger text(300ms);
        text.Answered(kText, c.named, T(0), T(10), kOpen);
        EXPECT_EQ(text.echo(), ReplyLedger::Echo::Unknown) << c.what;
    }
    ReplyLedger ledger = Echoing();
    ledger.StartJob();
    EXPECT_EQ(ledger.echo(), ReplyLedger::Echo::Unknown) << "learnt anew in every job";
}

TEST(ReplyLedger, JudgesRepliesThatNameAnotherBlockLateOnlyWhenTheStationNamesBlocks) {
    struct Case {
        Target target;
        std::optional<std::uint32_t> named;
        Verdict echoing;
        Verdict counting;
    };
    const Case cases[] = {
        {kB, kA.address, Verdict::Late, Verdict::Answer},
        {kB, kB.address, Verdict::Answer, Verdict::Answer},
        {kB, std::nullopt, Verdict::Answer, Verdict::Answer},  // "?..." fails the block
        // A text request takes no reply naming the block just answered, unless its own
        // answer names that address (an S8 record, a write command).
        {kText, kA.address, Verdict::Late, Verdict::Answer},
        {kText, kB.address, Verdict::Answer, Verdict::Answer},
        {Target::Naming(kA.address), kA.address, Verdict::Answer, Verdict::Answer},
    };
    const ReplyLedger echoing = Echoing();
    const ReplyLedger counting(300ms);
    for (const Case& c : cases) {
        EXPECT_EQ(echoing.Judge(c.target, c.named), c.echoing);
        EXPECT_EQ(counting.Judge(c.target, c.named), c.counting);
    }
}

TEST(ReplyLedger, WhatMustBeAwaitedBeforeTheNextRequest) {
    struct Case {
        const char* what;
        bool echoing;
        Target owedTo;
        Target next;
        bool awaited;
    };
    const Case cases[] = {
        {"counting: any debt", false, kA, kB, true},
        {"counting: a text debt", false, kText, kA, true},
        {"by address: another block's reply names it", true, kA, kB, false},
        {"by address: the same block sent again", true, kA, kA, true},
        {"by address: a text request next", true, kA, kText, true},
        {"by address: a text debt", true, kText, kB, true},
    };
    for (const Case& c : cases) {
        ReplyLedger ledger = c.echoing ? Echoing() : ReplyLedger(300ms);
        ledger.Unanswered(c.owedTo, T(100), kOpen, false);
        const auto wait = ledger.NextWait(c.next, T(150), kOpen);
        EXPECT_EQ(wait.has_value(), c.awaited) << c.what;
        if (wait) {
            EXPECT_EQ(*wait, T(100) + 600ms) << c.what;
        }
        EXPECT_EQ(ledger.owed(), 1u) << c.what << ": a debt not awaited stays owed";
    }
}

TEST(ReplyLedger, DebtsEndWithTheirTimeOrWithThePort) {
    ReplyLedger ledger(300ms);
    ledger.Unanswered(kA, T(0), kOpen, false);
    EXPECT_TRUE(ledger.NextWait(kB, T(599), kOpen));
    EXPECT_FALSE(ledger.NextWait(kB, T(600), kOpen)) << "lost on the way there or back";
    EXPECT_EQ(ledger.owed(), 0u);

    ledger.Unanswered(kA, T(1000), kOpen, false);
    EXPECT_FALSE(ledger.NextWait(kB, T(1001), kOpen + 1)) << "the closed port dropped it";
    EXPECT_EQ(ledger.owed(), 0u);
}

// The station answers the first attempt late, the second at once: the answer settles the
// oldest debt, and the answered attempt is owed in its place.
TEST(ReplyLedger, AnAnswerAfterARepeatOwesTheAnsweredAttempt) {
    ReplyLedger ledger(300ms);
    ledger.Unanswered(kA, T(0), kOpen, false);
    ledger.Answered(kA, kA.address, T(310), T(320), kOpen);
    ASSERT_EQ(ledger.owed(), 1u);
    // The answer may have been the first attempt's, 320 ms after it: debts run twice that.
    EXPECT_EQ(ledger.OwedFor(), 640ms);
    EXPECT_EQ(ledger.NextWait(kB, T(330), kOpen), T(320) + 640ms);
    EXPECT_EQ(ledger.Late(kA.address, T(400)), Dropped::Owed);
    EXPECT_FALSE(ledger.NextWait(kB, T(401), kOpen));
}

// The station answers in order: once a block is answered by a reply that names it, what
// was owed to requests sent before the block will not come, and the closing text request
// of an image waits for nothing but the block's own earlier sends.
TEST(ReplyLedger, ABlocksAnswerEndsTheDebtsOfWhatWentBeforeIt) {
    ReplyLedger ledger = Echoing();
    ledger.Unanswered(kText, T(100), kOpen, false);
    ledger.Unanswered(kA, T(400), kOpen, false);
    ledger.Answered(kA, kA.address, T(720), T(735), kOpen);
    ASSERT_EQ(ledger.owed(), 1u) << "the text debt went before A's first send";
    EXPECT_TRUE(ledger.NextWait(kText, T(740), kOpen)) << "A's answered send is still owed";
    ledger.Answered(kB, kB.address, T(740), T(750), kOpen);
    EXPECT_EQ(ledger.owed(), 0u);
    EXPECT_FALSE(ledger.NextWait(kText, T(760), kOpen));

    // A reply that does not name the block it answers proves nothing about the others.
    ReplyLedger counting(300ms);
    counting.Unanswered(kText, T(100), kOpen, false);
    counting.Answered(kB, std::nullopt, T(400), T(410), kOpen);
    EXPECT_EQ(counting.owed(), 1u);
    ReplyLedger unnamed = Echoing();
    unnamed.Unanswered(kText, T(100), kOpen, false);
    unnamed.Answered(kB, std::nullopt, T(400), T(410), kOpen);
    EXPECT_EQ(unnamed.owed(), 1u);
}

// A station that stalls answers late, and keeps answering: each reply that arrives renews
// the debts still open, and how late the first came makes every debt of the job run longer.
TEST(ReplyLedger, RepliesStillArrivingKeepTheirDebtsOpen) {
    ReplyLedger ledger(300ms);
    for (int sent : {0, 300, 600}) ledger.Unanswered(kA, T(sent), kOpen, false);
    EXPECT_EQ(ledger.OwedFor(), 600ms);
    // The first reply comes 850 ms after its request, after the second debt's first term.
    EXPECT_EQ(ledger.NextWait(kA, T(500), kOpen), T(600));
    EXPECT_EQ(ledger.Late(std::nullopt, T(850)), Dropped::Owed);
    EXPECT_EQ(ledger.OwedFor(), 1700ms);
    ASSERT_EQ(ledger.owed(), 2u);
    EXPECT_EQ(ledger.NextWait(kA, T(900), kOpen), T(850) + 1700ms);
    // Never longer than ten waits.
    EXPECT_EQ(ledger.Late(std::nullopt, T(2900)), Dropped::Owed);
    EXPECT_EQ(ledger.OwedFor(), 3000ms);
    ledger.StartJob();
    EXPECT_EQ(ledger.OwedFor(), 600ms) << "lateness is learnt anew in every job";
    EXPECT_EQ(ledger.owed(), 1u) << "what is owed outlives the job";
}

TEST(ReplyLedger, ALateReplySettlesTheDebtItBelongsTo) {
    // By address: the block it names, or a text request's debt for a text; counting: the
    // oldest.
    ReplyLedger echoing = Echoing();
    echoing.Unanswered(kA, T(100), kOpen, false);
    echoing.Unanswered(kText, T(110), kOpen, /*quiet=*/true);
    echoing.Unanswered(kB, T(120), kOpen, false);
    EXPECT_EQ(echoing.Late(kB.address, T(200)), Dropped::Owed);
    EXPECT_EQ(echoing.Late(std::nullopt, T(210)), Dropped::Quiet) << "the quiet text debt";
    EXPECT_EQ(echoing.owed(), 1u);
    EXPECT_EQ(echoing.NextWait(kA, T(220), kOpen), T(210) + 600ms) << "A's debt is left";
    EXPECT_EQ(echoing.Late(0x777700, T(230)), Dropped::Stray);
    EXPECT_EQ(echoing.owed(), 1u);

    ReplyLedger counting(300ms);
    counting.Unanswered(kText, T(100), kOpen, /*quiet=*/true);
    counting.Unanswered(kB, T(120), kOpen, false);
    EXPECT_EQ(counting.Late(kB.address, T(200)), Dropped::Quiet) << "the oldest";
    EXPECT_EQ(counting.Late(kB.address, T(210)), Dropped::Owed);
    EXPECT_EQ(counting.Late(kB.address, T(220)), Dropped::Stray);
    EXPECT_EQ(counting.owed(), 0u);
}

// Time rules a reply out: one that began before its request could have left the line
// answers something else, once the line has shown that it keeps wire time.
TEST(ReplyLedger, AReplyBegunBeforeItsRequestWasOutIsNeverItsAnswer) {
    // Answers to requests out at 100, 200, 300 (kRealSamples of them), begun `late` ms after.
    auto learnt = [](int late, bool judgeable) {
        ReplyLedger ledger(300ms);
        for (int out : {100, 200, 300})
            ledger.Answered(kA, std::nullopt, T(out + 10), T(out + 20), kOpen, T(out + late),
                            T(out), judgeable);
        return ledger;
    };
    struct Case {
        const char* what;
        ReplyLedger ledger;
        ReplyLedger::Wire wire;
        Verdict early;  // a reply begun 10 ms before its request at 1000 was out
    };
    const Case cases[] = {
        {"real line", learnt(5, true), ReplyLedger::Wire::Real, Verdict::Early},
        {"instant line: no wire time to judge by", learnt(-5, true), ReplyLedger::Wire::Instant,
         Verdict::Answer},
        {"requests too short on the wire to tell", learnt(5, false), ReplyLedger::Wire::Unknown,
         Verdict::Answer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ledger.wire(), c.wire) << c.what;
        EXPECT_EQ(c.ledger.Judge(kB, std::nullopt, T(990), T(1000)), c.early) << c.what;
        EXPECT_EQ(c.ledger.Judge(kB, std::nullopt, T(1001), T(1000)), Verdict::Answer) << c.what;
        EXPECT_EQ(c.ledger.Judge(kB, std::nullopt), Verdict::Answer) << c.what << ": time unknown";
    }
    // Only answers that nothing else can have sent teach it, and one early one is enough to
    // know the line has no wire time.
    ReplyLedger owing(300ms);
    owing.Unanswered(kText, T(10), kOpen, false);
    for (int out : {100, 200, 300})
        owing.Answered(kA, std::nullopt, T(out + 10), T(out + 20), kOpen, T(out + 5), T(out), true);
    EXPECT_EQ(owing.wire(), ReplyLedger::Wire::Unknown);
    ReplyLedger mixed = learnt(5, false);
    mixed.Answered(kA, std::nullopt, T(410), T(420), kOpen, T(395), T(400), true);
    EXPECT_EQ(mixed.wire(), ReplyLedger::Wire::Instant);
    // A slow machine made an instant line look real: a wait in vain after an early reply
    // says so.
    ReplyLedger misled = learnt(5, true);
    misled.LineIsInstant();
    EXPECT_EQ(misled.Judge(kB, std::nullopt, T(990), T(1000)), Verdict::Answer);
}

// How the station answers blocks is kept for the port opening and the station address, and
// while it is known, a text request takes no reply that names a block still owed.
TEST(ReplyLedger, WhatIsLearntIsKeptForThePortAndTheStation) {
    struct Case {
        const char* what;
        std::uint32_t closings;
        int station;
        ReplyLedger::Echo echo;
    };
    const Case cases[] = {
        {"the next job, same port and station", kOpen, 127, ReplyLedger::Echo::Address},
        {"the port reopened", kOpen + 1, 127, ReplyLedger::Echo::Unknown},
        {"another station", kOpen, 5, ReplyLedger::Echo::Unknown},
    };
    for (const Case& c : cases) {
        ReplyLedger ledger(300ms);
        ledger.StartJob(kOpen, 127);
        ledger.Answered(kA, kA.address, T(10), T(20), kOpen);
        ledger.StartJob(c.closings, c.station);
        EXPECT_EQ(ledger.echo(), c.echo) << c.what;
    }
    ReplyLedger ledger = Echoing();
    ledger.Answered(Target::Block(0x012400), 0x012400, T(400), T(410), kOpen);
    ledger.Unanswered(kB, T(420), kOpen, false);
    EXPECT_EQ(ledger.Judge(kText, kB.address), Verdict::Late) << "B's reply is still owed";
    EXPECT_EQ(ledger.Judge(kText, 0x012400), Verdict::Late) << "the block just answered";
    EXPECT_EQ(ledger.Judge(Target::Naming(kB.address), kB.address), Verdict::Answer);
}

// A reply owed to nobody (a duplicate) makes the count unsure: with a station that does not
// name blocks, the next request waits until the line has been quiet for a debt's time.
TEST(ReplyLedger, AReplyOwedToNobodyMakesTheNextRequestWaitForQuiet) {
    ReplyLedger counting(300ms);
    counting.Answered(kA, std::nullopt, T(100), T(120), kOpen);
    EXPECT_FALSE(counting.NextWait(kB, T(140), kOpen)) << "past the duplicate window";
    EXPECT_EQ(counting.Late(std::nullopt, T(140)), Dropped::Stray);
    EXPECT_TRUE(counting.unsure());
    EXPECT_EQ(counting.NextWait(kB, T(150), kOpen), T(140) + 600ms);
    EXPECT_EQ(counting.Late(std::nullopt, T(500)), Dropped::Stray);
    EXPECT_EQ(counting.NextWait(kB, T(510), kOpen), T(500) + 600ms) << "quiet anew";
    EXPECT_EQ(counting.NextWait(kB, T(510), kOpen, T(700)), T(700)) << "not past the limit";
    EXPECT_FALSE(counting.NextWait(kB, T(1100), kOpen));
    counting.StartJob(kOpen, 127);
    EXPECT_FALSE(counting.unsure()) << "learnt anew in every job";

    // Blocks named: their replies cannot be mistaken, and nothing waits but a text request,
    // whose reply names no block (a second copy of a read's reply looks like any answer).
    ReplyLedger echoing = Echoing();
    EXPECT_EQ(echoing.Late(kA.address, T(140)), Dropped::Stray);
    EXPECT_TRUE(echoing.unsure());
    EXPECT_FALSE(echoing.NextWait(kB, T(150), kOpen));
    EXPECT_EQ(echoing.NextWait(kText, T(150), kOpen), T(140) + 600ms);
    EXPECT_EQ(echoing.NextWait(Target::Naming(0x040000), T(150), kOpen), T(140) + 600ms);
    EXPECT_FALSE(echoing.NextWait(Target::Read(), T(150), kOpen)) << "a read's bytes are compared";
}

// An unsure count still learns the line's wire time, from answers to requests that went
// out after the line had been quiet for a debt's time (600 ms here): a job whose first
// replies came twice must not go on without the time rule.
TEST(ReplyLedger, AnUnsureCountLearnsWireTimeFromAnswersAfterQuiet) {
    auto answeredAt = [](std::initializer_list<int> outs) {
        ReplyLedger ledger(300ms);
        EXPECT_EQ(ledger.Late(std::nullopt, T(50)), Dropped::Stray);
        for (int out : outs)
            ledger.Answered(kText, std::nullopt, T(out), T(out + 20), kOpen, T(out + 15),
                            T(out + 10), true);
        return ledger.wire();
    };
    EXPECT_EQ(answeredAt({1000, 2000, 3000}), ReplyLedger::Wire::Real);
    EXPECT_EQ(answeredAt({200, 400, 600}), ReplyLedger::Wire::Unknown)
        << "each request went out while a second copy could still come";
    EXPECT_EQ(answeredAt({100, 1000, 2000}), ReplyLedger::Wire::Unknown)
        << "the first went out 50 ms after the stray: two samples only";
    EXPECT_EQ(answeredAt({100, 1000, 2000, 3000}), ReplyLedger::Wire::Real);
}

// A station that does not name blocks: a block goes out only once the window in which the
// last reply may come a second time is past, so that the copy comes before the block (and is
// dropped) and never after it, where it would look like the block's answer.
TEST(ReplyLedger, ABlockForAStationThatDoesNotNameBlocksWaitsOutTheDuplicateWindow) {
    ReplyLedger ledger(300ms);
    ledger.Answered(kA, std::nullopt, T(100), T(108), kOpen);
    ASSERT_EQ(ledger.echo(), ReplyLedger::Echo::Other);
    EXPECT_EQ(ledger.NextWait(kB, T(109), kOpen), T(108) + 20ms);
    EXPECT_FALSE(ledger.NextWait(kB, T(128), kOpen)) << "the window is past";
    EXPECT_FALSE(ledger.NextWait(kText, T(109), kOpen)) << "blocks only";
    EXPECT_FALSE(Echoing().NextWait(kB, T(11), kOpen)) << "named blocks cannot be mistaken";
}

// A station that does not name blocks answers in about the same time each time: a first
// attempt's answer far later than that is not trusted (a duplicate of an earlier reply
// while this block was lost looks just so); a repeat's is.
TEST(ReplyLedger, AFirstAttemptDoesNotTrustAnAnswerFarLaterThanUsual) {
    ReplyLedger ledger(300ms);
    // Four answers, each 10 ms after its request could have left the line.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(ledger.Suspicious()) << k << " answers are too few to judge by";
        const int out = 100 * (k + 1);
        ledger.Answered(Target::Block(0x100 * static_cast<std::uint32_t>(k)), std::nullopt, T(out),
                        T(out + 12), kOpen, T(out + 10), T(out));
    }
    ASSERT_EQ(ledger.echo(), ReplyLedger::Echo::Other);
    EXPECT_EQ(ledger.Usual(), std::chrono::steady_clock::duration(10ms));
    EXPECT_EQ(ledger.Suspicious(), std::chrono::steady_clock::duration(50ms));
    struct Case {
        const char* what;
        Target target;
        int began;  // after the request could have left the line at 1000
        int attempt;
        Verdict verdict;
    };
    const Case cases[] = {
        {"about as usual", kB, 40, 1, Verdict::Answer},
        {"far later than usual", kB, 300, 1, Verdict::Unconfirmed},
        {"far later, at a repeat", kB, 300, 2, Verdict::Answer},
        {"far later, to a text request", kText, 300, 1, Verdict::Answer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ledger.Judge(c.target, std::nullopt, T(1000 + c.began), T(1000), c.attempt),
                  c.verdict)
            << c.what;
    // Dropped, it makes nothing unsure: it may well have been the block's own slow answer.
    EXPECT_EQ(ledger.Late(std::nullopt, T(1300), /*unconfirmed=*/true), Dropped::Stray);
    EXPECT_FALSE(ledger.unsure());
    // A station that names its blocks needs no such doubt.
    ReplyLedger echoing = Echoing();
    EXPECT_EQ(echoing.Judge(kB, kB.address, T(1300), T(1000)), Verdict::Answer);
}

}  // namespace
}  // namespace kovrin
