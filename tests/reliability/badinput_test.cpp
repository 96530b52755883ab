// Bad input through kovrin-batch with kovrin-station on a pseudo-terminal: every case ends
// with a clear message in the run log (standard output) or on standard error, the right
// exit status, in bounded time, and nothing done that should not be.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>

#include "core_rig.h"
#include "reliability_util.h"

namespace kovrin::test {
namespace {

// Replaces every "{dir}" in the text with the test's folder.
std::string Fill(std::string text, const TempDir& dir) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir.path().string());
    return text;
}

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// Bytes 1..255 only, so that no NUL ends the text early.
std::string NoiseBytes(std::size_t n) {
    std::mt19937 random(3);
    std::string bytes(n, ' ');
    for (char& c : bytes) c = static_cast<char>(1 + random() % 255);
    return bytes;
}

struct BadInput {
    const char* name;
    // Files to write into the folder before the run (name, content with "{dir}" filled in);
    // a name ending in "/" makes a folder.
    std::vector<std::pair<std::string, std::function<std::string()>>> files;
    std::vector<std::string> args;  // after --port; "{dir}" is the folder
    int exit;
    std::vector<std::string> outHas;  // run-log texts, "{dir}" filled in
    std::string errHas;
    std::vector<std::string> outLacks;
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

const std::string kAborted = "=== Přerušeno: ";
const std::string kDone = "=== Dokončeno: ";
const std::string kGood1 = S2(0x012305, {0x11, 0x22, 0x33});
const std::string kGood2 = S2(0x012400, {0x44});
const std::string kBadSum = S2(0x012500, {0x55, 0x66}).substr(0, 14) + "00";

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, EndWithAClearMessage) {
    const BadInput& c = GetParam();
    TempDir dir;
    for (const auto& [name, content] : c.files) {
        if (name.back() == '/')
            std::filesystem::create_directories(dir / name);
        else
            std::ofstream(dir / name, std::ios::binary) << Fill(content(), dir);
    }
    Station station(dir);
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    std::vector<std::string> args = {"--port=" + station.Device()};
    for (const auto& a : c.args) args.push_back(Fill(a, dir));

    Process batch(Batch(args));
    ASSERT_EQ(batch.Wait(120s), c.exit) << batch.Out().substr(0, 3000) << batch.Err();
    for (const auto& text : c.outHas)
        EXPECT_NE(batch.Out().find(Fill(text, dir)), std::string::npos)
            << Fill(text, dir) << "\n---\n"
            << batch.Out().substr(0, 3000);
    for (const auto& text : c.outLacks)
        EXPECT_EQ(batch.Out().find(Fill(text, dir)), std::string::npos) << text;
    EXPECT_NE(batch.Err().find(Fill(c.errHas, dir)), std::string::npos) << batch.Err();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    testing::Values(
        // A file that cannot be read is a usage error: no port opened, nothing sent.
        BadInput{"missing_file",
                 {},
                 {"{dir}/missing.s24"},
                 2,
                 {},
                 "kovrin-batch: {dir}/missing.s24: No such file or directory\n",
                 {"- Start: "}},
        BadInput{"directory_as_file",
                 {{"images.d/", {}}},
                 {"{dir}/images.d"},
                 2,
                 {},
                 "kovrin-batch: {dir}/images.d: Is a directory\n",
                 {"- Start: "}},
        // The job stops at the first bad line, with file and line; later lines never run.
        BadInput{"invalid_s2_line",
                 {{"bad.s24",
                   [] {
                       return kGood1 + "\r\n" + kGood2 + "\r\n" + kBadSum + "\r\nI000000\r\n" +
                              S2(0x012600, {1}) + "\r\n";
                   }}},
                 {"{dir}/bad.s24"},
                 1,
                 {"Soubor:{dir}/bad.s24 řádek:2 :Vadný řádek: " + kBadSum, kAborted},
                 "",
                 {"I000000", kDone}},
        BadInput{
            "invalid_s2_field",
            {{"field.s24", [] { return kGood1 + "\r\nS2070123G511223369\r\n"; }}},
            {"{dir}/field.s24"},
            1,
            {"Soubor:{dir}/field.s24 řádek:1 :'0x0123G5' is not a valid integer value", kAborted},
            "",
            {kDone}},
        // A program, or noise, is neither a script nor an image: refused before the port
        // opens, at its first byte that no text holds.
        BadInput{"binary_program",
                 {{"program.elf", [] { return ReadFile(KOVRIN_BATCH); }}},
                 {"{dir}/program.elf", "I000000"},
                 2,
                 {},
                 "kovrin-batch: {dir}/program.elf: control character 0x7F at offset 0; not a "
                 "script or an image\n",
                 {"I000000", kDone}},
        BadInput{"binary_without_nul",
                 {{"noise.dat", [] { return NoiseBytes(64 * 1024); }}},
                 {"{dir}/noise.dat", "I000000"},
                 2,
                 {},
                 "; not a script or an image\n",
                 {"I000000", kDone}},
        // A script keeps its job's rule: its first NUL fails the file at that line, before
        // any line runs.
        BadInput{"script_with_nul",
                 {{"nul.cmd", [] { return std::string("I000000\r\nI0\0\r\n", 14); }}},
                 {"{dir}/nul.cmd"},
                 1,
                 {"Soubor:{dir}/nul.cmd řádek:1 :Nulový bajt v souboru", kAborted},
                 "",
                 {"Odesílá se příkaz: I000000", kDone}},
        // A raw binary is loaded only at an address of its own.
        BadInput{"binary_without_address",
                 {{"program.bin", [] { return ReadFile(KOVRIN_BATCH); }}},
                 {"I000000", "{dir}/program.bin"},
                 2,
                 {},
                 "kovrin-batch: {dir}/program.bin: a raw binary needs its load address",
                 {"I000000", kDone}},
        BadInput{"records_without_line_ends",
                 {{"run.s24", [] { return kGood1 + kGood2; }}},
                 {"{dir}/run.s24"},
                 1,
                 {"Soubor:{dir}/run.s24 řádek:0 :Vadný řádek: " + kGood1 + kGood2, kAborted},
                 "",
                 {kDone}},
        BadInput{"one_record_without_line_end",
                 {{"one.s24", [] { return kGood1; }}},
                 {"{dir}/one.s24"},
                 0,
                 {"Zpracováno 1 řádek", kDone},
                 "",
                 {kAborted}},
        BadInput{"ten_mb_record_line",
                 {{"big.s24", [] { return "S2" + Repeat('A', 10 << 20); }}},
                 {"{dir}/big.s24"},
                 1,
                 {"Soubor:{dir}/big.s24 řádek:0 :Řádek delší než 1 MiB", kAborted},
                 "",
                 {kDone}},
        BadInput{"ten_mb_text_line",
                 {{"big.cmd", [] { return Repeat('X', 10 << 20); }}},
                 {"{dir}/big.cmd"},
                 1,
                 {"Soubor:{dir}/big.cmd řádek:0 :Řádek delší než 1 MiB", kAborted},
                 "",
                 {kDone}},
        BadInput{"includes_itself",
                 {{"self.cmd", [] { return std::string("#{dir}/self.cmd\r\n"); }}},
                 {"{dir}/self.cmd"},
                 1,
                 {"Soubor:{dir}/self.cmd řádek:0 :Příliš hluboké vnoření souborů", kAborted},
                 "",
                 {kDone}},
        // The run log's file is checked before the first job, not after a long download.
        BadInput{"unreadable_log",
                 {},
                 {"--log={dir}/no/such/folder/log.txt", "I000000"},
                 2,
                 {},
                 "kovrin-batch: {dir}/no/such/folder/log.txt: No such file or directory",
                 {"I000000"}},
        BadInput{"log_is_a_folder",
                 {},
                 {"--log={dir}", "I000000"},
                 2,
                 {},
                 "kovrin-batch: {dir}: Is a directory",
                 {"I000000"}},
        BadInput{"station_address_256",
                 {},
                 {"D256", "I000000"},
                 2,
                 {},
                 "kovrin-batch: D256: station address 256 is beyond 0 to 255\n",
                 {"I000000"}},
        BadInput{"station_address_negative",
                 {},
                 {"D-1", "I000000"},
                 2,
                 {},
                 "kovrin-batch: D-1: station address -1 is beyond 0 to 255\n",
                 {"I000000"}},
        BadInput{"source_address_300",
                 {},
                 {"S300", "I000000"},
                 2,
                 {},
                 "kovrin-batch: S300: source address 300 is beyond 0 to 255\n",
                 {"I000000"}}),
    [](const testing::TestParamInfo<BadInput>& p) { return std::string(p.param.name); });

