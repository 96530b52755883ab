// A production line: kovrin-batch loading one image over several ports at once, each port a
// kovrin-station of its own, with its closing table and its --json record read back by
// Python's json module and by jq.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "console/porttable.h"
#include "reliability_util.h"

namespace kovrin::test {
namespace {

// Reads in binary so the "\r\n" line ends of a run log stay as written, which the search for its
// "Jednotka:" line relies on. A file that can't be opened gives an empty string, not an error.
std::string ReadText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The closing table's rows: "port station" -> "result data-bytes repeats", the totals row
// under "total".
std::map<std::string, std::string> TableRows(const std::string& out) {
    // Stays empty when no table is found, so a caller's at() throws and fails the test instead of
    // comparing nothing.
    std::map<std::string, std::string> rows;
    // Searching from the end finds the last line that starts with "port ", so earlier output with
    // such a line does not count as the table. The match includes the newline before the heading,
    // hence at + 1 below.
    const std::size_t at = out.rfind("\nport ");
    if (at == std::string::npos) return rows;
    std::istringstream lines(out.substr(at + 1));
    // Groups: port, station, result, data bytes, repeats. The result may hold spaces, so it is
    // matched lazily and must follow two spaces. For example "p1 3  Dokončeno  1501  2.0 s  4  0
    // 0" becomes "p1 3" -> "done 1501 4"; the time varies between runs and is dropped.
    static const std::regex kRow(
        R"(^(\S+)\s+(\S+)  (\S.*?)\s+(\d+)\s+\d+\.\d s\s+(\d+)\s+\d+\s+\d+$)");
    static const std::regex kTotal(R"(^total\s+(\d+ of \d+ done)\s+(\d+)\s+\d+\.\d s\s+(\d+).*$)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, kTotal))
            rows["total"] = m[1].str() + " " + m[2].str() + " " + m[3].str();
        else if (std::regex_match(line, m, kRow) && m[1] != "port")
            rows[m[1].str() + " " + m[2].str()] = (m[3].str() == "Dokončeno" ? "done" : "failed") +
                                                  (" " + m[4].str()) + " " + m[5].str();
    }
    return rows;
}

// The record's run-end rows as Python reads them, in TableRows' form; every line must parse.
const char kPythonRows[] = R"(
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert events[0]["event"] == "run-start" and events[0]["schema"] == 1, events[0]
assert all("time" in e and "event" in e for e in events)
end = events[-1]
assert end["event"] == "run-end", end
for r in end["rows"]:
    station = "-" if r["station"] is None else str(r["station"])
    print(r["port"], station, "done" if r["result"] == "done" else "failed", r["data_bytes"], r["repeats"])
t = end["totals"]
print("total", t["done"], "of", t["rows"], "done", t["data_bytes"], t["repeats"])
print("exit", end["exit_status"])
)";

// Runs kPythonRows over the record and splits its output into a map. exitStatus is set only by the
// "exit" line, so callers start it at -1 to notice when that line is absent. A failing Python is
// reported but does not stop the test here.
std::map<std::string, std::string> RecordRows(const std::string& record, int& exitStatus) {
    Process python({"/usr/bin/env", "python3", "-c", kPythonRows, record});
    EXPECT_EQ(python.Wait(30s), 0) << python.Err();
    std::map<std::string, std::string> rows;
    std::istringstream lines(python.Out());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string port, station, rest, word;
        words >> port;
        if (port == "exit") {
            words >> exitStatus;
            continue;
        }
        // The total line has no station column: "total 3 of 4 done 18000 7" gives the key "total"
        // and the value "3 of 4 done 18000 7", while "p1 - done 6000 0" gives "p1 -" and "done
        // 6000 0".
        if (port != "total") words >> station;
        while (words >> word) rest += (rest.empty() ? "" : " ") + word;
        rows[port == "total" ? port : port + " " + station] = rest;
    }
    return rows;
}

// Returns what jq prints, including the newline after each value, which the expected strings have
// to allow for.
std::string Jq(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/env", "jq"};
    argv.insert(argv.end(), args.begin(), args.end());
    Process jq(argv);
    EXPECT_EQ(jq.Wait(30s), 0) << jq.Err();
    return jq.Out();
}

