// The console core against the real worker and port object on the in-memory line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/messages.h"
#include "console/signature.h"
#include "console/status.h"
#include "console_fixture.h"
#include "engine/messages.h"
#include "link/messages.h"
#include "link/tucom_access.h"
#include "platform/exception.h"
#include "protocol/srecord.h"
#include "support/temp_dir.h"

namespace kovrin::test {
namespace {

using Strings = std::vector<std::string>;

// The message constants are string views, which cannot be joined with + to a string; this makes a
// string of them for building and comparing expected lines.
std::string S(std::string_view v) {
    return std::string(v);
}

// A peer that answers like a station would, and "?" to "BAD...".
std::optional<std::string> Plain(const std::string& text) {
    // No value means no reply. The G: commands of the reset macros run on without one, while
    // SILENT keeps its job waiting, which gives the tests a job that is still running when they
    // act.
    if (text.rfind("G:", 0) == 0 || text == "SILENT") return std::nullopt;
    // A reply that starts with "?" makes the job fail.
    if (text.rfind("BAD", 0) == 0) return "?" + text;
    // Acknowledges a write with "*" and the six address digits after the W: "W7003FC<060705" gives
    // "*7003FC".
    if (text.rfind("W", 0) == 0) return "*" + text.substr(1, 6);
    return "ok " + text;
}

// ---- Start-up ----

TEST_F(ConsoleFixture, StartUpWithDefaults) {
    UseStation();
    Start({});
    Strings log = Log();
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0], S(CP1250("*** Spuštěno: 1.2.2026 10:00:00 ***")));
    EXPECT_EQ(log[1].rfind("CPU: ", 0), 0u);
    EXPECT_EQ(log[2], "COM: 38400Bd,none,290ms,RTSout");
    EXPECT_EQ(log[3], "Port: " + line->Name());
    // Lines of their own after the four above: what ran, for which station, by whom,
    // where and in which time zone.
    const Strings facts(log.begin() + 4, log.end());
    EXPECT_EQ(facts, (Strings{"Verze: Kovrin " KOVRIN_VERSION, "Adresy: stanice 127, zdroj 100",
                              S(CP1250("Operátor: novak")), S(CP1250("Počítač: dilna-3")),
                              S(CP1250("Časový posun: UTC+01:00"))}));
    EXPECT_EQ(console->LogCount(), 9);
    EXPECT_EQ(line->State().BaudRate, 38400u);
    EXPECT_EQ(line->Timeouts().ReadTotalTimeoutConstant, 290u);
    EXPECT_EQ(port->channel(1).source.load(), 100);
    EXPECT_EQ(port->channel(1).station.load(), 127);
    EXPECT_EQ(console->settings.port, "COM1");
    EXPECT_EQ(console->settings.speedItem, 7);
    EXPECT_EQ(console->settings.parityItem, 0);
    EXPECT_TRUE(console->pending().empty());

    console->Display();
    EXPECT_EQ(view.pane, log);
    EXPECT_TRUE(view.events.empty()) << "start-up leaves the form's idle controls";
}

// One clock dates the whole run log: the console's start-up line and each job's first and
// last lines, which the worker writes on its own thread.
TEST_F(ConsoleFixture, TheConsolesClockDatesTheStartUpAndEveryJob) {
    UseStation();
    auto readings = std::make_shared<int>(0);
    console->clock = [readings] {
        ++*readings;
        return DateTimeText{"d" + std::to_string(*readings), "t"};
    };
    Start({});
    ASSERT_TRUE(Type("I000000"));
    RunToIdle();
    EXPECT_EQ(Log().at(0), S(CP1250("*** Spuštěno: d1 t ***")));
    EXPECT_EQ(Count(S(msg::kStart) + "d2 t COM: "), 1);
    EXPECT_EQ(Count(S(msg::kDone) + "d3 t" + S(msg::kEndMark)), 1);
    EXPECT_EQ(*readings, 3);
}

