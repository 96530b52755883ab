// The memory window: the image path of the worker, in three steps.  A record is parsed
// (protocol: an S2 or an Intel HEX record, or a raw binary's bytes taken as they are), its
// bytes are placed in the 128-byte memory window, and a pending window goes out as one
// block when a byte falls into another window (SendBlock).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>

#include "engine/filefacts.h"
#include "engine/filekind.h"
#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/thdo.h"
#include "link/ucom.h"
#include "platform/digest.h"
#include "platform/exception.h"
#include "platform/inputfile.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/intelhex.h"
#include "protocol/rawimage.h"
#include "protocol/srecord.h"

namespace kovrin {

void ThDo::DoS2Record(const std::string& line) {
    const S2Record record = ParseS2Record(line);
    PlaceBytes(record.address, record.bytes());
    dataBytes_.fetch_add(record.bytes().size(), std::memory_order_relaxed);
}

void ThDo::DoIntelHexLine(IntelHexImage& image, const std::string& line) {
    for (const IntelHexImage::Piece& piece : image.Take(line)) {
        PlaceBytes(piece.address, piece.bytes);
        dataBytes_.fetch_add(piece.bytes.size(), std::memory_order_relaxed);
    }
}

void ThDo::RunBinary(const FileEntry& entry, std::size_t& piece) {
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
        if (stopRequested_.load()) reply::Fail(msg::kStopped);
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
    AddLog(
        FileFactsLine(FileNameText(entry.file), size, Sha256Hex(std::span(whole, bytes.size()))));
    DataRanges ranges;
    ranges.Add(*entry.base, bytes.size());
    AddLog(DataLine(ranges));
    // Progress counts a line for every kBinaryLine bytes, as a dump of them shows.
    const std::size_t lines = (bytes.size() + kBinaryLine - 1) / kBinaryLine;
    totalLines_.fetch_add(static_cast<std::int32_t>(lines));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (piece = 0; piece < lines; ++piece) {
        if (stopRequested_.load()) reply::Fail(msg::kStopped);
        const std::size_t at = piece * kBinaryLine;
        const std::size_t n = std::min(kBinaryLine, bytes.size() - at);
        PlaceBytes(*entry.base + static_cast<std::uint32_t>(at), {data + at, n});
        dataBytes_.fetch_add(n, std::memory_order_relaxed);
        doneLines_.fetch_add(1);
    }
}

void ThDo::PlaceBytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t k = 0; k < bytes.size(); ++k)
        PutByte(static_cast<std::int32_t>(address + k), bytes[k]);
}

void ThDo::PutByte(std::int32_t address, std::uint8_t value) {
    const std::int32_t base = address & ~0x7F;
    if (!windowPending_ || base != windowBase_) {
        // A failed flush leaves the pending window as it was and drops this byte.
        FlushWindow();
        std::memset(windowData_, 0xFF, sizeof windowData_);
        std::memset(presentMap_, 0, sizeof presentMap_);
        windowBase_ = base;
        windowPending_ = true;
    }
    windowData_[address & 0x7F] = value;
    presentMap_[(address >> 3) & 0x0F] |= static_cast<std::uint8_t>(1u << (address & 7));
}

void ThDo::FlushWindow() {
    if (!windowPending_) return;
    SendBlock();
    windowPending_ = false;
}

void ThDo::SendBlock() {
    if (!windowPending_) return;
    const EncodedBlock block = EncodeBlock(static_cast<std::uint32_t>(windowBase_), windowData_,
                                           presentMap_, request_.payload);
    response_.clear();
    request_.functionCode = reply::kTextFunction;
    request_.serviceByte = reply::kTextService;

    const std::string digits = Hex(block.first, 6);
    AddLog(std::string(block.sBlock ? msg::kSendingSBlock : msg::kSendingNBlock) + digits);
    std::uint8_t answer[reply::kBufferSize];
    int n = Attempts(static_cast<int>(block.size) + 2,
                     block.sBlock ? msg::kRepeatingSBlock : msg::kRepeatingNBlock, digits, answer,
                     /*noReply=*/false, ReplyLedger::Target::Block(block.first));

    n = reply::Trim(answer, n);
    reply::TakeText(answer, n, 3, response_);
    AddLog(std::string(msg::kBlockReply) + reply::LogText(response_));
    // Accepted: a short text of 7 to 9 characters with a "*" somewhere in it.
    if (response_.size() >= 7 && response_.size() <= 9 &&
        response_.find('*') != std::string::npos) {
        blocksSent_.fetch_add(1, std::memory_order_relaxed);
        if (readBack_.on)
            sent_.Add(static_cast<std::uint32_t>(windowBase_), windowData_, presentMap_);
        return;
    }
    reply::Fail(msg::kWrongBlockReply);
}

}  // namespace kovrin
