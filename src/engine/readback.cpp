/*
 * Turns the blocks a station accepted into read requests and checks the replies against them.
 * SentRecord collects the written bytes in windows, PlanReads walks those windows in address order
 * and cuts them into runs, and for each run RequestText builds the request and ParseReply decodes
 * the answer. Compare then looks up every read byte in the same record, so the record must stay
 * unchanged from planning until the last comparison.
 */
#include "engine/readback.h"

#include <algorithm>
#include <bit>

#include "engine/messages.h"
#include "platform/text.h"

namespace kovrin::readback {

namespace {

constexpr std::uint32_t kAddressMask = 0xFFFFFF;

bool Present(const SentRecord::Window& w, std::size_t i) {
    return (w.present[i >> 3] >> (i & 7)) & 1;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void SentRecord::Add(std::uint32_t base, std::span<const std::uint8_t, kWindowSize> data,
                     std::span<const std::uint8_t, 16> present) {
    // The first send to a window creates it zeroed; later sends find the same entry. Masking makes
    // the key: 0x01012385 becomes 0x012380.
    Window& w = windows_[base & kAddressMask & ~std::uint32_t{kWindowSize - 1}];
    for (std::size_t i = 0; i < kWindowSize; ++i) {
        if (!((present[i >> 3] >> (i & 7)) & 1)) continue;
        w.data[i] = data[i];
        w.present[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
    }
}

std::uint64_t SentRecord::Bytes() const {
    std::uint64_t n = 0;
    for (const auto& [base, w] : windows_)
        for (std::uint8_t m : w.present) n += static_cast<std::uint64_t>(std::popcount(m));
    return n;
}

std::optional<std::uint8_t> SentRecord::At(std::uint32_t address) const {
    // Unlike Add, this does not cut the address to 24 bits, so a higher one finds no window.
    const auto it = windows_.find(address & ~std::uint32_t{kWindowSize - 1});
    if (it == windows_.end()) return std::nullopt;
    const std::size_t i = address & (kWindowSize - 1);
    // An absent byte holds 0 in data, so only its bit tells it from a written 0.
    if (!Present(it->second, i)) return std::nullopt;
    return it->second.data[i];
}

// Grows one open run in a single pass; count 0 means none is open. With readMax 100, a full window
// at 0x1000 gives 100 bytes from 0x1000 and 28 from 0x1064, and the second run goes on into the
// next window if 0x1080 is present.
std::vector<ReadRun> PlanReads(const SentRecord& record, int readMax) {
    std::vector<ReadRun> plan;
    ReadRun run;
    auto close = [&] {
        if (run.count > 0) plan.push_back(run);
        run.count = 0;
    };
    for (const auto& [base, w] : record.windows()) {
        for (std::size_t i = 0; i < kWindowSize; ++i) {
            if (!Present(w, i)) continue;
            const auto address = base + static_cast<std::uint32_t>(i);
            const auto end = run.address + static_cast<std::uint32_t>(run.count);  // next address
            // A run goes on with the very next address (windows may be far apart), or over a
            // gap inside the same window, whose bytes exist on the station: one read is cheaper
            // than a request for every scattered byte.
            const bool next = run.count > 0 && address == end;
            // The run's last byte, end - 1, decides the window. If a run stops at 0x107F and the
            // next present byte is 0x1085, end itself would already lie in the new window and the
            // gap would be wrongly bridged.
            const bool sameWindow = run.count > 0 && ((end - 1) & ~std::uint32_t{0x7F}) == base;
            if (next && run.count < readMax) {
                ++run.count;
            } else if (!next && sameWindow && address - run.address < std::uint32_t(readMax)) {
                // The count takes in the gap: a run of 2 from 0x1000 that meets 0x1005 becomes 6
                // long.
                run.count = static_cast<int>(address - run.address) + 1;
            } else {
                close();
                run.address = address;
                run.count = 1;
            }
        }
    }
    // The last run is still open when the windows end.
    close();
    return plan;
}

std::string CheckFormat(std::string_view format) {
    int a = 0;
    int n = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // A '%' at the very end yields NUL here and so is refused below.
        const char c = i + 1 < format.size() ? format[i + 1] : '\0';
        if (c == 'A')
            ++a;
        else if (c == 'N')
            ++n;
        else if (c != '%')
            return "a '%' must be followed by A, N or %";
        // Steps over the second character, so "%%A" counts as a percent sign and a plain A.
        ++i;
    }
    if (a != 1 || n != 1) return "needs exactly one %A (the address) and one %N (the count)";
    return {};
}

// Does not check the format: an unknown pair or a final '%' is copied as it stands. "R%A,%N" with
// address 0x12345 and count 100 gives "R012345,100".
std::string RequestText(std::string_view format, ReadRun run) {
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            text += c;
            continue;
        }
        switch (format[++i]) {
            case 'A':
                text += Hex(run.address, 6);
                break;
            case 'N':
                text += std::to_string(run.count);
                break;
            case '%':
                text += '%';
                break;
            default:
                text += '%';
                text += format[i];
                break;
        }
    }
    return text;
}

std::optional<std::vector<int>> ParseReply(std::string_view text, int count) {
    // The exact length makes text[i + 1] below valid; a negative count must be refused before the
    // cast makes it huge.
    if (count < 0 || text.size() != 2 * static_cast<std::size_t>(count)) return std::nullopt;
    std::vector<int> bytes;
    bytes.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (text[i] == '-' && text[i + 1] == '-') {
            bytes.push_back(kNeverWritten);
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        // One bad digit, or a single '-' in a pair, rejects the whole reply.
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(hi * 16 + lo);
    }
    return bytes;
}

std::optional<Difference> Compare(const SentRecord& record, ReadRun run,
                                  const std::vector<int>& read) {
    const auto n = std::min(read.size(), static_cast<std::size_t>(std::max(run.count, 0)));
    for (std::size_t k = 0; k < n; ++k) {
        const auto address = run.address + static_cast<std::uint32_t>(k);
        // A gap read along with its neighbours holds whatever the station has there.
        const auto written = record.At(address);
        // kNeverWritten is -1, which no written byte equals, so "--" for a written byte is a
        // difference.
        if (written && read[k] != *written) return Difference{address, *written, read[k]};
    }
    return std::nullopt;
}

std::string DifferenceText(const Difference& d) {
    std::string text(msg::kReadBackDiffers);
    text += Hex(d.address, 6);
    text += msg::kReadBackWritten;
    text += Hex(d.written, 2);
    text += msg::kReadBackRead;
    // The marker needs its own text, as -1 cast to unsigned would print as 0xFFFFFFFF.
    text += d.read == kNeverWritten ? std::string(msg::kReadBackNeverWritten)
                                    : "0x" + Hex(static_cast<std::uint32_t>(d.read), 2);
    return text;
}

}  // namespace kovrin::readback
