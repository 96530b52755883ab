// What the fuzz targets check the code against: small reference readings of the formats,
// written apart from the code under test, and helpers to look into the port object's
// queues.  A disagreement aborts, which libFuzzer reports with the input that caused it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "link/ucom.h"
#include "platform/cp1250.h"
#include "protocol/blockdecode.h"
#include "protocol/payload.h"

namespace kovrin::fuzz {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] inline void Mismatch(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "MISMATCH: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void Expect(bool condition, const char* what, const std::string& detail = {}) {
    if (!condition) Mismatch(what, detail);
}

// ---- S2 records -------------------------------------------------------------------------

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline bool AllHex(std::string_view field) {
    if (field.empty()) return false;
    for (char c : field)
        if (HexValue(c) < 0) return false;
    return true;
}

inline std::uint32_t HexOf(std::string_view field) {
    std::uint32_t v = 0;
    for (char c : field) v = v * 16 + static_cast<std::uint32_t>(HexValue(c));
    return v;
}

// How the decoder must take one line: its bytes, or the exact failure text.
struct RecordVerdict {
    bool ok = false;
    std::uint32_t address = 0;
    Bytes data;
    std::string failure;
};

// An S2 line: "S2", count, 24-bit address, count - 4 data bytes, checksum, in hexadecimal;
// exactly 2 x count + 4 characters; count, address, data and checksum bytes sum to 0xFF.
// Fields are converted address first, then count, then data and checksum in order; a
// field that is not hexadecimal fails with the conversion text.  Data may not run past
// address 0xFFFFFF (a block carries 24 address bits).
inline RecordVerdict ReadRecord(const std::string& line) {
    RecordVerdict v;
    // A long line is quoted by its first 256 characters and "…" (0x85 in code page 1250).
    const std::string bad = std::string(CP1250("Vadný řádek: ")) +
                            (line.size() <= 256 ? line : line.substr(0, 256) + '\x85');
    auto convert = [&](std::string_view field) -> bool {
        if (AllHex(field)) return true;
        v.failure = "'0x" + std::string(field) + "' is not a valid integer value";
        return false;
    };
    if (line.size() < 12 || line[0] != 'S' || line[1] != '2') {
        v.failure = bad;
        return v;
    }
    const std::string_view text(line);
    if (!convert(text.substr(4, 6)) || !convert(text.substr(2, 2))) return v;
    const std::uint32_t address = HexOf(text.substr(4, 6));
    const std::uint32_t count = HexOf(text.substr(2, 2));
    if (line.size() != 2 * count + 4) {
        v.failure = bad;
        return v;
    }
    unsigned sum = count + (address & 0xFF) + ((address >> 8) & 0xFF) + (address >> 16);
    for (std::size_t k = 0; k + 4 < count; ++k) {
        const std::string_view pair = text.substr(10 + 2 * k, 2);
        if (!convert(pair)) return v;
        v.data.push_back(static_cast<std::uint8_t>(HexOf(pair)));
        sum += v.data.back();
    }
    const std::string_view check = text.substr(10 + 2 * v.data.size(), 2);
    if (!convert(check)) return v;
    sum += HexOf(check);
    if ((sum & 0xFF) != 0xFF || address + v.data.size() > 0x1000000) {
        v.data.clear();
        v.failure = bad;
        return v;
    }
    v.ok = true;
    v.address = address;
    return v;
}

// The window as a reader of the format expects it: bytes gather per 128-byte window; the
// first byte of another window sends the pending one.
struct WindowModel {
    struct Block {
        bool sBlock;
        std::uint32_t first;
    };
    std::optional<std::uint32_t> base;
    bool present[128] = {};
    std::map<std::uint32_t, std::uint8_t> pending;  // bytes of the pending window
    std::map<std::uint32_t, std::uint8_t> station;  // bytes of the windows sent
    std::vector<Block> sent;

    // True when storing this byte first sends a pending window.
    bool Changes(std::uint32_t address) const { return base && *base != (address & ~0x7Fu); }

    void Put(std::uint32_t address, std::uint8_t value) {
        if (Changes(address)) Flush();
        if (!base) base = address & ~0x7Fu;
        present[address & 0x7F] = true;
        pending[address] = value;
    }

    void Flush() {
        if (!base) return;
        int first = 0, i = 0;
        while (i < 128 && !present[i]) ++i;
        first = i;
        while (i < 128 && present[i]) ++i;
        while (i < 128 && !present[i]) ++i;
        sent.push_back({i == 128, *base + static_cast<std::uint32_t>(first)});
        for (auto& [a, b] : pending) station[a] = b;
        pending.clear();
        base.reset();
        std::fill(std::begin(present), std::end(present), false);
    }
};

