// Image pipeline throughput: S2 decoding, the 128-byte memory window, block encoding and
// CRC-16, with the station's reply at hand the moment a block is sent.  Rates are in bytes of
// image data per second (the "MBps" counter, 1 MB = 10^6 bytes).
//
//   kovrin_pipeline_bench [benchmark options] [IMAGE]
//
// IMAGE is an S2 file of contiguous data (bench/run passes a 4 MiB random image); without it
// the benchmark writes one of its own.
//
// Four ways of answering, from the whole program's path down to the codec alone:
//   Line     the port object opened on the in-memory line, its receiver and transmitter
//            threads, and the simulated station serving the far end in-process;
//   Queue    the worker's RunFile with a responder thread that takes each telegram from the
//            transmit queue and queues an accepting reply on channel 1 (no line threads);
//   Instant  the port object opened on a device whose station answers inside the write:
//            each telegram written queues the accepting reply on channel 1 on the
//            writer's own thread, which is the worker's (a free line is written from
//            there).  Request after request with no thread hand-off: what the worker
//            itself costs per byte, reply matching included.
//   Codec    EncodeBlock and its CRC-16 over full windows, nothing else.
//
// Beside them, the one step of the reply's way that a thread hand-off costs: Handoff/Asleep
// times a frame from vloz (the receiver, after a telegram's last byte) to the taker's
// return from a waiting vyber, with the taker asleep; Handoff/Expected the same with the
// telegram announced (Tuque::Expect) 100 us before, as the receiver announces it at its
// start byte, so that the taker is awake and spinning by then.  Manual time: the hand-off
// alone, in microseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/protokol.h"
#include "engine/workerparts.h"
#include "image.h"
#include "link/ucom.h"
#include "platform/devices.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/payload.h"
#include "protocol/telegram.h"
#include "station/server.h"
#include "testing/loopend.h"
#include "testing/loopline.h"

