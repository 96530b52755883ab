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
//   Ahead    the worker's RunFile on this thread alone, with the replies queued before it
//            asks for them, so that no thread hand-off is timed: what the worker itself
//            costs per byte.  The transmit queue and the reply queue hold 7000 frames, so
//            the image is run as consecutive parts of kPartLines lines, with the queues
//            emptied and refilled (timed) between parts; the worker's pending window
//            carries over from part to part as it does from job to job.
//   Codec    EncodeBlock and its CRC-16 over full windows, nothing else.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/protokol.h"
#include "engine/thdo.h"
#include "image.h"
#include "link/ucom.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/telegram.h"
#include "station/server.h"
#include "testing/loopend.h"
#include "testing/loopline.h"

namespace {

using namespace kovrin;
using Clock = std::chrono::steady_clock;

constexpr int kSource = 100;
constexpr int kStation = 127;

// An S2 line stores into at most three windows (251 data bytes), so a part sends at most
// 3 x kPartLines telegrams: within both queues' capacity.
constexpr std::size_t kPartLines = 2000;

struct Image {
    std::string file;
    std::size_t bytes = 0;
    std::vector<std::string> parts;  // the file's lines in files of kPartLines
};

Image& TheImage() {
    static Image image;
    return image;
}

// Counts the image's data bytes and writes its parts into dir.
void LoadImage(Image& image, const std::filesystem::path& dir) {
    const std::vector<std::string> lines = LoadLines(image.file);
    for (std::size_t first = 0; first < lines.size(); first += kPartLines) {
        const auto name = (dir / ("part-" + std::to_string(image.parts.size()) + ".s24")).string();
        std::ofstream out(name, std::ios::binary);
        for (std::size_t i = first; i < std::min(lines.size(), first + kPartLines); ++i)
            out << lines[i] << "\r\n";
        if (!out.flush()) throw std::runtime_error("cannot write " + name);
        image.parts.push_back(name);
    }
    for (const std::string& line : lines)
        if (line.size() >= 12 && line[0] == 'S' && line[1] == '2')
            image.bytes += std::strtoul(line.substr(2, 2).c_str(), nullptr, 16) - 4;
}

// Sends the last window; a failure becomes the worker's, as in a job.
void Flush(ThDo& worker) {
    worker.FlushAtJobEnd();
}

void Finish(benchmark::State& state, const ThDo& worker, std::size_t bytesPerRun) {
    if (!worker.failure().empty()) state.SkipWithError(worker.failure().c_str());
    const auto total = static_cast<double>(bytesPerRun) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["MBps"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate,
                                                benchmark::Counter::OneK::kIs1000);
}

// The accepting reply of a station at kStation to kSource, as a whole telegram.
std::vector<std::uint8_t> AcceptReply() {
    const std::uint8_t text[] = {0x07, 0xF5, '*', '0', '1', '0', '0', '0', '0'};
    std::vector<std::uint8_t> telegram(256);
    telegram.resize(BuildTelegram(kSource, kStation, text, telegram.data()));
    return telegram;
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
    ThDo worker(log, port);
    for (auto _ : state) {
        worker.RunFile(image.file);
        Flush(worker);
        if (!worker.failure().empty()) break;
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
    ThDo worker(log, port);
    std::atomic<bool> stop{false};
    std::thread responder([&] {
        const auto reply = AcceptReply();
        FrameBytes frame;
        while (!stop.load()) {
            if (port.txQueue().vyber(frame, Clock::now() + std::chrono::milliseconds(20)) > 0)
                port.channel(1).rxQueue.vloz(reply.data(), static_cast<int>(reply.size()), nullptr);
        }
    });
    for (auto _ : state) {
        worker.RunFile(image.file);
        Flush(worker);
        if (!worker.failure().empty()) break;
    }
    stop.store(true);
    responder.join();
    Finish(state, worker, image.bytes);
}

void BM_Ahead(benchmark::State& state) {
    const Image& image = TheImage();
    Tucom port;
    port.otevrikanal(1, kSource, kStation);
    RunLog log;
    ThDo worker(log, port);
    const auto reply = AcceptReply();
    Tuque& replies = port.channel(1).rxQueue;
    auto refill = [&] {
        FrameBytes frame;
        while (port.txQueue().vyber(frame) > 0) {
        }
        while (replies.Count() < static_cast<int>(3 * kPartLines + 1))
            replies.vloz(reply.data(), static_cast<int>(reply.size()), nullptr);
    };
    for (auto _ : state) {
        for (const std::string& part : image.parts) {
            refill();
            worker.RunFile(part);
            if (!worker.failure().empty()) break;
        }
        refill();
        Flush(worker);
        if (!worker.failure().empty()) break;
    }
    Finish(state, worker, image.bytes);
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
BENCHMARK(BM_Ahead)
    ->Name("Pipeline/Ahead")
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
        LoadImage(image, dir);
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
