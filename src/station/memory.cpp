/*
 * Stores bytes in a fixed table of pages, where an address splits into a page number and an
 * offset, and a bit per byte records whether it was ever written. Write creates pages and keeps
 * the page count and the total in step with the bits. Scans and comparisons rely on those counts
 * to pass over empty pages and on the bits to pass over absent bytes, 64 at a time.
 */
#include "station/memory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace kovrin::station {

SparseMemory::SparseMemory() : pages_(kPages) {}

// Copies each allocated page, so the two memories share nothing afterwards.
SparseMemory::SparseMemory(const SparseMemory& other) : pages_(kPages), count_(other.count_) {
    for (std::uint32_t p = 0; p < kPages; ++p)
        if (other.pages_[p]) pages_[p] = std::make_unique<Page>(*other.pages_[p]);
}

SparseMemory& SparseMemory::operator=(const SparseMemory& other) {
    // Builds the full copy first and then moves it in, so an allocation failure leaves this memory
    // unchanged.
    if (this != &other) *this = SparseMemory(other);
    return *this;
}

SparseMemory::~SparseMemory() = default;

void SparseMemory::Write(std::uint32_t address, std::uint8_t value) {
    if (address >= kAddressSpace) throw std::out_of_range("station address above 24 bits");
    auto& page = pages_[address >> kPageBits];
    if (!page) page = std::make_unique<Page>();  // zeroed: nothing present
    // For address 0x012345 the page is 0x12 and the offset 0x345 (837), which is word 13, bit 5 of
    // the presence map.
    const std::uint32_t offset = address & (kPageSize - 1);
    std::uint64_t& word = page->present[offset >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (offset & 63);
    // Overwriting a present byte must not count it again; operator== and the page skipping depend
    // on exact counts.
    if (!(word & bit)) {
        word |= bit;
        ++page->count;
        ++count_;
    }
    page->data[offset] = value;
}

void SparseMemory::Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    // The whole run is checked before the first byte is stored, so a refused run changes nothing.
    // Comparing with the space left avoids a sum that could wrap, and the first test keeps that
    // subtraction from going below zero.
    if (address >= kAddressSpace || bytes.size() > kAddressSpace - address)
        throw std::out_of_range("station address above 24 bits");
    for (std::uint8_t b : bytes) Write(address++, b);
}

std::optional<std::uint8_t> SparseMemory::Read(std::uint32_t address) const {
    if (address >= kAddressSpace) return std::nullopt;
    const auto& page = pages_[address >> kPageBits];
    const std::uint32_t offset = address & (kPageSize - 1);
    // A byte written as 0 is present and reads as 0; only the presence bit tells it from an absent
    // one.
    if (!page || !((page->present[offset >> 6] >> (offset & 63)) & 1)) return std::nullopt;
    return page->data[offset];
}

std::optional<std::uint32_t> SparseMemory::NextPresent(std::uint32_t from) const {
    if (from >= kAddressSpace) return std::nullopt;
    std::uint32_t p = from >> kPageBits;
    std::uint32_t offset = from & (kPageSize - 1);
    // The offset applies to the first page only; later pages are searched from their start.
    for (; p < kPages; ++p, offset = 0) {
        const Page* page = pages_[p].get();
        if (!page || page->count == 0) continue;
        for (std::uint32_t w = offset >> 6; w < kWords; ++w) {
            std::uint64_t word = page->present[w];
            // Masks out addresses below from in the first word. Starting at offset 837, word 13
            // loses bits 0 to 4 and bit 5 is the first that can match.
            if (w == offset >> 6) word &= ~std::uint64_t{0} << (offset & 63);
            if (word) return (p << kPageBits) | (w << 6) | std::countr_zero(word);
        }
    }
    return std::nullopt;
}

void SparseMemory::Clear() {
    for (auto& page : pages_) page.reset();
    count_ = 0;
}

bool SparseMemory::operator==(const SparseMemory& other) const {
    // Unequal totals settle it without a scan; otherwise the first difference is enough.
    return count_ == other.count_ && Differences(*this, other, 1).empty();
}

std::vector<std::uint32_t> Differences(const SparseMemory& a, const SparseMemory& b,
                                       std::size_t max) {
    using Page = SparseMemory::Page;
    std::vector<std::uint32_t> out;
    for (std::uint32_t p = 0; p < SparseMemory::kPages && out.size() < max; ++p) {
        const Page* pa = a.pages_[p].get();
        const Page* pb = b.pages_[p].get();
        if ((!pa || pa->count == 0) && (!pb || pb->count == 0)) continue;
        for (std::uint32_t w = 0; w < SparseMemory::kWords && out.size() < max; ++w) {
            const std::uint64_t ma = pa ? pa->present[w] : 0;
            const std::uint64_t mb = pb ? pb->present[w] : 0;
            // A bit set in only one map is a byte present on one side only, which already counts
            // as a difference.
            std::uint64_t differ = ma ^ mb;
            // Bytes present in both differ when their values do.
            for (std::uint64_t both = ma & mb; both; both &= both - 1) {
                // A bit in both maps implies that both pages exist, so pa and pb can be read here.
                // Clearing the lowest set bit each round visits only the shared bytes.
                const std::uint32_t i = (w << 6) | std::countr_zero(both);
                if (pa->data[i] != pb->data[i]) differ |= std::uint64_t{1} << (i & 63);
            }
            // Takes the lowest bit first, which keeps the addresses ascending, and tests max
            // before each one, so a max of 0 gives an empty list.
            for (; differ && out.size() < max; differ &= differ - 1)
                out.push_back((p << SparseMemory::kPageBits) | (w << 6) | std::countr_zero(differ));
        }
    }
    return out;
}

}  // namespace kovrin::station
