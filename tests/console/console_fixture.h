// The console core with the real worker and port object on a fresh in-memory line, the
// simulated station (or a scripted peer) on its far end, and a view that records what the
// core asks for.  The peer answers by a rule of the test: for the cases the simulated
// station never produces (a write answered without "*").
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "link/ucom.h"
#include "station/server.h"
#include "support/far_end.h"
#include "support/fresh_line.h"
#include "support/ticks.h"
#include "testing/loopend.h"
#include "testing/loopline.h"

namespace kovrin::test {

class RecordingView : public ConsoleView {
  public:
    std::vector<std::string> events;   // control states, in order
    std::vector<std::string> pane;     // run-log lines handed over, in order
    std::vector<std::string> started;  // jobs handed to the worker: file name, "" for a command
    // Ended jobs: "ok", or "failed: " and the failure text; and the last pane line when
    // each end was told.
    std::vector<std::string> ended;
    std::vector<std::string> paneAtEnd;
    std::vector<std::string> adapterWarnings;
    int lineErrorMarks = 0;
    bool txdVisible = false;
    bool warningVisible = false;
    int progressMax = 0;
    int progressPos = 0;

    void ApplyBusy(bool readOnlyPane) override {
        events.push_back(readOnlyPane ? "busy-ro" : "busy");
    }
    void ApplyIdleAfterJob(bool fileRemembered) override {
        events.push_back(fileRemembered ? "idle-job+file" : "idle-job");
    }
    void ApplyIdleAfterRejected() override { events.push_back("idle-rejected"); }
    void HideOpakovat() override { events.push_back("hide-opakovat"); }
    void JobStarted(std::string_view fileName) override { started.emplace_back(fileName); }
    void JobEnded(const JobEnd& end) override {
        ended.push_back(end.failed ? "failed: " + end.failure : "ok");
        paneAtEnd.push_back(pane.empty() ? "" : pane.back());
    }
    void ShowLineErrorMark() override { ++lineErrorMarks; }
    void SetTxdVisible(bool visible) override { txdVisible = visible; }
    // What the window's password box would give, and the key files it was asked for.
    std::optional<std::string> password;
    std::vector<std::string> passwordAsked;
    std::optional<std::string> AskPassword(std::string_view keyFile) override {
        passwordAsked.emplace_back(keyFile);
        return password;
    }
    void AppendLogLine(std::string_view line) override { pane.emplace_back(line); }
    void SetWarningVisible(bool visible) override { warningVisible = visible; }
    void AdapterWarning(std::string_view text) override { adapterWarnings.emplace_back(text); }
    void SetProgress(int maximum, int position) override {
        progressMax = maximum;
        progressPos = position;
    }
};

class ConsoleFixture : public testing::Test {
  protected:
    static constexpr auto kPatience = std::chrono::seconds(30);

    void SetUp() override {
        console->clock = [] { return DateTimeText{"1.2.2026", "10:00:00"}; };
        console->hostFacts = [] { return HostFacts{"novak", "dilna-3", 60}; };
    }
    void TearDown() override {
        console.reset();  // FormDestroy: the worker ends before the port goes
        port.reset();
        peer.reset();
        if (station) station->Stop();
    }

    void UseStation() {
        station = std::make_unique<station::Server>(std::make_unique<station::LoopTransport>(line),
                                                    station::ServerOptions{});
        station->Start();
    }
    // The reply text for a text request, or nullopt for no reply.  The reset request is
    // answered as a station would; anything else is not.
    using Rule = std::function<std::optional<std::string>(const std::string& text)>;
    void UsePeer(Rule rule) {
        peer = std::make_unique<FarEnd>(line, [rule](const FarEnd::Request& r) -> Bytes {
            if (IsReset(r.payload)) return ReplyTelegram({0x08}, r.back);
            if (!IsText(r.payload)) return {};
            const auto answer = rule(RequestText(r.payload));
            return answer ? TextReply(*answer, r.back) : Bytes{};
        });
    }
    // The requests the peer took: text requests as their text, the reset request as
    // "<reset>".
    std::vector<std::string> PeerRequests() const {
        std::vector<std::string> taken;
        for (const Bytes& p : peer->Requests()) {
            if (IsReset(p)) taken.emplace_back("<reset>");
            if (IsText(p)) taken.push_back(RequestText(p));
        }
        return taken;
    }

    void Start(const std::vector<std::string>& args) {
        console->settings.portOverride = line->Name();
        console->StartUp(args);
    }

    // Timer2 ticks, without the 200 ms between them, until no job runs, nothing is queued
    // and the last job end has been taken.
    // At least one tick, so that what is already due is shown.
    void RunToIdle() {
        console->Tick();
        if (!TickUntil([this] { return console->RunOver(); }))
            ADD_FAILURE() << "the queue did not run off";
    }

    // Ticks until the predicate holds; false after the deadline.
    template <typename Pred>
    bool TickUntil(Pred pred) {
        return test::TickUntil(*console, pred, kPatience);
    }

    // Types a line into the pane and presses Enter.
    bool Type(const std::string& typed) { return console->KeyInPane(13, typed); }

    std::vector<std::string> Log() { return console->LogLines(0, INT_MAX); }
    int LogSize() { return static_cast<int>(Log().size()); }
    int Count(std::string_view prefix) {
        int n = 0;
        for (const auto& l : Log())
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    bool Contains(std::string_view text) {
        for (const auto& l : Log())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<LoopLine> line = LoopLine::Create(FreshLineName("console-test"));
    std::unique_ptr<station::Server> station;
    std::unique_ptr<FarEnd> peer;
    std::unique_ptr<Tucom> port = std::make_unique<Tucom>();
    RecordingView view;
    std::unique_ptr<Console> console = std::make_unique<Console>(view, *port);
};

}  // namespace kovrin::test
