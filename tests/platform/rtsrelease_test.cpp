// When RTS keyed by hand may drop: the later of the write's own pace and the driver's
// empty queue plus one character; the driver's transmitter-empty report drops it sooner, and
// a driver that never reports it does not hold RTS up until the write's deadline.
#include "platform/rtsrelease.h"

#include <gtest/gtest.h>

namespace kovrin {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

DCB Line(DWORD baud, BYTE parity, BYTE stopBits) {
    DCB dcb{};
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    return dcb;
}

TEST(CharacterTime, CountsStartDataParityAndStopBits) {
    struct Case {
        DCB line;
        nanoseconds expected;
    };
    const Case cases[] = {
        {Line(9600, NOPARITY, ONESTOPBIT), nanoseconds(1'041'667)},     // 10 bits, rounded up
        {Line(9600, EVENPARITY, ONESTOPBIT), nanoseconds(1'145'834)},   // 11 bits
        {Line(9600, MARKPARITY, TWOSTOPBITS), nanoseconds(1'250'000)},  // 12 bits
        {Line(9600, NOPARITY, ONE5STOPBITS), nanoseconds(1'093'750)},   // 10.5 bits
        {Line(115200, ODDPARITY, ONESTOPBIT), nanoseconds(95'487)},
        {Line(1200, NOPARITY, ONESTOPBIT), nanoseconds(8'333'334)},
        {Line(4'000'000, NOPARITY, ONESTOPBIT), nanoseconds(2'500)},
        {Line(0, NOPARITY, ONESTOPBIT), nanoseconds(0)},  // no speed: no pace
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line.BaudRate << " Bd, parity " << int(c.line.Parity)
                                        << ", stop " << int(c.line.StopBits));
        EXPECT_EQ(CharacterTime(c.line), c.expected);
    }
}

TEST(RtsReleaseTime, TheLaterOfTheWritesPaceAndTheEmptyQueuePlusOneCharacter) {
    const SteadyTime t0{std::chrono::seconds(1000)};
    const nanoseconds character = CharacterTime(Line(9600, NOPARITY, ONESTOPBIT));
    const auto after = [&](nanoseconds d) {
        return t0 + std::chrono::ceil<SteadyTime::duration>(d);
    };
    struct Case {
        const char* what;
        DWORD bytes;
        std::optional<SteadyTime> outputEmpty;
        SteadyTime expected;
    };
    const Case cases[] = {
        // The driver's queue empties as soon as the UART's FIFO has taken the bytes: the
        // line still needs all ten characters.
        {"queue empty at once (a FIFO or USB buffer holds the bytes)", 10, t0,
         after(10 * character)},
        {"queue empty long after the pace (a slow adapter)", 10, t0 + microseconds(20'000),
         t0 + microseconds(20'000) + std::chrono::ceil<SteadyTime::duration>(character)},
        {"queue empty one character before the pace", 10, after(9 * character),
         after(10 * character)},
        {"queue never seen empty: the pace alone", 10, std::nullopt, after(10 * character)},
        {"a full telegram of 255 bytes", 255, after(3 * character), after(255 * character)},
        {"nothing written", 0, t0, after(character)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RtsReleaseTime(t0, c.bytes, character, c.outputEmpty), c.expected);
    }
}

TEST(NextShifterStep, TheTransmitterReportDropsRtsAndItsAbsenceEndsAtTheRelease) {
    using std::chrono::milliseconds;
    const SteadyTime t0{std::chrono::seconds(1000)};
    const nanoseconds character = CharacterTime(Line(9600, NOPARITY, ONESTOPBIT));
    const SteadyTime release = t0 + milliseconds(30);
    const SteadyTime deadline = t0 + milliseconds(450);
    const SteadyTime never = SteadyTime::max();
    const SteadyTime late = release - milliseconds(1);  // a deadline before the release
    const auto oneCharacter = std::chrono::ceil<SteadyTime::duration>(character);
    struct Case {
        const char* what;
        std::optional<bool> empty;
        SteadyTime now, deadline;
        ShifterStep step;
        SteadyTime::duration wait;
    };
    const Case cases[] = {
        {"reported empty before the release", true, t0, deadline, ShifterStep::Drop, {}},
        {"reported busy: asked again after a character", false, t0, deadline, ShifterStep::Wait,
         oneCharacter},
        {"reported busy just before the release", false, release - microseconds(300), deadline,
         ShifterStep::Wait, microseconds(300)},
        // QEMU's FT232 model never reports the transmitter empty: RTS drops at the release,
        // not at the deadline 420 ms later.
        {"never reported empty, release reached", false, release, deadline, ShifterStep::Drop, {}},
        {"no report at all: waited out to the release", std::nullopt, t0, deadline,
         ShifterStep::Wait, milliseconds(30)},
        {"no report, release reached", std::nullopt, release, deadline, ShifterStep::Drop, {}},
        {"no deadline", std::nullopt, t0, never, ShifterStep::Wait, milliseconds(30)},
        {"deadline first", false, late, late, ShifterStep::TimedOut, {}},
        {"busy, the deadline nearer than a character", false, t0, t0 + microseconds(200),
         ShifterStep::Wait, microseconds(200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShifterDecision d = NextShifterStep(c.empty, c.now, release, c.deadline, character);
        EXPECT_EQ(d.step, c.step);
        if (c.step == ShifterStep::Wait) {
            EXPECT_EQ(d.wait, c.wait);
        }
    }
}

}  // namespace
}  // namespace kovrin
