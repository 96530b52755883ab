// kovrin-batch and kovrin-station, the real programs, over a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "console/porttable.h"
#include "console/signature.h"
#include "platform/cp1250.h"
#include "platform/ports.h"
#include "platform/text.h"
#include "process.h"
#include "programs.h"
#include "protocol/srecord.h"
#include "support/s_records.h"
#include "support/temp_dir.h"

namespace kovrin::test {
namespace {

using namespace std::chrono_literals;
using Memory = std::map<std::uint32_t, std::uint8_t>;

// The data of the one-record-a-window images.
constexpr std::uint8_t kSmallData[] = {0x11, 0x22, 0x33};

// Several windows, gaps, runs off window boundaries, data below 0x80 (addresses and
// values), a sparse window, delimiter-like bytes, an S0 header and an S8 end record.
std::string Image(Memory& memory) {
    struct Run {
        std::uint32_t start;
        std::size_t length;
    };
    const Run runs[] = {{0x000010, 80}, {0x000400, 512}, {0x012345, 102}, {0x030001, 1},
                        {0x030020, 3},  {0x03007F, 2},   {0xABCDE0, 97},  {0x000200, 16}};
    const std::uint8_t special[] = {0x10, 0x68, 0xE5, 0x16, 0x0A, 0x0D, 0x00, 0x7F, 0x80, 0xFF};
    std::string text = "S0060000653265FD\r\n";  // S0 header "e2e"
    std::uint32_t x = 7;
    for (const Run& run : runs) {
        for (std::size_t i = 0; i < run.length; i += 29) {
            std::vector<std::uint8_t> data;
            for (std::size_t k = i; k < std::min(run.length, i + 29); ++k) {
                x = x * 1103515245u + 12345u;
                std::uint8_t v = (k % 7 == 0) ? special[(x >> 8) % sizeof special]
                                              : static_cast<std::uint8_t>(x >> 16);
                data.push_back(v);
                memory[run.start + static_cast<std::uint32_t>(k)] = v;
            }
            text += FormatS2Record(run.start + static_cast<std::uint32_t>(i), data) + "\r\n";
        }
    }
    return text + "S804000400F7\r\n";  // S8 giving 0x000400
}

TEST(BatchEndToEnd, DownloadsAnImageThatTheStationThenHolds) {
    TempDir dir;
    Memory image;
    WriteFile(dir / "image.s24", Image(image));
    Station station(dir, {"--expect=" + dir / "image.s24"});
    ASSERT_FALSE(station.Device().empty());

    Process batch(
        Batch({"--port=" + station.Device(), "--log=" + dir / "log.txt", dir / "image.s24"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    EXPECT_NE(batch.Out().find("=== Dokončeno: "), std::string::npos) << batch.Out();
    EXPECT_NE(batch.Out().find("n-blok 0x030001"), std::string::npos) << batch.Out();
    // Standard error holds the summary alone.
    const std::string summary =
        "kovrin-batch: done: " + std::to_string(image.size()) + " data bytes, ";
    EXPECT_EQ(batch.Err().rfind(summary, 0), 0u) << batch.Err();
    EXPECT_NE(batch.Err().find(" 0 late replies dropped, 0 line errors, 0 noise reports, 0 "
                               "unrecognised replies\n"),
              std::string::npos)
        << batch.Err();
    EXPECT_EQ(SplitLines(batch.Err()).size(), 1u) << batch.Err();

    ASSERT_EQ(station.Stop(), 0) << station.Err();
    EXPECT_NE(station.Err().find("memory equals"), std::string::npos) << station.Err();
    EXPECT_EQ(ReadS2Bytes(station.Dump()), image);
    EXPECT_EQ(VerifySigned(dir / "log.txt"), Verdict::Good);

    Process verify(Batch({"--verify=" + dir / "log.txt"}));
    EXPECT_EQ(verify.Wait(10s), 0);
    std::string edited = ReadFile(dir / "log.txt");
    edited[edited.find("COM: ") + 1] = 'X';
    WriteFile(dir / "edited.txt", edited);
    Process verifyEdited(Batch({"--verify=" + dir / "edited.txt"}));
    EXPECT_EQ(verifyEdited.Wait(10s), 1);
}

// With --readback the image is read back before its S8 record goes out; a read command the
// station does not know is its refusal, and fails the job.
TEST(BatchEndToEnd, ReadBackVerifiesTheImageBeforeItsEndRecord) {
    TempDir dir;
    Memory image;
    WriteFile(dir / "image.s24", Image(image));
    Station station(dir, {"--expect=" + dir / "image.s24"});
    ASSERT_FALSE(station.Device().empty());

    Process batch(
        Batch({"--port=" + station.Device(), "--readback", "--read-max", "64", dir / "image.s24"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    const std::string& out = batch.Out();
    const std::string bytes = std::to_string(image.size()) + " B\n";
    const auto start = out.find("Ověřuje se zpětným čtením: " + bytes);
    const auto match = out.find("Zpětné čtení souhlasí: " + bytes);
    const auto s8 = out.find("Odesílá se příkaz: S804000400F7");
    EXPECT_NE(start, std::string::npos) << out;
    EXPECT_NE(match, std::string::npos) << out;
    EXPECT_LT(start, match);
    EXPECT_LT(match, s8);
    EXPECT_NE(out.find("=== Dokončeno: "), std::string::npos) << out;

    Process refused(Batch(
        {"--port=" + station.Device(), "--readback", "--read-request=Q%A,%N", dir / "image.s24"}));
    EXPECT_EQ(refused.Wait(60s), 1) << refused.Out() << refused.Err();
    EXPECT_NE(refused.Err().find("Negativní odpověď"), std::string::npos) << refused.Err();
    EXPECT_EQ(refused.Out().find("Odesílá se příkaz: S8"), std::string::npos) << refused.Out();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
}

// A program on the PATH, or empty.
std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    for (std::string_view rest = path ? path : ""; !rest.empty();) {
        const std::string_view dir = rest.substr(0, rest.find(':'));
        const std::string candidate = std::string(dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        rest.remove_prefix(std::min(rest.size(), dir.size() + 1));
    }
    return {};
}

// The bytes as S2 records from address on, 32 a record, for the station's --expect.
std::string S2Text(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 32) {
        const std::size_t n = std::min<std::size_t>(32, bytes.size() - at);
        text += FormatS2Record(address + static_cast<std::uint32_t>(at),
                               std::span(bytes).subspan(at, n)) +
                "\r\n";
    }
    return text;
}

// An Intel HEX image written by srec_cat from an S2 image (data above 64 KiB: extended
// linear addresses; the S8 record: a start address record), and raw binaries at a load
// address of their own and at --base, are loaded in one run: the station's memory then
// equals all of them.
TEST(BatchEndToEnd, IntelHexAndRawBinaryImagesLoadIntoTheStation) {
    const std::string srecCat = OnPath("srec_cat");
    if (srecCat.empty()) GTEST_SKIP() << "srec_cat (srecord) is not installed";
    TempDir dir;
    Memory memory;
    const std::string s2 = Image(memory);
    WriteFile(dir / "source.s24", s2);
    Process convert({srecCat, dir / "source.s24", "-motorola", "-o", dir / "image.hex", "-intel"});
    ASSERT_EQ(convert.Wait(30s), 0) << convert.Err();
    const std::string hex = ReadFile(dir / "image.hex");
    ASSERT_NE(hex.find(":0200000400AB4F"), std::string::npos) << "extended linear addresses";

    std::vector<std::uint8_t> one(300), two(77);
    for (std::size_t k = 0; k < one.size(); ++k) one[k] = static_cast<std::uint8_t>(k * 7);
    for (std::size_t k = 0; k < two.size(); ++k) two[k] = static_cast<std::uint8_t>(0xFF - k);
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        WriteFile(dir / name, std::string(bytes.begin(), bytes.end()));
    };
    write("one.bin", one);
    write("two.BIN", two);
    WriteFile(dir / "expect.s24", s2 + S2Text(0x200003, one) + S2Text(0xFFFFB3, two));

    Station station(dir, {"--expect=" + dir / "expect.s24"});
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), "--base=0xFFFFB3", dir / "image.hex",
                         dir / "one.bin@0x200003", dir / "two.BIN"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    EXPECT_EQ(batch.Out().find("Odesílá se příkaz"), std::string::npos)
        << "no record goes out as a request\n"
        << batch.Out();
    const std::size_t bytes = memory.size() + one.size() + two.size();
    EXPECT_EQ(
        batch.Err().rfind("kovrin-batch: done: " + std::to_string(bytes) + " data bytes, ", 0), 0u)
        << batch.Err();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
    EXPECT_NE(station.Err().find("memory equals"), std::string::npos) << station.Err();
}

// Files that are surely a mistake are usage errors before the port is opened: the station
// hears nothing, not even the command queued behind them.
TEST(BatchEndToEnd, FilesThatAreNoImageNorTextAreRefusedBeforeThePortOpens) {
    TempDir dir;
    WriteFile(dir / "fw.bin", std::string(300, '\x5A'));
    WriteFile(dir / "notes.txt", "I000000\r\nab" + std::string(1, '\0') + "cd\r\n");
    WriteFile(dir / "data.dat", "I000000\r\n\x01\x02");
    Process station({KOVRIN_STATION, "--dump=" + dir / "dump.s24"});  // logs every request
    const std::string device = station.FirstLine(20s).value_or("");
    ASSERT_FALSE(device.empty());
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string bin = dir / "fw.bin";
    const Case cases[] = {
        {{bin},
         bin + ": a raw binary needs its load address: " + bin +
             "@0x010000, or --base=ADDR for every .bin"},
        {{bin + "@0x01G"},
         bin + "@0x01G: '0x01G' is no load address (0x000000..0xFFFFFF, "
               "e.g. @0x010000)"},
        {{"--base=0xFFFF00", bin},
         bin + "@0xFFFF00: 300 bytes from 0xFFFF00 reach past 0xFFFFFF, to 0x100002B"},
        {{dir / "notes.txt"},
         dir / "notes.txt" + ": NUL byte at offset 11; not a script or an image"},
        {{dir / "data.dat"},
         dir / "data.dat" + ": control character 0x01 at offset 9; not a script or an image"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--port=" + device, "I000001"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Process batch(Batch(args));
        EXPECT_EQ(batch.Wait(30s), 2) << batch.Out() << batch.Err();
        EXPECT_EQ(batch.Err(), "kovrin-batch: " + c.error + "\n");
        EXPECT_EQ(batch.Out(), "");
    }
    station.Signal(SIGTERM);
    ASSERT_EQ(station.Wait(30s), 0) << station.Err();
    EXPECT_EQ(station.Err().find("<- "), std::string::npos) << station.Err();
}

// --baud takes any speed, above the list as well; the header shows what the driver holds.
TEST(BatchEndToEnd, BaudOptionSetsTheSpeedShownInTheHeader) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    for (const char* baud : {"1500000", "250000"}) {
        // b9600 is given as well, so the header also shows that --baud wins over the speed option.
        // Both rounds use the same station, one after the other.
        Process batch(Batch(
            {"--port=" + station.Device(), std::string("--baud=") + baud, "b9600", "I000000"}));
        ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
        EXPECT_NE(batch.Out().find(std::string("COM: ") + baud + "Bd,none,290ms,"),
                  std::string::npos)
            << batch.Out();
    }
}

TEST(BatchEndToEnd, AFailingScriptExitsWith1AndDropsTheRest) {
    TempDir dir;
    WriteFile(dir / "bad.cmd", "I000000\r\nXYZ\r\nI000001\r\n");
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), dir / "bad.cmd", "I000002"}));
    EXPECT_EQ(batch.Wait(60s), 1);
    EXPECT_NE(batch.Out().find("=== Přerušeno: "), std::string::npos) << batch.Out();
    EXPECT_EQ(batch.Out().find("I000001"), std::string::npos) << batch.Out();
    EXPECT_EQ(batch.Out().find("I000002"), std::string::npos) << batch.Out();
    // Standard output is no terminal: the reason and the outcome reach standard error too,
    // the line counted as people count it.
    const auto failure = batch.Err().find("kovrin-batch: " + dir / "bad.cmd" +
                                          " line 2 (řádek:1): Negativní odpověď");
    const auto outcome = batch.Err().find("kovrin-batch: failed: 0 data bytes, 0 blocks, ");
    EXPECT_NE(failure, std::string::npos) << batch.Err();
    EXPECT_NE(outcome, std::string::npos) << batch.Err();
    EXPECT_LT(failure, outcome) << batch.Err();
}

// File names are the system's (UTF-8 here) from the command line to the open call, in any
// script; the run log spells them in code page 1250, "?" for each letter it lacks.  A name
// inside a script is code page 1250, as a script written on a Czech Windows holds it.
TEST(BatchEndToEnd, FileNamesOfAnyScriptOpenAndTheLogSpellsThemInCodePage1250) {
    TempDir dir;
    Memory image;
    WriteFile(dir / "εικόνα.s24", Image(image));
    WriteFile(dir / "dílčí.cmd", "I000001\r\n");
    WriteFile(dir / "образ.cmd", "I000000\r\n#" + Utf8ToCp1250(dir / "dílčí.cmd") + "\r\n");
    Station station(dir, {"--expect=" + dir / "εικόνα.s24"});
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), "--log=" + dir / "журнал.txt",
                         "--json=" + dir / "záznam.json", dir / "образ.cmd", dir / "εικόνα.s24"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    EXPECT_NE(batch.Out().find("Odesílá se příkaz: I000001"), std::string::npos) << batch.Out();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
    EXPECT_EQ(ReadS2Bytes(station.Dump()), image);

