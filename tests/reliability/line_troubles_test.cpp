// Line troubles that a receipt alone cannot see through: duplicated replies (early and
// late) with and without lost requests, for a station that names its blocks and one with a
// fixed reply text; two and three images in one run; stalls longer than a wait with the
// time-out raised; bursts of noise with 0xE5 bytes in them; an adapter that echoes at the
// broadcast station address; a station that acknowledges blocks and forgets them, or
// reboots, with and without read-back.  kovrin-batch runs against kovrin-station on a
// pseudo-terminal, and the station checks its memory at exit (--expect).
//
// What must hold: a run that ends done leaves the station holding every image byte for byte
// (the last image's value where they overlap) — but for a forgetting station without
// read-back, which only receipts speak for (its rows must show that limit, not hide it).
// Rows marked so must end done in every run: a repeat finishes what they do to a job.
//
// Every run of the table goes at once (each is mostly waiting), so the table takes about as
// long as its slowest run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "reliability_util.h"

namespace kovrin::test {
namespace {

struct TroubleRow {
    const char* name;
    std::vector<std::string> station;  // kovrin-station options
    std::vector<std::string> batch;    // kovrin-batch options before the images
    int images;                        // images queued in one run, 1 to 3
    std::size_t bytes;                 // data bytes of each image
    bool contiguous;                   // one run of records, else MakeImage's mix
    enum Outcome {
        kSound,     // done only with the memory equal
        kReceipts,  // done may differ: the station forgets and nothing reads back
        kAllDone,   // sound, and every run ends done: a repeat finishes what the line does
    } outcome;
};

constexpr char kPaced[] = "--baud=38400";  // the default speed, so that time can judge
constexpr char kFixed[] = "--reply-text=*ACK012";

const std::vector<TroubleRow> kRows = {
    {"duplicates_0_20ms_lost_requests",
     {kPaced, "--dup=0.1", "--lose=0.05"},
     {},
     1,
     8192,
     false,
     TroubleRow::kSound},
    {"fixed_reply_duplicates_0_20ms_lost_requests",
     {kPaced, kFixed, "--dup=0.1", "--lose=0.05"},
     {},
     1,
     4096,
     false,
     TroubleRow::kSound},
    {"duplicates_250_400ms_lost_requests",
     {kPaced, "--dup=0.1,250-400", "--lose=0.05"},
     {},
     1,
     8192,
     false,
     TroubleRow::kSound},
    {"fixed_reply_duplicates_250_400ms_lost_requests",
     {kPaced, kFixed, "--dup=0.1,250-400", "--lose=0.05"},
     {},
     1,
     4096,
     false,
     TroubleRow::kSound},
    {"fixed_reply_duplicates_250_400ms",
     {kPaced, kFixed, "--dup=0.1,250-400"},
     {},
     1,
     4096,
     false,
     TroubleRow::kAllDone},
    {"two_images_duplicates_lost_requests",
     {kPaced, "--dup=0.1,250-400", "--lose=0.05"},
     {},
     2,
     4096,
     false,
     TroubleRow::kSound},
    {"three_images_duplicates_lost_requests",
     {kPaced, "--dup=0.1,0-20", "--lose=0.05"},
     {},
     3,
     4096,
     false,
     TroubleRow::kSound},
    {"three_second_stalls",
     {"--stall=3000,0.02"},
     {"--timeout=500"},
     1,
     8192,
     false,
     TroubleRow::kAllDone},
    {"eight_second_stalls",
     {"--stall=8000,0.01"},
     {"--timeout=1000"},
     1,
     8192,
     false,
     TroubleRow::kAllDone},
    {"noise_bursts_5_percent", {"--burst=0.05"}, {}, 1, 8192, false, TroubleRow::kAllDone},
    {"noise_bursts_1_percent", {kPaced, "--burst=0.01"}, {}, 1, 8192, false, TroubleRow::kAllDone},
    {"echoing_adapter_station_127", {"--echo"}, {}, 1, 8192, false, TroubleRow::kAllDone},
    {"forgetting_station", {"--forget=0.02"}, {}, 1, 8192, false, TroubleRow::kReceipts},
    {"forgetting_station_read_back",
     {"--forget=0.02"},
     {"--readback"},
     1,
     8192,
     false,
     TroubleRow::kSound},
    // Read-back on a line that duplicates replies: a read's reply names no address.
    {"duplicates_lost_requests_read_back",
     {kPaced, "--dup=0.1", "--lose=0.05"},
     {"--readback"},
     1,
     8192,
     false,
     TroubleRow::kAllDone},
    {"fixed_reply_duplicates_250_400ms_lost_requests_read_back",
     {kPaced, kFixed, "--dup=0.1,250-400", "--lose=0.05"},
     {"--readback"},
     1,
     2048,
     true,
     TroubleRow::kSound},
    // At 2400 Bd a block is half a second on the wire, long enough for a duplicated read
    // reply to arrive while it goes out: only time tells it from the block's answer.
    {"duplicates_read_back_2400_bd",
     {"--baud=2400", "--dup=0.15"},
     {"b2400", "--readback"},
     1,
     1024,
     true,
     TroubleRow::kAllDone},
    {"rebooting_station", {"--reboot-at=40"}, {}, 1, 8192, false, TroubleRow::kReceipts},
    {"rebooting_station_read_back",
     {"--reboot-at=40"},
     {"--readback"},
     1,
     8192,
     false,
     TroubleRow::kSound},
};
constexpr int kSeeds = 3;

struct TroubleRun {
    const TroubleRow* row;
    int seed;
    std::string folder;
    std::unique_ptr<Station> station;
    std::unique_ptr<Process> batch;
    std::optional<int> exit;
};

// The images of a row, and what the station must hold after all of them.
struct RowImages {
    std::vector<std::string> names;
    std::string expect;  // S2 file of the memory expected
    Memory memory;
};

RowImages WriteImages(const TroubleRow& row, const std::string& folder) {
    RowImages out;
    std::map<std::uint32_t, std::uint8_t> last;
    for (int k = 0; k < row.images; ++k) {
        Memory memory;
        const auto seed = 41 + static_cast<std::uint32_t>(k);
        std::string text;
        if (row.contiguous) {
            std::mt19937 random(seed);
            AddRun(0x010003 + 0x1000 * static_cast<std::uint32_t>(k), row.bytes, random, text,
                   memory);
            text += std::string(kEndRecord) + "\r\n";
        } else {
            text = MakeImage(row.bytes, seed, memory);
        }
        out.names.push_back(folder + "/image" + std::to_string(k + 1) + ".s24");
        std::ofstream(out.names.back(), std::ios::binary) << text;
        for (const auto& [address, value] : ReadS2Bytes(out.names.back())) last[address] = value;
    }
    out.expect = folder + "/expect.s24";
    std::ofstream expect(out.expect, std::ios::binary);
    for (const auto& [address, value] : last) {
        expect << S2(address, {value}) << "\r\n";
        out.memory.Set(address, value);
    }
    return out;
}

TEST(LineTroubles, DoneOnlyWithTheWholeImageWhereReceiptsCanTell) {
    TempDir dir;
    std::vector<TroubleRun> runs;
    std::map<const TroubleRow*, RowImages> images;
    // KOVRIN_TROUBLE_ROWS=text runs only the rows whose name holds the text.
    const char* only = std::getenv("KOVRIN_TROUBLE_ROWS");
    for (const TroubleRow& row : kRows) {
        if (only && *only && std::string(row.name).find(only) == std::string::npos) continue;
        const std::string rowFolder = dir / row.name;
        std::filesystem::create_directories(rowFolder);
        images[&row] = WriteImages(row, rowFolder);
        for (int seed = 1; seed <= kSeeds; ++seed) {
            TroubleRun run;
            run.row = &row;
            run.seed = seed;
            run.folder = rowFolder + "/" + std::to_string(seed);
            std::filesystem::create_directories(run.folder);
            std::vector<std::string> options = row.station;
            options.push_back("--seed=" + std::to_string(seed));
            options.push_back("--expect=" + images[&row].expect);
            run.station = std::make_unique<Station>(run.folder + "/dump.s24", options);
            ASSERT_FALSE(run.station->Device().empty()) << run.station->Err();
            runs.push_back(std::move(run));
        }
    }
    const auto started = std::chrono::steady_clock::now();
    for (TroubleRun& run : runs) {
        std::vector<std::string> args = run.row->batch;
        args.push_back("--port=" + run.station->Device());
        args.push_back("--progress=none");
        args.push_back("--trace=" + run.folder + "/trace.txt");
        for (const std::string& name : images[run.row].names) args.push_back(name);
        run.batch = std::make_unique<Process>(Batch(args));
    }
    // Round robin, so that no run waits with a full output pipe.
    const auto deadline = std::chrono::steady_clock::now() + 900s;
    for (std::size_t left = runs.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (TroubleRun& run : runs) {
            if (run.exit) continue;
            run.exit = run.batch->Wait(20ms);
            if (run.exit) --left;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    struct Tally {
        int done = 0, differing = 0, unsure = 0, repeats = 0, late = 0, noise = 0;
    };
    std::map<std::string, Tally> tally;
    for (TroubleRun& run : runs) {
        SCOPED_TRACE(run.folder);
        const std::string& out = run.batch->Out();
        auto tail = [&] { return out.substr(out.size() > 3000 ? out.size() - 3000 : 0); };
        ASSERT_TRUE(run.exit) << "no exit within the deadline\n" << tail();
        const std::optional<int> stationExit = run.station->Stop();
        ASSERT_TRUE(stationExit) << run.station->Err();
        const bool equal = *stationExit == 0;  // --expect: 1 when the memory differs
        Tally& t = tally[run.row->name];
        t.repeats += CountLines(out, "Opakuje se");
        t.late += CountLines(out, "Opožděná odezva zahozena: ");
        t.noise += CountLines(out, "Šum na lince");
        t.unsure += CountLines(out, "Počet odezev nejistý");
        if (*run.exit == 0) {
            ++t.done;
            EXPECT_EQ(CountLines(out, "=== Dokončeno: "), run.row->images) << tail();
            if (!equal) ++t.differing;
            if (run.row->outcome != TroubleRow::kReceipts) {
                const Memory held = ReadS2(run.station->Dump());
                const auto difference = images[run.row].memory.FirstDifference(held);
                EXPECT_TRUE(equal) << "done, but the station differs at address 0x" << std::hex
                                   << difference.value_or(0) << "\n"
                                   << tail() << run.station->Err();
            }
        } else {
            EXPECT_EQ(*run.exit, 1) << tail() << run.batch->Err();
            EXPECT_NE(out.find("=== Přerušeno: "), std::string::npos) << tail();
            EXPECT_NE(run.row->outcome, TroubleRow::kAllDone)
                << "a repeat should have finished it\n"
                << tail();
        }
    }
    std::printf("line troubles: %zu runs in %.1f s\n", runs.size(), seconds);
    for (const TroubleRow& row : kRows) {
        if (!tally.contains(row.name)) continue;
        const Tally& t = tally[row.name];
        std::printf(
            "  %-48s %d of %d done (%d with memory different), %d repeats, %d late dropped, "
            "%d noise, %d unsure\n",
            row.name, t.done, kSeeds, t.differing, t.repeats, t.late, t.noise, t.unsure);
        RecordProperty(row.name, t.done);
    }
    // KOVRIN_KEEP_RUNS=DIR keeps the runs' images, traces and dumps there.
    if (const char* keep = std::getenv("KOVRIN_KEEP_RUNS"); keep && *keep)
        std::filesystem::copy(dir.path(), keep, std::filesystem::copy_options::recursive);
}

}  // namespace
}  // namespace kovrin::test
