// kovrin-batch's arguments through the real programs: mistakes refused before a port is
// opened, --request, --check, and failures that name the line as people count it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/text.h"
#include "process.h"
#include "programs.h"
#include "protocol/srecord.h"
#include "support/s_records.h"
#include "support/temp_dir.h"

namespace kovrin::test {
namespace {

using namespace std::chrono_literals;

// Each mistake is a usage error on one line of standard error; no port is opened (no
// header on standard output) and the station hears nothing: no request in its log, no
// byte in its memory.
TEST(BatchArguments, SureMistakesSendNothing) {
    TempDir dir;
    WriteFile(dir / "img256.s24", FormatS2Record(0x100, std::vector<std::uint8_t>{1, 2, 3}) + "\n");
    std::filesystem::create_directory(dir / "folder.s24");
    WriteFile(dir / "locked.s24", "");
    std::filesystem::permissions(dir / "locked.s24", std::filesystem::perms::none);
    Station station(dir, {}, Station::Log::Requests);
    ASSERT_FALSE(station.Device().empty());
    const std::string port = "--port=" + station.Device();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    std::vector<Case> cases = {
        {{"b11520", "I000000"},
         "kovrin-batch: b11520: no such speed (2400 4800 … 1500000; --baud N takes any)\n"},
        {{"I000000", "m3"},
         "kovrin-batch: m3: no such parity (m0 none, m1 odd, m2 even; --request TEXT sends a "
         "text as it stands)\n"},
        {{"D300", "I000000"}, "kovrin-batch: D300: station address 300 is beyond 0 to 255\n"},
        {{"DUMP"},
         "kovrin-batch: DUMP: station address is no number (0 to 255; --request TEXT sends a "
         "text as it stands)\n"},
        {{dir / "img256s24"},
         "kovrin-batch: " + dir / "img256s24" + ": no such file; did you mean " +
             dir / "img256.s24" + "? (--request TEXT sends a text as it stands)\n"},
        {{"I000000", dir / "nosuch.s24"},
         "kovrin-batch: " + dir / "nosuch.s24" + ": No such file or directory\n"},
        {{dir / "folder.s24"}, "kovrin-batch: " + dir / "folder.s24" + ": Is a directory\n"},
    };
    if (geteuid() != 0)  // root reads any file
        cases.push_back({{dir / "locked.s24"},
                         "kovrin-batch: " + dir / "locked.s24" + ": Permission denied\n"});
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), port);
        Process batch(Batch(args));
        EXPECT_EQ(batch.Wait(30s), 2) << c.args[0];
        EXPECT_EQ(batch.Err(), c.err);
        EXPECT_EQ(batch.Out(), "");
    }
    ASSERT_EQ(station.Stop(), 0) << station.Err();
    EXPECT_EQ(station.Err().find("<- "), std::string::npos) << station.Err();
    EXPECT_TRUE(ReadS2Bytes(station.Dump()).empty());
}

// --request sends its text as it stands, in order with the other arguments: a file name
// and an address option.
TEST(BatchArguments, RequestSendsTheTextAsItStands) {
    TempDir dir;
    Station station(dir, {}, Station::Log::Requests);
    ASSERT_FALSE(station.Device().empty());
    Process batch(
        Batch({"--port=" + station.Device(), "--request", "I.s24", "I000000", "--request=S0x"}));
    EXPECT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
    const std::string log = station.Err();
    const auto first = log.find("<- 100>127 text \"I.s24\"");
    const auto second = log.find("<- 100>127 text \"I000000\"");
    const auto third = log.find("<- 100>127 text \"S0x\"");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_LT(first, second) << log;
    EXPECT_LT(second, third) << log;
    EXPECT_NE(third, std::string::npos) << log;
}

// One line and where to read on, not the whole usage.
TEST(BatchArguments, AnUnknownOptionIsOneLineWithASuggestion) {
    for (const auto& [option, near] : {std::pair{"--prot=/dev/ttyUSB0", "; did you mean --port?"},
                                       {"--requets", "; did you mean --request?"},
                                       {"--frobnicate", ""}}) {
        Process batch(Batch({option, "I000000"}));
        EXPECT_EQ(batch.Wait(30s), 2);
        const std::string name = std::string(option).substr(0, std::string(option).find('='));
        EXPECT_EQ(batch.Err(),
                  "kovrin-batch: unknown option " + name + near + "\nTry 'kovrin-batch --help'.\n");
    }
}

