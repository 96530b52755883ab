// The pending memory window: 128 station addresses from a base that is a multiple of 128,
// the data bytes placed in it (0xFF where none was) and a bitmap of which bytes were.
// Bytes are placed one by one; the first byte that falls into another window has the
// pending one sent (through the function given at construction: the block transfer in the
// worker) before it opens the new window.  A byte written twice while its window is pending
// keeps the later value and is sent once.
//
// A failed send (the function throws) leaves the pending window as it was and drops the
// byte that caused it and every byte after it of the same Place; the pending window is
// offered again by the next byte for another window, or by Flush.
//
// Thread contract: the worker's thread only; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "protocol/block.h"

namespace kovrin {

class MemoryWindow {
  public:
    // The window being sent: its base, its bytes and bit (i & 7) of present[i >> 3] for
    // byte i.
    struct View {
        std::uint32_t base;
        const std::uint8_t (&data)[kWindowSize];
        const std::uint8_t (&present)[16];
    };
    using Send = std::function<void(const View&)>;

    explicit MemoryWindow(Send send) : send_(std::move(send)) {}

    // Stores bytes at address, address + 1, ... (a plain integer sum, no wrap at 24 bits).
    void Place(std::uint32_t address, std::span<const std::uint8_t> bytes) {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            PutByte(static_cast<std::int32_t>(address + k), bytes[k]);
    }
    // Sends the pending window; then no window is pending.  Nothing when none is.
    void Flush();
    // No window pending; nothing is sent.
    void Drop() { pending_ = false; }

  private:
    void PutByte(std::int32_t address, std::uint8_t value) {
        const std::int32_t base = address & ~0x7F;
        if (!pending_ || base != base_) Open(base);
        data_[address & 0x7F] = value;
        present_[(address >> 3) & 0x0F] |= static_cast<std::uint8_t>(1u << (address & 7));
    }
    // Flushes the pending window, then opens the one at base, empty.
    void Open(std::int32_t base);

    Send send_;
    // A window is pending: kept apart from the base, so that the window of addresses
    // 0..0x7F is sent like any other.
    bool pending_ = false;
    std::int32_t base_ = 0;
    std::uint8_t present_[16] = {};
    std::uint8_t data_[kWindowSize] = {};
};

}  // namespace kovrin
