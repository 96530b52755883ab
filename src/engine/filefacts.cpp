#include "engine/filefacts.h"

#include <algorithm>
#include <cctype>

#include "engine/messages.h"
#include "platform/text.h"
#include "protocol/srecord.h"

namespace kovrin {

void DataRanges::ExpectIntelHex(bool sure) {
    if (sure)
        hex_.emplace();
    else
        maybeHex_ = true;
}

void DataRanges::AddIntelHexLine(std::string_view line) {
    if (hexFailed_) return;
    try {
        for (const IntelHexImage::Piece& piece : hex_->Take(line))
            Add(piece.address, piece.bytes.size());
    } catch (...) {
        hexFailed_ = true;  // not counted on: the job fails at this line
    }
}

void DataRanges::AddLine(std::string_view line, bool image) {
    if (maybeHex_ && !line.empty()) {
        maybeHex_ = false;
        if (IsIntelHexRecord(line)) hex_.emplace();
    }
    if (hex_) return AddIntelHexLine(line);
    if (line.size() < 2) return;
    std::string record;
    if (image && (line[0] == 'S' || line[0] == 's') && line[1] == '2') {
        record = std::string(line);
        record[0] = 'S';
    } else if (line.size() >= 12 && line[0] == 'S' && line[1] == '2') {
        record = std::string(line);
    } else {
        return;
    }
    try {
        const S2Record parsed = ParseS2Record(record);
        Add(parsed.address, parsed.count);
    } catch (...) {
        // Not counted: the job fails at this line.
    }
}

void DataRanges::Add(std::uint32_t address, std::size_t count) {
    if (count == 0) return;
    bytes_ += count;
    const std::uint64_t first = address, end = first + count;
    if (!runs_.empty() && runs_.back().second == first) {
        runs_.back().second = end;
        return;
    }
    runs_.emplace_back(first, end);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> DataRanges::Ranges() const {
    auto runs = runs_;
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    std::uint64_t first = 0, end = 0;
    bool open = false;
    for (const auto& [a, b] : runs) {
        if (open && a <= end) {
            end = std::max(end, b);
            continue;
        }
        if (open) ranges.emplace_back(first, end - 1);
        first = a;
        end = b;
        open = true;
    }
    if (open) ranges.emplace_back(first, end - 1);
    return ranges;
}

std::string FileFactsLine(const std::string& name, std::uint64_t size, const std::string& sha256) {
    return std::string(msg::kReadingFile) + name + std::string(msg::kFileSize) +
           std::to_string(size) + std::string(msg::kFileDigest) + sha256 +
           std::string(msg::kFileFactsEnd);
}

std::string DataLine(const DataRanges& data) {
    std::string line = std::string(msg::kDataLine) + std::to_string(data.Bytes());
    const auto ranges = data.Ranges();
    if (ranges.empty()) return line + " B";
    line += msg::kDataRanges;
    for (std::size_t i = 0; i < ranges.size() && i < kShownRanges; ++i) {
        if (i > 0) line += ", ";
        line += Hex(ranges[i].first, 6) + "-" + Hex(ranges[i].second, 6);
    }
    if (ranges.size() > kShownRanges)
        line += std::string(msg::kMoreRanges) + std::to_string(ranges.size() - kShownRanges);
    return line;
}

}  // namespace kovrin
