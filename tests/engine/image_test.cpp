// A whole image through the real worker and port object to the simulated station's core:
// many windows, gaps, unaligned runs, a revisited window, addresses 0 and 0xFFFFFF.  The
// station must hold every byte, with its last value, before the job reports itself done.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <random>

#include "engine_fixture.h"
#include "protocol/srecord.h"
#include "station/station.h"

namespace kovrin::test {
namespace {

struct Image {
    std::vector<std::string> lines{"S00600004844521B"};
    std::map<std::uint32_t, std::uint8_t> bytes;  // address -> last value written

    void Run(std::uint32_t address, std::size_t count, std::mt19937& random) {
        while (count > 0) {
            const std::size_t n = std::min<std::size_t>(count, 1 + random() % 32);
            std::vector<std::uint8_t> data(n);
            for (std::size_t k = 0; k < n; ++k) {
                data[k] = static_cast<std::uint8_t>(random());
                bytes[address + static_cast<std::uint32_t>(k)] = data[k];
            }
            lines.push_back(FormatS2Record(address, data));
            address += static_cast<std::uint32_t>(n);
            count -= n;
        }
    }
};

class ImageTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Script([this](const FarEnd::Request& r) -> Bytes {
            const Bytes& payload = r.payload;
            std::lock_guard lock(mutex_);
            const auto reply = station::Answer(payload, memory_);
            if (station::Classify(payload).kind != station::RequestKind::Text)
                lastBlockAtLine_ = log.Count();
            return reply ? ReplyTelegram(*reply) : Bytes{};
        });
    }

    std::mutex mutex_;
    station::SparseMemory memory_;
    int lastBlockAtLine_ = -1;  // run-log line count when the last block arrived
};

TEST_F(ImageTest, ManyWindowsReachTheStationByteForByte) {
    std::mt19937 random(1234);
    Image image;
    image.Run(0x000000, 5, random);           // window 0
    image.Run(0x000010, 3, random);           // same window, with a gap
    image.Run(0x001F7B, 700, random);         // unaligned, across six windows
    for (std::uint32_t w = 0; w < 40; ++w) {  // scattered bytes: n-blocks
        const std::uint32_t base = 0x200000 + w * 0x180;
        for (int k = 0; k < 4; ++k)
            image.Run(base + static_cast<std::uint32_t>(random() % 128), 1, random);
    }
    image.Run(0x001F80, 16, random);   // a window sent long ago, revisited: new values win
    image.Run(0xFFFF00, 256, random);  // up to the last address
    image.lines.push_back("S804000000FB");
    WriteFile("image.s24", image.lines);

    RunFile("image.s24");

    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              std::string("=== Dokončeno: ") + kFixedDate + " " + kFixedTime + " ===");
    std::lock_guard lock(mutex_);
    EXPECT_LT(lastBlockAtLine_, static_cast<int>(lines.size()) - 1);
    EXPECT_EQ(memory_.Count(), image.bytes.size());
    int wrong = 0;
    for (const auto& [address, value] : image.bytes)
        if (memory_.Read(address) != value && ++wrong < 10)
            ADD_FAILURE() << "address " << std::hex << address;
    EXPECT_EQ(wrong, 0);
}

// In an image every S-record line is a record: a lower-case one loads, a bad one fails the
// file with "Vadný řádek" instead of going to the station as a request.  The same lines in a
// script keep the line language's rules.
TEST_F(ImageTest, EveryRecordLineOfAnImageIsARecord) {
    struct Case {
        const char* what;
        std::string line;
        bool done;
        std::size_t bytes;  // in the station's memory afterwards
    };
    const std::string good = FormatS2Record(0x012300, std::vector<std::uint8_t>{1, 2, 3});
    std::string lower = good;
    lower[0] = 's';
    const Case cases[] = {
        {"an S2 record", good, true, 3},
        {"in lower case", lower, true, 3},
        {"an S2 line too short for a record", "S2040123", false, 0},
        {"a bad checksum", good.substr(0, good.size() - 2) + "00", false, 0},
        {"a closing record with a bad checksum", "S804000000FA", false, 0},
        {"a lower-case closing record", "s804000000FB", true, 0},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(mutex_);
            memory_ = {};
        }
        const std::size_t before = station->Requests().size();
        WriteFile("image.s24", {c.line});
        RunFile("image.s24");
        const auto lines = Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().starts_with("=== Dokončeno: "), c.done) << c.what;
        if (!c.done) {
            EXPECT_NE(lines[lines.size() - 2].find("Vadný řádek: "), std::string::npos) << c.what;
            EXPECT_EQ(station->Requests().size(), before) << c.what << ": nothing sent";
        }
        std::lock_guard lock(mutex_);
        EXPECT_EQ(memory_.Count(), c.bytes) << c.what;
    }
    // The closing record goes out in upper case, as the station knows it.
    EXPECT_EQ(RequestText(station->Requests().back()), "S804000000FB");
}

}  // namespace
}  // namespace kovrin::test