    const std::string log = ReadFile(dir / "журнал.txt");
    EXPECT_EQ(VerifySigned(dir / "журнал.txt"), Verdict::Good);
    for (const char* shown : {"?????.cmd", "dílčí.cmd", "??????.s24"})
        EXPECT_NE(log.find(Utf8ToCp1250("Čte se soubor: " + dir / shown + " (")), std::string::npos)
            << shown << "\n"
            << Cp1250ToUtf8(log);
    // The record names the files as the system does.
    const std::string json = ReadFile(dir / "záznam.json");
    EXPECT_NE(json.find("\"name\":\"" + dir / "образ.cmd" + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\":\"" + dir / "εικόνα.s24" + "\""), std::string::npos) << json;
}

// A bad record quoted cut short is read again from its file to say why it is bad: by the
// system's name, not by the "?"s of the failure text.
TEST(BatchEndToEnd, ABadRecordIsReadAgainFromAFileThatCodePage1250CannotName) {
    TempDir dir;
    std::string record = FormatS2Record(0x000100, std::vector<std::uint8_t>(130, 0x5A));
    record.back() = record.back() == '0' ? '1' : '0';  // a wrong checksum
    WriteFile(dir / "образ.s24", record + "\r\n");
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), dir / "образ.s24"}));
    EXPECT_EQ(batch.Wait(60s), 1) << batch.Out() << batch.Err();
    EXPECT_NE(batch.Out().find("Soubor:" + dir / "?????.s24" + " řádek:0 :Vadný řádek: "),
              std::string::npos)
        << batch.Out();
    EXPECT_NE(batch.Err().find("?????.s24 line 1 (řádek:0): checksum 0x"), std::string::npos)
        << batch.Err();
}

