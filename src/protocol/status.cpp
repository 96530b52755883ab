/*
 * Converts between a status answer's single FC byte and its station type and status. Encoding and
 * decoding use the same shift and status mask, so an answer with a status up to 15 survives the
 * round trip.
 */
#include "protocol/status.h"

namespace kovrin {

namespace {

constexpr std::uint8_t kRequestBit = 0x40;
constexpr std::uint8_t kReservedBit = 0x80;
constexpr int kTypeShift = 4;
constexpr std::uint8_t kStatusMask = 0x0F;

}  // namespace

std::uint8_t EncodeStatusAnswer(StatusAnswer answer) {
    // The mask keeps a status above 15 out of the type bits. MasterReady with status 0 gives 0x20.
    return static_cast<std::uint8_t>((static_cast<unsigned>(answer.type) << kTypeShift) |
                                     (answer.status & kStatusMask));
}

bool IsStatusRequest(std::span<const std::uint8_t> payload) {
    return payload.size() == 1 && payload[0] == kFcStatusRequest;
}

std::optional<StatusAnswer> DecodeStatusAnswer(std::span<const std::uint8_t> payload) {
    if (payload.size() != 1) return std::nullopt;
    const std::uint8_t fc = payload[0];
    if ((fc & (kRequestBit | kReservedBit)) != 0) return std::nullopt;  // 0xE5 has both
    // Two bits give 0 to 3, exactly the values of StationType, so the cast cannot produce an
    // unnamed one; 0x30 becomes MasterInRing.
    return StatusAnswer{static_cast<StationType>((fc >> kTypeShift) & 0x03),
                        static_cast<std::uint8_t>(fc & kStatusMask)};
}

std::string_view StationTypeName(StationType type) {
    switch (type) {
        case StationType::Passive:
            return "passive station";
        case StationType::MasterNotReady:
            return "master not ready";
        case StationType::MasterReady:
            return "master ready";
        case StationType::MasterInRing:
            return "master in the ring";
    }
    return "?";
}

}  // namespace kovrin
