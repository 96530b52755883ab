#include "console/filecheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

#include "console/progress.h"
#include "console/settings.h"
#include "console/status.h"
#include "engine/filekind.h"
#include "engine/messages.h"
#include "engine/thdo.h"
#include "platform/digest.h"
#include "platform/exception.h"
#include "platform/filename.h"
#include "platform/linefile.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/intelhex.h"
#include "protocol/rawimage.h"
#include "protocol/srecord.h"

namespace kovrin {

namespace {

// The time model of DownloadSeconds.  Every exchange is its telegrams on the wire, one
// character after the other (the request or block out, the reply in, at 10 bits a
// character without parity and 11 with: start, 8 data bits, parity, stop), and one
// turnaround: the station's time to start its reply and the loader's to start the next
// telegram.  On a UART with a station that answers at once that is about a millisecond
// together (the simulated station over a pseudo-terminal takes a third of that); a USB
// adapter's latency timer, or a slow station, adds to it.  Repeats, noise and waits for
// late replies are what a clean line does not have.
constexpr double kTurnaroundSeconds = 0.001;

// Bytes on the line of a telegram with a payload of n bytes (function code first): the
// fixed-length telegram for one byte, else head 68 LE LE 68, DA, SA, payload, FCS, 16.
constexpr std::uint64_t TelegramBytes(std::size_t payload) {
    return payload == 1 ? 6 : payload + 8;
}
// A typical reply: a block's (07 F5 "*" and six digits), which a text request's short
// answer is near.
constexpr std::uint64_t kReplyBytes = TelegramBytes(9);
constexpr std::size_t kMaxLineArgument = 200;  // characters 2..201 of "#" and "~" lines
constexpr std::size_t kMaxRangesShown = 8;

// A line that ends the walk, as the worker's failure text would name it.
struct BadLine {
    std::string failure;
    std::string file;  // the file it names, by its system name
};

// The worker's run of a file, without the line: the memory window as ThDo keeps it, and
// the telegrams each line would send.
class Walk {
  public:
    explicit Walk(FileReport& report) : r_(report) {}

    void File(const std::string& name, int depth) {
        const CheckedKind kind = KindOfFile(name);
        const FileEntry entry = ReadFileEntry(name);
        std::size_t i = 0;
        try {
            if (kind == CheckedKind::Binary) return Binary(entry);
            LineFile file(entry.file);
            if (const auto& fault = file.Fault()) {
                i = fault->line;
                throw Exception(fault->message);
            }
            std::optional<IntelHexImage> hex;
            if (kind == CheckedKind::IntelHex) hex.emplace();
            std::string line;
            for (; i < file.Count() && file.Next(line); ++i) {
                if (!hex) {
                    Line(line, kind == CheckedKind::Image, depth);
                    continue;
                }
                for (const IntelHexImage::Piece& piece : hex->Take(line))
                    Bytes(piece.address, piece.bytes);
            }
            if (hex) hex->Finish();
        } catch (const Exception& e) {
            throw BadLine{std::string(msg::kFile) + FileNameText(name) +
                              std::string(msg::kFileLine) + std::to_string(i) +
                              std::string(msg::kFileMessage) + e.Message() + " ",
                          name};
        }
    }

    void End() {
        Flush();
        std::ranges::sort(ranges_, {}, &AddressRange::first);
        for (const AddressRange& range : ranges_) {
            if (!r_.ranges.empty() && range.first <= r_.ranges.back().last + 1)
                r_.ranges.back().last = std::max(r_.ranges.back().last, range.last);
            else
                r_.ranges.push_back(range);
        }
    }

  private:
    void Line(const std::string& line, bool image, int depth) {
        if (line.empty() || line[0] == '!' || line[0] == ';') return;
        const std::string_view rest = std::string_view(line).substr(1, kMaxLineArgument);
        if (line[0] == '#') {
            if (depth >= kMaxIncludeDepth) throw Exception(std::string(msg::kTooDeep));
            File(FileNameFromText(rest), depth + 1);  // a script's text is code page 1250
            return;
        }
        if (line[0] == '~') {
            Request(rest.size(), false);
            return;
        }
        if (image && line.size() >= 2 && (line[0] == 'S' || line[0] == 's') &&
            std::isdigit(static_cast<unsigned char>(line[1]))) {
            std::string record = line;
            record[0] = 'S';
            if (record[1] == '2') return Record(record);
            CheckSRecord(record);
            Request(record.size(), true);
            return;
        }
        if (line.size() >= 12 && line[0] == 'S' && line[1] == '2') return Record(line);
        Request(line.size(), true);
    }

    void Record(const std::string& line) {
        const S2Record record = ParseS2Record(line);
        Bytes(record.address, record.bytes());
    }

