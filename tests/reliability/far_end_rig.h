// The console core, with the real worker and port object, against a scripted far end that
// answers through the station core but decides what happens to each block request: answered
// at once, answered after the worker has stopped waiting, or lost on the way (never carried
// out, never answered).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/console.h"
#include "core_rig.h"
#include "link/ucom.h"
#include "platform/text.h"
#include "station/station.h"
#include "support/far_end.h"
#include "testing/loopline.h"

namespace kovrin::test {

class FarEndRig {
  public:
    enum class Fate { Answer, Late, Lost };
    static constexpr std::chrono::milliseconds kLate{450};  // the worker waits 300 ms

    // The fates of the first blocks, in order; later blocks are answered.
    explicit FarEndRig(std::vector<Fate> fates)
        : fates_(std::move(fates)),
          line(LoopLine::Create(FreshLineName("reliability"))),
          farEnd(line, [this](const FarEnd::Request& r) { return Answer(r); }),
          console(view, port) {
        console.settings.portOverride = line->Name();
    }

    station::SparseMemory Memory() {
        std::lock_guard lock(mutex_);
        return memory_;
    }
    // Every request taken, lost ones included, in order: "block 0xAAAAAA" (the address of
    // its first byte) or the text of a text request.
    std::vector<std::string> Received() const {
        std::vector<std::string> received;
        for (const Bytes& payload : farEnd.Requests()) {
            const station::Request request = station::Classify(payload);
            received.push_back(IsBlock(request) ? "block 0x" + Hex(request.first, 6)
                                                : request.text);
        }
        return received;
    }

  private:
    static bool IsBlock(const station::Request& request) {
        return request.kind == station::RequestKind::SBlock ||
               request.kind == station::RequestKind::NBlock;
    }

    // On the far end's thread.
    FarEnd::Reply Answer(const FarEnd::Request& r) {
        Fate fate = Fate::Answer;
        if (IsBlock(station::Classify(r.payload))) {
            if (blocks_ < fates_.size()) fate = fates_[blocks_];
            ++blocks_;
        }
        if (fate == Fate::Lost) return {};
        std::optional<station::Bytes> reply;
        {
            std::lock_guard lock(mutex_);
            reply = station::Answer(r.payload, memory_);
        }
        if (!reply) return {};
        return {ReplyTelegram(*reply, r.back),
                fate == Fate::Late ? kLate : std::chrono::milliseconds(0)};
    }

    // Made before the far end starts, gone after it stops.
    const std::vector<Fate> fates_;
    std::size_t blocks_ = 0;  // the far end's thread's own
    std::mutex mutex_;
    station::SparseMemory memory_;  // under mutex_

  public:
    std::shared_ptr<LoopLine> line;
    FarEnd farEnd;
    Tucom port;
    QuietView view;
    Console console;
};

}  // namespace kovrin::test
