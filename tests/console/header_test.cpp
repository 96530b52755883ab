// Header lines 1 and 2 from injected values.
#include "console/header.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp1250.h"

namespace kovrin {
namespace {

// Checks the two header lines as text built from given values, so the table rows give the same
// result on every machine. Each row pairs a SystemInfo made by Info with the exact line and
// warning flag FormatSystemLine must return; the parameterized test compares both. StartedLine
// gets a fixed date and time. One further test feeds the real QuerySystemInfo result through the
// same formatter and checks only fragments, since the rest depends on the machine.
struct Case {
    const char* name;
    SystemInfo info;
    std::string line;
    bool warning;
};

// The fixed values show up in the expected lines as eight hex digits: build 2600 is 00000A28 and
// revision 0x0209 is 00000209. An empty csd leaves the line ending in the space after the build
// number.
SystemInfo Info(std::uint32_t type, std::uint32_t platform, std::string csd = "Service Pack 3") {
    SystemInfo i;
    i.processorType = type;
    i.numberOfProcessors = 2;
    i.processorRevision = 0x0209;
    i.platformId = platform;
    i.majorVersion = 5;
    i.minorVersion = 1;
    i.buildNumber = 2600;
    i.csdVersion = std::move(csd);
    return i;
}

class SystemLineTable : public testing::TestWithParam<Case> {};

TEST_P(SystemLineTable, Formats) {
    const Case& c = GetParam();
    SystemLine out = FormatSystemLine(c.info);
    EXPECT_EQ(out.text, c.line);
    EXPECT_EQ(out.warning, c.warning);
}

// "(!)" marks go with a true warning, while "(?)" marks an id without a name and leaves it false.
// Such ids print in hex: 8664 is 000021D8. All rows have two processors, yet "x2(rev." is expected
// only with platform 2.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemLineTable,
    testing::Values(
        Case{"nt_two_processors", Info(586, 2),
             "CPU: 586 x2(rev.00000209) OS: Windows NT 5.1 built 00000A28 Service Pack 3", false},
        Case{"p486_warns", Info(486, 1, ""), "CPU: 486(!) OS: Windows 95/98 5.1 built 00000A28 ",
             true},
        Case{"p386_warns", Info(386, 1, ""), "CPU: 386(!) OS: Windows 95/98 5.1 built 00000A28 ",
             true},
        Case{"win31_warns", Info(586, 0, ""), "CPU: 586 OS: Windows 3.1(!) 5.1 built 00000A28 ",
             true},
        Case{"other_values", Info(8664, 3, "x"),
             "CPU: id:000021D8(?) OS: id:00000003(?) 5.1 built 00000A28 x", false},
        Case{"linux", Info(586, kLinuxPlatformId, "#1 SMP"),
             "CPU: 586 OS: id:4C494E58(?) 5.1 built 00000A28 #1 SMP", false},
        Case{"other_cpu_on_nt", Info(0, 2, ""),
             "CPU: id:00000000(?) x2(rev.00000209) OS: Windows NT 5.1 built 00000A28 ", false}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(HeaderLines, Started) {
    EXPECT_EQ(StartedLine({"15.12.2026", "19:15:20"}),
              std::string(CP1250("*** Spuštěno: 15.12.2026 19:15:20 ***")));
}

TEST(HeaderLines, ThisSystemFillsTheLine) {
    const SystemInfo info = QuerySystemInfo();
    SystemLine out = FormatSystemLine(info);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.text.rfind("CPU: ", 0), 0u) << out.text;
    // Windows (NT, platform id 2) has its own row; Linux shows its id by the "other" row.
    const char* os = info.platformId == 2 ? " OS: Windows NT " : " OS: id:4C494E58(?) ";
    EXPECT_NE(out.text.find(os), std::string::npos) << out.text;
    EXPECT_NE(out.text.find(" built "), std::string::npos) << out.text;
}

}  // namespace
}  // namespace kovrin