    // A raw binary, read whole as the worker reads it, from its load address.
    void Binary(const FileEntry& entry) {
        if (!entry.hasAddress) throw Exception(std::string(msg::kBinaryNeedsAddress));
        if (!entry.base) throw Exception(std::string(msg::kBadLoadAddress) + entry.addressText);
        std::ifstream in(NativeFileName(entry.file), std::ios::binary);
        if (!in) throw Exception(msg::WithName(msg::kCannotOpenFile, entry.file));
        const std::vector<char> text{std::istreambuf_iterator<char>(in), {}};
        CheckImageRange(*entry.base, text.size());
        Bytes(*entry.base,
              std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    // Data bytes from address on, into the memory window as the worker places them.
    void Bytes(std::uint32_t first, std::span<const std::uint8_t> data) {
        r_.dataBytes += data.size();
        if (data.empty()) return;
        const std::uint32_t last = first + static_cast<std::uint32_t>(data.size()) - 1;
        if (!ranges_.empty() && ranges_.back().last + 1 == first)
            ranges_.back().last = last;
        else
            ranges_.push_back({first, last});
        for (std::size_t k = 0; k < data.size(); ++k) {
            const std::uint32_t address = first + static_cast<std::uint32_t>(k);
            const std::uint32_t base = address & ~std::uint32_t{0x7F};
            if (!pending_ || base != base_) {
                Flush();
                std::memset(data_, 0xFF, sizeof data_);
                std::memset(present_, 0, sizeof present_);
                base_ = base;
                pending_ = true;
            }
            data_[address & 0x7F] = data[k];
            present_[(address >> 3) & 0x0F] |= static_cast<std::uint8_t>(1u << (address & 7));
        }
    }

    // A text request: its text (function code, service byte, text, line feed).
    void Request(std::size_t textBytes, bool answered) {
        Flush();  // the window's block goes first, as SendRequest sends it
        ++r_.requests;
        r_.wireBytes += TelegramBytes(textBytes + 3);
        if (answered) {
            r_.wireBytes += kReplyBytes;
            ++r_.answered;
        }
    }

    void Flush() {
        if (!pending_) return;
        pending_ = false;
        std::uint8_t out[kMaxBlock];
        const EncodedBlock block = EncodeBlock(base_, data_, present_, out);
        ++r_.blocks;
        ++r_.answered;
        r_.wireBytes += TelegramBytes(block.size + 2) + kReplyBytes;
    }

    FileReport& r_;
    std::vector<AddressRange> ranges_;  // in file order, runs merged
    bool pending_ = false;
    std::uint32_t base_ = 0;
    std::uint8_t data_[kWindowSize] = {};
    std::uint8_t present_[16] = {};
};

}  // namespace

CheckedKind KindOfFile(std::string_view fileName) {
    const FileEntry entry = ReadFileEntry(fileName);
    switch (entry.kind) {
        case FileKind::SRecordImage:
            return CheckedKind::Image;
        case FileKind::IntelHex:
            return CheckedKind::IntelHex;
        case FileKind::RawBinary:
            return CheckedKind::Binary;
        case FileKind::Script:
            return CheckedKind::Script;
        case FileKind::ByContent:
            break;
    }
    // As the worker tells it: by the first line that is not empty.
    try {
        LineFile file(entry.file);
        std::string line;
        while (!file.Fault() && file.Next(line))
            if (!line.empty())
                return IsIntelHexRecord(line) ? CheckedKind::IntelHex : CheckedKind::Script;
    } catch (const Exception&) {
    }
    return CheckedKind::Script;
}

std::string_view KindText(CheckedKind kind) {
    switch (kind) {
        case CheckedKind::Image:
            return "S-record image";
        case CheckedKind::IntelHex:
            return "Intel HEX image";
        case CheckedKind::Binary:
            return "raw binary image";
        case CheckedKind::Script:
            break;
    }
    return "command script";
}

FileReport CheckFile(const std::string& fileName) {
    FileReport report;
    report.name = fileName;
    report.kind = KindOfFile(fileName);
    Walk walk(report);
    try {
        walk.File(fileName, 0);
    } catch (const BadLine& bad) {
        report.loads = false;
        report.badLine = FailureForPeople(bad.failure, false, bad.file);
    }
    walk.End();
    report.sha256 = FileSha256Hex(ReadFileEntry(fileName).file).value_or("");
    return report;
}

double DownloadSeconds(const FileReport& report, std::int32_t speed, bool parity) {
    if (speed <= 0) return 0;
    const double bits = parity ? 11.0 : 10.0;
    return static_cast<double>(report.wireBytes) * bits / speed +
           static_cast<double>(report.answered) * kTurnaroundSeconds;
}

std::string FormatFileReport(const FileReport& r, std::int32_t speed, int parityItem) {
    std::string text = FileNameText(r.name) + ": " + std::string(KindText(r.kind)) +
                       (r.loads ? ", loads\n" : ", does not load\n");
    text += "  data      " + std::to_string(r.dataBytes) + " bytes\n";
    if (!r.ranges.empty()) {
        text += "  ranges    ";
        for (std::size_t k = 0; k < r.ranges.size() && k < kMaxRangesShown; ++k) {
            if (k > 0) text += ", ";
            text += "0x" + Hex(r.ranges[k].first, 6) + "-0x" + Hex(r.ranges[k].last, 6);
        }
        if (r.ranges.size() > kMaxRangesShown)
            text += " and " + std::to_string(r.ranges.size() - kMaxRangesShown) + " more";
        text += "\n";
    }
    text += "  blocks    " + std::to_string(r.blocks) + "\n";
    text += "  requests  " + std::to_string(r.requests) + "\n";
    if (!r.sha256.empty()) text += "  sha256    " + r.sha256 + "\n";
    const bool parity = parityItem == 1 || parityItem == 2;
    const std::string_view parityText =
        parityItem >= 0 && parityItem < static_cast<int>(kParityItems.size())
            ? kParityItems[static_cast<std::size_t>(parityItem)]
            : kParityItems[0];
    const double seconds = DownloadSeconds(r, speed, parity);
    char shortTime[32];
    std::snprintf(shortTime, sizeof shortTime, "%.1f s", seconds);
    text += "  download  " + (seconds < 60 ? std::string(shortTime) : FormatDuration(seconds)) +
            " at " + std::to_string(speed) + " Bd, parity " + std::string(parityText) +
            ", on a clean line" + (r.loads ? "\n" : " (up to the bad line)\n");
    if (!r.loads) text += "  bad line  " + r.badLine + "\n";
    return text;
}

}  // namespace kovrin
