// The worker and the line language through the real port object and a scripted far end.
// Whole run logs are compared with transcripts/<name>.txt.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/comsettings.h"
#include "engine/messages.h"
#include "engine_fixture.h"
#include "link/messages.h"
#include "link/tucom_access.h"
#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace kovrin::test {
namespace {

using namespace std::chrono_literals;

// Answers every text request with the reply the function gives for its text.
FarEnd::Script Texts(std::function<Bytes(const std::string&)> answer) {
    // RequestText gives an empty string for anything but a text request, so the function then gets
    // "" and in these tests mostly answers with empty Bytes, which leaves the station silent.
    return [answer](const FarEnd::Request& r) { return answer(RequestText(r.payload)); };
}

TEST_F(EngineTest, RequestWithReply) {
    Script(Texts([](const std::string& text) {
        // A request that differs by one character gets no answer, so the reply itself already
        // shows that the text arrived whole. Its blanks and CR LF must be gone from response()
        // below.
        return text == "W7003FC<060705" ? TextReply("*7003FC  \r\n") : Bytes{};
    }));
    RunCommand("W7003FC<060705");
    ExpectTranscript("request_reply");
    ASSERT_EQ(station->Requests().size(), 1u);
    // The payload is 47 F5, the command's 14 characters and a closing 0A: 17 bytes.
    const Bytes want{0x47, 0xF5, 'W', '7', '0', '0', '3', 'F', 'C',
                     '<',  '0',  '6', '0', '7', '0', '5', 0x0A};
    EXPECT_EQ(station->Requests()[0], want);
    EXPECT_EQ(worker->response(), "*7003FC");
    EXPECT_FALSE(worker->warning());
}

TEST_F(EngineTest, EmptyCommandJob) {
    RunCommand("");
    ExpectTranscript("empty_job");
}

// The one case that waits the full 9 x 300 ms.
TEST_F(EngineTest, SilentStation) {
    const auto start = std::chrono::steady_clock::now();
    RunCommand("I");
    const auto took = std::chrono::steady_clock::now() - start;
    ExpectTranscript("silent_station");
    EXPECT_EQ(station->Requests().size(), 9u);
    EXPECT_TRUE(worker->warning());
    EXPECT_GE(took, 2s);  // nine waits of 300 ms, not a shortcut
}

TEST_F(EngineTest, NoiseAndLineErrorsBeforeReplies) {
    Script([this](const FarEnd::Request& r) {
        const std::string text = RequestText(r.payload);
        if (text == "A") return Bytes{0x33} + TextReply("ok");  // one stray byte
        if (text == "B") return Bytes{0x33, 0x44, 0x55} + TextReply("ok");
        if (text == "C") {
            // This byte is sent on its own because it carries a framing error, while the returned
            // bytes go out as good ones. It is the single error that lineErrors() counts below,
            // since the noise before A and B is unexpected but well received.
            line->Send({0x33}, CE_FRAME);
            return TextReply("ok");
        }
        return Bytes{};
    });
    RunCommand("A");
    RunCommand("B");
    RunCommand("C");
    ExpectTranscript("noise");
    EXPECT_TRUE(worker->warning());
    EXPECT_EQ(worker->lineErrors(), 1u);
    // In all three cases the reply follows the noise within the same attempt, so no request may be
    // sent again.
    EXPECT_EQ(worker->repeats(), 0u);
    EXPECT_EQ(port->rxStarts(), 0);
}

TEST_F(EngineTest, NoiseWithoutReply) {
    worker->SetWaitPolls(20);  // the point here is the report, not the waiting
    worker->SetRetries(2);
    // The first request draws two stray bytes and the repeats one each, so the transcript holds
    // reports of both lengths.
    Script([](const FarEnd::Request& r) { return r.index == 0 ? Bytes{0x33, 0x44} : Bytes{0x33}; });
    RunCommand("I");
    ExpectTranscript("noise_without_reply");
}

TEST_F(EngineTest, RejectedReplies) {
    // The return type is written out because a lambda cannot deduce one from "return {}".
    Script(Texts([](const std::string& text) -> Bytes {
        if (text == "neg") return TextReply("E?1");
        if (text == "bang") return TextReply("done!");
        if (text == "ack") return ShortAck() + TextReply("ok");  // 0xE5 here is noise
        // A text reply starts with 07 F5. This one stops after the 07, and the next has F5 in
        // place but 08 before it, so each breaks a different part of that header.
        if (text == "sd1") return ReplyTelegram({0x07});
        if (text == "other") return ReplyTelegram({0x08, 0xF5, 'x'});
        return {};
    }));
    for (const char* command : {"neg", "bang", "ack", "sd1", "other"}) RunCommand(command);
    ExpectTranscript("rejected_replies");
}

TEST_F(EngineTest, ReplyTrimming) {
    Script(Texts([](const std::string& text) -> Bytes {
        if (text == "blanks") return TextReply("a b \r\n\t ");
        if (text == "empty") return ReplyTelegram({0x07, 0xF5});
        if (text == "spaces") return TextReply("   ");
        // As a signed char 0xA9 is -87, so a trim that compared plain chars with 0x20 would cut it
        // off as a blank.
        if (text == "high") return TextReply("ab\xA9");  // kept: only 0x00..0x20 is trimmed
        // The length is needed: built from the literal alone, the view would end at the NUL and
        // send "ab" instead of all five bytes.
        if (text == "nul") return TextReply(std::string_view("ab\0cd", 5));
        return {};
    }));
    for (const char* command : {"blanks", "empty", "spaces", "high", "nul"}) RunCommand(command);
    ExpectTranscript("reply_trimming");
}

TEST_F(EngineTest, ResetRequests) {
    Script([](const FarEnd::Request& r) -> Bytes {
        // The reset is known by its size and first byte, as it is no text request. Its answer is
        // the single byte 08, without the F5 and text of other replies.
        if (r.payload.size() == 10 && r.payload[0] == 0x63) return ReplyTelegram({0x08});
        if (RequestText(r.payload) == "Rpl2") return TextReply("text");
        return {};
    });
    RunCommand("rpl2");
    RunCommand("RPL2");
    RunCommand("Rpl2");  // mixed case: a text request
    RunCommand("~rpl2");
    // The reply to the "~" line is dropped before the next request, which gets its own.
    ASSERT_TRUE(Eventually([&] { return port->rxStarts() == 1; }));
    RunCommand("RPL2");
    Script([](const FarEnd::Request&) { return ShortAck(); });
    RunCommand("rpl2");
    ExpectTranscript("reset_requests");
    const Bytes reset{0x63, 0x0C, 0xA4, 0x01, 0xAC, 0x04, 0x45, 0xB9, 0x05, 0x00};
    const auto requests = station->Requests();
    // Six commands make six requests, so none was repeated, not even the last, which got only the
    // short acknowledgement.
    ASSERT_EQ(requests.size(), 6u);
    for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(requests[i], reset) << i;
    EXPECT_EQ(RequestText(requests[2]), "Rpl2");
}

TEST_F(EngineTest, TildeLinesAreSentOnce) {
    RunCommand("~G:001000");
    EXPECT_EQ(worker->response(), "ok");
    // The job may end before the station has taken the request off the line, so its arrival is
    // polled for.
    ASSERT_TRUE(Eventually([&] { return station->Requests().size() == 1; }));
    EXPECT_EQ(RequestText(station->Requests()[0]), "G:001000");
    ExpectTranscript("tilde");
}

TEST_F(EngineTest, ExpectationsAndResponseAcrossJobs) {
    Script(Texts([](const std::string& text) -> Bytes {
        if (text == "I") return TextReply("KOVRIN ok");
        if (text == "Q") return TextReply("what?");
        return {};
    }));
    // "!" looks for its text anywhere in the last response: "KOVRIN ok" satisfies both "!ok" and
    // "!KOV". "!nope" ends the file, so the second "I" is never sent.
    WriteFile("expect.cmd", {"I", "!ok", "!KOV", "; comment", "", "!nope", "I"});
    WriteFile("first.cmd", {"!ok"});
    RunFile("expect.cmd");
    RunCommand("!ok");     // the previous job's response
    RunFile("first.cmd");  // each file starts with an empty response
    RunCommand("!");       // an empty expectation always fails
    RunCommand("Q");
    RunCommand("; just a comment");  // fails: the response left by Q holds "?"
    ExpectTranscript("expectations");
    // Seven lines of expect.cmd and one of first.cmd; single commands add nothing. The five done
    // are those before "!nope", the comment and the blank line among them.
    EXPECT_EQ(worker->totalLines(), 8);
    EXPECT_EQ(worker->doneLines(), 5);
}

TEST_F(EngineTest, IncludesAndFailureChain) {
    Script(Texts([](const std::string& text) -> Bytes {
        if (text == "bad") return TextReply("no?");
        return TextReply("ok");
    }));
    WriteFile("main.cmd", {"A", "#inc.cmd", "B", "#missing.cmd", "C"});
    // "bad" ends inc.cmd, so "Y" is not run, yet main.cmd goes on with "B".
    WriteFile("inc.cmd", {"X", "bad", "Y"});
    RunFile("main.cmd");
    ExpectTranscript("includes");
    EXPECT_EQ(worker->totalLines(), 8);
    EXPECT_EQ(worker->doneLines(), 6);  // main's five lines and inc's "X"
}

// A script saved by Notepad: UTF-8 behind a byte-order mark, including a file whose name
// and lines are Czech.  The included file is code page 1250, as the loader writes them.
TEST_F(EngineTest, AUtf8ScriptWithAByteOrderMarkIncludesACzechName) {
    Script(Texts([](const std::string& text) -> Bytes { return TextReply("ok " + text); }));
    {
        // Binary mode keeps the CR LF as written. In code page 1250 each of the four letters is
        // one byte, which gives the 6 B expected below.
        std::ofstream out(NativeFileName("dílčí ř.cmd"), std::ios::binary);
        out << CP1250("Žluť") << "\r\n";
    }
    // The 25 B expected below are 3 for the mark, 1 for "#", 15 for the name in UTF-8, 2 for "ň"
    // and a CR LF after each of the two lines.
    WriteFile("main.cmd", {"\xEF\xBB\xBF#dílčí ř.cmd", "ň"});
    RunFile("main.cmd");
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 10u);
    // Each file named as the loader takes it: the mark counted in the size, the name in
    // code page 1250.
    EXPECT_TRUE(lines[1].starts_with("Čte se soubor: main.cmd (25 B, SHA-256 ")) << lines[1];
    EXPECT_TRUE(lines[3].starts_with("Čte se soubor: dílčí ř.cmd (6 B, SHA-256 ")) << lines[3];
    EXPECT_EQ(lines[5], "Odesílá se příkaz: Žluť");
    EXPECT_EQ(lines[6], "Odpověď: ok Žluť");
    EXPECT_EQ(lines[7], "Odesílá se příkaz: ň");
    EXPECT_EQ(lines[8], "Odpověď: ok ň");
    EXPECT_TRUE(lines.back().starts_with("=== Dokončeno: ")) << lines.back();
}