TEST(BatchEndToEnd, RejectedEntryExitsWith1) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    // The valid command behind the rejected one must not run, although nothing has been wrong with
    // the line or the station.
    Process batch(Batch({"--port=" + station.Device(), "@abc", "I000000"}));
    EXPECT_EQ(batch.Wait(60s), 1);
    EXPECT_NE(batch.Out().find("Neznámý příkaz: @abc"), std::string::npos) << batch.Out();
    EXPECT_EQ(batch.Out().find("I000000"), std::string::npos) << batch.Out();
}

TEST(BatchEndToEnd, SigtermStopsTheJobAndTheLogIsStillSaved) {
    TempDir dir;
    Station station(dir, {"--drop=1"});  // the station never answers
    ASSERT_FALSE(station.Device().empty());
    Process batch(
        Batch({"--port=" + station.Device(), "--log=" + dir / "log.txt", "I000000", "I000001"}));
    ASSERT_TRUE(batch.WaitForOutput("Odesílá se příkaz: I000000", 20s)) << batch.Out();
    batch.Signal(SIGTERM);
    EXPECT_EQ(batch.Wait(30s), 1);
    EXPECT_NE(batch.Out().find("Zastaven."), std::string::npos) << batch.Out();
    EXPECT_NE(batch.Out().find("=== Přerušeno: "), std::string::npos) << batch.Out();
    EXPECT_EQ(batch.Out().find("I000001"), std::string::npos) << batch.Out();
    EXPECT_NE(batch.Err().find("kovrin-batch: stopped: "), std::string::npos) << batch.Err();
    EXPECT_EQ(VerifySigned(dir / "log.txt"), Verdict::Good);
}

