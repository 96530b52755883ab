// Files as kovrin-batch meets them: pipes, /dev/stdin, files that change while they run, NUL
// bytes, a byte-order mark, a named pipe that nobody writes, and things that are no run log
// given to --verify.  Every row ends in bounded time with the exit status and texts it
// names; a file runs as it was when its job started, or the job fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/cp1250.h"
#include "platform/text.h"
#include "reliability_util.h"

namespace kovrin::test {
namespace {

const std::string kAborted = "=== Přerušeno: ";
const std::string kDone = "=== Dokončeno: ";
const std::string kChanged = "Soubor se během práce změnil";

// S2 records of 16 bytes from 0x040000 on; `variant` changes the data, not the layout.
std::string Image(int records, int variant) {
    std::string text;
    for (int r = 0; r < records; ++r) {
        std::vector<std::uint8_t> data(16);
        for (std::size_t k = 0; k < data.size(); ++k)
            data[k] = static_cast<std::uint8_t>(r * 16 + static_cast<int>(k) * 7 + variant);
        text += S2(0x040000 + static_cast<std::uint32_t>(r) * 16, data) + "\r\n";
    }
    return text;
}

// Opens the named pipe for writing once a reader has it open; -1 after the deadline.
int OpenWriter(const std::string& fifo) {
    for (int i = 0; i < 2000; ++i) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// Runs kovrin-batch with standard input from a pipe fed with `input`.
std::vector<std::string> BatchFedBy(const std::string& input, std::vector<std::string> args) {
    std::vector<std::string> argv = {
        "/bin/bash", "-c", "printf '%s' \"$1\" | exec \"$0\" \"${@:2}\"", KOVRIN_BATCH, input};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

struct FileCase {
    const char* name;
    // Prepares the folder; returns kovrin-batch's arguments after --port.
    std::function<std::vector<std::string>(const TempDir&)> prepare;
    // Acts on the running program; may be empty.
    std::function<void(const TempDir&, Process&)> during;
    int exit;
    std::vector<std::string> outHas;
    std::string errHas;
    std::vector<std::string> outLacks;
    std::vector<std::string> stationOptions = {};
    bool fedByPipe = false;  // standard input: "I000000\r\n" through a pipe
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

void Write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

class Files : public testing::TestWithParam<FileCase> {};

TEST_P(Files, RunAsTheyWereOrFail) {
    const FileCase& c = GetParam();
    TempDir dir;
    Station station(dir, c.stationOptions);
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    std::vector<std::string> args = {"--port=" + station.Device()};
    for (auto& a : c.prepare(dir)) args.push_back(a);

    Process batch(c.fedByPipe ? BatchFedBy("I000000\r\n", args) : Batch(args));
    if (c.during) c.during(dir, batch);
    const auto exit = batch.Wait(60s);
    ASSERT_EQ(exit, c.exit) << batch.Out().substr(0, 3000) << batch.Err();
    for (const auto& text : c.outHas)
        EXPECT_NE(batch.Out().find(text), std::string::npos) << text << "\n---\n"
                                                             << batch.Out().substr(0, 3000);
    for (const auto& text : c.outLacks)
        EXPECT_EQ(batch.Out().find(text), std::string::npos) << text;
    EXPECT_NE(batch.Err().find(c.errHas), std::string::npos) << batch.Err();
}

// Waits for the first block's reply, then changes the image under the running job.
std::function<void(const TempDir&, Process&)> ChangeImage(
    std::function<void(const std::string&)> change) {
    return [change](const TempDir& dir, Process& batch) {
        ASSERT_TRUE(batch.WaitForOutput("Odezva: ", 30s)) << batch.Out();
        change(dir / "image.s24");
    };
}

// Names a fifo of the folder, made on the spot.
std::string Fifo(const TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    mkfifo(path.c_str(), 0600);
    return path;
}

// The job has started and waits for a writer that never comes: SIGTERM ends it at once.
void TerminateWhileWaiting(const TempDir&, Process& batch) {
    ASSERT_TRUE(batch.WaitForOutput("- Start: ", 30s)) << batch.Out();
    std::this_thread::sleep_for(200ms);
    batch.Signal(SIGTERM);
}

// 4000 records: about 300 KB of text, several read blocks, so the job is still reading
// when the file changes.
constexpr int kRecords = 4000;

INSTANTIATE_TEST_SUITE_P(
    Table, Files,
    testing::Values(
        FileCase{
            "named_pipe",
            [](const TempDir& dir) { return std::vector<std::string>{Fifo(dir, "script.cmd")}; },
            [](const TempDir& dir, Process&) {
                const int fd = OpenWriter(dir / "script.cmd");
                ASSERT_GE(fd, 0);
                const std::string text = "I000000\r\nI000000\r\n";
                ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
                close(fd);
            },
            0,
            {"Zpracováno 2 řádek", "Odpověď: KOVRIN-SIM", kDone},
            "",
            {kAborted}},
        FileCase{"dev_stdin_on_a_pipe",
                 [](const TempDir&) { return std::vector<std::string>{"#/dev/stdin"}; },
                 {},
                 0,
                 {"Odpověď: KOVRIN-SIM", kDone},
                 "",
                 {kAborted},
                 {},
                 true},
        FileCase{"truncated_on_a_line_boundary_during_download",
                 [](const TempDir& dir) {
                     Write(dir / "image.s24", Image(kRecords, 0));
                     return std::vector<std::string>{dir / "image.s24"};
                 },
                 ChangeImage([](const std::string& file) {
                     const std::string text = Image(kRecords, 0);
                     std::filesystem::resize_file(file, text.find("\r\n", text.size() / 4) + 2);
                 }),
                 1,
                 {kChanged, kAborted},
                 "",
                 {kDone},
                 {"--delay=2"}},
        FileCase{"rewritten_with_the_same_layout_during_download",
                 [](const TempDir& dir) {
                     Write(dir / "image.s24", Image(kRecords, 0));
                     return std::vector<std::string>{dir / "image.s24"};
                 },
                 ChangeImage([](const std::string& file) {
                     std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
                     out << Image(kRecords, 1);
                 }),
                 1,
                 {kChanged, kAborted},
                 "",
                 {kDone},
                 {"--delay=2"}},
        FileCase{"nul_in_the_middle",
                 [](const TempDir& dir) {
                     std::string text = Image(20, 0);
                     std::size_t at = 0;
                     for (int line = 0; line < 10; ++line) at = text.find('\n', at) + 1;
                     text.insert(at + 5, 1, '\0');
                     Write(dir / "image.s24", text);
                     return std::vector<std::string>{dir / "image.s24"};
                 },
                 {},
                 1,
                 {"image.s24 řádek:10 :Nulový bajt v souboru", kAborted},
                 "",
                 {kDone, "Odesílá se"}},
        FileCase{"byte_order_mark",
                 [](const TempDir& dir) {
                     Write(dir / "bom.cmd", "\xEF\xBB\xBFI000000\r\n");
                     return std::vector<std::string>{dir / "bom.cmd"};
                 },
                 {},
                 0,
                 {"Odesílá se příkaz: I000000\n", "Odpověď: KOVRIN-SIM", kDone},
                 "",
                 {kAborted}},
        FileCase{
            "fifo_without_writer_then_sigterm",
            [](const TempDir& dir) { return std::vector<std::string>{Fifo(dir, "never.cmd")}; },
            TerminateWhileWaiting,
            1,
            {"Zastaven.", kAborted},
            "",
            {kDone}},
        FileCase{
            "fifo_include_without_writer_then_sigterm",
            [](const TempDir& dir) { return std::vector<std::string>{"#" + Fifo(dir, "never")}; },
            TerminateWhileWaiting,
            1,
            {"Zastaven.", kAborted},
            "",
            {kDone}},
        FileCase{"verify_a_folder",
                 [](const TempDir& dir) {
                     return std::vector<std::string>{"--verify=" + dir.path().string()};
                 },
                 {},
                 1,
                 {},
                 "not a regular file",
                 {}},
        FileCase{"verify_dev_zero",
                 [](const TempDir&) { return std::vector<std::string>{"--verify=/dev/zero"}; },
                 {},
                 1,
                 {},
                 "kovrin-batch: /dev/zero: not a regular file",
                 {}},
        FileCase{"verify_a_fifo_without_writer",
                 [](const TempDir& dir) {
                     return std::vector<std::string>{"--verify=" + Fifo(dir, "log.txt")};
                 },
                 {},
                 1,
                 {},
                 "not a regular file",
                 {}},
        FileCase{"verify_a_100_mb_file",
                 [](const TempDir& dir) {
                     std::ofstream(dir / "big.txt");
                     std::filesystem::resize_file(dir / "big.txt", 100u << 20);
                     return std::vector<std::string>{"--verify=" + dir / "big.txt"};
                 },
                 {},
                 1,
                 {"signature BAD"},
                 "",
                 {}}),
    [](const testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });

// A stop by a closed terminal or a closed output pipe: the job ends as by SIGTERM, the run
// log is still saved and the exit status is 1.
TEST(BatchSignals, HangUpAndBrokenPipeStopLikeTerm) {
    TempDir dir;
    Write(dir / "image.s24", Image(kRecords, 0));
    const std::string aborted = Utf8ToCp1250(kAborted);
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "SIGPIPE" : "SIGHUP");
        Station station(dir, {"--delay=2"});
        ASSERT_FALSE(station.Device().empty()) << station.Err();
        const std::string log = dir / (pipe ? "pipe.txt" : "hup.txt");
        std::vector<std::string> args = {"--port=" + station.Device(), "--log=" + log,
                                         dir / "image.s24"};
        std::optional<int> exit;
        if (pipe) {
            // The reader of standard output goes away after the first lines.
            std::vector<std::string> argv = {"/bin/bash", "-c",
                                             "\"$0\" \"$@\" | head -c 300 >/dev/null; "
                                             "exit ${PIPESTATUS[0]}",
                                             KOVRIN_BATCH};
            argv.insert(argv.end(), args.begin(), args.end());
            Process batch(argv);
            exit = batch.Wait(60s);
        } else {
            Process batch(Batch(args));
            ASSERT_TRUE(batch.WaitForOutput("Odezva: ", 30s)) << batch.Out();
            batch.Signal(SIGHUP);
            exit = batch.Wait(60s);
        }
        EXPECT_EQ(exit, 1);
        const std::string saved = ReadFile(log);
        EXPECT_NE(saved.find(aborted), std::string::npos) << saved.substr(0, 2000);
        EXPECT_NE(saved.find("*Sign."), std::string::npos);
    }
}

TEST(BatchOutput, AFailedWriteToStandardOutputExits1) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    Process batch({"/bin/bash", "-c", "exec \"$0\" \"$@\" >/dev/full", KOVRIN_BATCH,
                   "--port=" + station.Device(), "I000000"});
    EXPECT_EQ(batch.Wait(30s), 1) << batch.Err();
}

// A request not waited for ("~") as the last entry: the run does not end, nor close the
// port, before it has gone out.
TEST(BatchOutput, ALastRequestNotWaitedForStillReachesTheStation) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) {
        Process batch(Batch({"--port=" + station.Device(), "--quiet",
                             "~W0123" + Hex(static_cast<std::uint32_t>(run), 2) + "<A5"}));
        ASSERT_EQ(batch.Wait(30s), 0) << batch.Err();
    }
    // A request that is answered: the station has carried out everything before it.
    Process last(Batch({"--port=" + station.Device(), "--quiet", "I000000"}));
    ASSERT_EQ(last.Wait(30s), 0) << last.Err();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
    const Memory held = ReadS2(station.Dump());
    for (int run = 0; run < kRuns; ++run)
        EXPECT_EQ(held.Get(0x012300 + static_cast<std::uint32_t>(run)), 0xA5) << run;
}

}  // namespace
}  // namespace kovrin::test
