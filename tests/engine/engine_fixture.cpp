/*
 * Builds a line, a port, a scripted station and a worker for each engine test, and takes them down
 * in reverse order. A test hands the worker a command or a script file, waits until it is idle,
 * and compares the run log with a stored transcript. Script files go by relative names, so the
 * whole process works in a scratch folder until the test ends.
 */
#include "engine_fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/cp1250.h"

namespace kovrin::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Utf8(std::string_view cp1250) {
    return Cp1250ToUtf8(cp1250);
}

void EngineTest::SetUp() {
    // The process id keeps test processes running side by side apart, the counter the tests within
    // one process.
    static std::atomic<int> next{0};
    const std::string unique = std::to_string(getpid()) + "-" + std::to_string(next++);
    line = LoopLine::Create("engine-test-" + unique);
    port = std::make_unique<Tucom>();
    port->otevri(line->Name(), 38400, false, 290, 0);
    port->otevrikanal(1, kPcAddress, kStationAddress);
    station = std::make_unique<FarEnd>(line);
    worker = std::make_unique<ThDo>(log, *port, [] {
        return DateTimeText{kFixedDate, kFixedTime};
    });

    oldDir_ = fs::current_path().string();
    scratch_ = (fs::temp_directory_path() / ("kovrin-engine-" + unique)).string();
    // A folder left by an earlier process with the same id must go first: create_directories
    // returns false for one that exists, and the assertion would fail.
    fs::remove_all(scratch_);
    ASSERT_TRUE(fs::create_directories(scratch_));
    fs::current_path(scratch_);
}

void EngineTest::TearDown() {
    worker.reset();  // terminates a job still running
    station.reset();
    port.reset();
    line.reset();
    fs::current_path(oldDir_);
    fs::remove_all(scratch_);
}

void EngineTest::RunCommand(const std::string& text) {
    worker->StartCommand(text);
    WaitIdle();
}

void EngineTest::RunFile(const std::string& name) {
    worker->StartFile(name);
    WaitIdle();
}

void EngineTest::WaitIdle() {
    // A failed assertion leaves only this method; the calling test goes on.
    ASSERT_TRUE(worker->WaitSuspended(60s)) << "the job did not end";
    ASSERT_TRUE(worker->finished());
    // Otherwise the next job's check of finished() could pass on this job's flag.
    worker->ClearFinished();
}

void EngineTest::WriteFile(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(scratch_ + "/" + name, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
}

std::vector<std::string> EngineTest::Lines() const {
    std::vector<std::string> lines;
    for (const std::string& l : log.Lines()) lines.push_back(Utf8(l));
    return lines;
}

void EngineTest::ExpectTranscript(const std::string& name) const {
    const char* dataDir = std::getenv("KOVRIN_TEST_DATA");
    const fs::path dir = fs::path(dataDir ? dataDir : KOVRIN_ENGINE_TEST_DIR) / "transcripts";
    std::vector<std::string> expected;
    // A missing transcript reads as no lines, so a log with lines differs from it and is still
    // written out.
    std::ifstream in(dir / (name + ".txt"));
    for (std::string l; std::getline(in, l);) expected.push_back(l);
    const std::vector<std::string> actual = Lines();
    if (actual == expected) return;
    const fs::path outDir = KOVRIN_ENGINE_TEST_OUTPUT_DIR;
    const fs::path actualFile = outDir / (name + ".actual");
    std::error_code ec;
    fs::create_directories(outDir, ec);
    std::ofstream out(actualFile);
    for (const std::string& l : actual) out << l << "\n";
    // Closing flushes the stream, so the check below also sees late write errors.
    out.close();
    if (!out) {
        ADD_FAILURE() << "run log differs from " << (dir / (name + ".txt")).string()
                      << "; the actual lines could not be written to " << actualFile.string();
        return;
    }
    ADD_FAILURE() << "run log differs from " << (dir / (name + ".txt")).string()
                  << "; actual lines in " << actualFile.string();
}

}  // namespace kovrin::test
