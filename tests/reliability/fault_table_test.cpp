// The fault table: kovrin-batch downloads a 64 KiB image to kovrin-station over a
// pseudo-terminal while the station is slow, stalls, loses requests or garbles replies.
// Whatever happens, a run ends either done with the station holding the image byte for
// byte, or failed with its message: never done with the memory differing.
//
// Every run of the table goes at once (each is mostly waiting for replies), so the table
// takes about as long as its slowest run.  The share of runs that end done is printed per
// row; most of them must.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "reliability_util.h"

namespace kovrin::test {
namespace {

struct FaultRow {
    const char* name;
    std::vector<std::string> faults;  // kovrin-station options
};

const std::vector<FaultRow> kRows = {
    // Replies 400 ms late, past the 300 ms wait, and requests lost on the way.
    {"late_replies_and_lost_requests", {"--delay=400,0.1", "--lose=0.05"}},
    // The station stops answering for a second, once or twice in the image.
    {"one_second_stalls", {"--stall=1000,0.004"}},
    {"lost_requests", {"--lose=0.05"}},
    // The soak test's line.
    {"soak_faults", {"--drop=0.1", "--noise=0.05", "--corrupt=0.02"}},
};
constexpr int kSeeds = 3;

// 64 KiB in two segments that start and end inside a window.
std::string TwoSegmentImage(Memory& memory) {
    std::mt19937 random(11);
    std::string text = Record('0', 0, {'f', 't'}) + "\r\n";
    AddRun(0x010003, 40000, random, text, memory);
    AddRun(0x02A0B1, 64 * 1024 - 40000, random, text, memory);
    return text + Record('8', 0, {}) + "\r\n";
}

struct TableRun {
    std::string row;
    std::string folder;
    std::unique_ptr<Station> station;
    std::unique_ptr<Process> batch;
    std::optional<int> exit;
};

TEST(FaultTable, DoneOnlyWithTheWholeImage) {
    TempDir dir;
    Memory image;
    const std::string imageFile = dir / "image.s24";
    { std::ofstream(imageFile, std::ios::binary) << TwoSegmentImage(image); }

    std::vector<TableRun> runs;
    for (const FaultRow& row : kRows) {
        for (int seed = 1; seed <= kSeeds; ++seed) {
            TableRun run;
            run.row = row.name;
            run.folder = dir / (std::string(row.name) + "-" + std::to_string(seed));
            std::filesystem::create_directories(run.folder);
            std::vector<std::string> options = row.faults;
            options.push_back("--seed=" + std::to_string(seed));
            run.station = std::make_unique<Station>(run.folder + "/dump.s24", options);
            ASSERT_FALSE(run.station->Device().empty()) << run.station->Err();
            runs.push_back(std::move(run));
        }
    }
    const auto started = std::chrono::steady_clock::now();
    for (TableRun& run : runs)
        run.batch =
            std::make_unique<Process>(Batch({"--port=" + run.station->Device(), imageFile}));

    // Round robin, so that no run waits with a full output pipe.
    const auto deadline = std::chrono::steady_clock::now() + 600s;
    for (std::size_t left = runs.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (TableRun& run : runs) {
            if (run.exit) continue;
            run.exit = run.batch->Wait(20ms);
            if (run.exit) --left;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::map<std::string, int> done, repeats, dropped;
    for (TableRun& run : runs) {
        SCOPED_TRACE(run.folder);
        const std::string& out = run.batch->Out();
        auto tail = [&] { return out.substr(out.size() > 3000 ? out.size() - 3000 : 0); };
        ASSERT_TRUE(run.exit) << "no exit within the deadline\n" << tail();
        ASSERT_EQ(run.station->Stop().has_value(), true) << run.station->Err();
        const Memory held = ReadS2(run.station->Dump());
        repeats[run.row] += CountLines(out, "Opakuje se");
        dropped[run.row] += CountLines(out, "Opožděná odezva zahozena: ");
        if (*run.exit == 0) {
            EXPECT_NE(out.find("=== Dokončeno: "), std::string::npos) << tail();
            const auto difference = image.FirstDifference(held);
            EXPECT_FALSE(difference)
                << "done, but the station differs at address " << std::hex << *difference << "\n"
                << tail();
            ++done[run.row];
        } else {
            EXPECT_EQ(*run.exit, 1) << tail() << run.batch->Err();
            EXPECT_NE(out.find("=== Přerušeno: "), std::string::npos) << tail();
        }
    }
    std::printf("fault table: %zu runs in %.1f s\n", runs.size(), seconds);
    for (const FaultRow& row : kRows) {
        std::printf("  %-32s %d of %d done, %d repeats, %d late replies dropped\n", row.name,
                    done[row.name], kSeeds, repeats[row.name], dropped[row.name]);
        RecordProperty(row.name, done[row.name]);
        EXPECT_GT(2 * done[row.name], kSeeds) << row.name << ": most runs must end done";
    }
}

}  // namespace
}  // namespace kovrin::test
