// A job that is stopped or fails drops its pending memory window: nothing of that image
// reaches the station afterwards, whatever the next job sends.  Checked against the record
// of what the far end received.
#include <gtest/gtest.h>

#include "core_rig.h"
#include "far_end_rig.h"
#include "reliability_util.h"

namespace kovrin::test {
namespace {

int Blocks(const std::vector<std::string>& received) {
    int n = 0;
    for (const std::string& r : received) n += r.starts_with("block ");
    return n;
}

// Window 0x1000 is being sent, and every send of it is lost, when the operator stops.
TEST(WindowDrop, AStoppedImageSendsNothingMoreInALaterJob) {
    TempDir dir;
    std::ofstream(dir / "image.s24", std::ios::binary)
        << S2(0x1000, {1, 2, 3, 4}) + "\r\n" + S2(0x1080, {5, 6}) + "\r\n";
    using Fate = FarEndRig::Fate;
    FarEndRig rig(std::vector<Fate>(9, Fate::Lost));
    rig.console.StartUp({dir / "image.s24"});
    ASSERT_TRUE(TickUntil(rig.console, [&] { return Blocks(rig.Received()) >= 1; }));
    rig.console.Stop();
    ASSERT_TRUE(TickUntil(rig.console, [&] { return Idle(rig.console); }));
    EXPECT_EQ(CountIn(LogOf(rig.console), "Zastaven."), 1);
    const int sent = Blocks(rig.Received());

    RunCommand(rig.console, "I000000");
    const auto received = rig.Received();
    EXPECT_EQ(Blocks(received), sent) << "a block of the stopped image went out later";
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "I000000");
    EXPECT_EQ(rig.Memory().Count(), 0u);
}

// The image fails at a record with a bad checksum, with window 0x2000 pending; a good job
// follows.
TEST(WindowDrop, AFailedImageSendsNothingMoreInALaterJob) {
    TempDir dir;
    std::string bad = S2(0x2004, {5, 6});
    bad.back() = bad.back() == '0' ? '1' : '0';
    std::ofstream(dir / "image.s24", std::ios::binary)
        << S2(0x2000, {1, 2, 3, 4}) + "\r\n" + bad + "\r\n";
    FarEndRig rig({});
    rig.console.StartUp({dir / "image.s24"});
    ASSERT_TRUE(TickUntil(rig.console, [&] { return Idle(rig.console); }));
    EXPECT_EQ(CountIn(LogOf(rig.console), "=== Přerušeno: "), 1);

    RunCommand(rig.console, "I000000");
    EXPECT_EQ(rig.Received(), std::vector<std::string>{"I000000"});
    EXPECT_EQ(rig.Memory().Count(), 0u);
    // A typed record in a job that goes well is sent at the job's end, as ever.
    RunCommand(rig.console, S2(0x3000, {9}));
    EXPECT_EQ(rig.Received().back(), "block 0x003000");
    EXPECT_EQ(rig.Memory().Count(), 1u);
}

}  // namespace
}  // namespace kovrin::test
