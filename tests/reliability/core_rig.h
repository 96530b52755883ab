// The console core with the real worker and port object, and the simulated station in this
// process on the far end of an in-memory line.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "platform/cp1250.h"
#include "station/server.h"
#include "support/fresh_line.h"
#include "support/ticks.h"
#include "testing/loopend.h"
#include "testing/loopline.h"

namespace kovrin::test {

class QuietView : public ConsoleView {
  public:
    void ApplyBusy(bool) override {}
    void ApplyIdleAfterJob(bool) override {}
    void ApplyIdleAfterRejected() override {}
    void HideOpakovat() override {}
    void ShowLineErrorMark() override {}
    void SetTxdVisible(bool) override {}
    void AppendLogLine(std::string_view) override {}
    void SetWarningVisible(bool) override {}
    void SetProgress(int, int) override {}
};

// The console's whole run log, as the displays read it.
inline std::vector<std::string> LogOf(const Console& console) {
    return console.LogLines(0, INT_MAX);
}

struct LoopStation {
    explicit LoopStation(station::FaultSettings faults = {},
                         std::string name = FreshLineName("reliability"))
        : line(LoopLine::Create(name)) {
        station::ServerOptions options;
        options.faults = faults;
        server = std::make_unique<station::Server>(std::make_unique<station::LoopTransport>(line),
                                                   options);
        server->Start();
    }
    ~LoopStation() { server->Stop(); }
    std::shared_ptr<LoopLine> line;
    std::unique_ptr<station::Server> server;
};

// Run-log lines (code page 1250) that contain the UTF-8 piece.
inline int CountIn(const std::vector<std::string>& lines, std::string_view piece) {
    const std::string bytes = Utf8ToCp1250(piece);
    int n = 0;
    for (const auto& l : lines) n += l.find(bytes) != std::string::npos;
    return n;
}

// Timer2 ticks until the predicate holds; false after a minute.
template <class Pred>
bool TickUntil(Console& console, Pred pred) {
    return TickUntil(console, pred, std::chrono::seconds(60));
}

// No job runs, nothing is queued, and the last job's end has been taken.
inline bool Idle(Console& console) {
    return console.RunOver();
}

// Types the line into the pane and ticks until its job has ended and been taken.
inline void RunCommand(Console& console, const std::string& line) {
    ASSERT_TRUE(console.KeyInPane(13, line));
    ASSERT_TRUE(TickUntil(console, [&] { return Idle(console); })) << "job did not end: " << line;
}

}  // namespace kovrin::test
