// The memory window: the image path of the worker, in three steps.  An S2 record is parsed
// (protocol), its bytes are placed in the 128-byte memory window, and a pending window goes
// out as one block when a byte falls into another window (SendBlock).
#include <cstring>

#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/thdo.h"
#include "link/ucom.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/srecord.h"

namespace kovrin {

void ThDo::DoS2Record(const std::string& line) {
    const S2Record record = ParseS2Record(line);
    PlaceBytes(record.address, record.bytes());
    dataBytes_.fetch_add(record.bytes().size(), std::memory_order_relaxed);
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
