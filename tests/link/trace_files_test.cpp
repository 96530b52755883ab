// Where the trace may not write: a named pipe or a device is refused at once, and a disk
// that fills up ends the writing with the file's name and the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "link/trace.h"
#include "link_test_util.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace kovrin {
namespace {

using namespace test;

TEST(TraceFiles, APipeOrADeviceIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads it: opening for writing would wait for ever.
    EXPECT_EQ(FailureOf([&] { TelegramTrace t(fifo, false); }), fifo + ": not a regular file");
    // Somebody reads it: still no file the trace can be trusted to write without a stall.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(FailureOf([&] { TelegramTrace t(fifo, true); }), fifo + ": not a regular file");
    ::close(reader);
    EXPECT_EQ(FailureOf([&] { TelegramTrace t("/dev/null", false); }),
              "/dev/null: not a regular file");
}

TEST(TraceFiles, AFullDiskIsReportedWithTheFileName) {
    FullDisk disk(16 * 1024);
    const std::string name = disk / "trace.txt";
    TelegramTrace trace(name, false);
    disk.Fill();
    const std::uint8_t bytes[200] = {0x68};
    for (int i = 0; i < 400; ++i) trace.Telegram(TelegramTrace::Kind::Out, bytes, sizeof bytes);
    trace.Finish();
    disk.Unfill();
    const std::string failure = trace.WriteFailure();
    EXPECT_EQ(failure.rfind(name + ": ", 0), 0u) << failure;
    EXPECT_NE(failure.find(disk.IsTmpfs() ? "No space left" : "File too large"), std::string::npos)
        << failure;
}

}  // namespace
}  // namespace kovrin
