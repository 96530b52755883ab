// The line language (engine/lineinterpreter.h): files of lines, line kinds, the image path
// into the memory window, and text and reset requests.
#include "engine/lineinterpreter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "engine/blocktransfer.h"
#include "engine/filefacts.h"
#include "engine/filekind.h"
#include "engine/memorywindow.h"
#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/workerstate.h"
#include "platform/digest.h"
#include "platform/exception.h"
#include "platform/filename.h"
#include "platform/inputfile.h"
#include "platform/linefile.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "protocol/intelhex.h"
#include "protocol/payload.h"
#include "protocol/rawimage.h"
#include "protocol/srecord.h"

namespace kovrin {

namespace {

using reply::Fail;
using reply::FailTelegram;

constexpr std::size_t kMaxLineArgument = 200;  // characters 2..201 of "!", "#" and "~" lines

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

void LineInterpreter::RunFile(const std::string& name) {
    state_.response.clear();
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
            name, [this] { state_.CheckStop(); },
            [&data, image](std::string_view line) { data.AddLine(line, image); });
        state_.AddLog(FileFactsLine(FileNameText(name), file.Size(), file.Sha256Hex()));
        state_.AddLog(DataLine(data));
        // A faulty file runs no line at all.
        if (const auto& fault = file.Fault()) {
            i = fault->line;
            Fail(fault->message);
        }
        state_.counters.totalLines.fetch_add(static_cast<std::int32_t>(file.Count()));
        // An Intel HEX image's lines are its records; a file of no known extension is one
        // when its first line that is not empty is a record.
        std::optional<IntelHexImage> hex;
        if (entry.kind == FileKind::IntelHex) hex.emplace();
        bool known = entry.kind != FileKind::ByContent;
        std::string line;
        for (; i < file.Count() && !nestingFailed_; ++i) {
            state_.CheckStop();
            if (!file.Next(line)) Fail(msg::kFileChanged);  // shrank since it was counted
            if (!known && !line.empty()) {
                known = true;
                if (IsIntelHexRecord(line)) hex.emplace();
            }
            if (hex)
                DoIntelHexLine(*hex, line);
            else
                DoLine(line);
            state_.counters.doneLines.fetch_add(1);
        }
        if (i == file.Count()) {
            file.CheckRest();
            if (hex) hex->Finish();
        }
    } catch (...) {
        state_.warning.store(true);
        state_.failureFile = name;
        state_.failure = std::string(msg::kFile) + FileNameText(name) +
                         std::string(msg::kFileLine) + std::to_string(i) +
                         std::string(msg::kFileMessage) + reply::CurrentFailureText() + " " +
                         state_.failure;
    }
}