TEST_F(ConsoleFixture, StartUpAppliesTheCommandLine) {
    UseStation();
    console->settings.timeout = "12 ";  // not an integer: 290
    console->settings.rtscts = true;
    Start({"COM2", "b9600", "m2", "D5", "S20", "demo.s24", "I000000"});
    EXPECT_EQ(Log().at(2), "COM: 9600Bd,even,290ms,CTSflow");
    EXPECT_EQ(port->channel(1).station.load(), 5);
    EXPECT_EQ(port->channel(1).source.load(), 20);
    EXPECT_EQ(console->pending(),
              (Queue{QueueEntry::File("demo.s24"), QueueEntry::Request("I000000")}));
    EXPECT_EQ(console->settings.port, "COM2");
}

TEST_F(ConsoleFixture, PortThatCannotBeOpened) {
    console->settings.portOverride = "/nonexistent/kovrin-tty";
    try {
        console->StartUp({"a.s24", "D5", "b.s24"});
        FAIL() << "opening a missing port must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), S(msg::kCannotSelectPort));
    }
    // The D argument's own handler run failed: b.s24 was neither applied nor queued.
    EXPECT_EQ(console->pending(), Queue{QueueEntry::File("a.s24")});
    EXPECT_EQ(LogSize(), 0);
    EXPECT_EQ(console->LogCount(), 0);
    EXPECT_FALSE(port->IsOpen());
    EXPECT_FALSE(port->channel(1).IsOpen());

    // Any settings change retries; the run log names the port that opened.
    console->settings.portOverride = line->Name();
    console->ReopenPort();
    EXPECT_TRUE(port->IsOpen());
    EXPECT_EQ(port->channel(1).station.load(), 5);
    EXPECT_EQ(Log(), (Strings{"Port: " + line->Name(), "Adresy: stanice 5, zdroj 100"}));
    EXPECT_EQ(console->LogCount(), 2);
    console->ReopenPort();  // the same port and addresses again: named once
    EXPECT_EQ(LogSize(), 2);
    console->settings.source = "7";
    console->ReopenPort();  // other addresses: named again
    EXPECT_EQ(Log().back(), "Adresy: stanice 5, zdroj 7");
}

// A USB adapter that holds replies back is told to the front end once per port and timer,
// and shows on the port line while that port is open.
TEST_F(ConsoleFixture, ASlowAdapterIsWarnedAboutOnceAndShownOnThePortLine) {
    const std::string warning = "warning: " + line->Name() +
                                " holds received bytes up to 16 ms (the adapter's latency "
                                "timer); set it to 1 ms";
    line->SetLatencyTimer(16);
    Start({});
    console->ReopenPort();  // a keystroke in an address box: no second warning
    EXPECT_EQ(view.adapterWarnings, Strings{warning});
    ASSERT_EQ(console->SlowAdapterMs(), 16);
    EXPECT_EQ(PortLineText("COM5", "", "", console->SlowAdapterMs()),
              S(CP1250("COM5 – adaptér zdrží příjem až o 16 ms, nastavte 1 ms")));

    line->SetLatencyTimer(1);  // set right in the driver: nothing more to say
    console->ReopenPort();
    EXPECT_EQ(console->SlowAdapterMs(), std::nullopt);
    line->SetLatencyTimer(16);
    console->ReopenPort();
    EXPECT_EQ(view.adapterWarnings, (Strings{warning, warning}));
}

// The live list waits for each address as long as the adapter's latency timer may hold
// the answer back: the timer the driver reports, a millisecond where there is none.
TEST_F(ConsoleFixture, TheLiveListWaitsForTheAdaptersLatencyTimer) {
    Start({});
    const auto waitPerAddress = [&](std::optional<int> timer) {
        line->SetLatencyTimer(timer);
        console->ReopenPort();
        console->StartScan();
        EXPECT_TRUE(TickUntil([&] { return !console->ScanRunning(); }));
        return console->ScanReports().back().wait;
    };
    const auto board = waitPerAddress(std::nullopt);
    EXPECT_EQ(waitPerAddress(0), board);
    EXPECT_EQ(waitPerAddress(1), board);
    EXPECT_EQ(waitPerAddress(9), board + std::chrono::milliseconds(8));
}

