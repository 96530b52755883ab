#include "console/inputcheck.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "console/cmdline.h"
#include "console/messages.h"
#include "console/settings.h"
#include "engine/filekind.h"
#include "platform/inputfile.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/intelhex.h"

namespace kovrin {

namespace {

// The pattern with each "%s" replaced by the next argument.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern.compare(at, 2, "%s") == 0 && arg != args.end()) {
            out += *arg++;
            ++at;
        } else {
            out += pattern[at];
        }
    }
    return out;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// An Intel HEX record is at most 11 + 2 x 255 characters.
constexpr std::size_t kLongestRecord = 11 + 2 * 0xFF;

// Where a file stops being text, fed its bytes in order.
class TextScan {
  public:
    explicit TextScan(std::string entry) : entry_(std::move(entry)) {}

    // A finding, or empty; after one, nothing more is looked at.
    std::string Feed(std::string_view bytes) {
        for (char c : bytes) {
            std::string finding = Byte(static_cast<unsigned char>(c));
            ++offset_;
            if (!finding.empty()) return finding;
        }
        return {};
    }
    std::string End() const {
        if (utf8_ && pending_ > 0) return Fill(msg::kBadUtf8, {entry_, std::to_string(lead_)});
        return {};
    }
    // The first line that is not empty, once it has ended (or is longer than any record).
    std::optional<std::string_view> FirstLine() const {
        if (!firstLineDone_) return std::nullopt;
        return std::string_view(firstLine_);
    }
    // At the end of the bytes: the first line that is not empty, ended or not.
    std::string_view Line() const { return firstLine_; }

  private:
    std::string Byte(unsigned char b) {
        // The byte-order mark is no part of the text, as the worker reads it.
        if (offset_ < kByteOrderMark.size() && markSoFar_ == offset_ &&
            b == static_cast<unsigned char>(kByteOrderMark[offset_])) {
            if (++markSoFar_ == kByteOrderMark.size()) utf8_ = true;
            return {};
        }
        if (!utf8_ && markSoFar_ > 0) {
            // A mark begun and not finished: its bytes were text (both are code page 1250).
            firstLine_ = kByteOrderMark.substr(0, markSoFar_);
            markSoFar_ = 0;
        }
        FirstLineByte(b);
        const std::string at = std::to_string(offset_);
        if (b == 0) return Fill(msg::kNulByte, {entry_, at});
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' &&
             b != 0x1B) ||
            b == 0x7F)
            return Fill(msg::kControlByte, {entry_, Hex(b, 2), at});
        if (utf8_) return Utf8(b);
        if (b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98)
            return Fill(msg::kNoCp1250, {entry_, Hex(b, 2), at});
        return {};
    }

    std::string Utf8(unsigned char b) {
        if (pending_ > 0) {
            if ((b & 0xC0) != 0x80) return Fill(msg::kBadUtf8, {entry_, std::to_string(offset_)});
            --pending_;
            return {};
        }
        if (b < 0x80) return {};
        lead_ = offset_;
        if (b >= 0xC2 && b <= 0xDF)
            pending_ = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            pending_ = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            pending_ = 3;
        else
            return Fill(msg::kBadUtf8, {entry_, std::to_string(offset_)});
        return {};
    }

    void FirstLineByte(unsigned char b) {
        if (firstLineDone_) return;
        if (b == '\r' || b == '\n') {
            if (!firstLine_.empty()) firstLineDone_ = true;
            return;
        }
        firstLine_ += static_cast<char>(b);
        if (firstLine_.size() > kLongestRecord) firstLineDone_ = true;
    }

    std::string entry_;
    std::uint64_t offset_ = 0;
    std::size_t markSoFar_ = 0;
    bool utf8_ = false;
    int pending_ = 0;  // continuation bytes still due
    std::uint64_t lead_ = 0;
    std::string firstLine_;
    bool firstLineDone_ = false;
};

// A file known only by its content: empty when it is an Intel HEX image or text.
std::string CheckContent(const std::string& entry, const std::string& file) {
    const std::unique_ptr<InputFile> input = InputFile::Open(NativeFileName(file));
    if (!input || input->GetKind() != InputFile::Kind::Regular) return {};
    TextScan scan(entry);
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        InputFile::Status status;
        std::size_t got = 0;
        if (!input->Read(buffer.data(), buffer.size(), std::chrono::milliseconds(50), status, got))
            return {};  // its job reports the read error
        if (status != InputFile::Status::Data) break;
        std::string finding = scan.Feed({buffer.data(), got});
        // An Intel HEX image: its records are its job's to check.
        if (const auto line = scan.FirstLine(); line && IsIntelHexRecord(*line)) return {};
        if (!finding.empty()) return finding;
    }
    if (IsIntelHexRecord(scan.Line())) return {};
    return scan.End();
}

std::string CheckBinary(const std::string& entry, const FileEntry& binary) {
    if (!binary.hasAddress) return Fill(msg::kBinaryNeedsBase, {entry, entry});
    if (!binary.base) return Fill(msg::kBadBase, {entry, binary.addressText});
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(NativeFileName(binary.file), error);
    if (error || size <= kBlockAddressLimit - *binary.base) return {};
    return Fill(msg::kBinaryTooLarge,
                {entry, std::to_string(size), Hex(*binary.base, 6),
                 Hex(static_cast<std::uint32_t>(*binary.base + size - 1), 6)});
}

}  // namespace

std::string FirstInputProblem(const std::vector<std::string>& arguments) {
    Settings scratch;
    Queue queue;
    ApplyArguments(arguments, {}, scratch, queue, {});
    for (const QueueEntry& queued : queue) {
        if (queued.kind == QueueEntry::Kind::Rejected) break;
        if (!queued.IsFile()) continue;  // a command line
        const std::string& entry = queued.text;
        const FileEntry file = ReadFileEntry(entry);
        std::string finding;
        if (file.kind == FileKind::RawBinary)
            finding = CheckBinary(entry, file);
        else if (file.kind == FileKind::ByContent)
            finding = CheckContent(entry, file.file);
        if (!finding.empty()) return finding;
    }
    return {};
}

std::vector<std::string> WithBaseAddress(std::vector<std::string> arguments, std::uint32_t base) {
    for (std::string& arg : arguments) {
        if (IsPortArgument(arg) || arg.find('.') == std::string::npos) continue;
        const FileEntry file = ReadFileEntry(arg);
        if (file.kind == FileKind::RawBinary && !file.hasAddress) arg = WithLoadAddress(arg, base);
    }
    return arguments;
}

}  // namespace kovrin
