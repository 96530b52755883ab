// Helpers every test folder uses: waiting for a condition with a generous deadline, and the
// failure text a call raises.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/exception.h"

namespace kovrin::test {

inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(30);

// Polls the condition every millisecond until it holds or the deadline passes.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The message of the failure that the call raises; empty when it raises none.
template <class Call>
std::string FailureOf(Call call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

}  // namespace kovrin::test