// ---- telegrams in the port object's queues ----------------------------------------------

// The payload (FC first) of a telegram that the port object built: SD1 carries FC alone,
// SD2 carries bytes 6 .. length - 3.
inline Bytes PayloadOf(const std::uint8_t* t, int length) {
    if (length == 6 && t[0] == 0x10) return {t[3]};
    Expect(length >= 9 && t[0] == 0x68, "a sent telegram has the SD1 or SD2 form");
    return Bytes(t + 6, t + length - 2);
}

// Every telegram waiting in txQueue, as payloads, oldest first; the queue is left empty.
inline std::vector<Bytes> TakeSent(Tucom& port) {
    std::vector<Bytes> out;
    FrameBytes bytes;
    while (int n = port.txQueue().vyber(bytes)) out.push_back(PayloadOf(bytes.get(), n));
    return out;
}

inline Bytes TextReply(std::string_view text) {
    Bytes p = {0x07, 0xF5};
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

// The station's end of a port object that is never opened: a thread takes every telegram
// the worker queues for the line and answers it with the next planned reply, after the
// request went out, as a station on the line does.  (A reply queued before its request
// would be dropped as stale by the worker.)  A telegram with no reply planned, or a plan of
// nullopt, gets no answer.  PlanBlockEcho plans the reply of an address-naming station to
// a block: "*" and the block's first address in six hexadecimal digits.
class Responder {
  public:
    explicit Responder(Tucom& port) : port_(port), thread_([this] { Run(); }) {}
    ~Responder() {
        stop_.store(true);
        thread_.join();
    }
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    void Plan(std::optional<Bytes> reply) {
        const std::lock_guard lock(mutex_);
        plan_.push_back({std::move(reply), false});
    }
    void PlanBlockEcho() {
        const std::lock_guard lock(mutex_);
        plan_.push_back({std::nullopt, true});
    }

    // The payloads sent since the last call, oldest first.  Telegrams still queued are
    // answered first, so every request sent so far has its reply queued when this returns.
    std::vector<Bytes> TakeSent() {
        const std::lock_guard lock(mutex_);
        while (AnswerOne()) {
        }
        plan_.clear();
        return std::exchange(sent_, {});
    }

  private:
    void Run() {
        while (!stop_.load()) {
            bool answered;
            {
                const std::lock_guard lock(mutex_);
                answered = AnswerOne();
            }
            if (!answered) std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }

    // Called with mutex_ held.
    bool AnswerOne();

    Tucom& port_;
    std::mutex mutex_;
    struct Planned {
        std::optional<Bytes> reply;
        bool echo;
    };
    std::deque<Planned> plan_;
    std::vector<Bytes> sent_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Puts a reply telegram (SD1 for one byte, SD2 otherwise) into channel 1's receive queue,
// as the receiver would after reading it from the line.
inline void QueueReply(Tucom& port, const Bytes& payload) {
    Bytes t;
    if (payload.size() == 1) {
        t = {0x10, 100, 127, payload[0], static_cast<std::uint8_t>(100 + 127 + payload[0]), 0x16};
    } else {
        const auto le = static_cast<std::uint8_t>(payload.size() + 2);
        t = {0x68, le, le, 0x68, 100, 127};
        unsigned sum = 100 + 127;
        for (auto b : payload) {
            t.push_back(b);
            sum += b;
        }
        t.push_back(static_cast<std::uint8_t>(sum));
        t.push_back(0x16);
    }
    port.channel(1).rxQueue.vloz(t.data(), static_cast<int>(t.size()), nullptr);
}

inline bool Responder::AnswerOne() {
    FrameBytes bytes;
    const int n = port_.txQueue().vyber(bytes);
    if (n == 0) return false;
    sent_.push_back(PayloadOf(bytes.get(), n));
    if (!plan_.empty()) {
        const Planned& next = plan_.front();
        if (next.echo) {
            const Bytes& payload = sent_.back();
            if (payload.size() > 2) {
                const std::span<const std::uint8_t> body(payload.data() + 2, payload.size() - 2);
                const DecodedBlock block = DecodeBlock(body);
                if (block.status == DecodedBlock::Status::Ok)
                    QueueReply(port_, TextReply(payload::BlockAcceptedText(block.first)));
            }
        } else if (next.reply) {
            QueueReply(port_, *next.reply);
        }
        plan_.pop_front();
    }
    return true;
}

}  // namespace kovrin::fuzz
