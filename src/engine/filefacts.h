// What the run log says of each file a job reads, right after the job's start line (or
// where a "#" line includes it): its name, size and SHA-256 as the counting pass read it,
// and the data bytes its records (S2, Intel HEX; a raw binary's bytes) hold with the address
// ranges they cover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/intelhex.h"

namespace kovrin {

// The data of a file's records, gathered line by line as the file is counted.
class DataRanges {
  public:
    // A line of the file as it stands; image: the file is an image (*.s24), where every
    // S2 line is a record, as the worker takes them.  Lines that are no record, or no
    // valid one, add nothing (the worker fails on a bad record when it gets there).
    void AddLine(std::string_view line, bool image);
    // The file is an Intel HEX image (sure: by its name; else by its first line that is not
    // empty, as the worker tells it): its data records are counted, its other lines not.
    void ExpectIntelHex(bool sure);
    void Add(std::uint32_t address, std::size_t count);

    std::uint64_t Bytes() const { return bytes_; }
    // Contiguous ranges [first, last], ascending, touching and overlapping ones joined.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Ranges() const;

  private:
    void AddIntelHexLine(std::string_view line);

    std::optional<IntelHexImage> hex_;
    bool maybeHex_ = false;   // by content: the first line that is not empty tells
    bool hexFailed_ = false;  // a bad record: the job fails there, nothing more counts
    std::uint64_t bytes_ = 0;
    // [first, end) in the order met; runs that continue the previous one extend it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
};

// "Čte se soubor: NAME (1234 B, SHA-256 <hex>)", the name as the log shows it (FileNameText)
std::string FileFactsLine(const std::string& name, std::uint64_t size, const std::string& sha256);
// "Data: 4096 B, adresy 000000-0007FF, 010000-0107FF"; "Data: 0 B" for none; past
// kShownRanges ranges, the rest are counted: "... a další rozsahy: 12".
std::string DataLine(const DataRanges& data);
inline constexpr std::size_t kShownRanges = 8;

}  // namespace kovrin
