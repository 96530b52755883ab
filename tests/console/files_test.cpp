// The files a run writes: the saved run log replaced only when written whole (a full disk
// leaves the old one), the trace's failures reported, and --log / --trace names that would
// overwrite an input, collide or wait on a pipe refused before anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/signature.h"
#include "engine/protokol.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "process.h"
#include "programs.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace kovrin::test {
namespace {

using namespace std::chrono_literals;

// Files in a folder other than the ones named.
std::vector<std::string> Leftovers(const std::filesystem::path& folder,
                                   const std::vector<std::string>& expected) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            left.push_back(name);
    }
    return left;
}

// A script of write requests whose run log outgrows a small disk.
std::string LongScript(int requests) {
    std::string data;
    for (int i = 0; i < 100; ++i) data += "A5";
    std::string script;
    for (int i = 0; i < requests; ++i)
        script += "W" + Hex(static_cast<std::uint32_t>(i * 100), 6) + "<" + data + "\r\n";
    return script;
}

TEST(SaveOnAFullDisk, LeavesTheOldLogWholeAndNamesTheFile) {
    FullDisk disk(64 * 1024);
    const std::string name = disk / "log.txt";
    RunLog log;
    log.Add("the old run");
    SaveSigned(log, name);
    const std::string old = ReadFile(name);
    for (int i = 0; i < 2000; ++i) log.Add(std::string(100, 'x') + std::to_string(i));
    disk.Fill();
    try {
        SaveSigned(log, name);
        FAIL() << "a save of 200 KiB fits no disk of 64 KiB";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot write file " + name);
        EXPECT_FALSE(e.Detail().empty());
    }
    disk.Unfill();
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_EQ(VerifySigned(name), Verdict::Good);
    EXPECT_EQ(Leftovers(disk.path(), {"log.txt"}), std::vector<std::string>{});
    EXPECT_EQ(log.Count(), 2001);
}

TEST(SaveOnAFullDisk, KovrinBatchFailsNamingTheLogAndTheTrace) {
    TempDir dir;
    FullDisk disk(64 * 1024);
    WriteFile(dir / "long.cmd", LongScript(400));
    {
        RunLog old;
        old.Add("the old run");
        SaveSigned(old, disk / "log.txt");
    }
    const std::string old = ReadFile(disk / "log.txt");
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    disk.Fill();  // inherited by kovrin-batch
    Process batch(Batch({"--quiet", "--port=" + station.Device(), "--log=" + disk / "log.txt",
                         "--trace=" + disk / "trace.txt", dir / "long.cmd"}));
    const auto code = batch.Wait(120s);
    disk.Unfill();
    EXPECT_EQ(code, 1) << batch.Err();
    EXPECT_NE(batch.Err().find("kovrin-batch: --trace: " + disk / "trace.txt" + ": "),
              std::string::npos)
        << batch.Err();
    EXPECT_NE(batch.Err().find("kovrin-batch: Cannot write file " + disk / "log.txt"),
              std::string::npos)
        << batch.Err();
    EXPECT_EQ(ReadFile(disk / "log.txt"), old);
    EXPECT_EQ(Leftovers(disk.path(), {"log.txt", "trace.txt"}), std::vector<std::string>{});
}

TEST(TraceToStandardError, TakesTheNameDash) {
    TempDir dir;
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch({"--quiet", "--port=" + station.Device(), "--trace=-", "I000000"}));
    ASSERT_EQ(batch.Wait(60s), 0) << batch.Err();
    EXPECT_NE(batch.Err().find("# kovrin telegram trace, opened "), std::string::npos);
    EXPECT_NE(batch.Err().find(" out  SD2 DA=127 SA=100 FC=0x47 F5 text \"I000000\""),
              std::string::npos)
        << batch.Err();
    EXPECT_FALSE(std::filesystem::exists("-"));
}

struct NameCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's folder
    std::string stderrHas;
};

class OutputNames : public testing::TestWithParam<NameCase> {};

// Refused before anything runs (no port is opened: the port named does not exist), and
// the input files stay as they were.
TEST_P(OutputNames, AreUsageErrors) {
    TempDir dir;
    WriteFile(dir / "image.s24", "S00600006B6F7680\r\n");
    WriteFile(dir / "script.cmd", "I000000\r\n");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::vector<std::string> args = {"--port=/nonexistent/tty"};
    for (std::string a : GetParam().args) {
        if (const auto at = a.find('@'); at != std::string::npos)
            a.replace(at, 1, dir.path().string());
        args.push_back(a);
    }
    Process batch(Batch(args));
    EXPECT_EQ(batch.Wait(30s), 2) << batch.Err();
    std::string expected = GetParam().stderrHas;
    if (const auto at = expected.find('@'); at != std::string::npos)
        expected.replace(at, 1, dir.path().string());
    EXPECT_NE(batch.Err().find(expected), std::string::npos) << batch.Err();
    EXPECT_EQ(ReadFile(dir / "image.s24"), "S00600006B6F7680\r\n");
    EXPECT_EQ(ReadFile(dir / "script.cmd"), "I000000\r\n");
    EXPECT_EQ(Leftovers(dir.path(), {"image.s24", "script.cmd", "fifo"}),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputNames,
    testing::Values(
        NameCase{"log_is_the_image",
                 {"--log=@/image.s24", "@/image.s24"},
                 "--log=@/image.s24 names an input file of the run"},
        NameCase{"log_is_the_script_spelt_otherwise",
                 {"--log", "@//script.cmd", "@/image.s24", "@/./script.cmd"},
                 "names an input file of the run"},
        NameCase{"trace_is_the_script",
                 {"--trace=@/script.cmd", "@/script.cmd"},
                 "--trace=@/script.cmd names an input file of the run"},
        NameCase{"log_and_trace_one_file",
                 {"--log=@/out.txt", "--trace=@/./out.txt", "I000000"},
                 "--log and --trace name the same file: @/out.txt"},
        NameCase{"log_is_a_pipe", {"--log=@/fifo", "I000000"}, "@/fifo: not a regular file"},
        NameCase{"trace_is_a_pipe", {"--trace=@/fifo", "I000000"}, "@/fifo: not a regular file"},
        NameCase{
            "log_is_a_device", {"--log=/dev/null", "I000000"}, "/dev/null: not a regular file"}),
    [](const testing::TestParamInfo<NameCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kovrin::test