// A stop that came before the program could have taken it (here: waiting, blocked, when the
// program starts) is taken all the same: nothing runs, the run log is saved.
TEST(BatchEndToEnd, AStopBeforeThePortOpensEndsWithTheLogSaved) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), "--log=" + dir / "log.txt", "I000000"}),
                  SIGTERM);
    EXPECT_EQ(batch.Wait(30s), 1) << batch.Out() << batch.Err();
    EXPECT_EQ(batch.Out().find("Start"), std::string::npos) << "no job ran: " << batch.Out();
    EXPECT_NE(batch.Err().find("kovrin-batch: stopped: "), std::string::npos) << batch.Err();
    EXPECT_EQ(VerifySigned(dir / "log.txt"), Verdict::Good);
    EXPECT_NE(ReadFile(dir / "log.txt").find("COM: 38400Bd"), std::string::npos);
}

// The same enumerator as the window's list, as a table with a header, and nothing is
// opened; no port at all is a failure with a word on standard error.
TEST(BatchEndToEnd, ListPortsPrintsATableOrSaysThereIsNone) {
    Process batch(Batch({"--list-ports", "COM1", "I000000"}));
    const std::vector<PortInfo> ports = ListPorts();
    if (ports.empty()) {
        EXPECT_EQ(batch.Wait(30s), 1);
        EXPECT_EQ(batch.Err(), "kovrin-batch: no serial ports found\n");
        EXPECT_EQ(batch.Out(), "");
    } else {
        EXPECT_EQ(batch.Wait(30s), 0) << batch.Err();
        EXPECT_EQ(batch.Out(), FormatPortTable(ports));
        EXPECT_EQ(batch.Out().rfind("NAME ", 0), 0u) << batch.Out();
        EXPECT_EQ(batch.Err(), "");
    }
}

// The trace names the port, every request and reply decoded, and the noise the station
// sends before each reply as dropped bytes; the run itself is not disturbed.
TEST(BatchEndToEnd, TraceShowsTelegramsDecodedAndTheNoiseDropped) {
    TempDir dir;
    WriteFile(dir / "small.s24", FormatS2Record(0x000100, kSmallData) + "\r\n");
    Station station(dir, {"--noise=1"});
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), "--trace", dir / "trace.txt", "I000000",
                         dir / "small.s24"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    const std::string trace = ReadFile(dir / "trace.txt");
    for (const std::string& expected :
         {" note port " + station.Device() +
              " opened: 38400 Bd, parity none, RTS keyed, time-out 290 ms",
          std::string(" out  SD2 DA=127 SA=100 FC=0x47 F5 text \"I000000\"\n"),
          std::string("0000  68 0C 0C 68 7F 64 47 F5 49 30 30 30 30 30 30 0A  h..h.dG.I000000.\n"),
          std::string(" in   SD2 DA=100 SA=127 FC=0x07 F5 text \"KOVRIN-SIM"),
          std::string(" out  SD2 DA=127 SA=100 FC=0x47 F5 s-block 0x000100, 3 bytes\n"),
          std::string(" in   SD2 DA=100 SA=127 FC=0x07 F5 text \"*000100\"\n"),
          std::string(" drop noise, ")})
        EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
}

