// A scripted station on the far end of an in-memory line: a thread that hunts telegrams,
// hands each request payload (FC first) to the test's script and puts the bytes the script
// returns on the line.  Replies are built with the helpers below; raw bytes (noise, a bare
// short acknowledgement) go out as they are.
#pragma once

#include <atomic>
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

inline constexpr std::uint8_t kPcAddress = 2;
inline constexpr std::uint8_t kStationAddress = 5;

// A whole telegram from the station to the PC with this payload (FC first).
Bytes ReplyTelegram(const Bytes& payload);
// 07 F5 text, framed.
Bytes TextReply(std::string_view text);
// The short acknowledgement.
inline Bytes ShortAck() {
    return {0xE5};
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The text of a text request payload (47 F5 text 0A), without its line feed; empty for
// anything else.
std::string RequestText(const Bytes& payload);
// True for a block request (47 F5 73... or 47 F5 6E...).
bool IsBlock(const Bytes& payload);

class ScriptedStation {
  public:
    // Returns the bytes to put on the line for one request payload; empty: no answer.
    using Script = std::function<Bytes(const Bytes& payload, int index)>;

    explicit ScriptedStation(std::shared_ptr<LoopLine> line);
    ~ScriptedStation();

    void SetScript(Script script);
    // Every request payload taken so far, in order.
    std::vector<Bytes> Requests() const;

  private:
    void Run();
    void Hunt();

    std::shared_ptr<LoopLine> line_;
    mutable std::mutex mutex_;
    Script script_;
    std::vector<Bytes> requests_;
    Bytes inbox_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kovrin::test
