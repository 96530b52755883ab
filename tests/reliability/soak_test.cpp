// The soak test: kovrin-batch downloads an image to kovrin-station over a pseudo-terminal on
// which the station loses, garbles and precedes with noise a share of its replies.  The job
// must end done, and the station must then hold the image byte for byte.
//
// Every lost reply costs one full reply wait (about 0.3 s); the station names the block in
// its replies, so no owed reply is awaited between blocks.  The size is bounded for CI:
// KOVRIN_SOAK_BYTES sets it (default 256 KiB, under two minutes), KOVRIN_SOAK_SEED
// the station's fault seed (default 1).  A 1 MiB run by hand:
//   KOVRIN_SOAK_BYTES=1048576 ctest --test-dir build/dev -R Soak --output-on-failure
#include <gtest/gtest.h>

#include <cstdio>

#include "reliability_util.h"

namespace kovrin::test {
namespace {

TEST(Soak, ImageReachesTheStationWholeOverAFaultyLine) {
    const std::size_t bytes = EnvSize("KOVRIN_SOAK_BYTES", 256 * 1024);
    const std::size_t seed = EnvSize("KOVRIN_SOAK_SEED", 1);
    TempDir dir;
    Memory image;
    { std::ofstream(dir / "image.s24", std::ios::binary) << MakeImage(bytes, 7, image); }
    ASSERT_EQ(image.Count(), bytes);

    Station station(dir, {"--expect=" + dir / "image.s24", "--drop=0.1", "--noise=0.05",
                          "--corrupt=0.02", "--seed=" + std::to_string(seed)});
    ASSERT_FALSE(station.Device().empty()) << station.Err();

    const auto started = std::chrono::steady_clock::now();
    Process batch(Batch({"--port=" + station.Device(), dir / "image.s24"}));
    // Generous: a lost reply costs up to 0.9 s, about one block in eight loses its reply,
    // and the sanitizers and a loaded machine slow everything down.
    const auto patience = 120s + std::chrono::milliseconds(bytes / 128 * 250);
    const std::optional<int> exit =
        batch.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(patience));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string& out = batch.Out();
    ASSERT_EQ(exit, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0) << batch.Err();
    EXPECT_NE(out.find("=== Dokončeno: "), std::string::npos);
    EXPECT_EQ(out.find("=== Přerušeno: "), std::string::npos);

    const int repeats = CountLines(out, "Opakuje se");
    const int noise = CountLines(out, "Šum na lince");
    const int blocks = CountLines(out, "Odesílá se ");
    std::printf("soak: %zu bytes, %d blocks and requests, %d repeats, %d noise lines, %.1f s\n",
                bytes, blocks, repeats, noise, seconds);
    RecordProperty("bytes", static_cast<int>(bytes));
    RecordProperty("repeats", repeats);
    RecordProperty("noise", noise);
    // The faults really happened: the line was as bad as asked.
    EXPECT_GT(repeats, 0);
    EXPECT_GT(noise, 0);

    ASSERT_EQ(station.Stop(), 0) << station.Err();
    EXPECT_NE(station.Err().find("memory equals"), std::string::npos) << station.Err();
    const Memory dumped = ReadS2(station.Dump());
    EXPECT_EQ(dumped.Count(), bytes);
    const auto difference = image.FirstDifference(dumped);
    EXPECT_FALSE(difference) << "first difference at address " << std::hex << *difference;
}

}  // namespace
}  // namespace kovrin::test
