// Every listed speed on a clean line: kovrin-batch loads a small image into kovrin-station
// paced at that speed, with the default settings.  Each block's telegram takes its wire time
// (0.6 s at 2400 Bd, longer than the time-out) and the reply its own: none of that may make
// a reply come "late", so no request or block is ever repeated, and the station holds the
// image.
#include <gtest/gtest.h>

#include <cstdio>

#include "reliability_util.h"

namespace kovrin::test {
namespace {

TEST(CleanLine, NoRepeatAtAnyListedSpeed) {
    TempDir dir;
    Memory image;
    std::mt19937 random(5);
    std::string text;
    AddRun(0x004070, 300, random, text, image);  // three windows and a bit of a fourth
    const std::string file = dir / "image.s24";
    std::ofstream(file, std::ios::binary) << text + kEndRecord + "\r\n";

    for (int baud : {2400, 4800, 7200, 9600, 14400, 19200, 28800, 38400, 57600, 115200, 187500,
                     230400, 460800, 500000, 921600, 1000000, 1500000}) {
        SCOPED_TRACE(baud);
        const std::string dump = dir / ("dump" + std::to_string(baud) + ".s24");
        Station station(dump, {"--baud=" + std::to_string(baud)});
        ASSERT_FALSE(station.Device().empty()) << station.Err();
        Process batch(Batch({"b" + std::to_string(baud), "--port=" + station.Device(), file}));
        const std::optional<int> exit = batch.Wait(60s);
        const std::string& out = batch.Out();
        ASSERT_EQ(exit, 0) << out << batch.Err();
        EXPECT_EQ(CountLines(out, "Opakuje se"), 0) << out;
        EXPECT_EQ(CountLines(out, "Opožděná odezva zahozena: "), 0) << out;
        ASSERT_EQ(station.Stop(), 0) << station.Err();
        const auto difference = image.FirstDifference(ReadS2(dump));
        EXPECT_FALSE(difference) << "the station differs at address " << std::hex << *difference;
    }
}

}  // namespace
}  // namespace kovrin::test
