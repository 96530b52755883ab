/*
 * Recognises a block by its type byte and exact size, then checks its CRC-16 and finally its
 * fields. The order matters, because a body whose size does not fit may be plain text and must
 * stay NotBlock. The exact size match also guarantees that the later reads of head, data and CRC
 * stay inside the body. Addresses and data are filled in only on the way to Ok.
 */
#include "protocol/blockdecode.h"

#include <bit>
#include <optional>

namespace kovrin {

namespace {

constexpr std::size_t kSHead = 5;   // type, 3 address bytes, L
constexpr std::size_t kNHead = 20;  // type, 3 address bytes, 16 map bytes
constexpr std::size_t kCrcSize = 2;

std::uint32_t Address24(std::span<const std::uint8_t> b) {
    return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16);
}

// Size the block's own fields give, or nullopt when the head is not there yet.
std::optional<std::size_t> ExpectedSize(std::span<const std::uint8_t> body) {
    if (body[0] == kSBlockType) {
        if (body.size() < kSHead) return std::nullopt;
        return body[4] + kSHead + kCrcSize;
    }
    if (body.size() < kNHead) return std::nullopt;
    std::size_t present = 0;
    // Each set map bit stands for one data byte, so a map with 5 bits set gives 5 + 20 + 2 = 27
    // bytes.
    for (std::size_t i = 4; i < kNHead; ++i) present += std::popcount(body[i]);
    return present + kNHead + kCrcSize;
}

bool CrcMatches(std::span<const std::uint8_t> body) {
    const std::size_t n = body.size() - kCrcSize;
    const std::uint16_t crc = body[n] | (std::uint16_t{body[n + 1]} << 8);
    return Crc16(body.first(n)) == crc;
}

}  // namespace

DecodedBlock DecodeBlock(std::span<const std::uint8_t> body) {
    DecodedBlock d;
    if (body.empty() || (body[0] != kSBlockType && body[0] != kNBlockType)) return d;
    const auto expected = ExpectedSize(body);
    if (!expected || *expected != body.size()) return d;
    d.sBlock = body[0] == kSBlockType;
    if (!CrcMatches(body)) {
        d.status = DecodedBlock::Status::BadCrc;
        return d;
    }
    // Set in advance, so that each early return below reports impossible fields.
    d.status = DecodedBlock::Status::BadLayout;
    const std::uint32_t address = Address24(body.subspan(1, 3));
    if (d.sBlock) {
        const std::size_t length = body[4];
        // L = 0 gets this far, since a body of 7 bytes matches its own size field.
        if (length < 1 || length > kWindowSize || address + length > kBlockAddressLimit) return d;
        d.first = address;
        d.count = length;
        d.data = body.subspan(kSHead, length);
    } else {
        const auto map = body.subspan(4, 16);
        // kWindowSize, one past the last index, means that no present byte has been found yet.
        unsigned lowest = kWindowSize, highest = 0;
        for (unsigned i = 0; i < kWindowSize; ++i) {
            if (!MapBit(map, i)) continue;
            if (lowest == kWindowSize) lowest = i;
            highest = i;
        }
        // highest is an index, hence >=, where the s-block test compares an end address with >.
        if (lowest == kWindowSize || address + highest >= kBlockAddressLimit) return d;
        d.first = address + lowest;
        d.count = body.size() - kNHead - kCrcSize;
        d.presentMap = map;
        d.data = body.subspan(kNHead, d.count);
    }
    d.address = address;
    d.status = DecodedBlock::Status::Ok;
    return d;
}

}  // namespace kovrin
