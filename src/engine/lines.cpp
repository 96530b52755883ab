// The line language: files of lines, line kinds, text and reset requests, and the attempt
// loop that requests and blocks share.
//
// Application payloads handed to odesli (function code first):
//   text request    47 | F5 | text bytes | 0A             accepted reply: 07 F5 text...
//   reset request   63 | 0C | A4 01 AC 04 45 B9 05 00     accepted reply: 08 or 00 (SD1),
//                                                         or the short acknowledgement E5
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/filefacts.h"
#include "engine/filekind.h"
#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/thdo.h"
#include "link/trace.h"
#include "link/ucom.h"
#include "platform/exception.h"
#include "platform/filename.h"
#include "platform/linefile.h"
#include "platform/text.h"
#include "protocol/intelhex.h"
#include "protocol/payload.h"
#include "protocol/srecord.h"
#include "protocol/telegram.h"

namespace kovrin {

namespace {

using reply::Fail;
using reply::FailTelegram;

constexpr std::size_t kMaxLineArgument = 200;  // characters 2..201 of "!", "#" and "~" lines

// Bytes on the line of a telegram carrying a payload of n bytes: the fixed-length telegram
// for one byte, else the variable-length one (head 68 LE LE 68, DA, SA, payload, FCS, 16).
constexpr int TelegramBytes(int payload) {
    return payload == 1 ? 6 : payload + 8;
}
// A block's reply: 07 F5 and "*" with six digits, framed.
constexpr int kShortReplyBytes = TelegramBytes(9);

// A request at least this long on the wire tells, by when its answer begins, whether the
// line keeps wire time: longer than a loaded machine takes to pass an instant line's answer
// on, and shorter than a block at 38400 Bd with four bytes in it (9 ms).
constexpr std::chrono::milliseconds kJudgeableWire{5};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The address that the answer to a text request names: "*" and the start address of an
// S7, S8 or S9 record, or the address of a write command ("Waaaaaa<...").
std::optional<std::uint32_t> NamedByAnswer(std::string_view text) {
    std::size_t digits = 0;
    std::size_t from = 0;
    if (text.size() >= 2 && text[0] == 'S' && text[1] >= '7' && text[1] <= '9') {
        digits = static_cast<std::size_t>(8 - (text[1] - '7') * 2);  // S7 8, S8 6, S9 4
        from = 4;
    } else if (text.size() >= 8 && text[0] == 'W' && text[7] == '<') {
        digits = 6;
        from = 1;
    } else {
        return std::nullopt;
    }
    if (text.size() < from + digits) return std::nullopt;
    std::uint32_t address = 0;
    for (std::size_t k = from; k < from + digits; ++k) {
        const int digit = HexValue(text[k]);
        if (digit < 0) return std::nullopt;
        address = address << 4 | static_cast<std::uint32_t>(digit);
    }
    return address & 0xFFFFFF;
}

}  // namespace

void ThDo::RunFile(const std::string& name) {
    response_.clear();
    std::size_t i = 0;
    const FileEntry entry = ReadFileEntry(name);
    // The kind of the file being run, for its lines; an include has its own.
    struct Kind {
        bool& image;
        bool outer;
        Kind(bool& flag, bool now) : image(flag), outer(flag) { image = now; }
        ~Kind() { image = outer; }
    } kind(inImage_, entry.kind == FileKind::SRecordImage);
    try {
        if (entry.kind == FileKind::RawBinary) {
            RunBinary(entry, i);
            return;
        }
        // Streamed: an image file may be far larger than what one line needs.  The
        // counting pass, and a pipe that has nothing yet, give way to a stop.
        // The counting pass also gathers what the run log tells of the file.
        DataRanges data;
        if (entry.kind == FileKind::IntelHex || entry.kind == FileKind::ByContent)
            data.ExpectIntelHex(entry.kind == FileKind::IntelHex);
        const bool image = inImage_;
        LineFile file(
            name,
            [this] {
                if (stopRequested_.load()) Fail(msg::kStopped);
            },
            [&data, image](std::string_view line) { data.AddLine(line, image); });
        AddLog(FileFactsLine(FileNameText(name), file.Size(), file.Sha256Hex()));
        AddLog(DataLine(data));
        // A faulty file runs no line at all.
        if (const auto& fault = file.Fault()) {
            i = fault->line;
            Fail(fault->message);
        }
        totalLines_.fetch_add(static_cast<std::int32_t>(file.Count()));
        // An Intel HEX image's lines are its records; a file of no known extension is one
        // when its first line that is not empty is a record.
        std::optional<IntelHexImage> hex;
        if (entry.kind == FileKind::IntelHex) hex.emplace();
        bool known = entry.kind != FileKind::ByContent;
        std::string line;
        for (; i < file.Count() && !nestingFailed_; ++i) {
            if (stopRequested_.load()) Fail(msg::kStopped);
            if (!file.Next(line)) Fail(msg::kFileChanged);  // shrank since it was counted
            if (!known && !line.empty()) {
                known = true;
                if (IsIntelHexRecord(line)) hex.emplace();
            }
            if (hex)
                DoIntelHexLine(*hex, line);
            else
                DoLine(line);
            doneLines_.fetch_add(1);
        }
        if (i == file.Count()) {
            file.CheckRest();
            if (hex) hex->Finish();
        }
    } catch (...) {
        warning_.store(true);
        failureFile_ = name;
        failure_ = std::string(msg::kFile) + FileNameText(name) + std::string(msg::kFileLine) +
                   std::to_string(i) + std::string(msg::kFileMessage) +
                   reply::CurrentFailureText() + " " + failure_;
    }
}

void ThDo::DoLine(const std::string& line) {
    if (line.empty()) return;
    const std::string_view rest = std::string_view(line).substr(1, kMaxLineArgument);
    switch (line[0]) {
        case '!':
            if (response_.find(rest) == std::string::npos || rest.empty())
                Fail(std::string(msg::kWrongReply) + reply::LogText(response_));
            return;
        case '#':
            // The script's text is code page 1250, and so is the name it gives.
            RunInclude(FileNameFromText(rest));
            return;
        case ';':
            return;
        case '~':
            SendRequest(line, rest, /*noReply=*/true);
            return;
        default:
            break;
    }
    if (inImage_ && line.size() >= 2 && (line[0] == 'S' || line[0] == 's') &&
        std::isdigit(static_cast<unsigned char>(line[1]))) {
        // In an image every S-record line is a record: a bad one fails the file instead of
        // going out as a request, whatever its case or length.
        std::string record = line;
        record[0] = 'S';
        if (record[1] == '2') {
            DoS2Record(record);
            return;
        }
        CheckSRecord(record);
        SendRequest(record, record, /*noReply=*/false);
        return;
    }
    if (line.size() >= 12 && line[0] == 'S' && line[1] == '2') {
        DoS2Record(line);
        return;
    }
    SendRequest(line, line, /*noReply=*/false);
}

void ThDo::RunInclude(const std::string& name) {
    // A file that includes itself ends here instead of in a stack overflow.
    if (includeDepth_ >= kMaxIncludeDepth) {
        nestingFailed_ = true;
        Fail(msg::kTooDeep);
    }
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(includeDepth_);
    RunFile(name);
}

void ThDo::SendRequest(const std::string& line, std::string_view text, bool noReply) {
    // The pending window's block goes ahead of anything else the station is told, so that
    // an image's closing record follows its data.
    FlushWindow();
    VerifySent();

    int count;
    const bool resetRequest = text == "rpl2" || text == "RPL2";
    if (resetRequest) {
        // The protocol's reset request whole: function code, service byte, payload.
        constexpr auto& reset = payload::kResetRequest;
        request_.functionCode = reset[0];
        request_.serviceByte = reset[1];
        std::memcpy(request_.payload, reset + 2, sizeof reset - 2);
        count = static_cast<int>(sizeof reset);
    } else {
        request_.functionCode = reply::kTextFunction;
        request_.serviceByte = reply::kTextService;
        if (text.size() + 3 <= kMaxPayload) {
            std::memcpy(request_.payload, text.data(), text.size());
            request_.payload[text.size()] = 0x0A;
            count = static_cast<int>(text.size()) + 3;
        } else {
            // Too long for a telegram: odesli refuses it in the first attempt.  Nothing is
            // copied, so nothing is written past the buffer.
            count = static_cast<int>(kMaxPayload) + 1;
        }
    }
    response_.clear();
    AddLog(std::string(msg::kSendingCommand) + QuoteLine(line));

    std::uint8_t answer[reply::kBufferSize];
    const auto named = resetRequest ? std::nullopt : NamedByAnswer(text);
    int n = Attempts(count, msg::kRepeatingCommand, QuoteLine(line), answer, noReply,
                     named ? ReplyLedger::Target::Naming(*named) : ReplyLedger::Target::Text(),
                     /*shortAck=*/resetRequest);
    if (noReply) {
        response_ = msg::kOk;
        return;
    }
    n = reply::Trim(answer, n);
    if (request_.serviceByte == reply::kTextService) {
        // An empty text is accepted: 07 F5 alone gives an empty response.
        reply::TakeText(answer, n, 2, response_);
    } else {
        const bool ack = n == -1 || (n == 1 && (answer[0] == 0x08 || answer[0] == 0x00));
        if (!ack) FailTelegram(answer[0]);
        response_ = msg::kOk;
    }
    AddLog(std::string(msg::kReply) + reply::LogText(response_));
    if (reply::IsNegative(response_)) Fail(msg::kNegativeReply);
    if (line.size() >= 12 && line[0] == 'S' && line[1] == '8' &&
        response_.find('*') == std::string::npos)
        Fail(std::string(msg::kWrongS8Reply) + reply::LogText(response_));
}

// Replies matched to requests: the ledger (replyledger.h) keeps what is owed and judges
// what arrives.  Before a request's first attempt the replies it must not be confused with
// are awaited and dropped (SettleLine).  Each attempt waits until the station's own time
// has passed after the request left the line; a reply that names another block meanwhile
// is dropped and the wait goes on.  A request answered at its first attempt owes nothing:
// a clean line pays nothing.
int ThDo::Attempts(int count, std::string_view repeatPrefix, std::string_view repeatRest,
                   std::uint8_t* reply, bool noReply, ReplyLedger::Target target, bool shortAck) {
    using Clock = std::chrono::steady_clock;
    SettleLine(target);
    // What the line brings from here to a failure, for its diagnosis.
    const LineCensus before = port_.Census();
    const auto character = CharacterTime(port_.lineSettings());
    const auto requestWire = character * TelegramBytes(count);
    const auto replyWire = character * kShortReplyBytes;
    auto wait = AttemptWait();
    for (int attempt = 1; attempt <= retries_; ++attempt) {
        if (stopRequested_.load()) Fail(msg::kStopped);
        if (attempt > 1) {
            repeats_.fetch_add(1, std::memory_order_relaxed);
            warning_.store(true);
            std::string repeat(repeatPrefix);
            repeat += repeatRest;
            AddLog(repeat);
            if (TelegramTrace* t = port_.trace()) t->Repeat(attempt, retries_);
        }
        const auto start = Clock::now();
        port_.odesli(1, RequestBytes(), count);
        // The write may return once the driver has the bytes or once they are out: the
        // request has left the line at the later of that and its wire time after the start.
        const auto sent = std::max(start + requestWire, Clock::now());
        // No answer can begin before the request's last character is on its way.
        const auto earliest = start + requestWire - character;
        if (noReply) {
            ledger_.Unanswered(target, sent, port_.closings(), /*quiet=*/true);
            return 0;
        }
        // The time-out is the station's own time: a short reply's wire time comes on top.
        // A rig that sets no wait at all takes only what has already come.
        Arrival arrival{target, earliest, attempt, shortAck};
        const int n = waitPolls_ > 0 ? WaitForReply(arrival, reply, sent, wait + replyWire)
                                     : WaitForReply(arrival, reply, Clock::now(), {});
        // A short acknowledgement where none answers counted as noise, also when nothing
        // else came: its start byte is no reply's.
        if (n == 0) port_.AddRxStarts(arrival.noise);
        if (n == 0 && arrival.early) ledger_.LineIsInstant();
        const bool noisy = PostWaitReport();
        if (n != 0) {
            ledger_.Answered(target, ReplyLedger::NamedAddress(reply, n), sent, Clock::now(),
                             port_.closings(), arrival.began, earliest,
                             requestWire >= kJudgeableWire);
            return n;
        }
        if (TelegramTrace* t = port_.trace()) t->EmptyWait(Clock::now() - sent);
        ledger_.Unanswered(target, sent, port_.closings(), /*quiet=*/false);
        warning_.store(true);
        if (noisy) unrecognised_.fetch_add(1, std::memory_order_relaxed);
        AddLog(noisy ? msg::kUnrecognised : msg::kNoReply);
        // A port that came back: the request goes again as a first attempt, the wait as the
        // new connection allows.
        if (AwaitPort()) {
            attempt = 0;
            wait = AttemptWait();
            SettleLine(target);
        }
    }
    FailedWait failed;
    failed.census = CensusSince(before, port_.Census());
    failed.deviceFailure = port_.LastDeviceFailure();
    failed.station = port_.channel(1).station.load();
    failed.source = port_.channel(1).source.load();
    failed.attempts = retries_;
    failedWait_ = std::move(failed);
    Fail(msg::kStationSilent);
}

int ThDo::WaitForReply(Arrival& arrival, std::uint8_t* reply,
                       std::chrono::steady_clock::time_point sent,
                       std::chrono::steady_clock::duration stationTime) {
    using Clock = std::chrono::steady_clock;
    auto deadline = sent + stationTime;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        int polls = static_cast<int>(std::max<std::int64_t>(left.count(), 0) + 9) / 10;
        port_.prijmi(1, reply, polls, &arrival.began);
        if (polls == 0) return 0;
        // 0xE5 is one byte: any burst of noise holds it.  It answers only a request that
        // expects the short acknowledgement; elsewhere it is noise and the wait goes on.
        if (polls == -1 && !arrival.shortAck) {
            ++arrival.noise;
            continue;
        }
        const auto verdict = ledger_.Judge(arrival.target, ReplyLedger::NamedAddress(reply, polls),
                                           arrival.began, arrival.earliest, arrival.attempt);
        if (verdict == ReplyLedger::Verdict::Answer) return polls;
        if (verdict == ReplyLedger::Verdict::Early) arrival.early = true;
        // The station has just answered an earlier attempt: it works through the requests
        // that waited in the line, and this one comes after it.  Its own time starts now.
        if (DiscardReply(reply, polls, verdict == ReplyLedger::Verdict::Unconfirmed))
            deadline = std::max(deadline, Clock::now() + stationTime);
    }
}

