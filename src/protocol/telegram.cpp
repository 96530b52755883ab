/*
 * Builds, measures, checks and unwraps the telegram forms SD1, SD2 and SC. The first byte selects
 * the form, and TelegramLength supplies the SD2 head checks that CheckTelegram relies on before it
 * indexes by LE. TelegramPayload does no checking of its own and expects a telegram that
 * CheckTelegram has accepted.
 */
#include "protocol/telegram.h"

namespace kovrin {

namespace {

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint8_t>(sum);
}

}  // namespace

std::size_t BuildTelegram(std::uint8_t da, std::uint8_t sa, std::span<const std::uint8_t> payload,
                          std::uint8_t* out) {
    const std::size_t n = payload.size();
    // The upper limit also keeps LE, payload plus 2, at 249 or less, so it fits its byte.
    if (n < 1 || n > kMaxPayload) return 0;
    if (n == 1) {
        out[0] = kSD1;
        out[1] = da;
        out[2] = sa;
        out[3] = payload[0];
        out[4] = static_cast<std::uint8_t>(da + sa + payload[0]);
        out[5] = kED;
        return 6;
    }
    // LE counts DA, SA and the payload: 3 payload bytes give LE 5 and a telegram of 11 bytes.
    const auto le = static_cast<std::uint8_t>(n + 2);
    out[0] = kSD2;
    out[1] = le;
    out[2] = le;
    out[3] = kSD2;
    out[4] = da;
    out[5] = sa;
    std::uint8_t* p = out + 6;
    for (std::uint8_t b : payload) *p++ = b;
    *p++ = static_cast<std::uint8_t>(da + sa + ByteSum(payload));
    *p++ = kED;
    return n + 8;
}

std::optional<std::size_t> TelegramLength(std::span<const std::uint8_t> head) {
    if (head.empty()) return std::nullopt;
    switch (head[0]) {
        case kSC:
            return 1;
        case kSD1:
            return 6;
        case kSD2: {
            if (head.size() < 4) return std::nullopt;
            const std::uint8_t le = head[1];
            if (le != head[2] || head[3] != kSD2 || le < 3 || le > 249) return std::nullopt;
            // The 4 head bytes, FCS and end delimiter lie outside LE.
            return std::size_t{le} + 6;
        }
        default:
            return std::nullopt;
    }
}

std::optional<TelegramInfo> CheckTelegram(std::span<const std::uint8_t> t) {
    if (t.empty()) return std::nullopt;
    switch (t[0]) {
        case kSC:
            if (t.size() != 1) return std::nullopt;
            return TelegramInfo{kBroadcast, kBroadcast};
        case kSD1:
            if (t.size() != 6 || t[5] != kED) return std::nullopt;
            // The sum is computed as int, so it must be cut to a byte before the comparison; 0xFF
            // + 0x02 has to match 0x01.
            if (static_cast<std::uint8_t>(t[1] + t[2] + t[3]) != t[4]) return std::nullopt;
            return TelegramInfo{t[1], t[2]};
        case kSD2: {
            auto length = TelegramLength(t);
            if (!length || t.size() != *length) return std::nullopt;
            // The length now equals LE + 6, so t[le + 5] is the last byte and t[le + 4] the FCS
            // before it.
            const std::size_t le = t[1];
            if (t[le + 5] != kED) return std::nullopt;
            if (ByteSum(t.subspan(4, le)) != t[le + 4]) return std::nullopt;
            return TelegramInfo{t[4], t[5]};
        }
        default:
            return std::nullopt;
    }
}

std::span<const std::uint8_t> TelegramPayload(std::span<const std::uint8_t> t) {
    // The size alone tells the forms apart: the shortest valid SD2 has LE 3 and so 9 bytes, never
    // 1 or 6.
    if (t.size() == 1) return t;
    if (t.size() == 6) return t.subspan(3, 1);
    // Drops 6 bytes in front (head, DA, SA) and 2 behind (FCS, end delimiter).
    return t.subspan(6, t.size() - 8);
}

}  // namespace kovrin
