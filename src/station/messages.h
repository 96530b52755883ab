// Texts of the simulated station: the replies it sends on the line (plain ASCII, so the
// same bytes in code page 1250) and the program's own messages (UTF-8, for the terminal).
#pragma once

#include <string_view>

namespace kovrin::station::msg {

// Replies.  A negative reply always contains "?": the loader treats "!" and "?" as
// negative.  The identification contains neither, and carries "*" so that scripts can
// check it with "!*".
inline constexpr std::string_view kIdentification = "KOVRIN-SIM 1.0 *";
inline constexpr std::string_view kOk = "ok";
inline constexpr std::string_view kAccepted = "*";       // + 6 hex digits of an address
inline constexpr std::string_view kUnknown = "?";        // + the command's first characters
inline constexpr std::string_view kBadCrc = "?CRC";      // block with a wrong CRC-16
inline constexpr std::string_view kBadBlock = "?BLK";    // block whose layout is wrong
inline constexpr std::string_view kNoLineEnd = "?LF";    // text without its line feed
inline constexpr std::string_view kBadSyntax = "?SYN";   // known command, malformed
inline constexpr std::string_view kBadAddress = "?ADR";  // runs past the 24-bit space
inline constexpr std::string_view kAbsentByte = "--";    // "R" for a byte never written

// Program messages.
inline constexpr std::string_view kBadS2Record = "bad S2 record at line ";

}  // namespace kovrin::station::msg
