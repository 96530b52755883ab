// Memory <-> S2 records.
#include "station/s2dump.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/exception.h"
#include "protocol/srecord.h"

namespace kovrin::station {
namespace {

TEST(S2Dump, EmptyMemoryIsTheTerminatorOnly) {
    // The terminator has count 04 and address 0, so its checksum is the complement of 04, which is
    // FB.
    EXPECT_EQ(FormatS2(SparseMemory{}), "S804000000FB\n");
}

TEST(S2Dump, SplitsAtGapsAndAfter32Bytes) {
    SparseMemory m;
    m.Write(0x012305, std::vector<std::uint8_t>{0x11, 0x22, 0x33});
    std::vector<std::uint8_t> run(40);
    for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<std::uint8_t>(i);
    // 0xFFFFD8 plus 40 is 0x1000000, one past the highest 24-bit address, so the run ends exactly
    // at FFFFFF.
    m.Write(0xFFFFD8, run);  // runs up to the last address
    const std::string text = FormatS2(m);
    // The 40 bytes split into 32 and 8, and the second record starts 0x20 further on, at FFFFF8.
    const std::string expected =
        "S20701230511223369\n" + FormatS2Record(0xFFFFD8, std::span(run).first(32)) + "\n" +
        FormatS2Record(0xFFFFF8, std::span(run).subspan(32)) + "\n" + "S804000000FB\n";
    EXPECT_EQ(text, expected);
    // The count 0C is 3 address bytes, 8 data bytes and the checksum.
    EXPECT_EQ(FormatS2Record(0xFFFFF8, std::span(run).subspan(32)).substr(0, 10), "S20CFFFFF8");
}

TEST(S2Dump, RoundTripsThroughText) {
    SparseMemory m;
    // The addresses lie at least 37 apart, so no two bytes are neighbours and the text is made of
    // many short records.
    for (std::uint32_t a = 0; a < 0x30000; a += (a % 7 == 0 ? 3 : 1))
        m.Write(a * 37 % kAddressSpace, static_cast<std::uint8_t>(a ^ (a >> 8)));
    EXPECT_EQ(ParseS2(FormatS2(m)), m);
}

TEST(S2Dump, ReadsDataRecordsAndSkipsOthers) {
    const SparseMemory m = ParseS2(
        "S00600004844521B\r\n"
        "S20701230511223369\r\n"
        "; a comment\n"
        "s2 is not a record\n"
        "S2070123080a0b0cAB\n"  // lower-case digits
        "S20701230599887737\n"  // a later record overwrites
        "S804000000FB\n");
    // Three bytes at 012305 are written twice and three more follow at 012308, which makes six
    // different addresses.
    EXPECT_EQ(m.Count(), 6u);
    EXPECT_EQ(m.Read(0x012305), 0x99);
    EXPECT_EQ(m.Read(0x012307), 0x77);
    EXPECT_EQ(m.Read(0x012309), 0x0B);
}

TEST(S2Dump, NamesTheLineOfABadRecord) {
    const char* bad[] = {
        "S20701230511223368",   // checksum
        "S2070123051122336",    // odd length
        "S20801230511223369",   // count does not fit the length
        "S207012305112233G9",   // not hexadecimal
        "S20701230511223369 ",  // trailing blank
        "S2",
    };
    for (const char* line : bad) {
        try {
            ParseS2(std::string("S804000000FB\n") + line + "\n");
            // Reached only when ParseS2 did not throw; the loop still tries the remaining lines.
            ADD_FAILURE() << "accepted " << line;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "bad S2 record at line 2") << line;
        }
    }
}

}  // namespace
}  // namespace kovrin::station
