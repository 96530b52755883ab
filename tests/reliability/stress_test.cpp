// Concurrency stress: the port reopened a thousand times while a station answers, and the
// console or the batch runner taken down in the middle of running jobs a hundred times.
// Nothing may hang, crash or leak (the asan and tsan presets run these too).
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "console/signature.h"
#include "core_rig.h"
#include "reliability_util.h"

namespace kovrin::test {
namespace {

class Reopen : public testing::TestWithParam<bool> {};

// ReopenPort 1000 times; between reopenings a request whose reply is still on its way
// when the port closes, and every tenth time a request that must be answered.
TEST_P(Reopen, ThousandTimesWhileTheStationAnswers) {
    const bool pty = GetParam();
    TempDir dir;
    std::unique_ptr<Station> process;
    std::unique_ptr<LoopStation> loop;
    std::string portName;
    if (pty) {
        process = std::make_unique<Station>(dir);
        portName = process->Device();
        ASSERT_FALSE(portName.empty()) << process->Err();
    } else {
        loop = std::make_unique<LoopStation>();
        portName = loop->line->Name();
    }
    Tucom port;
    QuietView view;
    Console console(view, port);
    console.settings.portOverride = portName;
    console.StartUp({});

    int answered = 0;
    for (int i = 0; i < 1000; ++i) {
        console.ReopenPort();
        ASSERT_TRUE(port.IsOpen());
        if (i % 10 == 9) {
            RunCommand(console, "I000000");
            ++answered;
        } else {
            RunCommand(console, "~I000000");
        }
        if (HasFatalFailure()) return;
    }
    const auto lines = LogOf(console);
    EXPECT_EQ(CountIn(lines, "=== Dokončeno: "), 1000);
    EXPECT_EQ(CountIn(lines, "=== Přerušeno: "), 0);
    EXPECT_EQ(CountIn(lines, "Odpověď: KOVRIN-SIM 1.0 *"), answered);
}

INSTANTIATE_TEST_SUITE_P(Lines, Reopen, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "Pty" : "InMemory";
                         });

// The window closes (the console is destroyed) at a hundred different moments of a running
// image job on a line that loses a fifth of the replies: every time the worker must end
// promptly and everything be freed.
TEST(CloseDuringJobs, HundredTimes) {
    TempDir dir;
    Memory image;
    std::ofstream(dir / "image.s24", std::ios::binary) << MakeImage(16 * 1024, 11, image);
    station::FaultSettings faults;
    faults.drop = 0.2;
    faults.delayMs = 3;
    LoopStation station(faults);
    Tucom port;
    QuietView view;

    int stopped = 0;
    for (int i = 0; i < 100; ++i) {
        auto console = std::make_unique<Console>(view, port);
        console->settings.portOverride = station.line->Name();
        console->StartUp({dir / "image.s24"});
        console->Tick();  // starts the job
        ASSERT_FALSE(console->RunOver()) << "a job was started";
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 10 * 37));
        stopped += console->JobRunning();

        const auto before = std::chrono::steady_clock::now();
        console.reset();  // FormDestroy: stop, wake, wait, free
        EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "close " << i;
    }
    EXPECT_GT(stopped, 50) << "the closes should mostly meet a running job";
}

// kovrin-batch stopped by SIGTERM at twenty moments of a running image job.
TEST(StopBatchDuringJobs, TwentyTimes) {
    TempDir dir;
    Memory image;
    std::ofstream(dir / "image.s24", std::ios::binary) << MakeImage(32 * 1024, 13, image);
    Station station(dir, {"--delay=5"});
    ASSERT_FALSE(station.Device().empty()) << station.Err();
    for (int i = 0; i < 20; ++i) {
        Process batch(Batch({"--port=" + station.Device(), "--log=" + dir / "log.txt",
                             dir / "image.s24", "I000000"}));
        ASSERT_TRUE(batch.WaitForOutput("Odesílá se", 30s)) << batch.Out() << batch.Err();
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 13 % 100));
        batch.Signal(SIGTERM);
        ASSERT_EQ(batch.Wait(30s), 1) << "stop " << i << "\n" << batch.Err();
        EXPECT_NE(batch.Out().find("Zastaven."), std::string::npos) << "stop " << i;
        EXPECT_EQ(batch.Out().find("Odesílá se příkaz: I000000"), std::string::npos);
        EXPECT_EQ(VerifySigned(dir / "log.txt"), Verdict::Good);
    }
}

}  // namespace
}  // namespace kovrin::test
