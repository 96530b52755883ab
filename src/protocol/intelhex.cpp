#include "protocol/intelhex.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/exception.h"
#include "platform/text.h"
#include "protocol/messages.h"
#include "protocol/rawimage.h"
#include "protocol/recordtext.h"

namespace kovrin {

namespace {

using record::Reject;

int HexByte(std::string_view line, std::size_t at) {
    return record::HexPair(line, at);
}

// The data bytes each type takes; -1: any number (data), 0xFF: no such type.
constexpr int kTypeCount[] = {-1, 0, 2, 4, 2, 4};

// The fields of a line, or false; `record` may be partly written then.
bool Read(std::string_view line, IntelHexRecord& record) {
    if (line.size() < kMinIntelHexRecord || line[0] != ':' || line.size() % 2 == 0) return false;
    const std::size_t count = (line.size() - kMinIntelHexRecord) / 2;
    std::uint8_t head[4];
    unsigned sum = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int b = HexByte(line, 1 + 2 * k);
        if (b < 0) return false;
        head[k] = static_cast<std::uint8_t>(b);
        sum += head[k];
    }
    if (head[0] != count || head[3] > IntelHexRecord::kStartLinear) return false;
    const int typeCount = kTypeCount[head[3]];
    if (typeCount >= 0 && static_cast<std::size_t>(typeCount) != count) return false;
    record.type = head[3];
    record.offset = static_cast<std::uint16_t>(head[1] << 8 | head[2]);
    record.count = count;
    for (std::size_t k = 0; k <= count; ++k) {  // the data and the checksum
        const int b = HexByte(line, 9 + 2 * k);
        if (b < 0) return false;
        if (k < count) record.data[k] = static_cast<std::uint8_t>(b);
        sum += static_cast<unsigned>(b);
    }
    return (sum & 0xFF) == 0;
}

}  // namespace

IntelHexRecord ParseIntelHexRecord(std::string_view line) {
    IntelHexRecord record;
    if (!Read(line, record)) Reject(line);
    return record;
}

bool IsIntelHexRecord(std::string_view line) {
    IntelHexRecord record;
    return Read(line, record);
}

std::span<const IntelHexImage::Piece> IntelHexImage::Take(std::string_view line) {
    if (line.empty()) return {};
    if (ended_) Reject(line);
    if (!Read(line, record_)) Reject(line);
    const std::uint32_t value =
        record_.count >= 2 ? static_cast<std::uint32_t>(record_.data[0] << 8 | record_.data[1]) : 0;
    switch (record_.type) {
        case IntelHexRecord::kEnd:
            ended_ = true;
            return {};
        case IntelHexRecord::kExtendedSegment:
            base_ = value << 4;
            segment_ = true;
            return {};
        case IntelHexRecord::kExtendedLinear:
            base_ = value << 16;
            segment_ = false;
            return {};
        case IntelHexRecord::kData:
            break;
        default:  // a start address: nothing to load
            return {};
    }
    if (record_.count == 0) return {};
    const std::span<const std::uint8_t> bytes = record_.bytes();
    // Within a segment the offset wraps at 64 KiB: the bytes past it go to the segment's
    // start.
    const std::size_t first =
        segment_ ? std::min<std::size_t>(bytes.size(), 0x10000u - record_.offset) : bytes.size();
    pieces_[0] = {base_ + record_.offset, bytes.first(first)};
    pieces_[1] = {base_, bytes.subspan(first)};
    const std::size_t n = first < bytes.size() ? 2 : 1;
    for (std::size_t k = 0; k < n; ++k)
        CheckImageRange(pieces_[k].address, pieces_[k].bytes.size());
    return {pieces_, n};
}

void IntelHexImage::Finish() const {
    if (!ended_) throw Exception(std::string(msg::kNoEndRecord));
}

}  // namespace kovrin
