// The kovrin-station program, run as a process: it prints its port, answers the port
// object, and writes or checks its memory when it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "station/s2dump.h"
#include "station_fixture.h"

namespace kovrin::station::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the program with its standard output on a pipe and its standard error in a
// file.
class Program {
  public:
    // Starts the child and keeps only the read end of its output pipe. Failure to open the error
    // file or the pipe throws, but a failed exec shows up later, as exit code 127 from Wait.
    Program(const std::vector<std::string>& args, const fs::path& errFile) {
        // Everything the child needs is made before the fork: between fork and exec it may
        // only make async-signal-safe calls.
        std::vector<char*> argv{const_cast<char*>(KOVRIN_STATION_EXE)};
        // The pointers lead into the strings of args, which live until the constructor returns;
        // the child has its own copy of that memory after the fork.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Close-on-exec applies to the original descriptors only. The copies that dup2 makes for
        // standard output and error lack the flag and stay open in the program.
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int out[2];
        if (err < 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execv(KOVRIN_STATION_EXE, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers
            // inherited from the test process, which would otherwise run or be written twice.
            _exit(127);
        }
        close(err);
        // The parent must give up its write end, or the pipe would never report its end after the
        // child dies and FirstLine would wait out the whole patience.
        close(out[1]);
        out_ = out[0];
    }

    // Ends a child that a failed assertion left running, and reaps it so that no zombie remains.
    ~Program() {
        // Once Wait has reaped the child its number may belong to another process, so it must not
        // be signalled.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // The first line of standard output, waiting up to the patience.
    std::string FirstLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // Slices of 100 ms let the loop look at its deadline; a time-out and an interrupted
            // poll both just go round again.
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            // Reading one byte at a time takes nothing beyond the line feed. The end of the pipe
            // also stops the loop, and the caller gets what had arrived by then.
            if (read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    void Signal(int sig) { kill(pid_, sig); }

    // The exit code, or -1 when it did not exit within the patience.
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // With WNOHANG the call returns 0 while the child still runs, so the loop can keep to
            // its deadline.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal n is given as 128 + n, as shells do: SIGKILL gives 137, which
                // cannot be taken for the program's own codes 0, 1 and 2.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
};

class StationProgram : public testing::Test {
  protected:
    void SetUp() override {
        // The process number and the test name keep tests that run at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("kovrin-station-test-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Opens the port the program printed and asks it one text request.
    static std::string Ask(Tucom& port, std::string_view text) {
        const Bytes payload = TextPayload(text);
        port.odesli(1, payload.data(), static_cast<int>(payload.size()));
        std::uint8_t out[256];
        // This goes in as the number of polls to wait and comes back as the length of the payload.
        // Zero or less means that no payload came, and the buffer is then not looked at.
        int polls = 500;
        port.prijmi(1, out, polls);
        if (polls <= 0) return "<none>";
        const auto reply = ReplyText(std::span(out, static_cast<std::size_t>(polls)));
        return reply ? *reply : "<not text>";
    }

    fs::path dir;
};

TEST_F(StationProgram, ServesAPtyAndDumpsItsMemoryOnSigterm) {
    const fs::path dump = dir / "dump.s24", link = dir / "port", err = dir / "err.txt";
    Program station({"--dump=" + dump.string(), "--link=" + link.string()}, err);
    const std::string path = station.FirstLine();
    // rfind from position 0 tests for a prefix. The test stops here if it fails, since the rest
    // needs a real path.
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
    EXPECT_EQ(fs::read_symlink(link), path);
    {
        // The inner block closes the port before the station is told to stop.
        Tucom port;
        port.otevri(link.string(), kSpeed, false, kTimeoutMs, 0);  // through the link
        port.otevrikanal(1, kSource, 127);
        EXPECT_EQ(Ask(port, "I"), "KOVRIN-SIM 1.0 *");
        EXPECT_EQ(Ask(port, "W012305<112233"), "*012305");
        EXPECT_EQ(Ask(port, "WFFFFFF<EE"), "*FFFFFF");
    }
    station.Signal(SIGTERM);
    EXPECT_EQ(station.Wait(), 0);
    // The count 07 covers three address bytes, three data bytes and the checksum. The bytes 07 to
    // 33 add up to 96, whose complement is the checksum 69. The byte at the last address gets a
    // record of its own.
    EXPECT_EQ(ReadAll(dump), "S20701230511223369\nS205FFFFFFEE0F\nS804000000FB\n");
    // symlink_status looks at the link itself. Following it would report false for a link left
    // behind whose terminal is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));  // removed at exit
    const std::string log = ReadAll(err);
    EXPECT_NE(log.find("W012305<112233"), std::string::npos) << log;
    EXPECT_NE(log.find("*012305"), std::string::npos) << log;
}

TEST_F(StationProgram, ChecksItsMemoryAgainstAnImageWhenIdle) {
    const fs::path image = dir / "image.s24", err = dir / "err.txt";
    // The temporary stream closes at the end of this statement, so the image is complete on disk
    // before the program starts. Its S0 record adds nothing to the 3 bytes compared.
    std::ofstream(image) << "S00600004844521B\nS20701230511223369\nS804000000FB\n";
    {
        Program station({"--idle=1.5", "--quiet", "--expect=" + image.string()}, err);
        const std::string path = station.FirstLine();
        Tucom port;
        port.otevri(path, kSpeed, false, kTimeoutMs, 0);
        port.otevrikanal(1, kSource, 127);
        EXPECT_EQ(Ask(port, "W012305<112233"), "*012305");
        EXPECT_EQ(station.Wait(), 0);  // ends by itself after 1.5 s of silence
        const std::string log = ReadAll(err);
        EXPECT_NE(log.find("memory equals " + image.string() + " (3 bytes)\n"), std::string::npos)
            << log;
    }
    {
        Program station({"--idle=1.5", "--quiet", "--expect=" + image.string()}, err);
        const std::string path = station.FirstLine();
        Tucom port;
        port.otevri(path, kSpeed, false, kTimeoutMs, 0);
        port.otevrikanal(1, kSource, 127);
        // The memory now differs in both directions: 012307 is in the image but was never written,
        // and 012310 is written but not in the image.
        EXPECT_EQ(Ask(port, "W012305<1122"), "*012305");
        EXPECT_EQ(Ask(port, "W012310<44"), "*012310");
        // Exit code 1 reports a difference, apart from 0 for equal memory and 2 for refused
        // options.
        EXPECT_EQ(station.Wait(), 1);
        const std::string log = ReadAll(err);
        EXPECT_NE(log.find("0x012307: memory --, file 33"), std::string::npos) << log;
        EXPECT_NE(log.find("0x012310: memory 44, file --"), std::string::npos) << log;
    }
}

// Paced, the station reports the loader's turnaround between its replies and the next
// requests, and its own lateness, in the stats file and in its closing lines.
TEST_F(StationProgram, ReportsTurnaroundInItsStatsFileAndClosingLines) {
    const fs::path stats = dir / "stats.txt", err = dir / "err.txt";
    Program station({"--quiet", "--baud=500000", "--stats=" + stats.string()}, err);
    const std::string path = station.FirstLine();
    {
        Tucom port;
        port.otevri(path, 500000, false, kTimeoutMs, 0);
        port.otevrikanal(1, kSource, 127);
        // An exchange runs from one reply to the next request, so five questions give five replies
        // but only four exchanges.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask(port, "I"), "KOVRIN-SIM 1.0 *");
    }
    station.Signal(SIGTERM);
    EXPECT_EQ(station.Wait(), 0);
    const std::string figures = ReadAll(stats);
    EXPECT_EQ(figures.rfind("exchanges 4\nturnaround_median_us ", 0), 0u) << figures;
    // The 38 bytes are a reply and a request together: payloads of 18 and 4 bytes, each with 8
    // bytes of framing.
    for (const char* key : {"turnaround_p99_us ", "exchange_bytes 38.0\n", "replies 5\n",
                            "lateness_median_us ", "lateness_p99_us ", "lateness_max_us "})
        EXPECT_NE(figures.find(key), std::string::npos) << key << "\n" << figures;
    const std::string log = ReadAll(err);
    EXPECT_NE(log.find("turnaround: 4 exchanges, median "), std::string::npos) << log;
    EXPECT_NE(log.find("own lateness: 5 replies, median "), std::string::npos) << log;
}

// The closing lines count the faults that happened, and the log tells of the reboot.
TEST_F(StationProgram, CountsItsFaultsInTheClosingLines) {
    const fs::path err = dir / "err.txt";
    // Both faults fall on the same single request: its block is forgotten, and the reboot follows
    // it.
    Program station({"--forget=1", "--reboot-at=1"}, err);
    const std::string path = station.FirstLine();
    {
        Tucom port;
        port.otevri(path, kSpeed, false, kTimeoutMs, 0);
        port.otevrikanal(1, kSource, 127);
        // Byte 5 of the window at 0x12300 is address 0x012305, the one that the reply names.
        const Bytes block = BlockPayload(0x12300, {{5, 0x11}});
        port.odesli(1, block.data(), static_cast<int>(block.size()));
        std::uint8_t out[256];
        int polls = 500;
        port.prijmi(1, out, polls);
        ASSERT_GT(polls, 0);
        // A forgotten block is still acknowledged, so the loader cannot tell from the reply that
        // it was lost.
        EXPECT_EQ(ReplyText(std::span(out, static_cast<std::size_t>(polls))), "*012305");
    }
    // The reply may arrive before the reboot is logged, so the test waits for the log line before
    // it sends the signal.
    ASSERT_TRUE(Eventually([&] { return ReadAll(err).find("rebooted") != std::string::npos; }));
    station.Signal(SIGTERM);
    EXPECT_EQ(station.Wait(), 0);
    const std::string log = ReadAll(err);
    EXPECT_NE(log.find("rebooted after request 1: memory cleared, deaf for 2000 ms"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("faults: 1 block forgotten, 1 reboot\n"), std::string::npos) << log;
}

TEST_F(StationProgram, RefusesBadOptions) {
    const fs::path err = dir / "err.txt";
    Program station({"--drop=2"}, err);
    EXPECT_EQ(station.Wait(), 2);
    EXPECT_NE(ReadAll(err).find("--drop"), std::string::npos);
}

}  // namespace
}  // namespace kovrin::station::test
