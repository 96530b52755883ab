#include "console/signature.h"

#include <chrono>
#include <string_view>

#include "console/keys.h"
#include "console/messages.h"
#include "console/minisign.h"
#include "engine/messages.h"
#include "engine/protokol.h"
#include "platform/cp1250.h"
#include "platform/crypto.h"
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

void SaveSigned(const RunLog& protokol, const std::string& fileName, const DetachedSigner* signer) {
    constexpr std::size_t kChunk = 256 * 1024;
    const auto file = ReplacementFile::Create(fileName);
    SignatureSum sum;
    crypto::Blake2b prehash(64);
    std::string chunk;
    chunk.reserve(kChunk + 1024);
    const auto write = [&] {
        file->Write(chunk);
        if (signer) prehash.Add(chunk);
        chunk.clear();
    };
    protokol.ForEach([&](std::string_view line) {
        sum.Add(line);
        chunk += line;
        chunk += "\r\n";
        if (chunk.size() >= kChunk) write();
    });
    chunk += SignatureLine(sum.Value());
    chunk += "\r\n";
    write();
    file->Commit();
    if (!signer) return;

    const crypto::Bytes digest = prehash.Final();
    const std::string text = minisign::SignatureText(
        signer->key, digest, TrustedComment(fileName, signer->operatorName, std::time(nullptr)),
        "Kovrin run log, signed by minisign key " + minisign::KeyIdText(signer->key.id));
    const auto signature = ReplacementFile::Create(DetachedSignatureName(fileName));
    signature->Write(text);
    signature->Commit();
}

std::string DetachedSignatureName(const std::string& logName) {
    return logName + ".minisig";
}

std::string TrustedComment(const std::string& logName, const std::string& operatorName,
                           std::time_t now) {
    const std::size_t slash = logName.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? logName : logName.substr(slash + 1);
    char when[32] = "?";
    if (const std::tm* utc = std::gmtime(&now))
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", utc);
    // Tabs part the fields, as in minisign's own comments; none may be inside one.
    const auto field = [](std::string text) {
        for (char& c : text)
            if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        return text;
    };
    return "timestamp:" + std::to_string(static_cast<long long>(now)) + "\tfile:" + field(base) +
           "\toperator:" + field(Cp1250ToUtf8(operatorName)) + "\ttime:" + when;
}

bool IsFactLine(std::string_view line) {
    static constexpr std::string_view kPrefixes[] = {
        msg::kStarted,
        msg::kPort,
        msg::kVersionLine,
        msg::kAddressesLine,
        msg::kOperatorLine,
        msg::kHostLine,
        msg::kUtcOffsetLine,
        msg::kStart,
        msg::kReadingFile,
        msg::kDataLine,
        msg::kDone,
        msg::kAborted,
        // The results of reading the station's memory back.
        CP1250("Ověřen"),
        CP1250("Zpětn"),
    };
    for (std::string_view prefix : kPrefixes)
        if (line.starts_with(prefix)) return true;
    return false;
}

namespace {

// The signature sum of a saved file, taken as it streams past: lines end at CR LF only,
// every byte of a line adds ((p - j) XOR the byte before it), and the last line, which
// is held as text, is the signature line and does not count.
class SignatureReader {
  public:
    explicit SignatureReader(std::vector<std::string>* facts = nullptr) : facts_(facts) {}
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
        if (facts_ && facts_->size() < kMaxFacts && IsFactLine(current_))
            facts_->push_back(current_);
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

    // Far more than any signature line or fact line needs.
    static constexpr std::size_t kKept = 4096;
    std::vector<std::string>* facts_;
    std::uint32_t sum_ = 0, sumBeforeLast_ = 0, lineSum_ = 0;  // wrap modulo 2^32
    std::uint64_t position_ = 0, lines_ = 0;
    char previous_ = 0;
    bool pendingCr_ = false;
    std::string current_, last_;
    bool currentTooLong_ = false, lastTooLong_ = false;
};

// Streams a saved log's bytes to take(bytes).  Opened without waiting (a named pipe), and
// only a regular file of a size that a run log can have is read: a device or a huge file
// would never end.
template <typename Take>
void StreamLog(const std::string& fileName, Take take) {
    const auto file = InputFile::Open(NativeFileName(fileName));
    if (!file) throw Exception(msg::WithName(msg::kCannotOpenFile, fileName));
    if (file->GetKind() != InputFile::Kind::Regular)
        throw Exception(msg::WithName(msg::kNotARegularFile, fileName));
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        InputFile::Status status;
        std::size_t got = 0;
        if (!file->Read(buffer.data(), buffer.size(), std::chrono::milliseconds(0), status, got))
            throw Exception(msg::WithName(msg::kCannotOpenFile, fileName));
        if (status != InputFile::Status::Data) break;
        total += got;
        if (total > kMaxSavedLog) throw Exception(msg::WithName(msg::kTooBigForALog, fileName));
        take(std::string_view(buffer.data(), got));
    }
}

}  // namespace

Verdict VerifySigned(const std::string& fileName, std::vector<std::string>* facts) {
    SignatureReader reader(facts);
    StreamLog(fileName, [&](std::string_view bytes) { reader.Take(bytes); });
    return reader.Good() ? Verdict::Good : Verdict::Bad;
}

DetachedVerdict VerifyDetached(const std::string& logName, const minisign::PublicKey& key) {
    DetachedVerdict verdict;
    std::string text;
    try {
        text = ReadSmallFile(DetachedSignatureName(logName));
    } catch (const Exception&) {
        return verdict;  // Missing
    }
    crypto::Blake2b prehash(64);
    StreamLog(logName, [&](std::string_view bytes) { prehash.Add(bytes); });
    const minisign::Check check = minisign::CheckSignature(key, text, prehash.Final());
    switch (check.result) {
        case minisign::Check::Result::Good:
            verdict.result = DetachedVerdict::Result::Good;
            break;
        case minisign::Check::Result::Bad:
            verdict.result = DetachedVerdict::Result::Bad;
            break;
        case minisign::Check::Result::OtherKey:
            verdict.result = DetachedVerdict::Result::OtherKey;
            break;
        case minisign::Check::Result::Malformed:
            verdict.result = DetachedVerdict::Result::Malformed;
            return verdict;
    }
    verdict.signer = minisign::KeyIdText(check.signer);
    verdict.trustedComment = check.trustedComment;
    return verdict;
}

}  // namespace kovrin
