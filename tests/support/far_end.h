// A scripted far end of an in-memory line: it plays the station's side for tests that need
// answers the simulated station never gives (wrong replies, noise, silence, a reply that
// comes late or never).
//
// Its thread hunts telegrams in what the near end writes (a byte that starts no telegram is
// dropped, a telegram that fails its check is dropped whole), records the payload of every
// valid one and hands it to the script.  The script returns the bytes to put on the line:
// a reply framed with the helpers below, raw bytes (noise, a bare short acknowledgement),
// or nothing, and how long after the request to send them.  A script that answers through
// the station core (station::Answer) makes a far end that carries blocks out.
//
// Thread contract: the script runs on the far end's thread only, one request at a time; it
// may send on the line itself and call any member of its far end.  SetScript and Requests
// may be called from any thread (the request list and the script are under one lock).  A
// script keeps its state from request to request; one replaced while it runs finishes
// that call first.
//
// Time: delays use std::chrono::steady_clock.  Every wait of the thread is bounded (it polls
// the line every few milliseconds), so the destructor returns once the script's running
// call has; replies still delayed then are never sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/loopline.h"

namespace kovrin::test {

using Bytes = std::vector<std::uint8_t>;

// The channel the engine tests open: PC 2 to station 5.
inline constexpr std::uint8_t kPcAddress = 2;
inline constexpr std::uint8_t kStationAddress = 5;

// A telegram's destination and source addresses.
struct Route {
    std::uint8_t da;
    std::uint8_t sa;
};
inline constexpr Route kToPc{kPcAddress, kStationAddress};

// A whole telegram with this payload (FC first), by default from station 5 to PC 2.
Bytes ReplyTelegram(const Bytes& payload, Route route = kToPc);
// 07 F5 text, framed.
Bytes TextReply(std::string_view text, Route route = kToPc);
// The short acknowledgement.
inline Bytes ShortAck() {
    return {0xE5};
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// True for a text request payload (47 F5 text 0A).
bool IsText(const Bytes& payload);
// The text of a text request payload, without its line feed; empty for anything else.
std::string RequestText(const Bytes& payload);
// True for a block request (47 F5 73... or 47 F5 6E...).
bool IsBlock(const Bytes& payload);
// True for the reset request (63 ...).
bool IsReset(const Bytes& payload);

class FarEnd {
  public:
    struct Request {
        Bytes payload;  // FC first
        int index;      // how many requests were taken before this one
        Route back;     // the addresses of a reply to it: to its source, from its destination
    };
    struct Reply {
        Reply() = default;
        Reply(Bytes b, std::chrono::milliseconds after = {}) : bytes(std::move(b)), delay(after) {}
        Bytes bytes;                         // empty: no answer
        std::chrono::milliseconds delay{0};  // counted from when the request was taken
    };
    using Script = std::function<Reply(const Request&)>;

    // Without a script the far end takes requests and answers none.
    explicit FarEnd(std::shared_ptr<LoopLine> line, Script script = {});
    ~FarEnd();
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    // The script for the requests taken from now on.
    void SetScript(Script script);
    // Every request payload taken so far, answered or not, in order.
    std::vector<Bytes> Requests() const;

  private:
    using Clock = std::chrono::steady_clock;
    struct Delayed {
        Clock::time_point due;
        Bytes bytes;
    };

    void Run();
    void Hunt();
    void Take(const Bytes& telegram);
    void SendDue();

    std::shared_ptr<LoopLine> line_;
    mutable std::mutex mutex_;
    std::shared_ptr<Script> script_;  // under mutex_; held by a running call too
    std::vector<Bytes> requests_;     // under mutex_
    Bytes inbox_;                     // the thread's own
    std::vector<Delayed> delayed_;    // the thread's own, in the order the replies were made
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: started once the rest is made
};

}  // namespace kovrin::test
