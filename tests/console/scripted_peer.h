// A station that answers by a rule of the test, on the far end of the in-memory line: for
// the cases the simulated station never produces (a write answered without "*").  It
// records every request it takes, text requests as their text and the reset request as
// "<reset>".
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/telegram.h"
#include "testing/loopline.h"

namespace kovrin::test {

class ScriptedPeer {
  public:
    // The reply text for a text request, or nullopt for no reply.
    using Rule = std::function<std::optional<std::string>(const std::string& text)>;

    ScriptedPeer(std::shared_ptr<LoopLine> line, Rule rule)
        : line_(std::move(line)), rule_(std::move(rule)), thread_([this] { Run(); }) {}
    ~ScriptedPeer() {
        stop_ = true;
        thread_.join();
    }

    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void Run() {
        std::vector<std::uint8_t> in;
        while (!stop_) {
            auto bytes = line_->Receive(std::chrono::milliseconds(20));
            in.insert(in.end(), bytes.begin(), bytes.end());
            while (!in.empty()) {
                if (in[0] == kSD2 && in.size() < 4) break;
                auto length = TelegramLength(in);
                if (!length) {
                    in.erase(in.begin());
                    continue;
                }
                if (in.size() < *length) break;
                std::vector<std::uint8_t> telegram(in.begin(),
                                                   in.begin() + static_cast<long>(*length));
                in.erase(in.begin(), in.begin() + static_cast<long>(*length));
                if (auto info = CheckTelegram(telegram)) Take(TelegramPayload(telegram), *info);
            }
        }
    }

    void Take(std::span<const std::uint8_t> payload, TelegramInfo from) {
        std::vector<std::uint8_t> reply;
        if (payload.size() >= 2 && payload[0] == 0x63) {
            Record("<reset>");
            reply = {0x08};
        } else if (payload.size() >= 2 && payload[0] == 0x47 && payload[1] == 0xF5) {
            std::string text(payload.begin() + 2, payload.end());
            if (!text.empty() && text.back() == '\n') text.pop_back();
            Record(text);
            auto answer = rule_(text);
            if (!answer) return;
            reply = {0x07, 0xF5};
            reply.insert(reply.end(), answer->begin(), answer->end());
        } else {
            return;
        }
        std::uint8_t out[256];
        std::size_t n = BuildTelegram(from.sa, from.da, reply, out);
        line_->Send(std::span<const std::uint8_t>(out, n));
    }

    void Record(std::string text) {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(text));
    }

    std::shared_ptr<LoopLine> line_;
    Rule rule_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kovrin::test
