// The worker's clock: a job reads it once as it starts and once as it ends, and its first
// and last run-log lines carry those readings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace kovrin::test {
namespace {

class ClockTest : public EngineTest {
  protected:
    // A worker whose clock gives a new reading at every call: "d1" "t1", "d2" "t2", ...
    void SetUp() override {
        EngineTest::SetUp();
        worker.reset();
        worker = std::make_unique<ThDo>(log, *port, [this] {
            ++readings;
            const std::string n = std::to_string(readings);
            return DateTimeText{"d" + n, "t" + n};
        });
    }

    int readings = 0;
};

// A good job and then a failed one (a missing file): each reads the clock as it starts and
// as it ends, not once for both lines.
TEST_F(ClockTest, AJobsFirstAndLastLinesTakeTheReadingsOfItsStartAndEnd) {
    WriteFile("good.cmd", {"; nothing to send"});
    RunFile("good.cmd");
    RunFile("missing.cmd");
    const std::vector<std::string> want = {
        "- Start: d1 t1 COM: 38400Bd,none,290ms,RTSout -",
        "Čte se soubor: good.cmd (19 B, SHA-256 "
        "f03dc6a0fc42309611d5bccc1d0fc878f7902205499d5133cc2bb5ec32adc195)",
        "Data: 0 B",
        "Zpracováno 1 řádek",
        "=== Dokončeno: d2 t2 ===",
        "- Start: d3 t3 COM: 38400Bd,none,290ms,RTSout -",
        "Soubor:missing.cmd řádek:0 :Cannot open file missing.cmd ",
        "=== Přerušeno: d4 t4 ===",
    };
    EXPECT_EQ(Lines(), want);
    EXPECT_EQ(readings, 4);
}

}  // namespace
}  // namespace kovrin::test