namespace {

using namespace kovrin;
using Clock = std::chrono::steady_clock;

constexpr int kSource = 100;
constexpr int kStation = 127;

struct Image {
    std::string file;
    std::size_t bytes = 0;  // data bytes of its S2 records
};

Image& TheImage() {
    static Image image;
    return image;
}

void CountImageBytes(Image& image) {
    for (const std::string& line : LoadLines(image.file))
        if (line.size() >= 12 && line[0] == 'S' && line[1] == '2')
            image.bytes += std::strtoul(line.substr(2, 2).c_str(), nullptr, 16) - 4;
}

// Sends the last window; a failure becomes the worker's, as in a job.
void Flush(WorkerParts& worker) {
    worker.FinishLines();
}

void Finish(benchmark::State& state, const WorkerParts& worker, std::size_t bytesPerRun) {
    if (!worker.state.failure.empty()) state.SkipWithError(worker.state.failure.c_str());
    const auto total = static_cast<double>(bytesPerRun) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["MBps"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate,
                                                benchmark::Counter::OneK::kIs1000);
}

// The accepting reply of a station at kStation to kSource to a request telegram, as a
// whole telegram: "*" and a block's first address, as the simulated station answers
// (and as the worker learns to expect), "*000000" to anything else.
struct Reply {
    std::uint8_t bytes[32];
    int length = 0;
};

Reply AcceptReply(const std::uint8_t* request, int n) {
    std::uint32_t first = 0;
    // 68 LE LE 68 DA SA FC F5 | type addr0 addr1 addr2 | (n-block) presentMap x 16 ...
    constexpr int kBody = 8;
    if (n > kBody + 4 && request[7] == 0xF5 &&
        (request[kBody] == kSBlockType || request[kBody] == kNBlockType)) {
        first = request[kBody + 1] | request[kBody + 2] << 8 | request[kBody + 3] << 16;
        if (request[kBody] == kNBlockType && n > kBody + 4 + 16) {
            const std::uint8_t* map = request + kBody + 4;
            int i = 0;
            while (i < 128 && !(map[i >> 3] & (1u << (i & 7)))) ++i;
            first += static_cast<std::uint32_t>(i);
        }
    }
    const std::string accepted = payload::BlockAcceptedText(first);
    std::uint8_t text[2 + 7] = {payload::kTextReplyFunction, payload::kTextService};
    std::copy(accepted.begin(), accepted.end(), text + 2);
    Reply reply;
    reply.length = static_cast<int>(BuildTelegram(kSource, kStation, text, reply.bytes));
    return reply;
}

void BM_Line(benchmark::State& state) {
    const Image& image = TheImage();
    static std::atomic<int> next{0};
    auto line = LoopLine::Create("pipeline-bench-" + std::to_string(getpid()) + "-" +
                                 std::to_string(next++));
    station::Server server(std::make_unique<station::LoopTransport>(line),
                           station::ServerOptions{});
    server.Start();
    Tucom port;
    port.otevri(line->Name(), 57600, false, 290, 0);
    port.otevrikanal(1, kSource, kStation);
    RunLog log;
    WorkerParts worker(log, port);
    for (auto _ : state) {
        worker.lines.RunFile(image.file);
        Flush(worker);
        if (!worker.state.failure.empty()) break;
    }
    Finish(state, worker, image.bytes);
    port.zavri();
    server.Stop();
}

void BM_Queue(benchmark::State& state) {
    const Image& image = TheImage();
    Tucom port;
    port.otevrikanal(1, kSource, kStation);
    RunLog log;
    WorkerParts worker(log, port);
    std::atomic<bool> stop{false};
    std::thread responder([&] {
        FrameBytes frame;
        while (!stop.load()) {
            if (const int n =
                    port.txQueue().vyber(frame, Clock::now() + std::chrono::milliseconds(20));
                n > 0) {
                const Reply reply = AcceptReply(frame.get(), n);
                port.channel(1).rxQueue.vloz(reply.bytes, reply.length, nullptr);
            }
        }
    });
    for (auto _ : state) {
        worker.lines.RunFile(image.file);
        Flush(worker);
        if (!worker.state.failure.empty()) break;
    }
    stop.store(true);
    responder.join();
    Finish(state, worker, image.bytes);
}

// The device of the Instant mode.  Its reads find nothing (the replies go straight to the
// channel); a read waits for its time-out or a cancel, as a quiet line does.
class InstantDevice final : public PortDevice {
  public:
    // The port whose channel 1 gets the replies, set while one is open on this device.
    static inline std::atomic<Tucom*> answering{nullptr};

