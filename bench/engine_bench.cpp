// Throughput of the image path: S2 decoding, the memory window, block encoding and CRC-16,
// with the station's reply available at once (a responder thread takes each telegram from
// the transmit queue and queues an accepted reply on channel 1; no line, no line threads).
// Prints MB/s of image data.  Usage: kovrin_engine_bench [megabytes]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/protokol.h"
#include "engine/workerparts.h"
#include "link/ucom.h"
#include "protocol/block.h"
#include "protocol/blockdecode.h"
#include "protocol/srecord.h"
#include "protocol/telegram.h"

namespace {

using namespace kovrin;
using Clock = std::chrono::steady_clock;

// 32-byte records from address 0x010000 on, with a 16-byte gap every 4 KiB so that some
// windows become n-blocks.
std::size_t WriteImage(const std::string& name, std::size_t bytes) {
    std::ofstream out(name, std::ios::binary);
    std::uint8_t data[32];
    std::uint32_t address = 0x010000;
    std::size_t written = 0;
    while (written < bytes) {
        for (int k = 0; k < 32; ++k) data[k] = static_cast<std::uint8_t>(address + k * 7);
        out << FormatS2Record(address, std::span<const std::uint8_t>(data, 32)) << "\r\n";
        written += 32;
        address += (address % 4096 == 4064) ? 48 : 32;
    }
    return written;
}

// Answers each block as the station does, "*" and the block's first address: the worker
// takes a reply that names another block for a late one.
void Responder(Tucom& port, std::atomic<bool>& stop) {
    std::uint8_t reply[256];
    FrameBytes frame;
    while (!stop.load()) {
        const int n = port.txQueue().vyber(frame, Clock::now() + std::chrono::milliseconds(20));
        if (n <= 0) continue;
        const auto payload = TelegramPayload(
            std::span<const std::uint8_t>(frame.get(), static_cast<std::size_t>(n)));
        std::uint32_t first = 0;
        if (payload.size() > 2) {
            const DecodedBlock block = DecodeBlock(payload.subspan(2));
            if (block.status == DecodedBlock::Status::Ok) first = block.first;
        }
        char named[8];
        std::snprintf(named, sizeof named, "*%06X", static_cast<unsigned>(first));
        std::uint8_t body[9] = {0x07, 0xF5};
        std::copy(named, named + 7, body + 2);
        const std::size_t length = BuildTelegram(2, 5, body, reply);
        port.channel(1).rxQueue.vloz(reply, static_cast<int>(length), nullptr);
    }
}

double MBps(std::size_t bytes, Clock::duration took) {
    return bytes / 1e6 / std::chrono::duration<double>(took).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
    const std::string file = "/tmp/kovrin-engine-bench.s24";
    const std::size_t imageBytes = WriteImage(file, megabytes * 1000000);

    // Encoder and CRC alone, full windows.
    {
        std::uint8_t data[kWindowSize], map[16], out[kMaxBlock];
        for (std::size_t i = 0; i < kWindowSize; ++i) data[i] = static_cast<std::uint8_t>(i);
        for (auto& m : map) m = 0xFF;
        const int rounds = 200000;
        unsigned sink = 0;
        const auto start = Clock::now();
        for (int r = 0; r < rounds; ++r)
            sink += EncodeBlock(static_cast<std::uint32_t>(r) << 7, data, map, out).size + out[133];
        const auto took = Clock::now() - start;
        std::printf("encode + CRC-16, full windows: %.1f MB/s (%u)\n",
                    MBps(rounds * kWindowSize, took), sink & 1);
    }

    // The whole path through the worker's line interpreter on this thread.
    RunLog log;
    Tucom port;
    port.otevrikanal(1, 2, 5);
    WorkerParts worker(log, port);
    std::atomic<bool> stop{false};
    std::thread responder(Responder, std::ref(port), std::ref(stop));
    const auto start = Clock::now();
    worker.lines.RunFile(file);
    worker.FinishLines();
    const auto took = Clock::now() - start;
    stop.store(true);
    responder.join();
    std::remove(file.c_str());
    if (!worker.state.failure.empty()) {
        std::printf("failed: %s\n", worker.state.failure.c_str());
        return 1;
    }
    std::printf(
        "S2 decode + window + blocks with instant replies: %.1f MB/s of image data "
        "(%zu bytes, %d log lines)\n",
        MBps(imageBytes, took), imageBytes, log.Count());
    return 0;
}
