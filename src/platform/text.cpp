#include "text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "cp1250.h"
#include "exception.h"
#include "linefile.h"
#include "messages.h"

namespace kovrin {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits in the given base into *value; false when there are none, when any character is
// not a digit or when the value passes limit.
bool ParseDigits(std::string_view digits, unsigned base, std::uint64_t limit,
                 std::uint64_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0 || static_cast<unsigned>(d) >= base) return false;
        // Cannot overflow: value is at most limit here, and the callers' limits fit in 32 bits, so
        // one more digit stays far inside 64 bits. On failure value may hold a partial result.
        value = value * base + static_cast<unsigned>(d);
        if (value > limit) return false;
    }
    return true;
}

}  // namespace

std::string FileNameText(std::string_view name) {
    return Utf8ToCp1250(name);
}

std::string FileNameFromText(std::string_view cp1250) {
    return Cp1250ToUtf8(cp1250);
}

std::vector<std::string> SplitLines(std::string_view text) {
    bool given = false;
    LineScanner scanner([&]() -> std::string_view {
        // The scanner pulls its input in pieces: the whole text is handed over once, and later
        // calls get an empty view.
        if (given) return {};
        given = true;
        return text;
    });
    std::vector<std::string> lines;
    std::string line;
    while (scanner.Next(line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> LoadLines(const std::string& fileName) {
    LineFile file(fileName);
    std::vector<std::string> lines;
    lines.reserve(file.Count());
    std::string line;
    while (file.Next(line)) lines.push_back(line);
    return lines;
}

void SaveLines(const std::string& fileName, const std::vector<std::string>& lines) {
    File file(OpenFile(fileName, "wb"));
    if (!file) throw Exception(msg::WithName(msg::kCannotCreateFile, fileName));
    auto fail = [] { throw Exception(std::strerror(errno)); };
    for (const auto& line : lines) {
        if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size()) fail();
        if (std::fwrite("\r\n", 1, 2, file.get()) != 2) fail();
    }
    // A full disk often shows only when the buffer is flushed.
    if (std::fclose(file.release()) != 0) fail();
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    if (text.starts_with('$') || text.starts_with("0x") || text.starts_with("0X")) {
        // Hexadecimal takes the full 32 bits and wraps: "$FFFFFFFF" is -1.
        text.remove_prefix(text[0] == '$' ? 1 : 2);
        if (!ParseDigits(text, 16, 0xFFFFFFFFu, value)) return std::nullopt;
        auto bits = static_cast<std::uint32_t>(value);
        // Unsigned negation wraps without undefined behaviour: "-$1" gives 0xFFFFFFFF, which is
        // -1.
        if (negative) bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not. The
    // negation below is done in 64 bits because that magnitude does not fit an int32.
    std::uint64_t limit =
        std::uint64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
    if (!ParseDigits(text, 10, limit, value)) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                              : static_cast<std::int64_t>(value));
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
    return ParseInt32(text).value_or(fallback);
}

std::uint32_t HexField(std::string_view field) {
    std::uint64_t value = 0;
    if (!ParseDigits(field, 16, 0xFFFFFFFFu, value))
        throw Exception(msg::WithArg(msg::kNotValidInteger, "0x" + std::string(field)));
    return static_cast<std::uint32_t>(value);
}

std::string QuoteLine(std::string_view line) {
    if (line.size() <= kQuoteLimit) return std::string(line);
    std::string out(line.substr(0, kQuoteLimit));
    out += '\x85';
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // Bytes outside A-Z compare exactly, so accented code-page letters must match in case.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

std::string Hex(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Runs at least once, so zero gives "0". digits is a minimum width: Hex(0x12305, 4) stays
    // "12305", never cut.
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(out.size()) < digits) out.insert(0, digits - out.size(), '0');
    return out;
}

}  // namespace kovrin
