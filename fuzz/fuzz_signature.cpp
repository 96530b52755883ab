// Saved run logs and their signature line.
//
// Input: the bytes of a file that claims to be a saved run log.
//  1. VerifySigned on the file must say Good exactly when the file ends in CR LF and its
//     last line is "*Sign." and the decimal value that the reference signature below gives
//     for the lines before it (lines split at CR LF only).
//  2. The input's lines (split at LF, so that no line holds CR LF) saved with SaveSigned
//     must verify Good, and the run log must be unchanged by the save; changing one
//     character of a saved line other than its last must verify Bad.
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "console/signature.h"
#include "engine/protokol.h"
#include "fuzz_model.h"
#include "platform/exception.h"

namespace {

using namespace kovrin;
using kovrin::fuzz::Expect;

const std::string& ScratchName() {
    static const std::string name = [] {
        const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(shm) + "/kovrin-fuzz-signature-" + std::to_string(getpid());
    }();
    return name;
}

struct Cleanup {
    ~Cleanup() { std::remove(ScratchName().c_str()); }
} cleanup;

void Write(const std::string& bytes) {
    std::ofstream(ScratchName(), std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read() {
    std::ifstream in(ScratchName(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Over every line j and position p of a line of n characters, p from 0 to n - 1: add
// (p - j) XOR c, with c = 0 at p = 0 and otherwise the p-th character (counting from 1)
// as a signed byte; all modulo 2^32; then XOR the fixed mask.
std::int32_t RefSignature(const std::vector<std::string>& lines) {
    std::uint32_t sum = 0;
    for (std::size_t j = 0; j < lines.size(); ++j)
        for (std::size_t p = 0; p < lines[j].size(); ++p) {
            const std::int32_t c = p == 0 ? 0 : static_cast<signed char>(lines[j][p - 1]);
            sum += static_cast<std::uint32_t>(
                (static_cast<std::int32_t>(p) - static_cast<std::int32_t>(j)) ^ c);
        }
    return static_cast<std::int32_t>(sum ^ 0x4B6F7672u);
}

bool RefVerdict(const std::string& text) {
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t end = text.size() - 2;
    for (;;) {
        const std::size_t at = text.find("\r\n", start);
        if (at >= end) {
            lines.push_back(text.substr(start, end - start));
            break;
        }
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    const std::string last = lines.back();
    lines.pop_back();
    return last == "*Sign." + std::to_string(RefSignature(lines));
}

Verdict VerifyScratch() {
    try {
        return VerifySigned(ScratchName());
    } catch (const Exception& e) {
        fuzz::Mismatch("a readable file verifies without a failure", e.Message());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Write(text);
    Expect((VerifyScratch() == Verdict::Good) == RefVerdict(text),
           "the verdict on an arbitrary file");

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    Expect(Signature(lines) == RefSignature(lines), "signature value");

    RunLog log;
    for (const auto& l : lines) log.Add(l);
    SaveSigned(log, ScratchName());
    Expect(log.Lines() == lines, "a save leaves the run log as it was");
    Expect(VerifyScratch() == Verdict::Good, "a saved log verifies");

    // One character changed, not a line's last and not CR or LF either way.
    std::string saved = Read();
    const std::size_t at = size ? data[0] % saved.size() : 0;
    const bool lastOfLine = at + 2 < saved.size() && saved.compare(at + 1, 2, "\r\n") == 0;
    const char changed = static_cast<char>(saved[at] ^ 0x40);
    const auto breaks = [](char c) { return c == '\r' || c == '\n'; };
    if (!lastOfLine && !breaks(saved[at]) && !breaks(changed) && at < saved.rfind("*Sign.")) {
        saved[at] = changed;
        Write(saved);
        Expect(VerifyScratch() == Verdict::Bad, "a changed character is found");
    }
    return 0;
}