TEST_F(ConsoleFixture, WarningWorthySystemSetsTheWarning) {
    UseStation();
    // Must be replaced before Start, because start-up reads it for the CPU line.
    console->systemInfo = [] {
        SystemInfo info;
        info.processorType = 486;
        info.platformId = 1;
        return info;
    };
    Start({});
    EXPECT_EQ(Log().at(1).rfind("CPU: 486(!) OS: Windows 95/98 ", 0), 0u);
    console->Display();
    EXPECT_TRUE(view.warningVisible);
    // The view keeps the last state it was given, so another Display is needed before the flag can
    // be seen to drop.
    console->ClearWarning();
    console->Display();
    EXPECT_FALSE(view.warningVisible);
}

// ---- Dispatcher ----

TEST_F(ConsoleFixture, QueuedFilesRunInOrderWithTheControlsBusyUntilBothEnd) {
    UseStation();
    TempDir dir;
    WriteFile(dir / "a.cmd", "I000001\r\n");
    WriteFile(dir / "b.cmd", "; comment\r\nI000002\r\n");
    Start({dir / "a.cmd", dir / "b.cmd"});
    RunToIdle();

    EXPECT_EQ(view.events, (Strings{"busy", "busy", "idle-job+file"}));
    EXPECT_EQ(console->RememberedFile(), dir / "b.cmd") << "a queued file can be repeated";
    Strings log = Log();
    auto at = [&](std::string_view text) {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    int first = at("I000001"), second = at("I000002");
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(Count(msg::kStart), 2);
    EXPECT_EQ(Count(msg::kDone), 2);
    EXPECT_EQ(view.pane, log);
    EXPECT_EQ(console->ShownLines(), console->LogCount());
    EXPECT_EQ(view.progressMax, 3);
    EXPECT_EQ(view.progressPos, 3);
    EXPECT_FALSE(view.txdVisible);
    EXPECT_EQ(view.started, (Strings{dir / "a.cmd", dir / "b.cmd"}));
    EXPECT_EQ(view.ended, (Strings{"ok", "ok"}));
    for (const std::string& last : view.paneAtEnd)
        EXPECT_EQ(last.rfind(msg::kDone, 0), 0u) << "told after the job's last line: " << last;
    EXPECT_EQ(console->Status().failures, 0);
    EXPECT_FALSE(console->Status().failureHeld);
    EXPECT_EQ(console->LogCount(), int(log.size()));
    EXPECT_TRUE(console->RunOver());
}

// The read-back setting reaches the worker with each job, as the settings hold it then.
TEST_F(ConsoleFixture, ReadBackFollowsTheSettingsJobByJob) {
    UseStation();
    TempDir dir;
    const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04};
    WriteFile(dir / "image.s24",
              FormatS2Record(0x000100, data) + "\r\n" + FormatS2Record(0x000300, data) + "\r\n");
    Start({});
    console->settings.readBack = true;
    console->settings.readMax = 3;
    console->LoadFile(dir / "image.s24");
    RunToIdle();
    EXPECT_EQ(Count(S(msg::kReadBackMatch) + "8 B"), 1);
    EXPECT_EQ(console->LastJobSettings().readBack.readMax, 3);

    console->settings.readBack = false;
    console->Repeat();
    RunToIdle();
    EXPECT_EQ(Count(S(msg::kReadBackStart)), 1) << "off for the second job";
    EXPECT_EQ(Count(S(msg::kDone)), 2);
}

