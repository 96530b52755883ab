/*
 * Turns one line of station command text into its reply text, working on the memory the caller
 * passes in. AnswerCommand picks a handler from the first characters; the handler checks the
 * layout by position, parses the fields and tests the address range before it touches the memory.
 * The parsers report a malformed field as nullopt, which the handlers turn into an error reply.
 * Nothing but the memory carries over from one command to the next.
 */
#include "station/commands.h"

#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "station/messages.h"

namespace kovrin::station {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A field of 1 to 8 hexadecimal digits, nothing else.
std::optional<std::uint32_t> ParseHex(std::string_view field) {
    // Eight digits fill 32 bits exactly, so the shift below cannot push a digit out at the top.
    if (field.empty() || field.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : field) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return value;
}

// Takes the digits in pairs, so "0A1f" gives 0x0A, 0x1F. An odd length or a single bad digit
// rejects the whole field, so no partial data reaches the memory.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view field) {
    if (field.empty() || field.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < field.size(); i += 2) {
        const auto b = ParseHex(field.substr(i, 2));
        if (!b) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*b));
    }
    return bytes;
}

std::optional<std::size_t> ParseDecimal(std::string_view field) {
    // Three digits keep the value at 999 or below; the caller applies its own, tighter limit.
    if (field.empty() || field.size() > 3) return std::nullopt;
    std::size_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// Six digits cover the 24-bit space. Only the 4-byte address of an S7 record can exceed it, and it
// then gets eight.
std::string Accepted(std::uint32_t address) {
    return std::string(msg::kAccepted) + Hex(address, address > 0xFFFFFF ? 8 : 6);
}

// Waaaaaa<hh...
std::string Write(std::string_view c, SparseMemory& memory) {
    // The shortest valid command has ten characters: W, six address digits, < and one byte. The
    // size test must come first because c[7] is read unchecked.
    if (c.size() < 10 || c[7] != '<') return std::string(msg::kBadSyntax);
    const auto address = ParseHex(c.substr(1, 6));
    const auto bytes = ParseHexBytes(c.substr(8));
    if (!address || !bytes) return std::string(msg::kBadSyntax);
    // A run may end exactly at the top: one byte at FFFFFF sums to 0x1000000 and passes, two bytes
    // are refused before anything is written.
    if (*address + bytes->size() > kAddressSpace) return std::string(msg::kBadAddress);
    memory.Write(*address, *bytes);
    return Accepted(*address);
}

// Raaaaaa,n
std::string Read(std::string_view c, const SparseMemory& memory) {
    if (c.size() < 9 || c[7] != ',') return std::string(msg::kBadSyntax);
    const auto address = ParseHex(c.substr(1, 6));
    const auto count = ParseDecimal(c.substr(8));
    if (!address || !count || *count < 1 || *count > kMaxReadCount)
        return std::string(msg::kBadSyntax);
    if (*address + *count > kAddressSpace) return std::string(msg::kBadAddress);
    std::string out;
    for (std::uint32_t a = *address; a < *address + *count; ++a) {
        const auto b = memory.Read(a);
        // An absent byte also takes two characters, so the byte at address + i stands at position
        // 2 * i of the reply.
        out += b ? Hex(*b, 2) : std::string(msg::kAbsentByte);
    }
    return out;
}

// S7, S8, S9: the start address of the end record (4, 3 or 2 bytes after the count).
std::string EndRecord(std::string_view c) {
    // The caller has made sure that c[1] exists. In "S804001000EB" the address is the six digits
    // from position 4, 001000; what follows them is not looked at.
    const std::size_t digits = c[1] == '7' ? 8 : c[1] == '8' ? 6 : 4;
    if (c.size() < 4 + digits) return std::string(msg::kBadSyntax);
    const auto address = ParseHex(c.substr(4, digits));
    if (!address) return std::string(msg::kBadSyntax);
    return Accepted(*address);
}

std::string Unknown(std::string_view c) {
    std::string out(msg::kUnknown);
    for (char ch : c.substr(0, 8)) out += (ch >= 0x20 && ch < 0x7F) ? ch : '.';
    return out;
}

}  // namespace

std::optional<std::string> AnswerCommand(std::string_view c, SparseMemory& memory) {
    if (c.empty()) return Unknown(c);
    switch (c[0]) {
        case 'I':
            return std::string(msg::kIdentification);
        case 'W':
            return Write(c, memory);
        case 'R':
            return Read(c, memory);
        case 'G':
            // One to six hex digits after the colon make a valid "G:", which gets no reply. With
            // the colon but bad digits it is a syntax error, without the colon an unknown command.
            if (c.size() >= 3 && c[1] == ':' && c.size() <= 8 && ParseHex(c.substr(2)))
                return std::nullopt;
            return c.size() >= 2 && c[1] == ':' ? std::string(msg::kBadSyntax) : Unknown(c);
        case 'S':
            if (c.size() >= 2 && (c[1] == '0' || c[1] == '5')) return std::string(msg::kOk);
            if (c.size() >= 2 && (c[1] == '7' || c[1] == '8' || c[1] == '9')) return EndRecord(c);
            return Unknown(c);
        default:
            return Unknown(c);
    }
}

}  // namespace kovrin::station
