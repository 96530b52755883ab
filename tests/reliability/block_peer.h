// A far end that answers through the station core, but what happens to each block request
// is scripted: answered at once, answered after the worker has stopped waiting, or lost on
// the way (never carried out, never answered).  It keeps a record of what it received.
// BlockPeerRig puts the console core on the line's other end.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "core_rig.h"
#include "link/ucom.h"
#include "platform/text.h"
#include "protocol/telegram.h"
#include "station/station.h"
#include "testing/loopline.h"

namespace kovrin::test {

class BlockPeer {
  public:
    enum class Fate { Answer, Late, Lost };

    BlockPeer(std::shared_ptr<LoopLine> line, std::vector<Fate> fates)
        : line_(std::move(line)), fates_(std::move(fates)), thread_([this] { Run(); }) {}
    ~BlockPeer() {
        stop_ = true;
        thread_.join();
    }
    station::SparseMemory Memory() {
        std::lock_guard lock(mutex_);
        return memory_;
    }
    // Every request taken, lost ones included, in order: "block 0xAAAAAA" (the address of
    // its first byte) or the text of a text request.
    std::vector<std::string> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLate{450};  // the worker waits 300 ms

    void Run() {
        std::vector<std::uint8_t> in;
        while (!stop_) {
            const auto bytes = line_->Receive(std::chrono::milliseconds(5));
            in.insert(in.end(), bytes.begin(), bytes.end());
            TakeTelegrams(in);
            for (auto it = late_.begin(); it != late_.end();) {
                if (Clock::now() < it->first) {
                    ++it;
                    continue;
                }
                line_->Send(it->second);
                it = late_.erase(it);
            }
        }
    }

    // Requests come whole and back to back from the port object: no hunting needed.
    void TakeTelegrams(std::vector<std::uint8_t>& in) {
        while (!in.empty()) {
            const auto length = TelegramLength(
                std::span<const std::uint8_t>(in).first(std::min<std::size_t>(in.size(), 4)));
            if (!length || in.size() < *length) return;
            const std::vector<std::uint8_t> telegram(in.begin(),
                                                     in.begin() + static_cast<long>(*length));
            in.erase(in.begin(), in.begin() + static_cast<long>(*length));
            Handle(TelegramPayload(telegram));
        }
    }

    void Handle(std::span<const std::uint8_t> payload) {
        const station::Request request = station::Classify(payload);
        const auto kind = request.kind;
        const bool block =
            kind == station::RequestKind::SBlock || kind == station::RequestKind::NBlock;
        {
            std::lock_guard lock(mutex_);
            received_.push_back(block ? "block 0x" + Hex(request.first, 6) : request.text);
        }
        Fate fate = Fate::Answer;
        if (block) {
            if (blocks_ < fates_.size()) fate = fates_[blocks_];
            ++blocks_;
        }
        if (fate == Fate::Lost) return;
        std::optional<station::Bytes> reply;
        {
            std::lock_guard lock(mutex_);
            reply = station::Answer(payload, memory_);
        }
        if (!reply) return;
        std::vector<std::uint8_t> telegram(256);
        telegram.resize(BuildTelegram(100, 127, *reply, telegram.data()));
        if (fate == Fate::Late)
            late_.emplace_back(Clock::now() + kLate, telegram);
        else
            line_->Send(telegram);
    }

    std::shared_ptr<LoopLine> line_;
    std::vector<Fate> fates_;
    std::size_t blocks_ = 0;
    std::vector<std::pair<Clock::time_point, std::vector<std::uint8_t>>> late_;
    std::mutex mutex_;
    station::SparseMemory memory_;
    std::vector<std::string> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The console core, with the real worker and port object, against a BlockPeer.
struct BlockPeerRig {
    explicit BlockPeerRig(std::vector<BlockPeer::Fate> fates)
        : line(LoopLine::Create(FreshLineName())),
          peer(line, std::move(fates)),
          console(view, port) {
        console.settings.portOverride = line->Name();
    }
    std::shared_ptr<LoopLine> line;
    BlockPeer peer;
    Tucom port;
    QuietView view;
    Console console;
};

}  // namespace kovrin::test