// A station that answers later than the wait: the trace tells the empty wait, the repeat
// and the late reply dropped in so many words, between the telegrams they concern.
TEST(BatchEndToEnd, TraceNamesEmptyWaitsRepeatsAndLateReplies) {
    TempDir dir;
    Station station(dir, {"--delay=400"});
    ASSERT_FALSE(station.Device().empty());
    Process batch(
        Batch({"--port=" + station.Device(), "--trace", dir / "trace.txt", "I000000", "I000000"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    const std::string trace = ReadFile(dir / "trace.txt");
    std::size_t at = 0;
    for (const char* expected :
         {" out  SD2", " note wait ended empty after 3", " note repeat, attempt 2 of 9",
          " out  SD2", " in   SD2", " in   SD2", " note late reply dropped", " note port closed"}) {
        at = trace.find(expected, at);
        ASSERT_NE(at, std::string::npos) << expected << "\n" << trace;
    }
}

// Arguments with the exit code and a piece of text that each output stream must contain. A row
// that leaves out `stdoutHas` asks nothing of standard output.
struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string stderrHas;
    std::string stdoutHas = {};
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

class BatchExitCodes : public testing::TestWithParam<ExitCase> {};

// Nothing here opens a port: KOVRIN_COM1 names a pseudo-terminal that only a program that
// tries to open COM1 would find busy (a station holds it in none of these cases).
TEST_P(BatchExitCodes, WithoutAStation) {
    const ExitCase& c = GetParam();
    Process batch(Batch(c.args));
    EXPECT_EQ(batch.Wait(30s), c.code) << batch.Out() << batch.Err();
    EXPECT_NE(batch.Err().find(c.stderrHas), std::string::npos) << batch.Err();
    EXPECT_NE(batch.Out().find(c.stdoutHas), std::string::npos) << batch.Out();
    // A job would log its start, so the missing word shows that the program ended before running
    // one.
    EXPECT_EQ(batch.Out().find("Start"), std::string::npos) << "no job ran: " << batch.Out();
}

// A std::string and not a literal, so that the rows can append it to another text with +.
const std::string kUsageStart = "Usage: kovrin-batch";

INSTANTIATE_TEST_SUITE_P(
    Table, BatchExitCodes,
    testing::Values(
        ExitCase{"missing_port",
                 {"--port=/nonexistent/kovrin-tty", "I000000"},
                 2,
                 "kovrin-batch: Nelze vybrat port.\n"
                 "kovrin-batch: /nonexistent/kovrin-tty: No such file or directory\n"},
        ExitCase{
            "port_with_a_space",
            {"--port", "/dev/null", "I000000"},
            2,
            "kovrin-batch: Nelze vybrat port.\nkovrin-batch: /dev/null: not a serial device\n"},
        ExitCase{"no_argument", {}, 2, kUsageStart},
        ExitCase{"unknown_option",
                 {"--bogus", "I000000"},
                 2,
                 "kovrin-batch: unknown option --bogus\nTry 'kovrin-batch --help'.\n"},
        ExitCase{"unknown_short_option", {"I000000", "-x"}, 2, "unknown option -x"},
        ExitCase{"lone_dash", {"-"}, 2, "unknown option -"},
        ExitCase{"flag_with_a_value", {"--quiet=yes"}, 2, "--quiet takes no value"},
        ExitCase{"port_without_a_value", {"I000000", "--port"}, 2, "--port needs a value"},
        ExitCase{"trace_not_created",
                 {"--trace=/nonexistent/trace.txt", "I000000"},
                 2,
                 "Cannot create file /nonexistent/trace.txt"},
        ExitCase{"bad_timeout", {"--timeout=12x"}, 2, "--timeout"},
        ExitCase{"bad_progress", {"--progress", "fancy"}, 2, "--progress takes auto, plain"},
        ExitCase{"bad_baud", {"--baud=fast"}, 2, "--baud"},
        ExitCase{"zero_baud", {"--baud=0"}, 2, "--baud"},
        ExitCase{"read_request_without_count",
                 {"--read-request=R%A", "I0"},
                 2,
                 "--read-request needs exactly one %A"},
        ExitCase{"read_request_with_two_addresses",
                 {"--read-request", "R%A,%N,%A", "I0"},
                 2,
                 "--read-request needs exactly one %A"},
        ExitCase{"read_request_stray_percent",
                 {"--read-request=R%A,%N%d", "I0"},
                 2,
                 "--read-request a '%' must be followed by A, N or %"},
        ExitCase{"read_max_zero", {"--read-max=0", "I0"}, 2, "--read-max needs"},
        ExitCase{"read_max_too_big", {"--read-max=201", "I0"}, 2, "--read-max needs"},
        ExitCase{"readback_with_a_value", {"--readback=yes", "I0"}, 2, "--readback takes no value"},
        ExitCase{"wait_port_not_a_number", {"--wait-port=ten", "I0"}, 2, "--wait-port needs"},
        ExitCase{"wait_port_above_a_day", {"--wait-port", "86401", "I0"}, 2, "--wait-port needs"},
        ExitCase{"remote_port_nobody_listens",
                 {"--port=rfc2217://127.0.0.1:1", "I0"},
                 2,
                 "rfc2217://127.0.0.1:1: Connection refused"},
        ExitCase{"verify_missing_file", {"--verify=/nonexistent/log.txt"}, 1, "Cannot open file"},
        ExitCase{"help", {"--help"}, 0, "", kUsageStart},
        ExitCase{"short_help_among_commands", {"COM1", "-h", "I000000"}, 0, "", kUsageStart},
        ExitCase{"version", {"--version"}, 0, "", "kovrin-batch 0.91"},
        ExitCase{"short_version", {"-V"}, 0, "", "kovrin-batch 0.91"},
        ExitCase{"bundled_short_options", {"-qV"}, 0, "", "kovrin-batch 0.91"}),
    [](const testing::TestParamInfo<ExitCase>& p) { return std::string(p.param.name); });

// Options with their value after a blank, and "-" arguments that are commands after "--"
// (the station refuses this one, so the run ends with 1).
TEST(BatchEndToEnd, ValuesAfterABlankAndCommandsAfterTheEndOfOptions) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    // After "--" the argument "-I000000" is a command; before it, it would be refused as an
    // unknown option.
    Process batch(
        Batch({"--port", station.Device(), "--log", dir / "log.txt", "-q", "--", "-I000000"}));
    EXPECT_EQ(batch.Wait(60s), 1) << batch.Out() << batch.Err();
    EXPECT_EQ(batch.Out(), "");
    const std::string log = ReadFile(dir / "log.txt");
    // With -q nothing appears on standard output, so the log file has to show that the command was
    // sent. The file holds code page 1250, so the searched text is converted first.
    EXPECT_NE(log.find(Utf8ToCp1250("Odesílá se příkaz: -I000000")), std::string::npos) << log;
}

// --quiet drops the run log's lines, never a failure: the failure text and the job's end
// go to standard error.
TEST(BatchEndToEnd, QuietStillReportsAFailedJob) {
    TempDir dir;
    WriteFile(dir / "bad.cmd", "I000000\r\nXYZ\r\n");
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"-q", "--port=" + station.Device(), dir / "bad.cmd", "@abc"}));
    EXPECT_EQ(batch.Wait(60s), 1);
    EXPECT_EQ(batch.Out(), "");
    const std::string err = batch.Err();
    EXPECT_NE(err.find("kovrin-batch: " + dir / "bad.cmd" + " line 2 (řádek:1): "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("kovrin-batch: failed: "), std::string::npos) << err;
    EXPECT_EQ(err.find("kovrin-batch: Neznámý příkaz: @abc"), std::string::npos)
        << "dropped with the rest of the queue: " << err;
    EXPECT_EQ(err.find("Dokončeno"), std::string::npos) << err;
}