TEST(Fleet, FourPortsAtOnceWithAFaultyAndADeadStation) {
    TempDir dir;
    // MakeImage fills this with the bytes that its text describes; the stations' dumps are
    // compared with it afterwards.
    Memory image;
    const std::string imageFile = dir / "image.s24";
    { std::ofstream(imageFile, std::ios::binary) << MakeImage(6000, 11, image); }
    // Station 5 on each port: two clean, one on a line with faults, one that never answers.
    const std::vector<std::vector<std::string>> options = {
        {},
        {},
        {"--drop=0.05", "--lose=0.05", "--noise=0.05", "--corrupt=0.05", "--seed=5"},
        {"--dead=5"}};
    // stations, names and options share one index: 2 is the line with faults, 3 the station that
    // does not answer.
    std::vector<std::unique_ptr<Station>> stations;
    std::vector<std::string> names;
    std::string ports;
    for (std::size_t i = 0; i < options.size(); ++i) {
        std::vector<std::string> o = {"--addr=5", "--expect=" + imageFile};
        o.insert(o.end(), options[i].begin(), options[i].end());
        stations.push_back(
            std::make_unique<Station>(dir / ("dump" + std::to_string(i) + ".s24"), o));
        ASSERT_FALSE(stations[i]->Device().empty()) << stations[i]->Err();
        ports += (ports.empty() ? "" : ",") + stations[i]->Device();
        names.push_back(PortShortName(stations[i]->Device()));
    }
    const std::string record = dir / "run.jsonl";
    Process batch(Batch({"--ports=" + ports, "--progress=plain", "--log=" + (dir / "run-%p.log"),
                         "--json=" + record, "D5", imageFile}));
    // One failed job is enough for status 1, although the other three finish.
    ASSERT_EQ(batch.Wait(300s), 1) << batch.Out() << batch.Err();
    // Each station is stopped before its dump is read. The one with faults must hold exactly the
    // same image as the two without, so repeats may cost time but not data.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(stations[i]->Stop(), 0) << i << stations[i]->Err();
        EXPECT_EQ(ReadS2(stations[i]->Dump()), image) << i;
    }
    stations[3]->Stop();

    // Every run-log line names its port; the progress lines too.
    std::istringstream out(batch.Out().substr(0, batch.Out().rfind("\nport ")));
    // The table is cut off above because its rows start with the port name but lack the ": " that
    // is required of each line here.
    for (std::string line; std::getline(out, line);) {
        const bool prefixed = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return line.rfind(n + ": ", 0) == 0;
        });
        ASSERT_TRUE(prefixed) << line;
    }
    // The message gives the same first line twice, counted from 1 and, in the "řádek:" form, from
    // 0.
    EXPECT_NE(batch.Err().find("kovrin-batch: " + names[3] + ": " + imageFile +
                               " line 1 (řádek:0): Stanice neodpovídá\n"),
              std::string::npos)
        << batch.Err();
    EXPECT_NE(batch.Err().find("kovrin-batch: " + names[3] + ": no reply from station 5 "),
              std::string::npos)
        << batch.Err();
    EXPECT_NE(batch.Err().find(names[0] + ": 100 %"), std::string::npos) << batch.Err();

    const std::map<std::string, std::string> table = TableRows(batch.Out());
    // The ten characters of "done 6000 " end just before the repeats, which depend on the line's
    // faults. The "-" is the station column of a run without --stations.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(table.at(names[i] + " -").substr(0, 10), "done 6000 ") << batch.Out();
    EXPECT_EQ(table.at(names[3] + " -").substr(0, 7), "failed ") << batch.Out();
    EXPECT_EQ(table.at("total").substr(0, 12), "3 of 4 done ") << batch.Out();

    // The record agrees with the table and the exit status, read by Python and by jq.
    int exitStatus = -1;
    // Compares the full rows, so data bytes and repeats, left open above, must also agree between
    // table and record.
    EXPECT_EQ(RecordRows(record, exitStatus), table);
    EXPECT_EQ(exitStatus, 1);
    EXPECT_EQ(Jq({"-r", "select(.event == \"run-end\") | .exit_status", record}), "1\n");
    // Jobs may finish in any order, so the total length is compared instead of the text: three
    // short names plus one newline each.
    EXPECT_EQ(
        Jq({"-r", "select(.event == \"job-end\" and .result == \"done\") | .port", record}).size(),
        names[0].size() + names[1].size() + names[2].size() + 3);
    const std::string failure =
        Jq({"-r", "select(.event == \"job-end\" and .result == \"failed\") | .failure, .line",
            record});
    EXPECT_NE(failure.find("Stanice neodpovídá"), std::string::npos) << failure;
    EXPECT_EQ(Jq({"-c", "select(.event == \"run-start\") | .ports | length", record}), "4\n");

    // Four logs, each naming its port and station; the signatures hold.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string log = dir / ("run-" + names[i] + ".log");
        const std::string text = ReadText(log);
        EXPECT_NE(text.find("Jednotka: port " + names[i] + ", stanice 5, zdroj 100\r\n"),
                  std::string::npos)
            << log;
        // The failed job's log is checked too: its signature must hold just as for a finished job.
        Process verify(Batch({"--verify=" + log}));
        EXPECT_EQ(verify.Wait(30s), 0) << log << verify.Out() << verify.Err();
    }
}