TEST_F(EngineTest, MissingFile) {
    RunFile("missing.cmd");
    ExpectTranscript("missing_file");
}

TEST_F(EngineTest, SelfIncludeStopsAtTheDepthLimit) {
    WriteFile("self.cmd", {"#self.cmd"});
    RunFile("self.cmd");
    ExpectTranscript("self_include");
    // Each level reads the file again and adds its one line: the outermost file and
    // kMaxIncludeDepth nested ones.
    EXPECT_EQ(worker->totalLines(), kMaxIncludeDepth + 1);
}

TEST_F(EngineTest, StopDuringAnInclude) {
    Script(Texts([this](const std::string& text) {
        // The stop is requested before A's reply goes out, so it is already pending when the
        // worker gets that reply.
        if (text == "A") worker->RequestStop();
        return TextReply("ok");
    }));
    WriteFile("main.cmd", {"#inc.cmd", "B"});
    WriteFile("inc.cmd", {"A", "C"});
    RunFile("main.cmd");
    ExpectTranscript("stop_in_include");
}

TEST_F(EngineTest, CountersGrowAcrossJobs) {
    Script(Texts([](const std::string&) { return TextReply("ok"); }));
    WriteFile("a.cmd", {"; one", "", "; three"});
    WriteFile("b.cmd", {"#a.cmd", "I"});
    RunFile("a.cmd");
    RunFile("b.cmd");
    RunCommand("I");
    ExpectTranscript("counters");
    // a.cmd counts 3, b.cmd its own 2 and the 3 of a.cmd once more: 3 + 5 = 8. The single command
    // adds none.
    EXPECT_EQ(worker->totalLines(), 8);
    EXPECT_EQ(worker->doneLines(), 8);
}

