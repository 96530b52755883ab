// The files a run writes: the saved run log replaced only when written whole (a full disk
// leaves the old one), the trace's failures reported, and --log / --trace names that would
// overwrite an input, collide or wait on a pipe refused before anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/signature.h"
#include "engine/protokol.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "process.h"
#include "programs.h"
#include "support/full_disk.h"
#include "support/s_records.h"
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

// The disk turns out too small during the run: the log folder has room for what the
// queue's files log once, but the script includes its part four times.
TEST(SaveOnAFullDisk, KovrinBatchFailsNamingTheLogAndTheTrace) {
    TempDir dir;
    FullDisk disk(64 * 1024);
    WriteFile(dir / "part.cmd", LongScript(100));
    std::string script;
    for (int i = 0; i < 4; ++i) script += "#" + dir / "part.cmd" + "\r\n";
    WriteFile(dir / "long.cmd", script);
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

// A log folder without room for what the queue will log ends the run before the port
// opens: the station is sent nothing and the included image stays as it was.  With room,
// the same queue runs.
TEST(SaveOnAFullDisk, AFullLogFolderIsAUsageError) {
    TempDir dir;
    FullDisk disk(16 * 1024);
    // A record in each of 600 windows: 600 blocks, about 27 KiB of run log.
    std::map<std::uint32_t, std::uint8_t> memory;
    std::string image;
    for (std::uint32_t i = 0; i < 600; ++i) {
        const std::uint8_t data[] = {static_cast<std::uint8_t>(i), 0x5A};
        image += FormatS2Record(i * 128, data) + "\r\n";
        memory[i * 128] = data[0];
        memory[i * 128 + 1] = data[1];
    }
    WriteFile(dir / "image.s24", image);
    WriteFile(dir / "main.cmd", "#" + dir / "image.s24" + "\r\n");
    // On the small disk the folder is full; elsewhere no file may grow past its size.
    if (disk.IsTmpfs()) WriteFile(disk / "filler", std::string(64 * 1024, 'x'));
    {
        Station station(dir);
        ASSERT_FALSE(station.Device().empty());
        disk.Fill();  // inherited by kovrin-batch
        Process batch(Batch({"--quiet", "--port=" + station.Device(), "--log=" + disk / "log.txt",
                             dir / "main.cmd"}));
        const auto code = batch.Wait(60s);
        disk.Unfill();
        EXPECT_EQ(code, 2) << batch.Err();
        EXPECT_NE(batch.Err().find("kovrin-batch: --log=" + disk / "log.txt" +
                                   ": no room for the run log"),
                  std::string::npos)
            << batch.Err();
        EXPECT_NE(batch.Err().find(" bytes needed\n"), std::string::npos) << batch.Err();
        ASSERT_EQ(station.Stop(), 0) << station.Err();
        EXPECT_EQ(ReadS2Bytes(station.Dump()).size(), 0u);
        EXPECT_FALSE(std::filesystem::exists(disk / "log.txt"));
        EXPECT_EQ(ReadFile(dir / "image.s24"), image);
    }
    Station station(dir);
    ASSERT_FALSE(station.Device().empty());
    Process batch(Batch(
        {"--quiet", "--port=" + station.Device(), "--log=" + dir / "log.txt", dir / "main.cmd"}));
    EXPECT_EQ(batch.Wait(120s), 0) << batch.Err();
    ASSERT_EQ(station.Stop(), 0) << station.Err();
    EXPECT_EQ(ReadS2Bytes(station.Dump()), memory);
    EXPECT_EQ(VerifySigned(dir / "log.txt"), Verdict::Good);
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

// "@/" in a text stands for the test's folder and "/", "~" for the same folder relative to
// the current one.
std::string InFolder(std::string text, const std::filesystem::path& folder) {
    for (auto at = text.find("@/"); at != std::string::npos; at = text.find("@/", at))
        text.replace(at, 1, folder.string());
    if (const auto at = text.find('~'); at != std::string::npos)
        text.replace(at, 1, std::filesystem::relative(folder).string());
    return text;
}

// Refused before anything runs (no port is opened: the port named does not exist), and
// the input files stay as they were.  main.cmd includes inner.cmd, which includes the
// image; link.s24 is a symbolic link to the image.
TEST_P(OutputNames, AreUsageErrors) {
    TempDir dir;
    const std::map<std::string, std::string> inputs = {
        {"image.s24", "S00600006B6F7680\r\n"},
        {"script.cmd", "I000000\r\n"},
        {"main.cmd", InFolder("I000001\r\n#@/inner.cmd\r\n", dir.path())},
        {"inner.cmd", InFolder("#@/image.s24\r\nI000002\r\n", dir.path())},
        {"fw.bin", "\x01\x02"}};
    for (const auto& [name, text] : inputs) WriteFile(dir / name, text);
    std::filesystem::create_symlink("image.s24", dir.path() / "link.s24");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::vector<std::string> args = {"--port=/nonexistent/tty"};
    for (const std::string& a : GetParam().args) args.push_back(InFolder(a, dir.path()));
    Process batch(Batch(args));
    EXPECT_EQ(batch.Wait(30s), 2) << batch.Err();
    const std::string expected = "kovrin-batch: " + InFolder(GetParam().stderrHas, dir.path());
    EXPECT_NE(batch.Err().find(expected), std::string::npos) << batch.Err();
    EXPECT_EQ(batch.Err().find("Nelze vybrat port"), std::string::npos) << batch.Err();
    for (const auto& [name, text] : inputs) EXPECT_EQ(ReadFile(dir / name), text) << name;
    EXPECT_EQ(Leftovers(dir.path(), {"image.s24", "script.cmd", "main.cmd", "inner.cmd", "link.s24",
                                     "fifo", "fw.bin"}),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputNames,
    testing::Values(
        NameCase{"log_is_the_image",
                 {"--log=@/image.s24", "@/image.s24"},
                 "--log=@/image.s24: is read by the queue (queued); choose another name"},
        NameCase{"log_is_the_script_spelt_otherwise",
                 {"--log", "@//script.cmd", "@/image.s24", "@/./script.cmd"},
                 "--log=@//script.cmd: is read by the queue (queued as @/./script.cmd)"},
        NameCase{"log_is_a_binary_loaded_from_an_address",
                 {"--log=@/fw.bin", "@/fw.bin@0x010000"},
                 "--log=@/fw.bin: is read by the queue (queued); choose another name"},
        NameCase{"trace_is_the_script",
                 {"--trace=@/script.cmd", "@/script.cmd"},
                 "--trace=@/script.cmd: is read by the queue (queued)"},
        NameCase{"log_is_included",
                 {"--log=@/inner.cmd", "@/main.cmd"},
                 "--log=@/inner.cmd: is read by the queue (@/main.cmd includes it); choose "
                 "another name"},
        NameCase{"log_is_included_two_deep",
                 {"--log=@/image.s24", "@/script.cmd", "@/main.cmd"},
                 "--log=@/image.s24: is read by the queue (@/inner.cmd includes it)"},
        NameCase{"log_is_included_spelt_relative",
                 {"--log=~/./image.s24", "@/main.cmd"},
                 "--log=~/./image.s24: is read by the queue (@/inner.cmd includes it as "
                 "@/image.s24)"},
        NameCase{"log_is_a_link_to_an_included_file",
                 {"--log=@/link.s24", "@/main.cmd"},
                 "--log=@/link.s24: is read by the queue (@/inner.cmd includes it as "
                 "@/image.s24)"},
        NameCase{"trace_is_included",
                 {"--trace=@/image.s24", "@/main.cmd"},
                 "--trace=@/image.s24: is read by the queue (@/inner.cmd includes it"},
        NameCase{"a_stations_log_is_included",
                 {"--stations=3,24", "--log=@/image.s%a", "@/main.cmd"},
                 "--log=@/image.s24: is read by the queue (@/inner.cmd includes it)"},
        NameCase{"record_is_the_image",
                 {"--json=@/image.s24", "@/image.s24"},
                 "--json=@/image.s24: is read by the queue (queued); choose another name"},
        NameCase{"record_and_log_one_file",
                 {"--log=@/out.txt", "--json=@/./out.txt", "I000000"},
                 "--json and --log name the same file: @/out.txt"},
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