// Ports that are no serial device: refused at start-up, exit 2, nothing run.
TEST(BadPort, NotASerialDeviceIsRefused) {
    TempDir dir;
    std::ofstream(dir / "plain.txt") << "text\n";
    const std::vector<std::string> ports = {"/dev/null", dir / "plain.txt", dir.path().string(),
                                            "/nonexistent/tty"};
    for (const std::string& port : ports) {
        Process batch(Batch({"--port=" + port, "I000000"}));
        EXPECT_EQ(batch.Wait(30s), 2) << port;
        EXPECT_NE(batch.Err().find("Nelze vybrat port."), std::string::npos) << port;
        EXPECT_EQ(batch.Out().find("I000000"), std::string::npos) << port;
    }
}

// A job that fails at once must never be reported as done, however quickly it ends.
TEST(BadExitStatus, AFailedJobAlwaysExits1) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    for (int run = 0; run < 25; ++run) {
        // Longer than a telegram takes: fails in the first attempt, without waiting.
        Process batch(Batch({"--port=" + station.Device(), "--quiet", Repeat('X', 300)}));
        ASSERT_EQ(batch.Wait(30s), 1) << "run " << run;
    }
}

// A file that includes itself twice must be stopped as orderly as one that includes itself
// once, not run 2^32 nested files: past the nesting limit every file of the job stops.
TEST(BadIncludes, AFileThatIncludesItselfTwiceEndsInBoundedTime) {
    TempDir dir;
    std::ofstream(dir / "twice.cmd") << "#" << dir / "twice.cmd"
                                     << "\r\n#" << dir / "twice.cmd"
                                     << "\r\n";
    Station station(dir);
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    Process batch(Batch({"--port=" + station.Device(), dir / "twice.cmd"}));
    const auto exit = batch.Wait(30s);
    ASSERT_EQ(exit, 1) << "still running after 30 s";
    EXPECT_NE(batch.Out().find("Příliš hluboké vnoření souborů"), std::string::npos);
    EXPECT_LT(batch.Out().size(), 1u << 20) << "the failure text grew with every nested file";
}

