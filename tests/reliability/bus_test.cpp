// A bus of stations on one line: the live list, the speed search and a fleet run, through
// the real programs (kovrin-station serving several addresses, kovrin-batch).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "reliability_util.h"

namespace kovrin::test {
namespace {

// The addresses of the live list's station lines ("  3  passive station  1.2 ms").
std::vector<int> ListedAddresses(const std::string& out) {
    std::vector<int> addresses;
    std::istringstream lines(out);
    static const std::regex kStation(R"(^\s*(\d+)  passive station\s+\d+\.\d ms( \(late\))?$)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, kStation)) addresses.push_back(std::stoi(m[1]));
    return addresses;
}

// Characters on a terminal of a UTF-8 line.
std::size_t Columns(const std::string& line) {
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TEST(Bus, TheLiveListFindsExactlyTheStationsServedAndNoneAtAnotherSpeed) {
    TempDir dir;
    // Noise before the replies and a dead station among the live ones.
    Station station(dir / "dump%a.s24",
                    {"--addr=3,5,10-12,126", "--dead=11", "--noise=0.5", "--baud=57600"});
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    const std::string trace = dir / "scan.trace";
    Process scan(
        Batch({"--port=" + station.Device(), "--baud=57600", "--scan", "--trace=" + trace}));
    ASSERT_EQ(scan.Wait(60s), 0) << scan.Out() << scan.Err();
    EXPECT_EQ(ListedAddresses(scan.Out()), (std::vector<int>{3, 5, 10, 12, 126})) << scan.Out();
    EXPECT_NE(scan.Err().find("57600 Bd: 5 stations, "), std::string::npos) << scan.Err();
    // The trace holds every probe: 127 status requests.
    std::ifstream in(trace);
    const std::string traced((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(CountLines(traced, "out  SD1 DA=127 "), 0) << "the broadcast address is no probe";
    EXPECT_EQ(CountLines(traced, "FC=0x49 | 10 "), 127) << traced.substr(0, 2000);

    // At another speed the station hears nothing, as on a real line.
    Process wrong(Batch({"--port=" + station.Device(), "--baud=19200", "--scan"}));
    ASSERT_EQ(wrong.Wait(60s), 1) << wrong.Out() << wrong.Err();
    EXPECT_EQ(wrong.Out(), "");
    EXPECT_NE(wrong.Err().find("kovrin-batch: no station answered"), std::string::npos)
        << wrong.Err();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
    EXPECT_NE(station.Err().find("station 11: dead, 1 requests not answered"), std::string::npos)
        << station.Err();
    EXPECT_NE(station.Err().find("station 126: 1 requests (1 status, 0 blocks)"), std::string::npos)
        << station.Err();
}

// --scan=all goes from the fastest speed down and ends with the first at which stations
// answer; each station is printed as it answers, before its speed's summary.
TEST(Bus, ScanAllFindsTheStationsSpeedAndStopsThere) {
    TempDir dir;
    Station station(dir, {"--addr=7", "--baud=19200"});
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    Process scan(Batch({"--port=" + station.Device(), "--scan=all"}));
    ASSERT_TRUE(scan.WaitForOutput("  7  passive station", 300s)) << scan.Out() << scan.Err();
    EXPECT_EQ(scan.Err().find("19200 Bd: "), std::string::npos)
        << "the station's line comes while its speed is still being scanned: " << scan.Err();
    ASSERT_EQ(scan.Wait(300s), 0) << scan.Out() << scan.Err();
    EXPECT_EQ(scan.Out().substr(0, 9), "19200 Bd\n") << scan.Out();
    EXPECT_EQ(ListedAddresses(scan.Out()), std::vector<int>{7}) << scan.Out();
    EXPECT_EQ(CountLines(scan.Out(), " Bd"), 1) << scan.Out();
    // Fastest first, each with its summary, none below the station's speed.
    const std::string& err = scan.Err();
    EXPECT_LT(err.find("1500000 Bd: 0 stations"), err.find("19200 Bd: 1 station,")) << err;
    EXPECT_EQ(err.find("14400 Bd: "), std::string::npos) << err;
    EXPECT_EQ(CountLines(err, " Bd: "), 12) << err;
}

// A live list that finds nobody while the station address is the default 127 says why a
// station left at 127 is not found.
TEST(Bus, ScanWithStation127SaysItIsNotAsked) {
    TempDir dir;
    Station station(dir);  // at 127, which the live list does not ask
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    Process scan(Batch({"--port=" + station.Device(), "--scan"}));
    ASSERT_EQ(scan.Wait(60s), 1) << scan.Out() << scan.Err();
    EXPECT_NE(scan.Err().find("kovrin-batch: no station answered\nkovrin-batch: the station "
                              "address is 127, the broadcast address, which the live list does "
                              "not ask"),
              std::string::npos)
        << scan.Err();
    Process other(Batch({"--port=" + station.Device(), "--scan", "D5"}));
    ASSERT_EQ(other.Wait(60s), 1) << other.Out() << other.Err();
    EXPECT_EQ(other.Err().find("broadcast"), std::string::npos) << other.Err();
}

TEST(Bus, AFleetLoadsEveryLiveStationAndReportsTheDeadOne) {
    TempDir dir;
    Memory image;
    const std::string imageFile = dir / "image.s24";
    { std::ofstream(imageFile, std::ios::binary) << MakeImage(3000, 5, image); }
    // Faults on the line; each live station must end with the whole image.
    Station station(dir / "dump%a.s24",
                    {"--addr=3,5,7,9", "--dead=9", "--expect=" + imageFile, "--drop=0.05",
                     "--lose=0.05", "--noise=0.05", "--corrupt=0.05", "--seed=3"});
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    Process fleet(Batch({"--port=" + station.Device(), "--progress=none", "--stations=3,5,7,9",
                         "--log=" + (dir / "run%a.log"), imageFile}));
    ASSERT_EQ(fleet.Wait(300s), 1) << fleet.Out() << fleet.Err();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
    for (int a : {3, 5, 7}) EXPECT_EQ(ReadS2(dir / ("dump" + std::to_string(a) + ".s24")), image);

    const std::string& out = fleet.Out();
    // The closing table: a row for each station, the dead one's failure wrapped under its row,
    // and the totals.
    const std::string table = out.substr(out.rfind("\nport ") + 1);
    static const std::regex kDone(
        R"(\n\S+\s+([357])  Dokončeno\s+3000\s+\d+\.\d s\s+\d+\s+\d+\s+\d+)");
    EXPECT_EQ(std::distance(std::sregex_iterator(table.begin(), table.end(), kDone),
                            std::sregex_iterator()),
              3)
        << table;
    EXPECT_TRUE(std::regex_search(table, std::regex(R"(\n\S+\s+9  Soubor:)"))) << table;
    EXPECT_NE(table.find("neodpovídá"), std::string::npos) << table;
    EXPECT_TRUE(std::regex_search(table, std::regex(R"(\ntotal\s+3 of 4 done\s+9000\s)"))) << table;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) EXPECT_LT(Columns(line), 80u) << line;
    for (int a : {3, 5, 7, 9}) {
        const std::string log = dir / ("run" + std::to_string(a) + ".log");
        Process verify(Batch({"--verify=" + log}));
        EXPECT_EQ(verify.Wait(30s), 0) << log << verify.Out() << verify.Err();
    }
}

TEST(Bus, BadBusOptionsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--stations=3,5", "--log=run.log", "x.s24"},  // one log for two stations
        {"--stations=5-3", "x.s24"},
        {"--stations=3,127", "x.s24"},
        {"--scan=fast"},
        {"--scan=57600,"},
        {"--scan", "--stations=3"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {"--port=/dev/null"};
        argv.insert(argv.end(), args.begin(), args.end());
        Process batch(Batch(argv));
        EXPECT_EQ(batch.Wait(30s), 2) << args[0] << " " << batch.Err();
        EXPECT_EQ(batch.Out(), "");
    }
}

}  // namespace
}  // namespace kovrin::test
