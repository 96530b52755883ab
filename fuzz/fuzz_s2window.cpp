// The S2 record decoder and the memory window.
//
// Input: one mode byte, then text whose lines that the line interpreter takes for S2 records
// (12 characters or more from "S2") go one by one to LineInterpreter::DoLine.  The worker's
// port is never opened but channel 1 is, so every block that the window sends lands in
// txQueue.
//
//  - mode bit 0 clear, a station that answers: a responder thread takes each block from
//    txQueue and queues an accepted reply.  Each block sent is decoded by the protocol's decoder
//    and written into a station memory.  Blocks (kind and first address) and the memory must match
//    what the reference reading of the records (fuzz_model.h) gives, and every line must fail or
//    pass as the reference says, with the same text.
//  - mode bit 0 set, a silent station: no reply ever comes, so the first window stays
//    pending, every byte for another window fails with "Stanice neodpovídá" and the block
//    that each failing try sends is the first window's.
#include <cstring>
#include <memory>

#include "engine/protokol.h"
#include "engine/workerparts.h"
#include "fuzz_model.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "protocol/blockdecode.h"
#include "station/memory.h"
#include "station/station.h"

namespace {

using namespace kovrin;
using namespace kovrin::fuzz;

Tucom& Port() {
    static Tucom* port = [] {
        auto* p = new Tucom;  // lives for the whole run; its port is never opened
        p->otevrikanal(1, 100, 127);
        return p;
    }();
    return *port;
}

// What the line interpreter takes for an S2 record outside an image; any other line would
// go out as a request.
bool TakenAsRecord(const std::string& line) {
    return line.size() >= 12 && line[0] == 'S' && line[1] == '2';
}

// Decodes the blocks sent since the last look into the station memory, in order.
void DeliverBlocks(const std::vector<Bytes>& sent, station::SparseMemory& memory,
                   std::vector<WindowModel::Block>& seen) {
    for (const Bytes& payload : sent) {
        Expect(payload.size() > 2 && payload[0] == 0x47 && payload[1] == 0xF5,
               "a block goes behind 47 F5");
        const std::span<const std::uint8_t> body(payload.data() + 2, payload.size() - 2);
        const DecodedBlock block = DecodeBlock(body);
        Expect(block.status == DecodedBlock::Status::Ok, "the station takes the block");
        station::ApplyBlock(block, memory);
        seen.push_back({block.sBlock, block.first});
    }
}

void RunAnswering(WorkerParts& worker, Tucom& port, const std::vector<std::string>& lines) {
    worker.attempts.SetWaitPolls(
        50);  // the reply comes at once; a generous wait for a loaded machine
    Responder station(port);
    WindowModel model;
    static station::SparseMemory memory;
    memory.Clear();
    std::vector<WindowModel::Block> seen;
    for (const std::string& line : lines) {
        if (!TakenAsRecord(line)) continue;
        const RecordVerdict verdict = ReadRecord(line);
        // A record spans at most three windows; every accepted block takes one reply.
        for (int i = 0; i < 4; ++i) station.PlanBlockEcho();
        std::string failure;
        try {
            worker.lines.DoLine(line);
        } catch (const Exception& e) {
            failure = e.Message();
        }
        DeliverBlocks(station.TakeSent(), memory, seen);
        port.channel(1).rxQueue.vyprazdni();
        Expect(failure == verdict.failure, "the record passes or fails as it should",
               "line: " + line + "\ngot: " + failure + "\nwant: " + verdict.failure);
        if (verdict.ok)
            for (std::size_t k = 0; k < verdict.data.size(); ++k)
                model.Put(verdict.address + static_cast<std::uint32_t>(k), verdict.data[k]);
    }
    station.PlanBlockEcho();
    worker.window.Flush();
    DeliverBlocks(station.TakeSent(), memory, seen);
    port.channel(1).rxQueue.vyprazdni();
    model.Flush();

    Expect(
        seen.size() == model.sent.size(), "one block per change of window",
        std::to_string(seen.size()) + " sent, " + std::to_string(model.sent.size()) + " expected");
    for (std::size_t i = 0; i < seen.size(); ++i)
        Expect(seen[i].sBlock == model.sent[i].sBlock && seen[i].first == model.sent[i].first,
               "block kind and first address", "block " + std::to_string(i));
    Expect(memory.Count() == model.station.size(), "the station holds every byte, no more");
    for (const auto& [address, value] : model.station)
        Expect(memory.Read(address) == value, "the station holds the last value written",
               "address " + std::to_string(address));
}

void RunSilent(WorkerParts& worker, Tucom& port, const std::vector<std::string>& lines) {
    worker.attempts.SetWaitPolls(0);  // prijmi returns at once: no reply
    worker.attempts.SetRetries(1);
    std::optional<std::uint32_t> base;
    for (const std::string& line : lines) {
        if (!TakenAsRecord(line)) continue;
        const RecordVerdict verdict = ReadRecord(line);
        std::string want = verdict.failure;
        if (verdict.ok) {
            for (std::size_t k = 0; k < verdict.data.size(); ++k) {
                const std::uint32_t b = (verdict.address + static_cast<std::uint32_t>(k)) & ~0x7Fu;
                if (!base) base = b;
                if (b != *base) {
                    want = std::string(CP1250("Stanice neodpovídá"));
                    break;
                }
            }
        }
        std::string failure;
        try {
            worker.lines.DoLine(line);
        } catch (const Exception& e) {
            failure = e.Message();
        }
        for (const Bytes& payload : TakeSent(port)) {
            const DecodedBlock block =
                DecodeBlock(std::span<const std::uint8_t>(payload.data() + 2, payload.size() - 2));
            Expect(base && (block.first & ~0x7Fu) == *base,
                   "a failed send leaves the window pending", "line: " + line);
        }
        Expect(failure == want, "silent station: the record fails as it should",
               "line: " + line + "\ngot: " + failure + "\nwant: " + want);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Tucom& port = Port();
    const bool silent = data[0] & 1;
    const std::vector<std::string> lines =
        SplitLines(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    static RunLog log;
    while (log.Count() > 0) log.DeleteLast();
    WorkerParts worker(log, port);
    worker.attempts.SetRetries(1);
    if (silent)
        RunSilent(worker, port, lines);
    else
        RunAnswering(worker, port, lines);
    port.channel(1).rxQueue.vyprazdni();
    port.txQueue().vyprazdni();
    return 0;
}