// --progress=plain: one line for every 5 % of the file, for logs, whatever standard error is.
TEST(BatchEndToEnd, PlainProgressPrintsALineEveryFivePerCent) {
    TempDir dir;
    Memory image;
    WriteFile(dir / "image.s24", Image(image));
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), "--progress=plain", dir / "image.s24"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();

    std::vector<int> percents;
    std::size_t lineCount = 0;
    for (const std::string& line : SplitLines(batch.Err())) {
        if (line.rfind("kovrin-batch: done: ", 0) == 0) continue;  // the summary
        ++lineCount;
        // "45 %  15/33 lines  1.2 kB/s  0:01 taken  0:02 left"
        EXPECT_NE(line.find(" lines  "), std::string::npos) << line;
        EXPECT_NE(line.find("B/s  "), std::string::npos) << line;
        EXPECT_NE(line.find(" taken"), std::string::npos) << line;
        percents.push_back(std::stoi(line));
    }
    ASSERT_FALSE(percents.empty()) << batch.Err();
    EXPECT_EQ(percents.back(), 100) << batch.Err();
    EXPECT_LE(lineCount, 21u) << batch.Err();
    for (std::size_t i = 1; i < percents.size(); ++i)
        EXPECT_GT(percents[i] / 5, percents[i - 1] / 5) << batch.Err();
    EXPECT_EQ(batch.Out().find(" %  "), std::string::npos) << "progress stays off stdout";

    // Without a terminal, the default shows none: the summary alone.
    Process quiet(Batch({"--port=" + station.Device(), dir / "image.s24"}));
    ASSERT_EQ(quiet.Wait(60s), 0) << quiet.Err();
    EXPECT_EQ(quiet.Err().rfind("kovrin-batch: done: ", 0), 0u) << quiet.Err();
    EXPECT_EQ(SplitLines(quiet.Err()).size(), 1u) << quiet.Err();
}

// What a terminal received, taken apart: the lines written (run log and summary) and every
// progress line drawn in place between them; cursor controls removed.
struct Screen {
    std::vector<std::string> lines;
    std::vector<std::string> progress;
    std::size_t Count(std::string_view text) const {
        std::size_t n = 0;
        for (const std::string& line : lines) n += line.find(text) != std::string::npos;
        return n;
    }
};

Screen Read(const std::string& terminal) {
    Screen screen;
    std::size_t begin = 0;
    while (begin < terminal.size()) {
        std::size_t end = terminal.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = terminal.size();
        std::string piece = terminal.substr(begin, end - begin);
        for (std::size_t at; (at = piece.find("\033[K")) != std::string::npos;) piece.erase(at, 3);
        if (piece.find(" %  ") != std::string::npos)
            screen.progress.push_back(piece);
        else if (piece.find_first_not_of(' ') != std::string::npos)
            screen.lines.push_back(piece);
        begin = end + 1;
    }
    return screen;
}

