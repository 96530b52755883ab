// Telegram bytes on the line: the FDL forms SD1, SD2 and SC.
//
//   SD1 (one payload byte):   10 DA SA FC FCS 16
//   SD2 (2 to 247 bytes):     68 LE LE 68 DA SA FC data... FCS 16      LE = payload + 2
//   SC (short acknowledge):   E5                                       taken as DA 127, SA 127
//
// FCS is the byte sum, modulo 256, of DA up to the last payload byte.  Every telegram fits a
// 256-byte buffer and its length one byte.  These are pure functions: bytes in, bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kovrin {

inline constexpr std::uint8_t kSD1 = 0x10;
inline constexpr std::uint8_t kSD2 = 0x68;
inline constexpr std::uint8_t kSC = 0xE5;
inline constexpr std::uint8_t kED = 0x16;
inline constexpr std::uint8_t kBroadcast = 127;
inline constexpr std::size_t kMaxPayload = 247;
inline constexpr std::size_t kMaxTelegram = 255;

// Builds the telegram for a payload of 1 to kMaxPayload bytes into out (at least 256 bytes)
// and returns its length; 0 when the payload length is out of range.
std::size_t BuildTelegram(std::uint8_t da, std::uint8_t sa, std::span<const std::uint8_t> payload,
                          std::uint8_t* out);

// Length that a telegram starting with these bytes must have, once enough of its head is
// known: 1 for SC, 6 for SD1, LE + 6 for SD2 (needs 4 head bytes; nullopt when LE differs
// from LEr, the fourth byte is not 0x68, or LE lies outside 3..249).  nullopt for any other
// first byte.
std::optional<std::size_t> TelegramLength(std::span<const std::uint8_t> head);

struct TelegramInfo {
    std::uint8_t da;
    std::uint8_t sa;
};

// Checks a whole received telegram by its form's conditions; its addresses when valid.
std::optional<TelegramInfo> CheckTelegram(std::span<const std::uint8_t> telegram);

// The payload (FC and data) of a valid telegram; for SC the single byte 0xE5.
std::span<const std::uint8_t> TelegramPayload(std::span<const std::uint8_t> telegram);

}  // namespace kovrin