// A bad line stops the image there: nothing of it or after it reaches the station, and
// everything the station holds is data of the lines before it.
TEST(BadImage, NothingOfOrAfterTheBadLineReachesTheStation) {
    TempDir dir;
    Memory before, after;
    std::mt19937 random(5);
    std::string text;
    AddRun(0x020010, 700, random, text, before);
    text += kBadSum + "\r\n";
    AddRun(0x030000, 300, random, text, after);
    std::ofstream(dir / "image.s24", std::ios::binary) << text;

    Station station(dir);
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    Process batch(Batch({"--port=" + station.Device(), dir / "image.s24"}));
    ASSERT_EQ(batch.Wait(60s), 1) << batch.Out();
    EXPECT_NE(batch.Out().find("Vadný řádek: " + kBadSum), std::string::npos);
    ASSERT_EQ(station.Stop(), 0) << station.Err();

    const Memory held = ReadS2(station.Dump());
    EXPECT_GT(held.Count(), 0u);
    for (std::uint32_t a = 0x012500; a < 0x012502; ++a) EXPECT_FALSE(held.Get(a));
    for (std::uint32_t a = 0x030000; a < 0x030000 + 300; ++a) ASSERT_FALSE(held.Get(a)) << a;
    for (std::uint32_t a = 0x020010; a < 0x020010 + 700; ++a) {
        if (held.Get(a)) {
            ASSERT_EQ(held.Get(a), before.Get(a)) << a;
        }
    }
}

// The station goes away in the middle of an image (an unplugged adapter: its pseudo-
// terminal closes under the port): the job fails with a line-error text or "Stanice
// neodpovídá", in bounded time, and standard error says that the port itself failed.
TEST(BadLine, StationGoneDuringAJobFailsTheJob) {
    TempDir dir;
    Memory image;
    std::ofstream(dir / "image.s24", std::ios::binary) << MakeImage(64 * 1024, 9, image);
    Station station(dir, {"--delay=2"});
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    Process batch(Batch({"--port=" + station.Device(), dir / "image.s24"}));
    ASSERT_TRUE(batch.WaitForOutput("Odezva: ", 30s)) << batch.Out();
    station.Kill();
    ASSERT_EQ(batch.Wait(60s), 1) << batch.Out().substr(0, 3000);
    const std::string& out = batch.Out();
    EXPECT_NE(out.find(kAborted), std::string::npos);
    EXPECT_TRUE(out.find("Stanice neodpovídá") != std::string::npos ||
                out.find("Nelze vysílat.") != std::string::npos ||
                out.find("Chyba při odesílání.") != std::string::npos)
        << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    EXPECT_NE(batch.Err().find("kovrin-batch: no reply from station 127 to source address 100 on " +
                               station.Device() +
                               " at 38400 Bd, parity none: the adapter was "
                               "removed ("),
              std::string::npos)
        << batch.Err();
}

