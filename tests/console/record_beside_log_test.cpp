// The run's record saved beside the run log, as a window saves it: a job against the
// simulated station, then the log saved with the record on, the record read back line by
// line by Python's json module and held against the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/process.h"
#include "console_fixture.h"
#include "engine/messages.h"
#include "platform/cp1250.h"
#include "protocol/srecord.h"
#include "support/temp_dir.h"

namespace kovrin::test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Every line must parse; the record opens with run-start and closes with run-end.  Prints
// each job-end as "job <result> <data_bytes> <entry>", each failure as "failure <text>",
// and the run-end's row and totals.
const char kPython[] = R"(
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert events[0]["event"] == "run-start" and events[0]["schema"] == 1, events[0]
assert all("time" in e and "event" in e for e in events)
assert [e["event"] for e in events].count("run-start") == 1
end = events[-1]
assert end["event"] == "run-end", end
starts = [e for e in events if e["event"] == "job-start"]
ends = [e for e in events if e["event"] == "job-end"]
assert len(starts) == len(ends) and [s["entry"] for s in starts] == [e["entry"] for e in ends]
for e in ends:
    print("job", e["result"], e["data_bytes"], e["entry"])
    if "failure" in e:
        print("failure", e["failure"])
for r in end["rows"]:
    print("row", r["result"], r["data_bytes"], r["text"])
print("totals", end["totals"]["rows"], end["totals"]["done"], end["totals"]["data_bytes"])
print("exit", end["exit_status"])
)";

Strings ReadBack(const std::string& record) {
    Process python({"/usr/bin/env", "python3", "-c", kPython, record});
    EXPECT_EQ(python.Wait(30s), 0) << python.Err();
    Strings lines;
    std::istringstream out(python.Out());
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
}

TEST_F(ConsoleFixture, TheRunsRecordIsSavedBesideTheLogAndAgreesWithIt) {
    UseStation();
    TempDir dir;
    const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04};
    const std::string image = dir / "image.s24";
    WriteFile(image,
              FormatS2Record(0x000100, data) + "\r\n" + FormatS2Record(0x000300, data) + "\r\n");
    Start({});
    console->LoadFile(image);
    RunToIdle();
    ASSERT_TRUE(Type("XYZ"));  // the station answers "?XYZ": the job fails
    RunToIdle();

    // Off: the log alone.
    EXPECT_FALSE(console->RecordBesideLog());
    console->SaveLog(dir / "plain.log");
    EXPECT_FALSE(std::filesystem::exists(dir / "plain.log.jsonl"));

    console->SetRecordBesideLog(true);
    EXPECT_TRUE(console->RecordBesideLog());
    console->SaveLog(dir / "run.log");
    const Strings log = Log();
    std::string failure;  // the log's line before its "=== Přerušeno: " line
    for (std::size_t i = 1; i < log.size(); ++i)
        if (log[i].starts_with(msg::kAborted)) failure = log[i - 1];
    while (failure.ends_with(' ')) failure.pop_back();
    ASSERT_EQ(Count(msg::kDone), 1);
    ASSERT_FALSE(failure.empty());
    const std::string failureUtf8 = Cp1250ToUtf8(failure);
    EXPECT_EQ(ReadBack(dir / "run.log.jsonl"),
              (Strings{"job done 8 " + image, "job failed 0 XYZ", "failure " + failureUtf8,
                       "row failed 8 " + failureUtf8, "totals 1 0 8", "exit 1"}));

    // Saved again after another job: the record is replaced, the run so far in it.
    ASSERT_TRUE(Type("I000000"));
    RunToIdle();
    console->SaveLog(dir / "run.log");
    const Strings again = ReadBack(dir / "run.log.jsonl");
    ASSERT_EQ(again.size(), 7u);
    EXPECT_EQ(again[3], "job done 0 I000000");
    EXPECT_EQ(again[4], "row failed 8 " + failureUtf8) << "the run's failure stays its result";
}

}  // namespace
}  // namespace kovrin::test