TEST_F(ConsoleFixture, AFailedJobDropsTheRest) {
    UsePeer(Plain);
    Start({"BAD1", "I000000", "I000001"});
    RunToIdle();
    EXPECT_EQ(view.events, (Strings{"busy", "idle-job"}));
    EXPECT_EQ(PeerRequests(), Strings{"BAD1"});
    EXPECT_EQ(Count(msg::kAborted), 1);
    EXPECT_EQ(Count(msg::kStart), 1);
    EXPECT_FALSE(console->Status().failureHeld);
    EXPECT_TRUE(console->pending().empty());
    EXPECT_EQ(view.started, Strings{""});
    EXPECT_EQ(view.ended, Strings{"failed: " + S(msg::kNegativeReply) + " "});
    EXPECT_EQ(view.paneAtEnd.back().rfind(msg::kAborted, 0), 0u) << view.paneAtEnd.back();
    EXPECT_EQ(console->Status().failures, 1) << "the failed job, counted once";

    // A last job that fails keeps its failure after its end was taken: counted once too.
    ASSERT_TRUE(Type("BAD2"));
    RunToIdle();
    EXPECT_TRUE(console->RunOver());
    EXPECT_EQ(console->Status().failures, 2);
    EXPECT_TRUE(console->Status().failureHeld);
    EXPECT_TRUE(console->RunOver()) << "its end was taken";
    EXPECT_TRUE(console->pending().empty());

    // A line typed after a failed job has ended but before a tick has taken that end: the
    // failed job still counts, once.
    ASSERT_TRUE(Type("BAD3"));
    ASSERT_TRUE(console->WaitForJobEnd(kPatience));
    ASSERT_TRUE(Type("I000000"));
    RunToIdle();
    EXPECT_EQ(Count(msg::kAborted), 3);
    EXPECT_EQ(console->Status().failures, 3);
    const std::string negative = "failed: " + S(msg::kNegativeReply) + " ";
    EXPECT_EQ(view.ended, (Strings{negative, negative, negative, "ok"})) << "each end told once";
}

TEST_F(ConsoleFixture, RejectedEntryIsLoggedAtOnceAndDropsTheQueue) {
    UseStation();
    Start({"@abc", "x.cmd"});
    console->Tick();
    EXPECT_EQ(Log().back(), S(msg::kUnknownCommand) + "@abc");
    EXPECT_EQ(view.pane.back(), Log().back()) << "shown in the same tick";
    EXPECT_TRUE(console->pending().empty());
    EXPECT_EQ(view.events, (Strings{"busy", "idle-rejected"}));
    EXPECT_EQ(view.ended, Strings{"failed: " + S(msg::kUnknownCommand) + "@abc"});
    EXPECT_EQ(Count(msg::kStart), 0);
    EXPECT_FALSE(console->JobRunning());
    EXPECT_EQ(console->Status().failures, 1);
    EXPECT_TRUE(console->RunOver());
}

// An entry with a dot is normally a file, so this shows that the leading "@" is looked at first.
TEST_F(ConsoleFixture, AtEntryWithADotIsRejected) {
    UsePeer(Plain);
    Start({"@x.s24"});
    RunToIdle();
    EXPECT_EQ(Log().back(), S(msg::kUnknownCommand) + "@x.s24");
    EXPECT_EQ(Count(msg::kStart), 0);
}

TEST_F(ConsoleFixture, DotEntryIsAFileEntry) {
    UsePeer(Plain);
    Start({".s24"});
    RunToIdle();
    EXPECT_TRUE(PeerRequests().empty()) << "loaded, not sent";
    EXPECT_TRUE(Contains(S(msg::kFile) + ".s24" + S(msg::kFileLine)));
}

TEST_F(ConsoleFixture, EmptyArgumentIsAnEmptyCommandJob) {
    UsePeer(Plain);
    Start({""});
    RunToIdle();
    Strings log = Log();
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[9].rfind(msg::kStart, 0), 0u);
    EXPECT_EQ(log[10].rfind(msg::kDone, 0), 0u);
    EXPECT_TRUE(PeerRequests().empty());
}

