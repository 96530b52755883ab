// Read-back: what a job's blocks put into the station, and how it is read back and compared.
//
// A station that acknowledges a block and then loses it (a bootloader fault, a reboot in the
// middle of a download) leaves nothing in its replies to show it.  With read-back on, the
// worker keeps every window the station accepted (SentRecord) and, before the next text
// request and at the end of the job, reads the present bytes back with the station's read
// command: runs of present bytes (PlanReads), each split into requests of at most readMax
// bytes.
// The request text comes from a format: "%A" the address in six upper-case hexadecimal
// digits, "%N" the count in decimal, "%%" a percent sign.  The station answers with two
// hexadecimal digits a byte (either case) and "--" for a byte it never had.
//
// Pure: no port, no thread, no clock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/block.h"

namespace kovrin::readback {

inline constexpr std::string_view kDefaultFormat = "R%A,%N";
inline constexpr int kDefaultReadMax = 100;
inline constexpr int kMaxReadMax = 200;

// The worker's setting (set while it is suspended).
struct Setting {
    bool on = false;
    std::string format = std::string(kDefaultFormat);
    int readMax = kDefaultReadMax;
};

// Every window the station accepted since the record was last cleared, by window base.  A
// later send of the same window merges into it: its present bytes overwrite, the others
// stay as they were written before.  About 150 bytes a window: 1 MiB of image is 8192
// windows, a little over 1 MiB.
class SentRecord {
  public:
    struct Window {
        std::array<std::uint8_t, kWindowSize> data{};
        std::array<std::uint8_t, 16> present{};  // bit (i & 7) of byte (i >> 3): byte i
    };

    // base is the window's first address (a multiple of 128, low 24 bits kept).
    void Add(std::uint32_t base, std::span<const std::uint8_t, kWindowSize> data,
             std::span<const std::uint8_t, 16> present);
    void Clear() { windows_.clear(); }
    bool empty() const { return windows_.empty(); }
    // Present bytes, over all windows.
    std::uint64_t Bytes() const;
    // The byte written at address, or none.
    std::optional<std::uint8_t> At(std::uint32_t address) const;
    const std::map<std::uint32_t, Window>& windows() const { return windows_; }

  private:
    std::map<std::uint32_t, Window> windows_;
};

// One read request: count bytes from address.
struct ReadRun {
    std::uint32_t address = 0;
    int count = 0;
    bool operator==(const ReadRun&) const = default;
};

// The read requests for every present byte, ascending: runs of consecutive present bytes
// (across window boundaries) and of present bytes with gaps between them inside one window,
// each cut into pieces of at most readMax bytes (readMax >= 1).  Compare skips the gaps.
std::vector<ReadRun> PlanReads(const SentRecord& record, int readMax);

// Empty when format holds exactly one "%A" and one "%N" and no other "%" but "%%";
// otherwise what is wrong with it (English, for a usage error).
std::string CheckFormat(std::string_view format);

// The request text for run: format with "%A", "%N" and "%%" replaced.
std::string RequestText(std::string_view format, ReadRun run);

// A byte the station never had ("--").
inline constexpr int kNeverWritten = -1;

// The bytes of a read reply for count bytes: each 0..255 or kNeverWritten; none when the
// reply is not exactly 2 * count characters of hexadecimal digit pairs or "--".
std::optional<std::vector<int>> ParseReply(std::string_view text, int count);

// The first address where what was read differs from what was written.
struct Difference {
    std::uint32_t address = 0;
    std::uint8_t written = 0;
    int read = kNeverWritten;
    bool operator==(const Difference&) const = default;
};
// read holds run.count bytes, as ParseReply gives them; every byte of run is in record.
std::optional<Difference> Compare(const SentRecord& record, ReadRun run,
                                  const std::vector<int>& read);
// The failure text of a difference (code page 1250): "Zpětné čtení nesouhlasí: adresa
// 0x012345, zapsáno 0x3C, přečteno 0x00" ("přečteno --" for a byte never written).
std::string DifferenceText(const Difference& difference);

}  // namespace kovrin::readback
