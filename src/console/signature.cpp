#include "console/signature.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "console/messages.h"
#include "engine/protokol.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace kovrin {

std::int32_t Signature(const std::vector<std::string>& lines) {
    std::uint32_t sum = 0;  // unsigned: wraps modulo 2^32
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::string& line = lines[j];
        for (std::size_t p = 0; p < line.size(); ++p) {
            std::uint32_t c = 0;
            // The character before position p, signed 8-bit widened with its sign.
            if (p > 0) c = static_cast<std::uint32_t>(static_cast<std::int8_t>(line[p - 1]));
            sum += (static_cast<std::uint32_t>(p) - static_cast<std::uint32_t>(j)) ^ c;
        }
    }
    return static_cast<std::int32_t>(sum ^ kSignatureMask);
}

std::string SignatureLine(std::int32_t value) {
    return std::string(msg::kSignature) + std::to_string(value);
}

void SaveSigned(RunLog& protokol, const std::string& fileName) {
    protokol.Add(SignatureLine(Signature(protokol.Lines())));
    try {
        SaveLines(fileName, protokol.Lines());
    } catch (...) {
        protokol.DeleteLast();
        throw;
    }
    protokol.DeleteLast();
}

Verdict VerifySigned(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw Exception(msg::WithArg(msg::kCannotOpenFile, fileName));
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw Exception(msg::WithArg(msg::kCannotOpenFile, fileName));

    constexpr std::string_view kEnd = "\r\n";
    if (text.size() < kEnd.size() || std::string_view(text).substr(text.size() - 2) != kEnd)
        return Verdict::Bad;
    text.resize(text.size() - kEnd.size());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(kEnd, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + kEnd.size();
    }
    std::string last = std::move(lines.back());
    lines.pop_back();
    return last == SignatureLine(Signature(lines)) ? Verdict::Good : Verdict::Bad;
}

}  // namespace kovrin
