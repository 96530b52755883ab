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
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

class RunLog;
namespace minisign {
struct PublicKey;
struct SecretKey;
}  // namespace minisign

// "Kovr" in ASCII.  Fixed for good: saved logs stay comparable across builds.
inline constexpr std::uint32_t kSignatureMask = 0x4B6F7672;

// The signature taken line by line, as a save streams the log past.
class SignatureSum {
  public:
    void Add(std::string_view line);
    std::int32_t Value() const { return static_cast<std::int32_t>(sum_ ^ kSignatureMask); }

  private:
    std::uint32_t sum_ = 0;   // wraps modulo 2^32
    std::uint32_t line_ = 0;  // j of the next line
};

std::int32_t Signature(const std::vector<std::string>& lines);
std::string SignatureLine(std::int32_t value);  // "*Sign." + signed decimal

// Writes the run log and its signature line (the log itself is not changed).  The lines
// stream from the log into a temporary file beside the target, the signature taken on the
// way; only a file written whole replaces the target, so a full disk leaves the old file as
// it was and no temporary file behind (platform/outputfile.h).  Throws "Cannot create
// file %s", "%s: not a regular file", or "Cannot write file %s" with the system's reason in
// the detail.
//
// With a signer, the saved bytes are also hashed on the way (BLAKE2b-512) and, once the log
// is in place, its detached signature NAME.minisig (minisign.h) is written beside it the
// same way, with a trusted comment naming the log, the operator and the time.  A log whose
// signature could not be written stays saved; the failure is thrown after it.
struct DetachedSigner {
    const minisign::SecretKey& key;
    std::string operatorName;  // code page 1250
};
void SaveSigned(const RunLog& protokol, const std::string& fileName,
                const DetachedSigner* signer = nullptr);

// NAME.minisig, where minisign looks for the signature of NAME.
std::string DetachedSignatureName(const std::string& logName);
// "timestamp:1765822520<TAB>file:protokol.txt<TAB>operator:novak<TAB>time:2025-12-15T18:15:20Z"
// in UTF-8: the log's own name (its folder left out), the operator and the time in UTC.
std::string TrustedComment(const std::string& logName, const std::string& operatorName,
                           std::time_t now);

enum class Verdict { Good, Bad };
// Reads a saved log as it streams past, splits it at CR LF only (run-log lines may hold a
// lone CR or LF), takes the last line as the signature line and recomputes.  A file that
// does not end in CR LF, or whose last line is not "*Sign." + a decimal number, is Bad.
// Throws "Cannot open file %s" when the file cannot be read, "%s: not a regular file" for
// a folder, pipe or device, "%s: too large for a run log" past kMaxSavedLog bytes.  Time
// and memory stay bounded whatever the file.
// With facts, the log's lines that tell what was loaded, by whom, where and when (the
// header's lines, each job's start and end, each file's name, size, digest and data, the
// results of reading back: IsFactLine) are added to it, oldest first, at most kMaxFacts.
Verdict VerifySigned(const std::string& fileName, std::vector<std::string>* facts = nullptr);
bool IsFactLine(std::string_view line);
inline constexpr std::size_t kMaxFacts = 100000;

// The detached signature NAME.minisig of a saved log, checked with a public key: Good
// only when the log is byte for byte the one signed and the trusted comment is the one
// signed with it, by that key.
struct DetachedVerdict {
    enum class Result { Good, Bad, OtherKey, Malformed, Missing };
    Result result = Result::Missing;
    std::string signer;          // the key id the signature names (minisign's form)
    std::string trustedComment;  // UTF-8, as written
};
// Throws as VerifySigned does for the log; a missing or unreadable NAME.minisig is Missing.
DetachedVerdict VerifyDetached(const std::string& logName, const minisign::PublicKey& key);

// Far beyond a long day's run (a 200 MiB script gives a log of some 250 MiB).
inline constexpr std::uint64_t kMaxSavedLog = std::uint64_t{4} << 30;

}  // namespace kovrin
