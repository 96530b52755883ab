// The fault table: kovrin-batch downloads an image to kovrin-station over a pseudo-terminal
// while the station is slow, stalls, loses requests or garbles replies, at the default
// speed and on slow lines (the station paced at the line's speed).  Whatever happens, a run
// ends either done with the station holding the image byte for byte, or failed with its
// message: never done with the memory differing.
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

enum class Image {
    TwoSegments,   // 64 KiB in two segments that start and end inside a window
    Small,         // 2 KiB the same way, for the slow lines
    ShortRecords,  // 8 KiB of 27-byte records from an odd address: records across windows
};

struct FaultRow {
    const char* name;
    std::vector<std::string> faults;  // kovrin-station options
    std::vector<std::string> batch;   // kovrin-batch arguments before the image
    Image image;
};

const std::vector<FaultRow> kRows = {
    // Replies 400 ms late, past the 300 ms wait, and requests lost on the way.
    {"late_replies_and_lost_requests", {"--delay=400,0.1", "--lose=0.05"}, {}, Image::TwoSegments},
    // The station stops answering for a second, once or twice in the image.
    {"one_second_stalls", {"--stall=1000,0.004"}, {}, Image::TwoSegments},
    {"lost_requests", {"--lose=0.05"}, {}, Image::TwoSegments},
    // The soak test's line.
    {"soak_faults", {"--drop=0.1", "--noise=0.05", "--corrupt=0.02"}, {}, Image::TwoSegments},
    // Slow lines, where a block's telegram takes longer on the wire than the time-out.
    {"2400_bd_late_replies_and_lost_requests",
     {"--baud=2400", "--delay=450,0.1", "--lose=0.1"},
     {"b2400"},
     Image::Small},
    {"4800_bd_late_replies_and_lost_requests",
     {"--baud=4800", "--delay=450,0.1", "--lose=0.1"},
     {"b4800"},
     Image::Small},
    // Replies just inside the wait, a station that stalls now and then, lost requests.
    {"stalls_late_replies_lost_requests",
     {"--delay=280", "--stall=800,0.1", "--lose=0.1"},
     {},
     Image::ShortRecords},
    // The same line with a station whose block replies do not name the block: its replies
    // are told apart by counting alone.
    {"fixed_reply_stalls_late_replies_lost_requests",
     {"--reply-text=*ACK012", "--delay=280", "--stall=800,0.1", "--lose=0.1"},
     {},
     Image::ShortRecords},
    {"fixed_reply_late_replies_and_lost_requests",
     {"--reply-text=*ACK012", "--delay=400,0.1", "--lose=0.05"},
     {},
     Image::ShortRecords},
};
constexpr int kSeeds = 3;

constexpr char kHeaderRecord[] = "S0050000667420";  // S0 "ft"

std::string TwoSegmentImage(std::size_t bytes, Memory& memory) {
    std::mt19937 random(11);
    std::string text = std::string(kHeaderRecord) + "\r\n";
    const std::size_t first = bytes * 40000 / (64 * 1024);
    AddRun(0x010003, first, random, text, memory);
    AddRun(0x02A0B1, bytes - first, random, text, memory);
    return text + kEndRecord + "\r\n";
}

std::string ShortRecordImage(std::size_t bytes, std::size_t recordBytes, Memory& memory) {
    std::mt19937 random(13);
    std::string text = std::string(kHeaderRecord) + "\r\n";
    const std::uint32_t start = 0x020011;
    for (std::size_t done = 0; done < bytes; done += recordBytes) {
        std::vector<std::uint8_t> data(std::min(recordBytes, bytes - done));
        for (std::size_t k = 0; k < data.size(); ++k) {
            data[k] = static_cast<std::uint8_t>(random());
            memory.Set(start + static_cast<std::uint32_t>(done + k), data[k]);
        }
        text += S2(start + static_cast<std::uint32_t>(done), data) + "\r\n";
    }
    return text + kEndRecord + "\r\n";
}

struct ImageFile {
    std::string name;
    Memory memory;
};

struct TableRun {
    const FaultRow* row;
    std::string folder;
    std::unique_ptr<Station> station;
    std::unique_ptr<Process> batch;
    std::optional<int> exit;
};

TEST(FaultTable, DoneOnlyWithTheWholeImage) {
    TempDir dir;
    std::map<Image, ImageFile> images;
    auto write = [&](Image kind, const std::string& name, auto make) {
        ImageFile& file = images[kind];
        file.name = dir / name;
        std::ofstream(file.name, std::ios::binary) << make(file.memory);
    };
    write(Image::TwoSegments, "two_segments.s24",
          [](Memory& m) { return TwoSegmentImage(64 * 1024, m); });
    write(Image::Small, "small.s24", [](Memory& m) { return TwoSegmentImage(2 * 1024, m); });
    write(Image::ShortRecords, "short_records.s24",
          [](Memory& m) { return ShortRecordImage(8 * 1024, 27, m); });

    std::vector<TableRun> runs;
    for (const FaultRow& row : kRows) {
        for (int seed = 1; seed <= kSeeds; ++seed) {
            TableRun run;
            run.row = &row;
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
    for (TableRun& run : runs) {
        std::vector<std::string> args = run.row->batch;
        args.push_back("--port=" + run.station->Device());
        args.push_back(images.at(run.row->image).name);
        run.batch = std::make_unique<Process>(Batch(args));
    }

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
        const Memory& image = images.at(run.row->image).memory;
        repeats[run.row->name] += CountLines(out, "Opakuje se");
        dropped[run.row->name] += CountLines(out, "Opožděná odezva zahozena: ");
        if (*run.exit == 0) {
            EXPECT_NE(out.find("=== Dokončeno: "), std::string::npos) << tail();
            const auto difference = image.FirstDifference(held);
            EXPECT_FALSE(difference)
                << "done, but the station differs at address " << std::hex << *difference << "\n"
                << tail();
            ++done[run.row->name];
        } else {
            EXPECT_EQ(*run.exit, 1) << tail() << run.batch->Err();
            EXPECT_NE(out.find("=== Přerušeno: "), std::string::npos) << tail();
        }
    }
    std::printf("fault table: %zu runs in %.1f s\n", runs.size(), seconds);
    for (const FaultRow& row : kRows) {
        std::printf("  %-48s %d of %d done, %d repeats, %d late replies dropped\n", row.name,
                    done[row.name], kSeeds, repeats[row.name], dropped[row.name]);
        RecordProperty(row.name, done[row.name]);
        EXPECT_GT(2 * done[row.name], kSeeds) << row.name << ": most runs must end done";
    }
}

}  // namespace
}  // namespace kovrin::test
