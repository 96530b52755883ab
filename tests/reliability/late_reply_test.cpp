// "=== Dokončeno: " must mean that the station holds every byte of the image, also when a
// reply comes late and a later request is lost on the line.
//
// A far end answers through the station core, but what happens to each block request is
// scripted: answered at once, answered after the worker has stopped waiting, or lost on the
// way (never carried out, never answered).
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core_rig.h"
#include "protocol/telegram.h"
#include "reliability_util.h"
#include "station/station.h"

namespace kovrin::test {
namespace {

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

  private:
    using Clock = std::chrono::steady_clock;

    void Run() {
        std::vector<std::uint8_t> in;
        while (!stop_) {
            const auto bytes = line_->Receive(5ms);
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
        const auto kind = station::Classify(payload).kind;
        Fate fate = Fate::Answer;
        if (kind == station::RequestKind::SBlock || kind == station::RequestKind::NBlock) {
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
            late_.emplace_back(Clock::now() + 450ms, telegram);  // the worker waits 300 ms
        else
            line_->Send(telegram);
    }

    std::shared_ptr<LoopLine> line_;
    std::vector<Fate> fates_;
    std::size_t blocks_ = 0;
    std::vector<std::pair<Clock::time_point, std::vector<std::uint8_t>>> late_;
    std::mutex mutex_;
    station::SparseMemory memory_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Block A's first reply comes late, after its repeat has been answered; block B's request is
// then lost on the line.  A's late reply must not be taken for B's: either B is repeated
// and reaches the station, or the job fails.
TEST(LateReply, IsNeverTakenForTheNextBlocksReply) {
    TempDir dir;
    Memory image;
    std::string text;
    for (std::uint32_t w = 0; w < 4; ++w) {
        std::vector<std::uint8_t> data(16);
        for (std::size_t k = 0; k < data.size(); ++k) {
            data[k] = static_cast<std::uint8_t>(w * 16 + k);
            image.Set(0x1000 + w * 0x80 + static_cast<std::uint32_t>(k), data[k]);
        }
        text += S2(0x1000 + w * 0x80, data) + "\r\n";
    }
    std::ofstream(dir / "image.s24", std::ios::binary) << text;

    auto line = LoopLine::Create(FreshLineName());
    using Fate = BlockPeer::Fate;
    BlockPeer peer(line, {Fate::Late, Fate::Answer, Fate::Lost});
    Tucom port;
    QuietView view;
    Console console(view, port);
    console.settings.portOverride = line->Name();
    console.StartUp({dir / "image.s24"});
    ASSERT_TRUE(TickUntil(console, [&] { return Idle(console); }));

    const auto lines = console.protokol().Lines();
    // A's late reply was waited for and dropped, with a line of its own.
    EXPECT_EQ(CountIn(lines, "Opožděná odezva zahozena: "), 1);
    EXPECT_EQ(console.worker().lateDropped(), 1u);
    EXPECT_TRUE(console.worker().warning());
    if (CountIn(lines, "=== Dokončeno: ") == 0) return;  // failing the job is sound too
    const station::SparseMemory held = peer.Memory();
    EXPECT_EQ(held.Count(), image.Count());
    for (std::uint32_t w = 0; w < 4; ++w)
        EXPECT_TRUE(held.Read(0x1000 + w * 0x80)) << "window " << w << " never reached the station";
}

}  // namespace
}  // namespace kovrin::test