// On a terminal the run log leaves out the blocks accepted at their first attempt (the
// progress line counts them); --log keeps everything.  The progress line is never as wide
// as the terminal, and the run ends with its summary.
TEST(BatchOnATerminal, AcceptedBlocksAreCountedNotListed) {
    TempDir dir;
    Memory image;
    WriteFile(dir / "image.s24", Image(image));
    WriteFile(dir / "bad.cmd", "I000000\r\nXYZ\r\n");
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(
        Batch({"--port=" + station.Device(), "--log=" + dir / "log.txt", dir / "image.s24"}),
        Process::OnTerminal{.columns = 60});
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out();
    const Screen screen = Read(batch.Out());
    EXPECT_EQ(screen.Count("-blok 0x"), 0u) << batch.Out();
    EXPECT_EQ(screen.Count("Odezva: "), 0u) << batch.Out();
    EXPECT_EQ(screen.Count("COM: 38400Bd,none,290ms,RTSout"), 2u) << "header and start line";
    EXPECT_EQ(screen.Count("=== Dokončeno: "), 1u) << batch.Out();
    ASSERT_FALSE(screen.lines.empty());
    EXPECT_EQ(screen.lines.back().rfind(
                  "kovrin-batch: done: " + std::to_string(image.size()) + " data bytes, ", 0),
              0u)
        << screen.lines.back();
    ASSERT_FALSE(screen.progress.empty()) << batch.Out();
    for (const std::string& line : screen.progress) EXPECT_LT(line.size(), 60u) << line;
    EXPECT_NE(batch.Out().find("\033[K"), std::string::npos);

    const std::string log = ReadFile(dir / "log.txt");
    EXPECT_NE(log.find("Odes\xEDl\xE1 se n-blok 0x030001"), std::string::npos) << log;
    EXPECT_EQ(VerifySigned(dir / "log.txt"), Verdict::Good);

    // A failure shows once, where the run log is, and the summary says the run failed.
    Process failing(Batch({"--port=" + station.Device(), dir / "bad.cmd"}), Process::OnTerminal{});
    ASSERT_EQ(failing.Wait(60s), 1) << failing.Out();
    const Screen failed = Read(failing.Out());
    EXPECT_EQ(failed.Count("Soubor:" + dir / "bad.cmd" + " řádek:1 :"), 1u) << failing.Out();
    EXPECT_EQ(failed.lines.back().rfind("kovrin-batch: failed: ", 0), 0u) << failing.Out();
}

// A terminal that takes no cursor controls gets none; a noisy line keeps every block that
// met noise in view, with the noise; a narrow terminal gets a line cut to fit.
TEST(BatchOnATerminal, DumbAndNarrowTerminalWithANoisyLine) {
    TempDir dir;
    Memory image;
    WriteFile(dir / "image.s24", Image(image));
    Station station(dir, {"--noise=1"});
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), dir / "image.s24"}),
                  Process::OnTerminal{.columns = 30, .term = "dumb"});
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out();
    EXPECT_EQ(batch.Out().find('\033'), std::string::npos) << batch.Out();
    const Screen screen = Read(batch.Out());
    const std::size_t blocks = screen.Count("Odezva: ");
    EXPECT_GT(blocks, 0u) << batch.Out();
    EXPECT_EQ(screen.Count("-blok 0x"), blocks) << "every block met noise: " << batch.Out();
    EXPECT_GE(screen.Count("Šum na lince ("), blocks) << batch.Out();
    EXPECT_GT(screen.Count("Odesílá se n-blok 0x030001"), 0u) << batch.Out();
    ASSERT_FALSE(screen.progress.empty()) << batch.Out();
    for (const std::string& line : screen.progress) EXPECT_LT(line.size(), 30u) << line;
}

// While a block is sent again the progress line says so, in place of the time left.
TEST(BatchOnATerminal, RepeatingShowsWhileABlockIsSentAgain) {
    TempDir dir;
    std::string image;
    for (std::uint8_t window = 1; window <= 6; ++window)
        image += FormatS2Record(std::uint32_t{window} << 8, kSmallData) + "\r\n";
    WriteFile(dir / "image.s24", image);
    Station station(dir, {"--drop=0.3"});
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), dir / "image.s24"}),
                  Process::OnTerminal{.columns = 120});
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out();
    const Screen screen = Read(batch.Out());
    ASSERT_GT(screen.Count("Opakuje se "), 0u) << batch.Out();
    bool repeating = false;
    for (const std::string& line : screen.progress)
        repeating = repeating || line.ends_with(" taken  repeating");
    EXPECT_TRUE(repeating) << batch.Out();
    EXPECT_EQ(screen.lines.back().find(" 0 repeats,"), std::string::npos) << screen.lines.back();
}

// Standard output on a terminal, standard error to a file: the summary goes there.
TEST(BatchOnATerminal, SummaryOnStandardError) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), "I000000"}),
                  Process::OnTerminal{.stderrOnTerminal = false});
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Out() << batch.Err();
    EXPECT_EQ(batch.Err(),
              "kovrin-batch: done: 0 data bytes, 0 blocks, 0:00, 0 B/s, 0 repeats, 0 late "
              "replies dropped, 0 line errors, 0 noise reports, 0 unrecognised replies\n");
    EXPECT_EQ(Read(batch.Out()).Count("kovrin-batch:"), 0u) << batch.Out();
}

// A station that does not answer: after the failure, standard error tells what the line
// showed and what to do, after a short live list of the line; the run log stays as it was.
struct DiagnosisCase {
    const char* name;
    std::vector<std::string> station;  // kovrin-station's options
    std::vector<std::string> args;     // kovrin-batch's, after --port
    std::string head;                  // after "kovrin-batch: no reply from station "
    std::string cause;                 // a pattern for what follows the speed and parity
};

