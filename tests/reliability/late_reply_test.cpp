// "=== Dokončeno: " must mean that the station holds every byte of the image, also when a
// reply comes late and a later request is lost on the line.
//
#include <gtest/gtest.h>

#include "core_rig.h"
#include "far_end_rig.h"
#include "reliability_util.h"

namespace kovrin::test {
namespace {

// Block A's first reply comes late, after its repeat has been answered; block B's request is
// then lost on the line.  A's late reply must not be taken for B's: either B is repeated
// and reaches the station, or the job fails.
TEST(LateReply, IsNeverTakenForTheNextBlocksReply) {
    TempDir dir;
    Memory image;
    std::string text;
    for (std::uint32_t w = 0; w < 4; ++w) {
        std::vector<std::uint8_t> data(16);
        for (std::size_t k = 0; k < data.size(); ++k) {
            data[k] = static_cast<std::uint8_t>(w * 16 + k);
            image.Set(0x1000 + w * 0x80 + static_cast<std::uint32_t>(k), data[k]);
        }
        text += S2(0x1000 + w * 0x80, data) + "\r\n";
    }
    std::ofstream(dir / "image.s24", std::ios::binary) << text;

    using Fate = FarEndRig::Fate;
    FarEndRig rig({Fate::Late, Fate::Answer, Fate::Lost});
    Console& console = rig.console;
    console.StartUp({dir / "image.s24"});
    ASSERT_TRUE(TickUntil(console, [&] { return Idle(console); }));

    const auto lines = LogOf(console);
    // A's late reply was waited for and dropped, with a line of its own.
    EXPECT_EQ(CountIn(lines, "Opožděná odezva zahozena: "), 1);
    EXPECT_EQ(console.Summary().totals.lateDropped, 1u);
    EXPECT_TRUE(console.Status().warning);
    if (CountIn(lines, "=== Dokončeno: ") == 0) return;  // failing the job is sound too
    const station::SparseMemory held = rig.Memory();
    EXPECT_EQ(held.Count(), image.Count());
    for (std::uint32_t w = 0; w < 4; ++w)
        EXPECT_TRUE(held.Read(0x1000 + w * 0x80)) << "window " << w << " never reached the station";
}

}  // namespace
}  // namespace kovrin::test
