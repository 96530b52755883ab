// The real worker on the real port object over an in-memory line, with a scripted far end
// playing the station, a fixed clock and a scratch working directory for script files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/protokol.h"
#include "engine/thdo.h"
#include "link/ucom.h"
#include "platform/exception.h"
#include "support/far_end.h"
#include "support/wait.h"
#include "testing/loopline.h"

namespace kovrin::test {

inline constexpr char kFixedDate[] = "01.02.2026";
inline constexpr char kFixedTime[] = "10:20:30";

class EngineTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one job and waits until the worker is idle again (finished and suspended).
    void RunCommand(const std::string& line);
    void RunFile(const std::string& name);
    void WaitIdle();

    // Writes a script file into the scratch directory (lines joined by CR LF).
    void WriteFile(const std::string& name, const std::vector<std::string>& lines);

    // The run log as UTF-8 lines.
    std::vector<std::string> Lines() const;
    // Compares the whole run log with transcripts/<name>.txt (UTF-8); on a mismatch writes
    // the actual lines to transcripts/<name>.actual in the build folder (tests/engine) and
    // names that file in the failure.
    void ExpectTranscript(const std::string& name) const;

    void Script(FarEnd::Script script) { station->SetScript(std::move(script)); }

    RunLog log;
    std::shared_ptr<LoopLine> line;
    std::unique_ptr<Tucom> port;
    std::unique_ptr<FarEnd> station;
    std::unique_ptr<ThDo> worker;

  private:
    std::string oldDir_;
    std::string scratch_;
};

// Text of the code-page-1250 message, as UTF-8 for comparison with source literals.
std::string Utf8(std::string_view cp1250);

}  // namespace kovrin::test
