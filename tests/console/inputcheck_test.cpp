// The queue's files looked at before the port is opened: which are refused, at which byte,
// and which keep the rules of their jobs.
#include "console/inputcheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/intel_hex.h"
#include "support/temp_dir.h"

namespace kovrin::test {
namespace {

TEST(InputCheck, TextImagesAndTheFirstByteThatIsNeither) {
    TempDir dir;
    const std::string nul(1, '\0');
    const std::string record = HexData(0, {1, 2, 3});
    struct Case {
        const char* file;
        std::string bytes;
        std::string finding;  // after "<path>: "; empty: none
    };
    const Case cases[] = {
        {"plain.txt", "I000000\r\n\tW7003FC<06\x1B\f\v\r\nž\x9A\r\n", ""},
        {"utf8.txt", "\xEF\xBB\xBFI000000 \xC5\xBE\xE2\x82\xAC\r\n", ""},
        {"zeros.txt", "I000000\r\nab" + nul, "NUL byte at offset 11; not a script or an image"},
        {"bell.txt", "I0\a", "control character 0x07 at offset 2; not a script or an image"},
        {"del.txt", "I0\x7F", "control character 0x7F at offset 2; not a script or an image"},
        {"hole.txt", "I0\x81",
         "byte 0x81 at offset 2 is no character of code page 1250; not a script or an image"},
        {"badutf8.txt", "\xEF\xBB\xBFok\xC5(",
         "invalid UTF-8 at offset 6 (after a UTF-8 byte-order mark); not a script or an image"},
        {"cututf8.txt", "\xEF\xBB\xBFok\xE2\x82",
         "invalid UTF-8 at offset 5 (after a UTF-8 byte-order mark); not a script or an image"},
        {"mark-begun.txt", "\xEF\xBBok\x01",
         "control character 0x01 at offset 4; not a script or an image"},
        // By its first line an Intel HEX image: its records are its job's to check.
        {"image.dat", "\r\n" + record + "\r\n" + nul + "\x01", ""},
        {"nohex.dat", ":0300000001020\x01",
         "control character 0x01 at offset 14; not a script "
         "or an image"},
        // Scripts and images keep their jobs' rules.
        {"script.cmd", nul, ""},
        {"image.S24", nul, ""},
        {"image.ihx", nul, ""},
    };
    for (const Case& c : cases) {
        WriteFile(dir / c.file, c.bytes);
        const std::string want = c.finding.empty() ? "" : dir / c.file + ": " + c.finding;
        EXPECT_EQ(FirstInputProblem({"b9600", dir / c.file}), want) << c.file;
    }
    // The queue ends at an "@" entry; a command line names no file; a missing file is its
    // job's to report.
    EXPECT_EQ(FirstInputProblem({"@x", dir / "zeros.txt"}), "");
    EXPECT_EQ(FirstInputProblem({"I000000", dir / "missing.txt"}), "");
}

TEST(InputCheck, RawBinariesNeedALoadAddressThatFits) {
    TempDir dir;
    const std::string bin = dir / "fw.Bin";
    WriteFile(bin, std::string(0x100, '\0'));
    EXPECT_EQ(FirstInputProblem({bin + "@0xFFFF00"}), "");
    EXPECT_EQ(FirstInputProblem({bin + "@16776960"}), "");
    EXPECT_EQ(FirstInputProblem({bin}), bin + ": a raw binary needs its load address: " + bin +
                                            "@0x010000, or --base=ADDR for every .bin");
    EXPECT_EQ(FirstInputProblem({bin + "@"}),
              bin + "@: '' is no load address (0x000000..0xFFFFFF, e.g. @0x010000)");
    EXPECT_EQ(FirstInputProblem({bin + "@0xFFFF01"}),
              bin + "@0xFFFF01: 256 bytes from 0xFFFF01 reach past 0xFFFFFF, to 0x1000000");

    const std::vector<std::string> based = WithBaseAddress(
        {"/dev/ttyS0", "a.bin", "b.BIN@0x20", "c.s24", "d.bin.cmd", "e.bin"}, 0x10000);
    EXPECT_EQ(based, (std::vector<std::string>{"/dev/ttyS0", "a.bin@0x010000", "b.BIN@0x20",
                                               "c.s24", "d.bin.cmd", "e.bin@0x010000"}));
}

}  // namespace
}  // namespace kovrin::test
