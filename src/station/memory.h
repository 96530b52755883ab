// The station's memory: a sparse 24-bit address space.  Pages are allocated on the first
// write into them, so a 16 MiB image costs 16 MiB plus a presence bit per byte, and an
// empty station costs one pointer per page.  A byte is present once written; bytes never
// written are absent (they read as nullopt, not as a fill value).
//
// Not thread-safe: the owner serialises access (the server holds it under its lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kovrin::station {

inline constexpr std::uint32_t kAddressSpace = 1u << 24;

class SparseMemory {
  public:
    SparseMemory();
    SparseMemory(const SparseMemory& other);
    SparseMemory& operator=(const SparseMemory& other);
    SparseMemory(SparseMemory&&) noexcept = default;
    SparseMemory& operator=(SparseMemory&&) noexcept = default;
    ~SparseMemory();

    // address must lie below kAddressSpace; callers check ranges before writing.
    void Write(std::uint32_t address, std::uint8_t value);
    // Writes bytes to address, address + 1, ...; the run must fit below kAddressSpace.
    void Write(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::optional<std::uint8_t> Read(std::uint32_t address) const;

    // The lowest present address at or above from; nullopt when there is none.  Skips
    // unallocated pages at once, so scanning a sparse image is cheap.
    std::optional<std::uint32_t> NextPresent(std::uint32_t from) const;

    std::size_t Count() const { return count_; }  // present bytes
    void Clear();

    // Same present addresses with the same values.
    bool operator==(const SparseMemory& other) const;

  private:
    static constexpr std::uint32_t kPageBits = 12;
    static constexpr std::uint32_t kPageSize = 1u << kPageBits;
    static constexpr std::uint32_t kPages = kAddressSpace / kPageSize;

    static constexpr std::uint32_t kWords = kPageSize / 64;

    struct Page {
        std::uint8_t data[kPageSize];
        std::uint64_t present[kWords];  // bit (offset & 63) of word (offset >> 6)
        std::uint32_t count;            // present bytes in the page
    };

    friend std::vector<std::uint32_t> Differences(const SparseMemory&, const SparseMemory&,
                                                  std::size_t);

    std::vector<std::unique_ptr<Page>> pages_;
    std::size_t count_ = 0;
};

// Addresses, ascending, where a and b differ (a byte present in one only, or two values);
// at most max of them.
std::vector<std::uint32_t> Differences(const SparseMemory& a, const SparseMemory& b,
                                       std::size_t max);

}  // namespace kovrin::station
