/*
 * Converts between sparse memory and S2 text in both directions. FormatS2 walks the present bytes
 * run by run and lets S2Record encode each run; ParseS2 splits the text and passes each S2 line to
 * StoreRecord, whose refusal it turns into an exception carrying the line number. ParseS2 fills a
 * memory of its own, so a malformed line leaves the caller with no half-loaded image.
 */
#include "station/s2dump.h"

#include <array>
#include <vector>

#include "platform/exception.h"
#include "platform/text.h"  // SplitLines
#include "station/messages.h"

namespace kovrin::station {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void PutHex(std::string& out, std::uint8_t b) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
}

// Count, 3 address bytes, data, checksum: stores the data when the record is sound.  A
// record holds at most 255 bytes after "S2", since the count is one byte.
bool StoreRecord(std::string_view line, SparseMemory& memory) {
    const std::string_view hex = line.substr(2);
    // Ten digits are the least a record can have: count, three address bytes and checksum. The
    // upper bound keeps the loop below inside the 256-byte array, so this test must come first.
    if (hex.size() % 2 != 0 || hex.size() < 10 || hex.size() > 2 * 256) return false;
    std::array<std::uint8_t, 256> bytes;
    const std::size_t n = hex.size() / 2;
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
        sum += bytes[i];
    }
    // The checksum byte is the complement of the sum before it, so a sound record adds up to FF in
    // its low byte: 04 00 00 00 FB gives FF.
    if (bytes[0] != n - 1 || (sum & 0xFF) != 0xFF) return false;
    const std::uint32_t address =
        (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    const std::span<const std::uint8_t> data(bytes.data() + 4, n - 5);
    // The range is checked before the write, so a refused record leaves memory untouched.
    if (address + data.size() > kAddressSpace) return false;
    memory.Write(address, data);
    return true;
}

}  // namespace

std::string S2Record(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    // The count covers address, data and checksum. Above 251 data bytes it would wrap in its one
    // byte.
    const auto count = static_cast<std::uint8_t>(bytes.size() + 4);
    const std::uint8_t head[] = {count, static_cast<std::uint8_t>(address >> 16),
                                 static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address)};
    std::string line = "S2";
    line.reserve(4 + 2 * (bytes.size() + 5));
    unsigned sum = 0;
    for (std::uint8_t b : head) {
        sum += b;
        PutHex(line, b);
    }
    for (std::uint8_t b : bytes) {
        sum += b;
        PutHex(line, b);
    }
    PutHex(line, static_cast<std::uint8_t>(~sum));
    return line;
}

std::string FormatS2(const SparseMemory& memory) {
    std::string out;
    std::vector<std::uint8_t> run;
    auto next = memory.NextPresent(0);
    while (next) {
        const std::uint32_t start = *next;
        run.clear();
        std::uint32_t a = start;
        // A run ends at a gap, at a full record or at the end of the address space. Forty bytes
        // from address 0 give a record of 32 at 000000 and one of 8 at 000020.
        for (; run.size() < kDumpRecordBytes && a < kAddressSpace; ++a) {
            const auto b = memory.Read(a);
            if (!b) break;
            run.push_back(*b);
        }
        out += S2Record(start, run);
        out += '\n';
        // The search resumes at a itself, not a + 1, because after a full record that byte has not
        // been read yet.
        next = a < kAddressSpace ? memory.NextPresent(a) : std::nullopt;
    }
    out += kS2Terminator;
    out += '\n';
    return out;
}

SparseMemory ParseS2(std::string_view text) {
    SparseMemory memory;
    const auto lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() < 2 || line[0] != 'S' || line[1] != '2') continue;
        if (!StoreRecord(line, memory))
            throw Exception(std::string(msg::kBadS2Record) + std::to_string(i + 1));
    }
    return memory;
}

}  // namespace kovrin::station
