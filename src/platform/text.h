// What the logic takes from a string-list and string-conversion library: loading a text
// file as lines, saving lines, integer conversions with the platform's texts.
// All strings are code-page-1250 bytes, used without conversion, except file names, which
// are in the system's form (filename.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filename.h"

namespace kovrin {

// Splits a text into lines: CR, LF and CR LF each end a line (LF CR is two breaks, so it
// yields an empty line); a NUL byte ends the text; a last line without a break is still a
// line and a final break adds no empty line.  Nothing is trimmed.
std::vector<std::string> SplitLines(std::string_view text);

// Reads the whole file (others may read it too) and splits it as above.  Throws Exception
// "Cannot open file %s" (with the name) when it cannot be opened or read, a directory
// included.
std::vector<std::string> LoadLines(const std::string& fileName);

// Writes every line followed by CR LF, overwriting the file.  Throws Exception
// "Cannot create file %s" when the file cannot be created, and the system's reason when a
// write fails.
void SaveLines(const std::string& fileName, const std::vector<std::string>& lines);

// The text as a 32-bit signed decimal integer (an optional sign, digits, nothing else; a
// "$" or "0x" prefix reads hexadecimal), or nullopt.
std::optional<std::int32_t> ParseInt32(std::string_view text);
// ParseInt32 or the default.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

// Converts a field of hexadecimal digits (0-9, A-F, a-f) read as "0x" + field.  Throws
// Exception "'0x<field>' is not a valid integer value" when the field is empty or holds
// anything else.
std::uint32_t HexField(std::string_view field);

// A line quoted in a message or the run log: at most kQuoteLimit characters, then "…"
// (0x85 in code page 1250) when there was more.
inline constexpr std::size_t kQuoteLimit = 256;
std::string QuoteLine(std::string_view line);

// Whether text begins with prefix, ASCII letters compared without case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Upper-case hexadecimal with leading zeros, e.g. Hex(0x12305, 6) == "012305".
std::string Hex(std::uint32_t value, int digits);

}  // namespace kovrin