// Windows 0x080 and 0x000 in turn, then 0x080 again, each afresh: --check counts the
// blocks the download sends, and the download agrees.
std::string Image() {
    const std::vector<std::uint8_t> sixteen(16, 0x5A);
    return "S0060000653265FD\r\n" + FormatS2Record(0x0000F0, sixteen) + "\r\n" +
           FormatS2Record(0x000000, sixteen) + "\r\n" + FormatS2Record(0x000080, sixteen) + "\r\n" +
           "S804000000FB\r\n";
}

TEST(BatchArguments, CheckDescribesFilesWithoutAPort) {
    TempDir dir;
    WriteFile(dir / "good.s24", Image());
    std::string bad = Image();
    bad.replace(bad.find("\r\nS804"), 2, "\r\nS2080000101122330000\r\n");  // line 5, checksum
    WriteFile(dir / "bad.s24", bad);
    WriteFile(dir / "main.cmd", "I000000\r\n#" + dir / "good.s24" + "\r\n");

    // The port named opens nothing: it does not exist.
    Process check(Batch(
        {"--check", "--port=/nonexistent/tty", "b115200", dir / "good.s24", dir / "main.cmd"}));
    ASSERT_EQ(check.Wait(30s), 0) << check.Err();
    EXPECT_EQ(check.Err(), "");
    const std::vector<std::string> out = SplitLines(check.Out());
    ASSERT_EQ(out.size(), 14u) << check.Out();
    EXPECT_EQ(out[0], dir / "good.s24" + ": S-record image, loads");
    EXPECT_EQ(out[1], "  data      48 bytes");
    EXPECT_EQ(out[2], "  ranges    0x000000-0x00000F, 0x000080-0x00008F, 0x0000F0-0x0000FF");
    EXPECT_EQ(out[3], "  blocks    3");
    EXPECT_EQ(out[4], "  requests  2");
    // The file's own digest, as sha256sum gives it.
    EXPECT_EQ(out[5], "  sha256    " +
                          Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(Image().data()),
                                              Image().size())));
    EXPECT_EQ(out[6].rfind("  download  ", 0), 0u) << out[6];
    EXPECT_NE(out[6].find(" s at 115200 Bd, parity none, on a clean line"), std::string::npos)
        << out[6];
    EXPECT_EQ(out[7], dir / "main.cmd" + ": command script, loads");
    EXPECT_EQ(out[11], "  requests  3");

    Process failing(Batch({"--check", "m2", dir / "bad.s24", dir / "good.s24"}));
    ASSERT_EQ(failing.Wait(30s), 1) << failing.Err();
    const std::string report = failing.Out();
    EXPECT_NE(report.find(dir / "bad.s24" + ": S-record image, does not load\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("at 38400 Bd, parity even, on a clean line (up to the bad line)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  bad line  " + dir / "bad.s24" +
                          " line 5 (řádek:4): checksum 0x00, the record's bytes sum to 0x7E "
                          "(0x81 expected)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(dir / "good.s24" + ": S-record image, loads\n"), std::string::npos)
        << report;

    // The download sends the blocks --check counted, and fails the bad file at its line,
    // counted as people count it on standard error, as the run log counts it on standard
    // output.
    Station station(dir, {"--expect=" + dir / "good.s24"});
    ASSERT_FALSE(station.Device().empty());
    Process good(Batch({"--port=" + station.Device(), dir / "good.s24"}));
    ASSERT_EQ(good.Wait(60s), 0) << good.Err();
    EXPECT_EQ(good.Err().rfind("kovrin-batch: done: 48 data bytes, 3 blocks, ", 0), 0u)
        << good.Err();
    Process load(Batch({"--port=" + station.Device(), dir / "bad.s24"}));
    ASSERT_EQ(load.Wait(60s), 1) << load.Err();
    EXPECT_NE(load.Out().find("Soubor:" + dir / "bad.s24" +
                              " řádek:4 :Vadný řádek: S2080000101122330000 \n"),
              std::string::npos)
        << load.Out();
    EXPECT_EQ(load.Err().rfind("kovrin-batch: " + dir / "bad.s24" +
                                   " line 5 (řádek:4): checksum 0x00, the record's bytes sum "
                                   "to 0x7E (0x81 expected)\n",
                               0),
              0u)
        << load.Err();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
}

}  // namespace
}  // namespace kovrin::test