// ---- Reset macros ----

struct MacroCase {
    // One typed line with what it must cause on the wire and in the log. `sent` and `jobs` can
    // differ, because an entry of a macro may run as a job without sending a request.
    const char* name;
    std::string typed;
    std::string writeReply;  // the peer's answer to W...
    Strings sent;
    int jobs;
    bool failed;
};

// ConsoleFixture is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class ConsoleMacros : public ConsoleFixture, public testing::WithParamInterface<MacroCase> {};

TEST_P(ConsoleMacros, RunTheirEntries) {
    const MacroCase& c = GetParam();
    UsePeer([&](const std::string& text) -> std::optional<std::string> {
        if (text.rfind("W", 0) == 0) return c.writeReply;
        return Plain(text);
    });
    Start({});
    ASSERT_TRUE(Type(c.typed));
    RunToIdle();
    EXPECT_EQ(PeerRequests(), c.sent);
    EXPECT_EQ(Count(msg::kStart), c.jobs);
    EXPECT_EQ(Count(msg::kAborted), c.failed ? 1 : 0);
    EXPECT_EQ(view.events.front(), "busy-ro");
    EXPECT_EQ(view.events.back(), "idle-job");
    EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "idle-job"), 1);
}

// "reset wd" makes four jobs but three requests: the entry after the write checks its reply for
// "*" and sends nothing. With the reply "ok" that check fails as the second job, so one request
// went out and two jobs started. A name that differs in case or has a trailing blank is no macro
// and goes out as an ordinary command.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleMacros,
    testing::Values(
        MacroCase{"reset", "reset", "", {"G:FF0000", "I000000"}, 2, false},
        MacroCase{
            "reset_wd", "reset wd", "*7003FC", {"W7003FC<060705", "G:7003FC", "I000000"}, 4, false},
        MacroCase{"reset_pl2", "reset pl2", "", {"<reset>", "I000000"}, 3, false},
        // The first entry's reply lacks "*": the expectation fails and drops the last two.
        MacroCase{"reset_wd_no_star", "reset wd", "ok", {"W7003FC<060705"}, 2, true},
        MacroCase{"case_matters", "Reset", "", {"Reset"}, 1, false},
        MacroCase{"whole_line_only", "reset ", "", {"reset "}, 1, false}),
    [](const testing::TestParamInfo<MacroCase>& p) { return std::string(p.param.name); });

// A macro typed after a failed job met the old failure text: its entries were dropped and
// nothing would ever return the controls to idle.  The macro now runs.
TEST_F(ConsoleFixture, MacroAfterAFailedJobRunsAndEndsIdle) {
    UsePeer(Plain);
    Start({});
    ASSERT_TRUE(Type("BAD1"));
    RunToIdle();
    ASSERT_EQ(Count(msg::kAborted), 1);
    ASSERT_TRUE(console->Status().failureHeld) << "the failure outlives its job";

    ASSERT_TRUE(Type("reset"));
    RunToIdle();
    EXPECT_EQ(PeerRequests(), (Strings{"BAD1", "G:FF0000", "I000000"}));
    EXPECT_EQ(view.events, (Strings{"busy-ro", "idle-job", "busy-ro", "busy", "busy", "idle-job"}));
    EXPECT_FALSE(console->JobRunning());
}

// ---- The pane's keys ----

TEST_F(ConsoleFixture, PaneKeys) {
    UsePeer(Plain);
    Start({});
    EXPECT_FALSE(console->KeyInPane('a', "I000000")) << "ordinary keys reach the pane";
    EXPECT_FALSE(Type("")) << "Enter on an empty line just breaks it";
    EXPECT_TRUE(view.events.empty());

    EXPECT_TRUE(console->KeyInPane(10, "I000000")) << "line feed works like Enter";
    EXPECT_EQ(view.events, Strings{"busy-ro"});
    RunToIdle();
    EXPECT_EQ(PeerRequests(), Strings{"I000000"});
    EXPECT_EQ(view.events.back(), "idle-job");
}

