#include "console/signature.h"

#include <chrono>
#include <string_view>

#include "console/messages.h"
#include "engine/protokol.h"
#include "platform/exception.h"
#include "platform/inputfile.h"
#include "platform/messages.h"
#include "platform/outputfile.h"
#include "platform/text.h"

namespace kovrin {

void SignatureSum::Add(std::string_view line) {
    for (std::size_t p = 0; p < line.size(); ++p) {
        std::uint32_t c = 0;
        // The character before position p, signed 8-bit widened with its sign.
        if (p > 0) c = static_cast<std::uint32_t>(static_cast<std::int8_t>(line[p - 1]));
        sum_ += (static_cast<std::uint32_t>(p) - line_) ^ c;
    }
    ++line_;
}

std::int32_t Signature(const std::vector<std::string>& lines) {
    SignatureSum sum;
    for (const std::string& line : lines) sum.Add(line);
    return sum.Value();
}

std::string SignatureLine(std::int32_t value) {
    return std::string(msg::kSignature) + std::to_string(value);
}

void SaveSigned(const RunLog& protokol, const std::string& fileName) {
    constexpr std::size_t kChunk = 256 * 1024;
    const auto file = ReplacementFile::Create(fileName);
    SignatureSum sum;
    std::string chunk;
    chunk.reserve(kChunk + 1024);
    protokol.ForEach([&](std::string_view line) {
        sum.Add(line);
        chunk += line;
        chunk += "\r\n";
        if (chunk.size() >= kChunk) {
            file->Write(chunk);
            chunk.clear();
        }
    });
    chunk += SignatureLine(sum.Value());
    chunk += "\r\n";
    file->Write(chunk);
    file->Commit();
}

namespace {

// The signature sum of a saved file, taken as it streams past: lines end at CR LF only,
// every byte of a line adds ((p - j) XOR the byte before it), and the last line, which
// is held as text, is the signature line and does not count.
class SignatureReader {
  public:
    void Take(std::string_view bytes) {
        for (char c : bytes) {
            if (pendingCr_) {
                pendingCr_ = false;
                if (c == '\n') {
                    EndLine();
                    continue;
                }
                Byte('\r');
            }
            if (c == '\r')
                pendingCr_ = true;
            else
                Byte(c);
        }
    }
    // Good when the bytes ended with CR LF and their last line is the signature line of
    // the lines before it.
    bool Good() const {
        if (pendingCr_ || position_ != 0 || lines_ == 0) return false;
        const auto value = static_cast<std::int32_t>(sumBeforeLast_ ^ kSignatureMask);
        return !lastTooLong_ && last_ == SignatureLine(value);
    }

  private:
    void Byte(char c) {
        const std::uint32_t before =
            position_ == 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::int8_t>(previous_));
        lineSum_ +=
            (static_cast<std::uint32_t>(position_) - static_cast<std::uint32_t>(lines_)) ^ before;
        previous_ = c;
        ++position_;
        if (current_.size() < kKept)
            current_ += c;
        else
            currentTooLong_ = true;
    }
    void EndLine() {
        sumBeforeLast_ = sum_;
        sum_ += lineSum_;
        lineSum_ = 0;
        last_ = std::move(current_);
        lastTooLong_ = currentTooLong_;
        current_.clear();
        currentTooLong_ = false;
        position_ = 0;
        ++lines_;
    }

    static constexpr std::size_t kKept = 64;                   // far more than any signature line
    std::uint32_t sum_ = 0, sumBeforeLast_ = 0, lineSum_ = 0;  // wrap modulo 2^32
    std::uint64_t position_ = 0, lines_ = 0;
    char previous_ = 0;
    bool pendingCr_ = false;
    std::string current_, last_;
    bool currentTooLong_ = false, lastTooLong_ = false;
};

}  // namespace

Verdict VerifySigned(const std::string& fileName) {
    // Opened without waiting (a named pipe), and only a regular file of a size that a run
    // log can have is read: a device or a huge file would never end.
    const auto file = InputFile::Open(NativeFileName(fileName));
    if (!file) throw Exception(msg::WithArg(msg::kCannotOpenFile, fileName));
    if (file->GetKind() != InputFile::Kind::Regular)
        throw Exception(msg::WithArg(msg::kNotARegularFile, fileName));
    SignatureReader reader;
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        InputFile::Status status;
        std::size_t got = 0;
        if (!file->Read(buffer.data(), buffer.size(), std::chrono::milliseconds(0), status, got))
            throw Exception(msg::WithArg(msg::kCannotOpenFile, fileName));
        if (status != InputFile::Status::Data) break;
        total += got;
        if (total > kMaxSavedLog) throw Exception(msg::WithArg(msg::kTooBigForALog, fileName));
        reader.Take(std::string_view(buffer.data(), got));
    }
    return reader.Good() ? Verdict::Good : Verdict::Bad;
}

}  // namespace kovrin