void PrintTo(const DiagnosisCase& c, std::ostream* out) {
    *out << c.name;
}

class BatchDiagnosis : public testing::TestWithParam<DiagnosisCase> {};

TEST_P(BatchDiagnosis, SaysWhyTheStationDidNotAnswer) {
    const DiagnosisCase& c = GetParam();
    TempDir dir;
    Station station(dir, c.station);
    ASSERT_FALSE(station.Device().empty());
    std::vector<std::string> args = {"--port=" + station.Device()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Process batch(Batch(args));
    ASSERT_EQ(batch.Wait(60s), 1) << batch.Out() << batch.Err();
    const std::vector<std::string> err = SplitLines(batch.Err());
    ASSERT_EQ(err.size(), 3u) << batch.Err();
    EXPECT_EQ(err[0], "kovrin-batch: Stanice neodpovídá");
    const std::string head = "kovrin-batch: no reply from station " + c.head + " on " +
                             station.Device() + " at 38400 Bd, parity none: ";
    ASSERT_EQ(err[1].substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(err[1].substr(head.size()), std::regex(c.cause))) << err[1];
    EXPECT_EQ(err[2].rfind("kovrin-batch: failed: ", 0), 0u) << err[2];
    EXPECT_EQ(batch.Out().find("no reply"), std::string::npos) << "not in the run log";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchDiagnosis,
    testing::Values(
        // The station at 9600 Bd: the other master's telegrams reach 38400 Bd as garbage.
        DiagnosisCase{"wrong_speed",
                      {"--baud=9600", "--other-master=20"},
                      {"I000000"},
                      "127 to source address 100",
                      R"(\d+ bytes came back but formed no telegram( \(\d+ line errors?\))? )"
                      "— wrong speed or parity\\? try --scan=all"},
        DiagnosisCase{"another_address",
                      {"--addr=7,9"},
                      {"D5", "I000000"},
                      "5 to source address 100",
                      R"(station 5 does not answer, but stations 7 and 9 do — wrong station )"
                      R"(address\? \(D7\))"},
        DiagnosisCase{"dead_line",
                      {"--addr=5", "--dead=5"},
                      {"D5", "S3", "I000000"},
                      "5 to source address 3",
                      "the line stayed silent — check the cable, A/B, the adapter's RS-485 "
                      "direction and the station's power"},
        DiagnosisCase{"another_master",
                      {"--addr=5", "--dead=5", "--other-master=20"},
                      {"D5", "I000000"},
                      "5 to source address 100",
                      R"(the line carries \d+ telegrams for other addresses, none from station )"
                      R"(5 — another master on the bus\? try --scan)"}),
    [](const testing::TestParamInfo<DiagnosisCase>& p) { return std::string(p.param.name); });

// Without a port argument the run names the port it uses (COM1, here a station's
// pseudo-terminal through KOVRIN_COM1).
TEST(BatchEndToEnd, WithoutAPortArgumentThePortUsedIsNamed) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    const char* before = std::getenv("KOVRIN_COM1");
    const std::string kept = before ? before : "";
    setenv("KOVRIN_COM1", station.Device().c_str(), 1);
    Process batch(Batch({"I000000"}));
    const auto code = batch.Wait(60s);
    if (before)
        setenv("KOVRIN_COM1", kept.c_str(), 1);
    else
        unsetenv("KOVRIN_COM1");
    ASSERT_EQ(code, 0) << batch.Out() << batch.Err();
    EXPECT_EQ(SplitLines(batch.Err()).front(),
              "kovrin-batch: no port given: using COM1 (" + station.Device() + ")");
}

// On a noisy line the summary counts what the run log shows: each noise report, each
// unrecognised reply and each line error.
TEST(BatchEndToEnd, SummaryCountsNoiseReportsAndUnrecognisedReplies) {
    TempDir dir;
    Memory image;
    WriteFile(dir / "image.s24", Image(image));
    // A corrupted reply is no reply: its bytes are noise, and the wait ends unrecognised.
    Station station(dir, {"--noise=0.5", "--corrupt=0.3", "--seed=5"});
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--port=" + station.Device(), dir / "image.s24"}));
    ASSERT_EQ(batch.Wait(120s), 0) << batch.Out() << batch.Err();
    std::size_t noise = 0, unrecognised = 0;
    for (const std::string& line : SplitLines(batch.Out())) {
        noise += line.rfind("Šum na lince (", 0) == 0;
        unrecognised += line == "Nerozpoznaná odezva";
    }
    EXPECT_GT(noise, 0u) << batch.Out();
    EXPECT_GT(unrecognised, 0u) << batch.Out();
    EXPECT_NE(batch.Err().find(", 0 line errors, " + std::to_string(noise) + " noise reports, " +
                               std::to_string(unrecognised) + " unrecognised replies"),
              std::string::npos)
        << batch.Err();
}

// The other programs' versions.
TEST(BatchEndToEnd, StationTellsItsVersion) {
    // Started directly and not through the Station helper, because with --version the program
    // prints and exits without offering a device.
    Process station({KOVRIN_STATION, "--version"});
    EXPECT_EQ(station.Wait(30s), 0);
    EXPECT_EQ(station.Out(), "kovrin-station 0.91\n");
}

}  // namespace
}  // namespace kovrin::test