TEST_F(EngineTest, RequestLengthLimit) {
    Script(Texts([](const std::string&) { return TextReply("ok"); }));
    // 244 characters and the three framing bytes 47 F5 and 0A make a payload of 247 bytes, the
    // longest accepted; one character more is refused.
    const std::string fits(244, 'A');
    RunCommand(fits);
    ASSERT_EQ(station->Requests().size(), 1u);
    EXPECT_EQ(station->Requests()[0].size(), 247u);
    const std::string longer = std::string(245, 'B');
    RunCommand(longer);
    RunCommand(std::string(5000, 'C'));
    const auto lines = Lines();
    // Four lines for each of three jobs, so the second job's command and error are at 5 and 6, and
    // the third's error at 10.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[5], Utf8(msg::kSendingCommand) + longer);
    EXPECT_EQ(lines[6], Utf8(msg::kOdesliBadParam) + " ");
    EXPECT_EQ(lines[10], Utf8(msg::kOdesliBadParam) + " ");
    // Still the one request from the first job: the longer commands failed before anything reached
    // the line.
    EXPECT_EQ(station->Requests().size(), 1u);
}

TEST_F(EngineTest, S8LinesNeedAStar) {
    Script(Texts([](const std::string& text) -> Bytes {
        // Both this record and the next are 12 characters long, so only the "*" in the answer
        // tells them apart.
        if (text == "S804000000FB") return TextReply("*000000");
        if (text == "S804001000EB") return TextReply("ok");
        return TextReply("fine");
    }));
    RunCommand("S804000000FB");
    RunCommand("S804001000EB");
    RunCommand("S8040000FB");  // shorter than 12: no "*" needed
    RunCommand("S9030000FC");
    RunCommand("S2070123051");  // an S2 line too short for a record is a request
    ExpectTranscript("s8_rule");
}