// Two ports, each a bus of stations 3 and 5, and a parameter script for each port and station;
// the one that is missing fails its station's job and nothing else.
TEST(Fleet, PortsTimesStationsWithAFilePerUnit) {
    TempDir dir;
    Memory image;
    const std::string imageFile = dir / "image.s24";
    { std::ofstream(imageFile, std::ios::binary) << MakeImage(1500, 12, image); }
    std::vector<std::unique_ptr<Station>> buses;
    std::vector<std::string> names;
    std::vector<std::string> argv;
    for (int i = 0; i < 2; ++i) {
        // "%a" in the dump's name gives each station on the bus a file of its own, such as
        // bus0-3.s24, read back below.
        buses.push_back(std::make_unique<Station>(dir / ("bus" + std::to_string(i) + "-%a.s24"),
                                                  std::vector<std::string>{"--addr=3,5"}));
        ASSERT_FALSE(buses[i]->Device().empty()) << buses[i]->Err();
        argv.push_back("--port=" + buses[i]->Device());
        names.push_back(PortShortName(buses[i]->Device()));
    }
    // W<address> writes the unit's own byte: which file each station ran is in its memory.
    const auto params = [&](int port, int station) {
        return dir / ("cal-" + names[port] + "-" + std::to_string(station) + ".cmd");
    };
    for (int port = 0; port < 2; ++port)
        for (int station : {3, 5}) {
            if (port == 1 && station == 5) continue;  // missing
            // The byte differs for each unit: port 0 writes 0x03 and 0x05, port 1 writes 0x13 for
            // station 3. A script sent to the wrong unit therefore shows up in memory.
            std::ofstream(params(port, station), std::ios::binary)
                << S2(0x7F0000, {static_cast<std::uint8_t>(port * 16 + station)}) << "\r\n";
        }
    // "%p" and "%a" stand for the port's short name and the station, in the log's name and the
    // script's alike. The image comes before the script, so the unit without a script still
    // receives the image.
    argv.insert(argv.end(), {"--stations=3,5", "--progress=none", "--json=-",
                             "--log=" + (dir / "%p-%a.log"), imageFile, dir / "cal-%p-%a.cmd"});
    Process batch(Batch(argv));
    ASSERT_EQ(batch.Wait(300s), 1) << batch.Out() << batch.Err();
    for (auto& bus : buses) ASSERT_EQ(bus->Stop(), 0) << bus->Err();

    // The run log and the table went to standard error, the record alone to standard output.
    const std::map<std::string, std::string> table = TableRows(batch.Err());
    // Four units and the total. Asserted first because at() below would throw on a missing row.
    ASSERT_EQ(table.size(), 5u) << batch.Err();
    for (int port = 0; port < 2; ++port)
        for (int station : {3, 5}) {
            const std::string key = names[port] + " " + std::to_string(station);
            const bool missing = port == 1 && station == 5;
            // Six characters hold all of "failed", or "done " and the first digit of the byte
            // count, which is 1500 for the image plus the script's own byte.
            EXPECT_EQ(table.at(key).substr(0, 6), missing ? "failed" : "done 1") << key;
            const Memory memory = ReadS2(
                dir / ("bus" + std::to_string(port) + "-" + std::to_string(station) + ".s24"));
            // An address that was not written reads as nullopt, which proves that the unit without
            // a script took no other unit's.
            EXPECT_EQ(memory.Get(0x7F0000),
                      missing ? std::nullopt : std::optional<std::uint8_t>(port * 16 + station))
                << key;
            EXPECT_EQ(memory.Get(0), image.Get(0)) << key;
            EXPECT_TRUE(std::filesystem::exists(
                dir / (names[port] + "-" + std::to_string(station) + ".log")));
        }
    EXPECT_NE(batch.Err().find("Cannot open file " + params(1, 5)), std::string::npos)
        << batch.Err();
    // RecordRows needs a file name, so standard output is saved first. Any stray text among the
    // records would make json.loads fail.
    const std::string record = dir / "stdout.jsonl";
    { std::ofstream(record, std::ios::binary) << batch.Out(); }
    int exitStatus = -1;
    EXPECT_EQ(RecordRows(record, exitStatus), table);
    EXPECT_EQ(exitStatus, 1);
}

TEST(Fleet, SeveralPortsNeedPInTheLogsName) {
    // Covers a log and a trace name without "%p", and a port list that ends in a comma. Status 2
    // with empty standard output sets a refused command line apart from a failed job, which gives
    // 1. The first element spells out its type so that the braces deduce a list of vectors.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--port=/dev/null", "--port=/dev/zero", "--log=run.log",
                                   "x.s24"},
          {"--ports=/dev/null,/dev/zero", "--trace=t.txt", "x.s24"},
          {"--ports=/dev/null,", "x.s24"}}) {
        Process batch(Batch(args));
        EXPECT_EQ(batch.Wait(30s), 2) << args[1] << batch.Err();
        EXPECT_EQ(batch.Out(), "");
    }
}

}  // namespace
}  // namespace kovrin::test
