// The run log's data line of a file: which lines count as records, and the ranges joined.
#include "engine/filefacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp1250.h"
#include "protocol/srecord.h"

namespace kovrin {
namespace {

// A well-formed S2 record of the given number of data bytes. Their value is arbitrary, as the
// tests look at addresses and counts.
std::string Record(std::uint32_t address, std::size_t count) {
    return FormatS2Record(address, std::vector<std::uint8_t>(count, 0x42));
}

// A range is printed with its last address included: 16 bytes from 0x100 end at 00010F, and a
// record at 0x110 touches them and extends the range to 00011F.
TEST(FileFacts, RangesJoinWhereRecordsTouchOrOverlapInAnyOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::size_t>> records;
        std::string line;
    };
    // The overlapping pair covers 24 addresses but counts 32 bytes. The last case has ten separate
    // ranges: eight are listed and the other two only counted.
    const std::vector<Case> cases = {
        {"none", {}, "Data: 0 B"},
        {"one", {{0x100, 16}}, "Data: 16 B, adresy 000100-00010F"},
        {"touching", {{0x100, 16}, {0x110, 16}}, "Data: 32 B, adresy 000100-00011F"},
        {"out_of_order",
         {{0x110, 16}, {0x100, 16}, {0x400, 1}},
         "Data: 33 B, adresy 000100-00011F, 000400-000400"},
        // Overlapping bytes count twice among the data bytes, as the worker places them.
        {"overlapping", {{0x100, 16}, {0x108, 16}}, "Data: 32 B, adresy 000100-000117"},
        {"past_eight",
         {{0x000, 1},
          {0x010, 1},
          {0x020, 1},
          {0x030, 1},
          {0x040, 1},
          {0x050, 1},
          {0x060, 1},
          {0x070, 1},
          {0x080, 1},
          {0x090, 1}},
         "Data: 10 B, adresy 000000-000000, 000010-000010, 000020-000020, 000030-000030, "
         "000040-000040, 000050-000050, 000060-000060, 000070-000070 a další rozsahy: 2"},
    };
    for (const Case& c : cases) {
        DataRanges data;
        for (const auto& [address, count] : c.records) data.AddLine(Record(address, count), true);
        EXPECT_EQ(Cp1250ToUtf8(DataLine(data)), c.line) << c.name;
    }
}

// The second argument of AddLine tells an image from a script. It decides the lower-case record:
// data in an image, a request in a script. Lines that are no S2 record add nothing, even the S1
// record with its 16 data bytes.
TEST(FileFacts, RecordsAreTheLinesTheWorkerTakesForRecords) {
    struct Case {
        const char* name;
        std::string line;
        bool image;
        std::uint64_t bytes;
    };
    // Only the type letter changes; the checksum does not cover it, so the record stays valid.
    std::string lower = Record(0x200, 4);
    lower[0] = 's';
    const std::vector<Case> cases = {
        {"script_record", Record(0x200, 4), false, 4},
        {"image_record", Record(0x200, 4), true, 4},
        {"lower_case_in_an_image", lower, true, 4},
        {"lower_case_in_a_script_is_a_request", lower, false, 0},
        {"bad_checksum", Record(0x200, 4).substr(0, 14) + "00", true, 0},
        {"s1_record", "S1130000285F245F2212226A000424290008237C2A", true, 0},
        {"request", "I000000", false, 0},
        {"include", "#image.s24", false, 0},
    };
    for (const Case& c : cases) {
        // Bytes() is a running total, so each line gets a fresh object.
        DataRanges data;
        data.AddLine(c.line, c.image);
        EXPECT_EQ(data.Bytes(), c.bytes) << c.name;
    }
}

}  // namespace
}  // namespace kovrin