// The line goes dead in the middle of an image (the adapter pulled out): the job fails with
// a line-error text or "Stanice neodpovídá"; once the adapter is back and the port has been
// reopened, the next job runs.
TEST(BadLine, UnpluggedDuringAJobThenReopenedTheNextJobRuns) {
    TempDir dir;
    Memory image;
    std::ofstream(dir / "image.s24", std::ios::binary) << MakeImage(16 * 1024, 17, image);
    station::FaultSettings slow;
    slow.delayMs = 2;
    auto station = std::make_unique<LoopStation>(slow);
    const std::string name = station->line->Name().substr(5);  // without "loop:"

    Tucom port;
    QuietView view;
    Console console(view, port);
    console.settings.portOverride = station->line->Name();
    console.StartUp({dir / "image.s24"});
    ASSERT_TRUE(TickUntil(console, [&] { return CountIn(LogOf(console), "Odezva: ") > 0; }));
    station->line->HangUp();
    ASSERT_TRUE(TickUntil(console, [&] { return Idle(console); }));
    auto lines = LogOf(console);
    EXPECT_EQ(CountIn(lines, "=== Přerušeno: "), 1);
    EXPECT_EQ(CountIn(lines, "=== Dokončeno: "), 0);
    EXPECT_GT(CountIn(lines, "Stanice neodpovídá") + CountIn(lines, "Nelze vysílat.") +
                  CountIn(lines, "Chyba při odesílání."),
              0);
    // Why, in the system's words, once.
    EXPECT_EQ(CountIn(lines, station->line->Name() + ": " + LoopLine::kHangUpReason), 1);

    station.reset();                                                          // the old line goes
    station = std::make_unique<LoopStation>(station::FaultSettings{}, name);  // plugged back
    console.ReopenPort();
    RunCommand(console, "I000000");
    lines = LogOf(console);
    EXPECT_EQ(CountIn({lines.back()}, "=== Dokončeno: "), 1) << Cp1250ToUtf8(lines.back());
    EXPECT_EQ(CountIn(lines, "Odpověď: KOVRIN-SIM 1.0 *"), 1);
}

// With a wait for the port (Čekat, --wait-port) the same job goes on: the adapter pulled
// out mid-image and plugged back within the wait, the job resumes from the block being sent
// and ends done; the station before and the one after hold the image between them (the
// block in flight may reach both, with the same bytes).  Not plugged back, the job ends when
// the wait is over, saying so.
TEST(BadLine, UnpluggedAndPluggedBackWithinTheWaitTheJobGoesOn) {
    TempDir dir;
    Memory image;
    std::ofstream(dir / "image.s24", std::ios::binary) << MakeImage(16 * 1024, 19, image);
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "plugged back" : "not back");
        station::FaultSettings slow;
        slow.delayMs = 2;
        auto station = std::make_unique<LoopStation>(slow);
        const std::string name = station->line->Name().substr(5);  // without "loop:"
        Tucom port;
        QuietView view;
        Console console(view, port);
        console.settings.portOverride = station->line->Name();
        console.settings.portWait = back ? "30" : "1";
        console.StartUp({dir / "image.s24"});
        ASSERT_TRUE(TickUntil(console, [&] { return CountIn(LogOf(console), "Odezva: ") > 3; }));
        station->line->HangUp();
        ASSERT_TRUE(
            TickUntil(console, [&] { return CountIn(LogOf(console), "Port vypadl: ") > 0; }));
        const station::SparseMemory before = station->server->Memory();
        station.reset();
        if (back) station = std::make_unique<LoopStation>(station::FaultSettings{}, name);
        ASSERT_TRUE(TickUntil(console, [&] { return Idle(console); }));
        const auto lines = LogOf(console);
        EXPECT_EQ(CountIn(lines, "loop:" + name + ": " + LoopLine::kHangUpReason), 1);
        if (!back) {
            EXPECT_EQ(CountIn(lines, "Port se nevrátil: loop:" + name), 1);
            EXPECT_EQ(CountIn(lines, "=== Přerušeno: "), 1);
            continue;
        }
        EXPECT_EQ(CountIn(lines, "Port je zpět: loop:" + name), 1);
        EXPECT_EQ(CountIn({lines.back()}, "=== Dokončeno: "), 1) << Cp1250ToUtf8(lines.back());
        const station::SparseMemory after = station->server->Memory();
        Memory both;
        for (const station::SparseMemory* m : {&before, &after})
            for (auto a = m->NextPresent(0); a; a = m->NextPresent(*a + 1)) {
                const std::uint8_t value = *m->Read(*a);
                EXPECT_TRUE(!both.Get(*a) || *both.Get(*a) == value) << *a;
                both.Set(*a, value);
            }
        EXPECT_TRUE(both == image) << both.FirstDifference(image).value_or(0);
    }
}

}  // namespace
}  // namespace kovrin::test
