// Driving a console core the way the window's Timer2 does, without the 200 ms between ticks.
#pragma once

#include <chrono>
#include <thread>

#include "console/console.h"

namespace kovrin::test {

// Ticks until the predicate holds; false once the patience (on the steady clock) has
// passed.
template <class Pred>
bool TickUntil(Console& console, Pred pred, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        console.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kovrin::test