TEST_F(ConsoleFixture, DuringAJobKeysAreSwallowedAndEscStops) {
    UsePeer(Plain);
    Start({});
    ASSERT_TRUE(Type("SILENT"));  // never answered: the job waits and repeats
    ASSERT_TRUE(console->JobRunning());
    EXPECT_TRUE(console->KeyInPane('a', "x"));
    EXPECT_TRUE(Type("I000000"));
    EXPECT_TRUE(console->JobRunning()) << "keys other than Esc do not stop it";
    EXPECT_TRUE(console->KeyInPane(27, "SILENT"));
    RunToIdle();
    EXPECT_EQ(view.ended, Strings{"failed: " + S(msg::kStopped) + " "});
    EXPECT_TRUE(Contains(msg::kStopped));
    EXPECT_EQ(Count(msg::kStart), 1) << "Enter during the job started nothing";
    for (const auto& r : PeerRequests()) EXPECT_EQ(r, "SILENT");
}

TEST_F(ConsoleFixture, HashLineStartsAFileJobOnAtMost200Characters) {
    UsePeer(Plain);
    TempDir dir;
    std::string name = dir / "";
    name += std::string(250 - name.size(), 'f');
    std::string first200 = name.substr(0, 200);
    WriteFile(first200, "I000000\r\n");
    Start({});
    ASSERT_TRUE(Type("#" + name));
    RunToIdle();
    EXPECT_EQ(console->RememberedFile(), first200);
    EXPECT_EQ(Count(msg::kDone), 1);
    EXPECT_EQ(view.events, (Strings{"busy-ro", "busy-ro", "idle-job+file"}));

    console->Repeat();
    RunToIdle();
    EXPECT_EQ(PeerRequests(), (Strings{"I000000", "I000000"}));

    // After a cancelled file dialog nothing is remembered: Opakovat hides and starts nothing.
    console->ForgetFile();
    console->Repeat();
    EXPECT_EQ(view.events.back(), "hide-opakovat");
    EXPECT_FALSE(console->JobRunning());
}

TEST_F(ConsoleFixture, HashAloneIsAnEmptyFileName) {
    UsePeer(Plain);
    Start({});
    ASSERT_TRUE(Type("#"));
    RunToIdle();
    // An empty remembered name counts as none, so the run ends in "idle-job" without "+file".
    EXPECT_EQ(console->RememberedFile(), "");
    EXPECT_EQ(view.events.back(), "idle-job");
    EXPECT_EQ(Count(msg::kDone), 1) << "an empty name makes an empty job";
}

// A stop request made while nothing runs must not linger, or it would end the next job. The
// command typed afterwards therefore has to finish normally.
TEST_F(ConsoleFixture, StopWhileIdleChangesNothing) {
    UsePeer(Plain);
    Start({});
    console->Stop();
    console->Tick();
    EXPECT_TRUE(view.events.empty());
    ASSERT_TRUE(Type("I000000"));
    RunToIdle();
    EXPECT_EQ(Count(msg::kDone), 1);
    EXPECT_FALSE(Contains(msg::kStopped));
}

// ---- The windows' operator and signing key ----