TEST_F(EngineTest, StartWhileRunningFailsAndLeavesTheJobAlone) {
    // "J" would be answered, so a wrongly started second job would run, and its request would be
    // found by the loop at the end.
    Script(Texts([](const std::string& text) { return text == "J" ? TextReply("ok") : Bytes{}; }));
    worker->StartCommand("I");  // silent: keeps the worker busy for seconds
    ASSERT_TRUE(Eventually([&] { return !worker->Suspended(); }));
    const std::string notSuspended(msg::kNotSuspended);
    EXPECT_EQ(FailureOf([&] { worker->StartFile("x.cmd"); }), notSuspended);
    EXPECT_EQ(FailureOf([&] { worker->StartCommand("J"); }), notSuspended);
    // A refused start must not overwrite the command of the running job.
    EXPECT_EQ(worker->command(), "I");
    worker->RequestStop();
    WaitIdle();
    const auto lines = Lines();
    EXPECT_EQ(lines[lines.size() - 2], Utf8(msg::kStopped) + " ");
    for (const Bytes& request : station->Requests()) EXPECT_EQ(RequestText(request), "I");
}

TEST_F(EngineTest, ClosingWhileAJobRunsEndsTheWorker) {
    WriteFile("long.cmd", {"I", "I", "I"});
    worker->StartFile("long.cmd");
    ASSERT_TRUE(Eventually([&] { return station->Requests().size() >= 2; }));
    // What the window does when it closes.
    const auto start = std::chrono::steady_clock::now();
    // The end is asked for before the stop, so that a worker whose job is cut short finds it
    // already set. WaitFor comes last, as it blocks until the thread is done.
    worker->Terminate();
    worker->RequestStop();
    worker->Resume();
    worker->WaitFor();
    // Left alone, three silent lines of nine 300 ms waits would take about 8 s, so less than 5 s
    // shows that the job was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(worker->finished());
    EXPECT_FALSE(worker->Suspended());
    const auto lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Soubor:long.cmd řádek:0 :Zastaven. ");
    EXPECT_EQ(lines.back(),
              std::string("=== Přerušeno: ") + kFixedDate + " " + kFixedTime + " ===");
    EXPECT_EQ(FailureOf([&] { worker->StartCommand("I"); }), std::string(msg::kNotSuspended));
}

TEST_F(EngineTest, TerminatingAnIdleWorker) {
    RunCommand("");
    worker->Terminate();
    worker->RequestStop();
    // Between jobs the worker is suspended. Without Resume it could not run to its end, and
    // WaitFor would not return.
    worker->Resume();
    worker->WaitFor();
    // Both lines belong to the empty job; ending an idle worker logs nothing.
    EXPECT_EQ(log.Count(), 2);
}

TEST(ComSettings, ParityNamesAndHandshake) {
    // The parity code counts only while the flag is set: here 2 would otherwise read "even".
    EXPECT_EQ(ParityName(false, 2), "none");
    EXPECT_EQ(ParityName(true, 0), "none");
    EXPECT_EQ(ParityName(true, 1), "odd");
    EXPECT_EQ(ParityName(true, 2), "even");
    EXPECT_EQ(ParityName(true, 3), "mark");
    EXPECT_EQ(ParityName(true, 4), "space");
    EXPECT_EQ(ParityName(true, 5), "???");
    Tucom port;
    DCB& dcb = TucomTestAccess::LineSettings(port);
    dcb.BaudRate = 9600;
    // Without this flag the text would say "none" whatever Parity holds.
    dcb.fParity = true;
    dcb.Parity = 2;
    dcb.fOutxCtsFlow = true;
    TucomTestAccess::Timeouts(port).ReadTotalTimeoutConstant = 150;
    EXPECT_EQ(ComSettingsText(port), "9600Bd,even,150ms,CTSflow");
}

}  // namespace
}  // namespace kovrin::test
