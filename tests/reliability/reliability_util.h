// Shared pieces of the reliability tests: S2 images made to order, the memory they describe,
// and the two real programs (kovrin-station on a pseudo-terminal, kovrin-batch).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/process.h"
#include "console/programs.h"
#include "protocol/srecord.h"
#include "support/s_records.h"
#include "support/temp_dir.h"

namespace kovrin::test {

using namespace std::chrono_literals;

// A 24-bit memory: the value of each address, or -1 where nothing was written.
class Memory {
  public:
    Memory() : bytes_(1u << 24, -1) {}
    void Set(std::uint32_t address, std::uint8_t value) {
        if (bytes_[address] < 0) ++count_;
        bytes_[address] = value;
    }
    std::optional<std::uint8_t> Get(std::uint32_t address) const {
        if (bytes_[address] < 0) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[address]);
    }
    std::size_t Count() const { return count_; }
    bool operator==(const Memory& other) const { return bytes_ == other.bytes_; }
    // The first address where the two differ, for the failure message.
    std::optional<std::uint32_t> FirstDifference(const Memory& other) const {
        for (std::uint32_t a = 0; a < bytes_.size(); ++a)
            if (bytes_[a] != other.bytes_[a]) return a;
        return std::nullopt;
    }

  private:
    std::vector<std::int16_t> bytes_;
    std::size_t count_ = 0;
};

// The S8 end record giving address 0, which the images close with.
inline constexpr char kEndRecord[] = "S804000000FB";

inline std::string S2(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return FormatS2Record(address, data);
}

// Writes records for `length` bytes from `start` into text and memory, records of 1 to 64
// bytes drawn from the generator (so runs start and end anywhere in a window).
inline void AddRun(std::uint32_t start, std::size_t length, std::mt19937& random, std::string& text,
                   Memory& memory) {
    std::size_t done = 0;
    while (done < length) {
        const std::size_t n = std::min<std::size_t>(length - done, 1 + random() % 64);
        std::vector<std::uint8_t> data(n);
        for (std::size_t k = 0; k < n; ++k) {
            data[k] = static_cast<std::uint8_t>(random());
            memory.Set(start + static_cast<std::uint32_t>(done + k), data[k]);
        }
        text += S2(start + static_cast<std::uint32_t>(done), data) + "\r\n";
        done += n;
    }
}

// An image of exactly `total` data bytes (below 13 MiB): a run in the window at address 0,
// sparse windows (four scattered bytes each, sent as n-blocks), a run that ends at
// 0xFFFFFF, and the rest in six segments of unaligned runs with gaps between them; an S0
// header before and an S8 end record after.
inline std::string MakeImage(std::size_t total, std::uint32_t seed, Memory& memory) {
    std::mt19937 random(seed);
    std::string text = "S00600006B6F76A9\r\n";  // S0 header "kov"
    auto take = [&](std::size_t n) {
        n = std::min(n, total);
        total -= n;
        return n;
    };
    AddRun(0x000005, take(50), random, text, memory);
    for (std::uint32_t w = 0; w < 40; ++w)
        for (std::uint32_t offset : {3u, 17u, 64u, 127u})
            if (take(1)) AddRun(0xE00000 + w * 0x180 + offset, 1, random, text, memory);
    const std::size_t top = take(333);
    AddRun(0x1000000 - static_cast<std::uint32_t>(top), top, random, text, memory);
    std::uint32_t address = 0x000101;
    for (std::size_t s = 0; s < 6; ++s) {
        const std::size_t n = take(s == 5 ? total : total / (6 - s));
        AddRun(address, n, random, text, memory);
        address += static_cast<std::uint32_t>(n) + 1 + random() % 5000;
    }
    return text + kEndRecord + "\r\n";
}

// The data bytes of the S2 records of a file (a station's dump).
inline Memory ReadS2(const std::string& fileName) {
    Memory memory;
    for (const auto& [address, value] : ReadS2Bytes(fileName)) memory.Set(address, value);
    return memory;
}

inline std::size_t EnvSize(const char* name, std::size_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? static_cast<std::size_t>(std::strtoull(value, nullptr, 10)) : fallback;
}

// Lines of the text that contain the piece.
inline int CountLines(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find(piece) != std::string::npos) ++n;
        start = end + 1;
    }
    return n;
}

}  // namespace kovrin::test