TEST_F(ConsoleFixture, TheOperatorSetInAWindowIsLoggedAndSignsTheSavedLog) {
    UsePeer(Plain);
    Start({});
    EXPECT_EQ(console->OperatorShown(), "novak");  // the login name
    console->SetOperator("Jan");
    EXPECT_EQ(Log().back(), S(CP1250("Operátor: Jan")));
    const int lines = LogSize();
    console->SetOperator("Jan");  // no change: no line
    EXPECT_EQ(LogSize(), lines);

    TempDir dir;
    // An encrypted key (made at a low cost) asks the window for its password; cancelled,
    // nothing is written.
    const KeyPairFiles keys = MakeKeyPair(dir / "keys", "secret", {524288, 16777216});
    console->SetSignKeyFile(keys.secretKey);
    EXPECT_THROW(console->SaveLog(dir / "log.txt"), Exception);
    EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));
    view.password = "secret";
    console->SaveLog(dir / "log.txt");
    EXPECT_EQ(view.passwordAsked, (Strings{keys.secretKey, keys.secretKey}));
    const DetachedVerdict verdict = VerifyDetached(dir / "log.txt", LoadPublicKey(keys.publicKey));
    EXPECT_EQ(verdict.result, DetachedVerdict::Result::Good);
    EXPECT_NE(verdict.trustedComment.find("\toperator:Jan\t"), std::string::npos);
    // The key read once serves the next saves; no key file: no signature.
    console->SaveLog(dir / "again.txt");
    EXPECT_EQ(view.passwordAsked.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(dir / "again.txt.minisig"));
    console->SetSignKeyFile({});
    console->SaveLog(dir / "plain.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "plain.txt.minisig"));
}

// ---- Display ----

TEST_F(ConsoleFixture, ManyLinesInOneTickArriveInOrder) {
    UseStation();
    Start({});
    for (int i = 0; i < 20; ++i) console->AddLine("line " + std::to_string(i));
    console->Display();
    ASSERT_EQ(view.pane.size(), 29u);
    EXPECT_EQ(view.pane[9], "line 0");
    EXPECT_EQ(view.pane.back(), "line 19");
    EXPECT_EQ(console->ShownLines(), 29);
}

TEST_F(ConsoleFixture, LineErrorMark) {
    UseStation();
    Start({});
    console->Display();
    EXPECT_EQ(view.lineErrorMarks, 0);
    // Sets the port's error colour directly, since the in-memory line gives no simple way to cause
    // a line error. Display turns red into one call to the view; after clearing, the count must
    // stay at 1.
    TucomTestAccess::ErrColour(*port) = kRed;
    console->Display();
    EXPECT_EQ(view.lineErrorMarks, 1);
    console->ClearLineError();
    EXPECT_EQ(port->errColour(), kGrey);
    console->Display();
    EXPECT_EQ(view.lineErrorMarks, 1);
}

// ---- Saving ----

TEST_F(ConsoleFixture, SavingTheLog) {
    UsePeer(Plain);
    EXPECT_EQ(console->CheckSave(), Console::SaveCheck::Empty);
    Start({});
    ASSERT_TRUE(Type("SILENT"));
    EXPECT_EQ(console->CheckSave(), Console::SaveCheck::Busy);
    console->Stop();
    RunToIdle();
    ASSERT_EQ(console->CheckSave(), Console::SaveCheck::Ready);

    TempDir dir;
    const int lines = LogSize();
    console->SaveLog(dir / "protokol.txt");
    EXPECT_EQ(LogSize(), lines);
    EXPECT_EQ(console->LogCount(), lines);
    EXPECT_EQ(VerifySigned(dir / "protokol.txt"), Verdict::Good);
    EXPECT_THROW(console->SaveLog(dir / "no/such/dir.txt"), Exception);
    EXPECT_EQ(LogSize(), lines);
}

// ---- Closing ----

TEST_F(ConsoleFixture, ClosingDuringAJobReturns) {
    UsePeer(Plain);
    Start({});
    // This job would go on waiting by itself, so the destructor has to stop it and wait for the
    // worker. A fault here shows as a test that hangs.
    ASSERT_TRUE(Type("SILENT"));
    ASSERT_TRUE(console->JobRunning());
    console.reset();  // FormDestroy: must come back once the job has stopped
}

}  // namespace
}  // namespace kovrin::test
