// Saved run logs and their signature line.
//
// Signature value, 32-bit two's complement with wrap-around: over every line j (from 0)
// and every position p from 0 to n-1 of a line of n characters, sum += (p - j) XOR c,
// where c is 0 at p = 0 and otherwise the character at index p - 1 as a signed 8-bit
// value; so a line's last character never counts.  value = sum XOR kSignatureMask.
//
// Saved file: the lines, then "*Sign." + the value as a signed decimal, each line ended by
// CR LF, bytes as in the run log (code page 1250).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovrin {

class RunLog;

// "Kovr" in ASCII.  Fixed for good: saved logs stay comparable across builds.
inline constexpr std::uint32_t kSignatureMask = 0x4B6F7672;

std::int32_t Signature(const std::vector<std::string>& lines);
std::string SignatureLine(std::int32_t value);  // "*Sign." + signed decimal

// Appends the signature line to the run log, writes the log, removes the line again
// whatever happened.  Throws "Cannot create file %s" or the system's reason.
void SaveSigned(RunLog& protokol, const std::string& fileName);

enum class Verdict { Good, Bad };
// Reads a saved log as it streams past, splits it at CR LF only (run-log lines may hold a
// lone CR or LF), takes the last line as the signature line and recomputes.  A file that
// does not end in CR LF, or whose last line is not "*Sign." + a decimal number, is Bad.
// Throws "Cannot open file %s" when the file cannot be read, "%s: not a regular file" for
// a folder, pipe or device, "%s: too large for a run log" past kMaxSavedLog bytes.  Time
// and memory stay bounded whatever the file.
Verdict VerifySigned(const std::string& fileName);

// No run log comes near this size.
inline constexpr std::uint64_t kMaxSavedLog = std::uint64_t{256} << 20;

}  // namespace kovrin