    bool Setup(DWORD, DWORD) override { return true; }
    bool GetState(DCB& dcb) override {
        const std::lock_guard lock(mutex_);
        dcb = dcb_;
        return true;
    }
    bool SetState(const DCB& dcb) override {
        const std::lock_guard lock(mutex_);
        dcb_ = dcb;
        return true;
    }
    bool SetTimeouts(const COMMTIMEOUTS&) override { return true; }
    bool SetMask(DWORD) override { return true; }
    bool ClearError(DWORD& errors, COMSTAT* stat) override {
        errors = 0;
        if (stat) *stat = COMSTAT{};
        return true;
    }
    bool Read(void*, DWORD, DWORD& moved) override {
        moved = 0;
        std::unique_lock lock(mutex_);
        cancelled_.wait_for(lock, std::chrono::milliseconds(50), [this] { return cancel_; });
        return !cancel_;
    }
    bool Write(const void* bytes, DWORD n, DWORD& moved) override {
        moved = n;
        if (Tucom* port = answering.load()) {
            const Reply reply =
                AcceptReply(static_cast<const std::uint8_t*>(bytes), static_cast<int>(n));
            port->channel(1).rxQueue.vloz(reply.bytes, reply.length, nullptr);
        }
        return true;
    }
    void Cancel() override {
        const std::lock_guard lock(mutex_);
        cancel_ = true;
        cancelled_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cancelled_;
    bool cancel_ = false;
    DCB dcb_;
};

void BM_Instant(benchmark::State& state) {
    const Image& image = TheImage();
    RegisterDevice("instant:", [](const std::string&) -> std::unique_ptr<PortDevice> {
        return std::make_unique<InstantDevice>();
    });
    Tucom port;
    port.otevri("instant:", 57600, false, 290, 0);
    port.otevrikanal(1, kSource, kStation);
    InstantDevice::answering.store(&port);
    RunLog log;
    WorkerParts worker(log, port);
    for (auto _ : state) {
        worker.lines.RunFile(image.file);
        Flush(worker);
        if (!worker.state.failure.empty()) break;
    }
    Finish(state, worker, image.bytes);
    InstantDevice::answering.store(nullptr);
    port.zavri();
}

void BM_Codec(benchmark::State& state) {
    std::uint8_t data[kWindowSize], map[16], out[kMaxBlock];
    for (std::size_t i = 0; i < kWindowSize; ++i) data[i] = static_cast<std::uint8_t>(i * 37);
    for (auto& m : map) m = 0xFF;
    std::uint32_t base = 0;
    for (auto _ : state) {
        base += kWindowSize;
        benchmark::DoNotOptimize(EncodeBlock(base, data, map, out));
        benchmark::ClobberMemory();
    }
    const auto total = static_cast<double>(kWindowSize) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["MBps"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate,
                                                benchmark::Counter::OneK::kIs1000);
}

// The receiver's side runs on the benchmark's thread; the worker's on a thread of its own.
void Handoff(benchmark::State& state, bool expected) {
    using namespace std::chrono;
    Tuque q(16);
    q.SetSpin(microseconds(160));  // 24 characters at 1.5 MBd
    std::atomic<std::int64_t> tookAt{0};
    std::atomic<bool> stop{false};
    std::thread taker([&] {
        FrameBytes frame;
        while (!stop.load()) {
            if (q.vyber(frame, Clock::now() + milliseconds(50)) > 0)
                tookAt.store(Clock::now().time_since_epoch().count());
        }
    });
    const auto wait = [](Clock::duration d) {
        const auto end = Clock::now() + d;
        while (Clock::now() < end) {
        }
    };
    const std::uint8_t reply[] = {0xE5};
    for (auto _ : state) {
        tookAt.store(0);
        wait(microseconds(300));  // the taker is asleep by now
        if (expected) {
            q.Expect();
            wait(microseconds(100));  // the rest of the telegram on the wire
        }
        const auto put = Clock::now();
        q.vloz(reply, 1, nullptr);
        while (tookAt.load() == 0) {
        }
        state.SetIterationTime(
            duration<double>(Clock::time_point(Clock::duration(tookAt.load())) - put).count());
    }
    stop.store(true);
    taker.join();
}

void BM_HandoffAsleep(benchmark::State& state) {
    Handoff(state, false);
}
void BM_HandoffExpected(benchmark::State& state) {
    Handoff(state, true);
}

BENCHMARK(BM_HandoffAsleep)->Name("Handoff/Asleep")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandoffExpected)
    ->Name("Handoff/Expected")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Line)
    ->Name("Pipeline/Line")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_Queue)
    ->Name("Pipeline/Queue")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_Instant)
    ->Name("Pipeline/Instant")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_Codec)->Name("Pipeline/Codec");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("kovrin-pipeline-" + std::to_string(getpid()));
    Image& image = TheImage();
    try {
        fs::create_directories(dir);
        if (argc > 1) {
            image.file = argv[1];
        } else {
            image.file = (dir / "image.s24").string();
            bench::WriteS2Image(image.file, bench::ImageShape{});
        }
        CountImageBytes(image);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovrin_pipeline_bench: %s\n", e.what());
        fs::remove_all(dir);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(dir);
    return 0;
}