void LineInterpreter::DoLine(const std::string& line) {
    if (line.empty()) return;
    const std::string_view rest = std::string_view(line).substr(1, kMaxLineArgument);
    switch (line[0]) {
        case '!':
            if (state_.response.find(rest) == std::string::npos || rest.empty())
                Fail(std::string(msg::kWrongReply) + reply::LogText(state_.response));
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

void LineInterpreter::DoS2Record(const std::string& line) {
    const S2Record record = ParseS2Record(line);
    window_.Place(record.address, record.bytes());
    WorkerCounters::Add(state_.counters.dataBytes, record.bytes().size());
}

void LineInterpreter::DoIntelHexLine(IntelHexImage& image, const std::string& line) {
    for (const IntelHexImage::Piece& piece : image.Take(line)) {
        window_.Place(piece.address, piece.bytes);
        WorkerCounters::Add(state_.counters.dataBytes, piece.bytes.size());
    }
}

void LineInterpreter::RunBinary(const FileEntry& entry, std::size_t& piece) {
    if (!entry.hasAddress) reply::Fail(msg::kBinaryNeedsAddress);
    if (!entry.base) reply::Fail(std::string(msg::kBadLoadAddress) + entry.addressText);
    const std::unique_ptr<InputFile> file = InputFile::Open(NativeFileName(entry.file));
    if (!file || file->GetKind() == InputFile::Kind::Directory)
        throw Exception(msg::WithName(msg::kCannotOpenFile, entry.file));
    // Read whole before a byte is placed: what does not fit below 0xFFFFFF is refused
    // before anything is sent, and only what fits is kept.
    const std::size_t room = kBlockAddressLimit - *entry.base;
    std::string bytes;
    std::uint64_t size = 0;
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        state_.CheckStop();
        InputFile::Status status;
        std::size_t got = 0;
        if (!file->Read(buffer.data(), buffer.size(), std::chrono::milliseconds(50), status, got))
            throw Exception(msg::WithName(msg::kCannotOpenFile, entry.file));
        if (status == InputFile::Status::End) break;
        if (status == InputFile::Status::NotYet) continue;
        size += got;
        if (bytes.size() < room) bytes.append(buffer.data(), std::min(got, room - bytes.size()));
    }
    CheckImageRange(*entry.base, size);
    // What the run log tells of the file, as for an image of records.
    const auto* whole = reinterpret_cast<const std::uint8_t*>(bytes.data());
    state_.AddLog(
        FileFactsLine(FileNameText(entry.file), size, Sha256Hex(std::span(whole, bytes.size()))));
    DataRanges ranges;
    ranges.Add(*entry.base, bytes.size());
    state_.AddLog(DataLine(ranges));
    // Progress counts a line for every kBinaryLine bytes, as a dump of them shows.
    const std::size_t lines = (bytes.size() + kBinaryLine - 1) / kBinaryLine;
    state_.counters.totalLines.fetch_add(static_cast<std::int32_t>(lines));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (piece = 0; piece < lines; ++piece) {
        state_.CheckStop();
        const std::size_t at = piece * kBinaryLine;
        const std::size_t n = std::min(kBinaryLine, bytes.size() - at);
        window_.Place(*entry.base + static_cast<std::uint32_t>(at), {data + at, n});
        WorkerCounters::Add(state_.counters.dataBytes, n);
        state_.counters.doneLines.fetch_add(1);
    }
}

void LineInterpreter::RunInclude(const std::string& name) {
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

void LineInterpreter::SendRequest(const std::string& line, std::string_view text, bool noReply) {
    // The pending window's block goes ahead of anything else the station is told, so that
    // an image's closing record follows its data.
    window_.Flush();
    transfer_.VerifySent();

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
        count = FillTextRequest(request_, text);
    }
    state_.response.clear();
    state_.AddLog(std::string(msg::kSendingCommand) + QuoteLine(line));

    std::uint8_t answer[reply::kBufferSize];
    const auto named = resetRequest ? std::nullopt : NamedByAnswer(text);
    int n = attempts_.Run(request_, count, msg::kRepeatingCommand, QuoteLine(line), answer, noReply,
                          named ? ReplyLedger::Target::Naming(*named) : ReplyLedger::Target::Text(),
                          /*shortAck=*/resetRequest);
    if (noReply) {
        state_.response = msg::kOk;
        return;
    }
    n = reply::Trim(answer, n);
    if (request_.serviceByte == reply::kTextService) {
        // An empty text is accepted: 07 F5 alone gives an empty response.
        reply::TakeText(answer, n, 2, state_.response);
    } else {
        const bool ack = n == -1 || (n == 1 && (answer[0] == 0x08 || answer[0] == 0x00));
        if (!ack) FailTelegram(answer[0]);
        state_.response = msg::kOk;
    }
    state_.AddLog(std::string(msg::kReply) + reply::LogText(state_.response));
    if (reply::IsNegative(state_.response)) Fail(msg::kNegativeReply);
    if (line.size() >= 12 && line[0] == 'S' && line[1] == '8' &&
        state_.response.find('*') == std::string::npos)
        Fail(std::string(msg::kWrongS8Reply) + reply::LogText(state_.response));
}

}  // namespace kovrin