void ThDo::SettleLine(ReplyLedger::Target next) {
    using Clock = std::chrono::steady_clock;
    std::uint8_t reply[reply::kBufferSize];
    // A line that never falls quiet (a station that babbles) holds a request back this long
    // at most.
    const auto quietLimit = Clock::now() + 10 * ledger_.OwedFor();
    while (!stopRequested_.load()) {
        const auto deadline = ledger_.NextWait(next, Clock::now(), port_.closings(), quietLimit);
        if (!deadline) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        // Waits of at most 50 ms, so that a stop is not held up.
        int polls = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 50) + 9) / 10;
        port_.prijmi(1, reply, polls);
        if (polls != 0) DiscardReply(reply, polls);
    }
    // A stop leaves what is still owed to the next request, whose wait is bounded by the
    // same deadlines (long past by then, most likely).
    for (;;) {
        int polls = 0;
        port_.vezmi(1, reply, polls);
        if (polls == 0) break;
        DiscardReply(reply, polls);
    }
}

bool ThDo::DiscardReply(std::uint8_t* reply, int n, bool unconfirmed) {
    // A short acknowledgement that nothing waits for is a noise byte, and stays counted.
    if (n == -1) return false;
    // Its start byte was counted with the others; it is no noise.
    port_.LowerRxStarts();
    const auto now = std::chrono::steady_clock::now();
    const auto dropped = ledger_.Late(ReplyLedger::NamedAddress(reply, n), now, unconfirmed);
    if (TelegramTrace* t = port_.trace()) t->LateReplyDropped();
    if (dropped == ReplyLedger::Dropped::Quiet) return true;
    lateDropped_.fetch_add(1, std::memory_order_relaxed);
    warning_.store(true);
    AddLog(std::string(msg::kLateReplyDiscarded) + reply::Describe(reply, n));
    return dropped == ReplyLedger::Dropped::Owed;
}

bool ThDo::PostWaitReport() {
    // rxStarts counts every byte read where a telegram could start, the start byte of the
    // expected reply included: take that one away, and what is left is noise, shown as it
    // is counted (one stray byte before a reply reads "1zn.").  Telegrams
    // already queued for the worker are replies that come late, not noise: their start
    // bytes stay counted until they are taken and dropped.
    port_.LowerRxStarts();
    if (const char* error = port_.TakeLastError()) {
        lineErrors_.fetch_add(1, std::memory_order_relaxed);
        AddLog(error);
    }
    // The system's reason for a failing device (an unplugged adapter), once.
    if (std::string failure = port_.TakeDeviceFailure(); !failure.empty()) AddLog(failure);
    int noise = port_.TakeRxStarts();
    const int queued = std::min(noise, port_.channel(1).rxQueue.Count());
    if (queued > 0) {
        noise -= queued;
        port_.AddRxStarts(queued);
    }
    if (noise == 0) return false;
    noiseReports_.fetch_add(1, std::memory_order_relaxed);
    warning_.store(true);
    AddLog(std::string(msg::kNoise) + std::to_string(noise) + std::string(msg::kNoiseEnd));
    return true;
}

}  // namespace kovrin
