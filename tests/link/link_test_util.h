// Helpers of the link tests: byte vectors, waiting for a condition with a generous
// deadline, and taking a channel's payload.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/ucom.h"
#include "platform/exception.h"
#include "protocol/telegram.h"
#include "support/wait.h"
#include "tucom_access.h"

namespace kovrin::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline constexpr auto kPatience = 10s;

inline Bytes Telegram(std::uint8_t da, std::uint8_t sa, const Bytes& payload) {
    std::uint8_t out[256] = {};
    return Bytes(out, out + BuildTelegram(da, sa, payload, out));
}

inline std::string Text(std::string_view message) {
    return std::string(message);
}

// The line-error text waiting in the port object, emptying its slot; empty when none.
inline std::string TakeError(Tucom& port) {
    const char* text = port.TakeLastError();
    return text ? std::string(text) : std::string();
}

struct Payload {
    int polls = 0;  // prijmi's result
    Bytes bytes;
};

// prijmi on the channel with a wait of polls x 10 ms.
inline Payload Receive(Tucom& port, int channel, int polls = 1000) {
    std::uint8_t out[256] = {};
    Payload p;
    p.polls = polls;
    port.prijmi(channel, out, p.polls);
    if (p.polls == -1) p.bytes = {out[0]};
    if (p.polls > 0) p.bytes.assign(out, out + p.polls);
    return p;
}

// zavri on another thread, so that a hang fails the test instead of stopping the run.
// (A zavri that never returns leaves the future's destructor blocked: the test run then
// ends by ctest's time-out, with this test named.)
inline bool ClosesPromptly(Tucom& port) {
    auto closing = std::async(std::launch::async, [&] { port.zavri(); });
    return closing.wait_for(kPatience) == std::future_status::ready;
}

inline void Send(Tucom& port, int channel, const Bytes& payload) {
    port.odesli(channel, payload.data(), static_cast<int>(payload.size()));
}

}  // namespace kovrin::test
