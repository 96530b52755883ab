// What programs and people read at the end of a run over several ports: the --json record's
// strings, the closing table and the ports' short names.
#include <gtest/gtest.h>

#include <sstream>

#include "console/closingtable.h"
#include "console/porttable.h"
#include "console/runrecord.h"
#include "platform/cp1250.h"
#include "platform/datetime.h"

namespace kovrin {
namespace {

TEST(Record, StringsAreEscapedAndCp1250BecomesUtf8) {
    EXPECT_EQ(JsonString("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(JsonString(std::string("\n\t\x01\x1f", 4) + "\x7f"),
              "\"\\u000A\\u0009\\u0001\\u001F\x7f\"");
    // 1.0 / 0.0 is infinity, which JSON cannot write as a number: the field stays, with null as
    // its value.
    EXPECT_EQ(JsonObject().Text("t", Utf8ToCp1250("Stanice neodpovídá")).Real("x", 1.0 / 0.0).Str(),
              "{\"t\":\"Stanice neodpovídá\",\"x\":null}");
    EXPECT_EQ(EventHead("job-end", "T", "ttyUSB0", 5).Str(),
              R"({"event":"job-end","time":"T","port":"ttyUSB0","station":5})");
}

TEST(Record, TheFailingLineCountsFromOne) {
    // The text counts lines from zero, so its 3 comes back as 4. A failure that names no line
    // gives nullopt, not a number.
    EXPECT_EQ(FailureLine(Utf8ToCp1250("Soubor:img.s24 řádek:3 :Vadný řádek: S2")), 4);
    EXPECT_EQ(FailureLine(Utf8ToCp1250("Stanice neodpovídá")), std::nullopt);
}

TEST(Record, TimesCarryTheirOffset) {
    std::tm t{};
    // std::tm counts years from 1900 and months from zero, so 126 and 11 are December 2026.
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 15, t.tm_hour = 19, t.tm_min = 5, t.tm_sec = 2;
    EXPECT_EQ(FormatRfc3339(t, 7, 3600), "2026-12-15T19:05:02.007+01:00");
    // The offset is in seconds and is only appended, the hour stays 19. Here -19800 s gives one
    // sign for the whole, then 5 h and 30 min.
    EXPECT_EQ(FormatRfc3339(t, 0, -(5 * 3600 + 30 * 60)), "2026-12-15T19:05:02.000-05:30");
}

TEST(PortShortNames, AreStableAndFitInFileNames) {
    const struct {
        const char* device;
        const char* name;
    } cases[] = {{"/dev/ttyUSB3", "ttyUSB3"},
                 {"/dev/pts/3", "pts3"},
                 {"/dev/serial/by-id/usb-FTDI_A1-if00-port0", "usb-FTDI_A1-if00-port0"},
                 {"./line", "line"},
                 {"COM3", "COM3"},
                 {"\\\\.\\COM10", "COM10"}};
    for (const auto& c : cases) EXPECT_EQ(PortShortName(c.device), c.name) << c.device;
    // Equal short names are numbered from the second on, in the order of the list, so each port
    // keeps a name of its own.
    EXPECT_EQ(PortShortNames({"/a/line", "/b/line", "/dev/line"}),
              (std::vector<std::string>{"line", "line-2", "line-3"}));
    EXPECT_EQ(ForPort("run-%p-%a.log", "pts3"), "run-pts3-%a.log");
}

TEST(ClosingTable, FitsEightyColumnsWrapsLongFailuresAndAddsUp) {
    std::vector<UnitRow> rows = {
        {"ttyUSB0", 3, JobResult::Done, Utf8ToCp1250("Dokončeno"), 65536, 512, 12.34, 2, 1, 0},
        {"ttyUSB1", std::nullopt, JobResult::Failed,
         Utf8ToCp1250("Soubor:img.s24 řádek:4 :Stanice neodpovídá"), 128, 1, 3.0, 8, 0, 1},
        {"serial-by-id-a-very-long-adapter-name", 5, JobResult::Stopped, "Zastaven.", 0, 0, 0.5, 0,
         0, 0}};
    const std::string table = Cp1250ToUtf8(FormatClosingTable(rows, 13.0));
    std::istringstream lines(table);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) {
        std::size_t columns = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and take no column: "í" is two bytes but
        // counts once.
        for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(columns, kTableWidth) << line;
        all.push_back(line);
    }
    // Six is the heading, three rows, at least one continuation line for the long failure, and the
    // total.
    ASSERT_GE(all.size(), 6u) << table;
    EXPECT_EQ(all[0].rfind("port ", 0), 0u) << table;
    EXPECT_NE(all[1].find("      3  Dokončeno"), std::string::npos) << table;
    EXPECT_NE(all[1].find("65536   12.3 s       2    1      0"), std::string::npos) << table;
    EXPECT_NE(all[2].find("      -  Soubor:img.s24"), std::string::npos) << table;
    // The rest of the failure under its row, in the result column.
    EXPECT_EQ(all[3].find_first_not_of(' '), all[2].find("Soubor:")) << table;
    EXPECT_NE(table.find("neodpovídá"), std::string::npos) << table;
    EXPECT_EQ(all.back().rfind("total", 0), 0u) << table;
    EXPECT_NE(all.back().find("1 of 3 done"), std::string::npos) << table;
    // Bytes and counts are sums over the rows, 65536 + 128 + 0 = 65664 and 2 + 8 + 0 = 10. The
    // time is the 13.0 passed in, not the rows' 15.84 s added up, as ports run side by side.
    EXPECT_NE(all.back().find("65664   13.0 s      10    1      1"), std::string::npos) << table;
}

}  // namespace
}  // namespace kovrin
