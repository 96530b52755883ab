// The FDL status request and its answer, the one exchange every station on a bus takes
// whatever it is and whatever its address.
//
//   request:  SD1 with FC 0x49 (request bit 6 set, function 9: "request FDL status")
//             10 DA SA 49 FCS 16
//   answer:   SD1 with a response FC (bit 6 clear):
//               bit 7      reserved, 0
//               bits 5..4  station type: 00 passive, 01 master not ready,
//                          10 master ready for the ring, 11 master in the ring
//               bits 3..0  response status: 0 ok; anything else the station's refusal
//
// Pure: a payload (FC first, as a telegram carries it) in, a value out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kovrin {

inline constexpr std::uint8_t kFcStatusRequest = 0x49;

enum class StationType : std::uint8_t { Passive, MasterNotReady, MasterReady, MasterInRing };

struct StatusAnswer {
    StationType type = StationType::Passive;
    std::uint8_t status = 0;  // bits 3..0 of the FC: 0 ok
};

// The FC of a status answer.
std::uint8_t EncodeStatusAnswer(StatusAnswer answer);
// Whether the payload is a status request.
bool IsStatusRequest(std::span<const std::uint8_t> payload);
// The answer a payload carries, or nullopt when it is no status answer (longer than one
// byte, a request's FC, the reserved bit set, or the short acknowledgement 0xE5).
std::optional<StatusAnswer> DecodeStatusAnswer(std::span<const std::uint8_t> payload);
// "passive station", "master not ready", "master ready", "master in the ring".
std::string_view StationTypeName(StationType type);

}  // namespace kovrin
