// A whole image through the real worker and port object to the simulated station's core:
// many windows, gaps, unaligned runs, a revisited window, addresses 0 and 0xFFFFFF.  The
// station must hold every byte, with its last value, before the job reports itself done.
// With read-back on, the worker reads the image back from the station and compares it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>

#include "engine_fixture.h"
#include "platform/text.h"
#include "protocol/srecord.h"
#include "station/station.h"
#include "support/intel_hex.h"

namespace kovrin::test {
namespace {

struct Image {
    std::vector<std::string> lines{"S00600004844521B"};
    std::map<std::uint32_t, std::uint8_t> bytes;  // address -> last value written

    void Run(std::uint32_t address, std::size_t count, std::mt19937& random) {
        while (count > 0) {
            const std::size_t n = std::min<std::size_t>(count, 1 + random() % 32);
            std::vector<std::uint8_t> data(n);
            for (std::size_t k = 0; k < n; ++k) {
                data[k] = static_cast<std::uint8_t>(random());
                bytes[address + static_cast<std::uint32_t>(k)] = data[k];
            }
            lines.push_back(FormatS2Record(address, data));
            address += static_cast<std::uint32_t>(n);
            count -= n;
        }
    }
};

class ImageTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Script([this](const FarEnd::Request& r) -> Bytes {
            const Bytes& payload = r.payload;
            std::lock_guard lock(mutex_);
            const auto reply = station::Answer(payload, memory_);
            if (station::Classify(payload).kind != station::RequestKind::Text)
                lastBlockAtLine_ = log.Count();
            return reply ? ReplyTelegram(*reply) : Bytes{};
        });
    }

    std::mutex mutex_;
    station::SparseMemory memory_;
    int lastBlockAtLine_ = -1;  // run-log line count when the last block arrived
};

TEST_F(ImageTest, ManyWindowsReachTheStationByteForByte) {
    std::mt19937 random(1234);
    Image image;
    image.Run(0x000000, 5, random);           // window 0
    image.Run(0x000010, 3, random);           // same window, with a gap
    image.Run(0x001F7B, 700, random);         // unaligned, across six windows
    for (std::uint32_t w = 0; w < 40; ++w) {  // scattered bytes: n-blocks
        const std::uint32_t base = 0x200000 + w * 0x180;
        for (int k = 0; k < 4; ++k)
            image.Run(base + static_cast<std::uint32_t>(random() % 128), 1, random);
    }
    image.Run(0x001F80, 16, random);   // a window sent long ago, revisited: new values win
    image.Run(0xFFFF00, 256, random);  // up to the last address
    image.lines.push_back("S804000000FB");
    WriteFile("image.s24", image.lines);

    RunFile("image.s24");

    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              std::string("=== Dokončeno: ") + kFixedDate + " " + kFixedTime + " ===");
    std::lock_guard lock(mutex_);
    EXPECT_LT(lastBlockAtLine_, static_cast<int>(lines.size()) - 1);
    EXPECT_EQ(memory_.Count(), image.bytes.size());
    int wrong = 0;
    for (const auto& [address, value] : image.bytes)
        if (memory_.Read(address) != value && ++wrong < 10)
            ADD_FAILURE() << "address " << std::hex << address;
    EXPECT_EQ(wrong, 0);
}

// In an image every S-record line is a record: a lower-case one loads, a bad one fails the
// file with "Vadný řádek" instead of going to the station as a request.  The same lines in a
// script keep the line language's rules.
TEST_F(ImageTest, EveryRecordLineOfAnImageIsARecord) {
    struct Case {
        const char* what;
        std::string line;
        bool done;
        std::size_t bytes;  // in the station's memory afterwards
    };
    const std::string good = FormatS2Record(0x012300, std::vector<std::uint8_t>{1, 2, 3});
    std::string lower = good;
    lower[0] = 's';
    const Case cases[] = {
        {"an S2 record", good, true, 3},
        {"in lower case", lower, true, 3},
        {"an S2 line too short for a record", "S2040123", false, 0},
        {"a bad checksum", good.substr(0, good.size() - 2) + "00", false, 0},
        {"a closing record with a bad checksum", "S804000000FA", false, 0},
        {"a lower-case closing record", "s804000000FB", true, 0},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(mutex_);
            memory_ = {};
        }
        const std::size_t before = station->Requests().size();
        WriteFile("image.s24", {c.line});
        RunFile("image.s24");
        const auto lines = Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().starts_with("=== Dokončeno: "), c.done) << c.what;
        if (!c.done) {
            EXPECT_NE(lines[lines.size() - 2].find("Vadný řádek: "), std::string::npos) << c.what;
            EXPECT_EQ(station->Requests().size(), before) << c.what << ": nothing sent";
        }
        std::lock_guard lock(mutex_);
        EXPECT_EQ(memory_.Count(), c.bytes) << c.what;
    }
    // The closing record goes out in upper case, as the station knows it.
    EXPECT_EQ(RequestText(station->Requests().back()), "S804000000FB");
}

// Read-back through the real worker: the station core answers the read requests from the
// memory the blocks wrote, unless the test's hook answers one first.
class ReadBackTest : public EngineTest {
  protected:
    // Answers a read request (its text) in place of the station; nullopt: the station does.
    using ReadHook = std::function<std::optional<FarEnd::Reply>(const std::string& text, int n)>;

    void SetUp() override {
        EngineTest::SetUp();
        worker->SetReadBack({true, "R%A,%N", 100});
        Script([this](const FarEnd::Request& r) -> FarEnd::Reply {
            std::lock_guard lock(mutex_);
            const std::string text = RequestText(r.payload);
            texts_.push_back(IsBlock(r.payload) ? "block" : text);
            if (text.starts_with('R')) {
                ++reads_;
                if (hook_)
                    if (auto reply = hook_(text, reads_)) return *reply;
            }
            const auto reply = station::Answer(r.payload, memory_);
            return reply ? ReplyTelegram(*reply) : Bytes{};
        });
    }

    void Hook(ReadHook hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    // The requests' texts in order, "block" for a block.
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    int CountLines(std::string_view prefix) const {
        int n = 0;
        for (const std::string& l : Lines()) n += l.starts_with(prefix);
        return n;
    }
    std::string Failure() const { return Utf8(worker->failure()); }
    // The job before left nothing to read back: the next job's request, which would go
    // after a read-back of what is still recorded, goes out alone.
    void ExpectNothingLeftToRead() {
        const int before = CountLines("Ověřuje se zpětným čtením: ");
        const std::size_t sent = Texts().size();
        RunCommand("I");
        EXPECT_EQ(Failure(), "");
        EXPECT_EQ(CountLines("Ověřuje se zpětným čtením: "), before);
        const auto texts = Texts();
        ASSERT_EQ(texts.size(), sent + 1);
        EXPECT_EQ(texts.back(), "I");
    }

    // Windows 0x001F00..0x002380 with gaps, scattered n-blocks, and one window revisited.
    Image MultiWindow() {
        std::mt19937 random(99);
        Image image;
        image.Run(0x001F7B, 700, random);
        image.Run(0x002300, 10, random);
        image.Run(0x002340, 3, random);
        for (std::uint32_t w = 0; w < 5; ++w)
            image.Run(0x200000 + w * 0x180 + static_cast<std::uint32_t>(random() % 128), 1, random);
        image.Run(0x001F80, 16, random);
        return image;
    }

    std::mutex mutex_;
    station::SparseMemory memory_;
    ReadHook hook_;
    std::vector<std::string> texts_;
    int reads_ = 0;
};

TEST_F(ReadBackTest, AnImageWithGapsIsVerifiedBeforeItsClosingRecord) {
    Image image = MultiWindow();
    const std::size_t first = image.bytes.size();
    image.lines.push_back("S804000000FB");
    // A second image in the same job is verified on its own, at the job's end.
    std::mt19937 random(7);
    Image second;
    second.Run(0x300010, 40, random);
    image.lines.insert(image.lines.end(), second.lines.begin() + 1, second.lines.end());
    WriteFile("image.s24", image.lines);

    RunFile("image.s24");

    EXPECT_EQ(Failure(), "");
    const auto lines = Lines();
    const auto has = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has("Ověřuje se zpětným čtením: " + std::to_string(first) + " B"));
    EXPECT_TRUE(has("Zpětné čtení souhlasí: " + std::to_string(first) + " B"));
    EXPECT_TRUE(has("Zpětné čtení souhlasí: 40 B"));
    EXPECT_EQ(CountLines("Ověřuje se zpětným čtením: "), 2);
    EXPECT_EQ(CountLines("Odesílá se příkaz: R"), 0);  // the reads are not logged one by one
    EXPECT_EQ(lines.back(),
              std::string("=== Dokončeno: ") + kFixedDate + " " + kFixedTime + " ===");

    // The first image's blocks, then its reads, then S8; the second's blocks and reads.
    const auto texts = Texts();
    const auto s8 = std::find(texts.begin(), texts.end(), "S804000000FB");
    ASSERT_NE(s8, texts.end());
    const auto lastBlockBefore = std::find(std::make_reverse_iterator(s8), texts.rend(), "block");
    const auto readsBefore = std::count_if(lastBlockBefore.base(), s8,
                                           [](const std::string& t) { return t.starts_with('R'); });
    EXPECT_EQ(readsBefore, s8 - lastBlockBefore.base());
    EXPECT_GE(readsBefore, 12);  // 700 bytes and more in runs of at most 100
    EXPECT_TRUE(texts.back().starts_with("R300010,40"));
    ExpectNothingLeftToRead();
}

TEST_F(ReadBackTest, ADifferenceFailsTheJobNamingTheFirstWrongByte) {
    struct Case {
        const char* name;
        bool forget;  // the station lost everything; else one byte is altered
        std::string expected;
    };
    std::mt19937 random(5);
    Image image;
    image.Run(0x012300, 200, random);
    image.lines.push_back("S804000000FB");
    WriteFile("image.s24", image.lines);
    const std::uint8_t at = image.bytes.at(0x012345);
    const std::uint8_t other = static_cast<std::uint8_t>(at ^ 0x5A);
    const Case cases[] = {
        {"altered", false,
         "Zpětné čtení nesouhlasí: adresa 0x012345, zapsáno 0x" + Hex(at, 2) + ", přečteno 0x" +
             Hex(other, 2)},
        {"forgotten", true,
         "Zpětné čtení nesouhlasí: adresa 0x012300, zapsáno 0x" + Hex(image.bytes.at(0x012300), 2) +
             ", přečteno --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hook([&](const std::string&, int) -> std::optional<FarEnd::Reply> {
            // Between the write and the read (the script holds the memory's lock).
            if (c.forget)
                memory_.Clear();
            else
                memory_.Write(0x012345, other);
            return std::nullopt;
        });
        RunFile("image.s24");
        EXPECT_TRUE(Failure().find(c.expected) != std::string::npos) << Failure();
        const auto texts = Texts();
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "S804000000FB"), texts.end());
        ExpectNothingLeftToRead();  // a failed job drops its record
        std::lock_guard lock(mutex_);
        texts_.clear();
        memory_.Clear();
    }
}

// A read's reply names no address: a copy of an earlier read's reply taken for this one
// looks like a difference.  The read is made again after the line has been quiet, and only
// a difference that reads the same again fails the job.
TEST_F(ReadBackTest, ADifferenceIsReadAgainBeforeItFailsTheJob) {
    Image image = MultiWindow();
    image.lines.push_back("S804000000FB");
    WriteFile("image.s24", image.lines);
    Hook([&](const std::string& text, int n) -> std::optional<FarEnd::Reply> {
        if (n != 1) return std::nullopt;
        // The first read answered with its first byte wrong (the script holds the lock).
        station::SparseMemory wrong = memory_;
        const auto address = static_cast<std::uint32_t>(std::stoul(text.substr(1, 6), nullptr, 16));
        wrong.Write(address, static_cast<std::uint8_t>(~wrong.Read(address).value_or(0)));
        Bytes request{0x47, 0xF5};
        request.insert(request.end(), text.begin(), text.end());
        request.push_back(0x0A);
        const auto reply = station::Answer(request, wrong);
        return reply ? std::optional<FarEnd::Reply>(ReplyTelegram(*reply)) : std::nullopt;
    });
    RunFile("image.s24");
    EXPECT_EQ(Failure(), "");
    const auto texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "S804000000FB");
    const auto firstRead = std::find_if(texts.begin(), texts.end(),
                                        [](const std::string& t) { return t.starts_with('R'); });
    ASSERT_NE(firstRead, texts.end());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), *firstRead), 2) << "read again";
}

TEST_F(ReadBackTest, AMalformedReadReplyIsAskedForAgain) {
    std::mt19937 random(3);
    Image image;
    image.Run(0x000400, 30, random);
    WriteFile("image.s24", image.lines);
    // The first read is answered with a late block reply, as if it were its answer.
    Hook([](const std::string&, int n) -> std::optional<FarEnd::Reply> {
        if (n == 1) return FarEnd::Reply(TextReply("*000400"));
        return std::nullopt;
    });
    RunFile("image.s24");
    EXPECT_EQ(Failure(), "");
    EXPECT_EQ(CountLines("Opakuje se příkaz: R000400,30"), 1);
    EXPECT_EQ(CountLines("Zpětné čtení souhlasí: 30 B"), 1);

    // Malformed at every attempt: the job fails, and says what came.
    worker->SetRetries(3);
    Hook([](const std::string&, int) -> std::optional<FarEnd::Reply> {
        return FarEnd::Reply(TextReply("00"));
    });
    RunFile("image.s24");
    EXPECT_TRUE(Failure().find("Nesprávná odpověď na zpětné čtení: 00") != std::string::npos)
        << Failure();
    worker->ClearFailure();

    // A negative reply is a refusal, as for any text request.
    Hook([](const std::string&, int) -> std::optional<FarEnd::Reply> {
        return FarEnd::Reply(TextReply("?SYN"));
    });
    RunFile("image.s24");
    EXPECT_TRUE(Failure().find("Negativní odpověď") != std::string::npos) << Failure();
}

TEST_F(ReadBackTest, OffSendsNoReadAndAFailedJobLeavesNothingForTheNext) {
    std::mt19937 random(11);
    Image image;
    image.Run(0x000800, 300, random);
    image.lines.push_back("!never");  // fails after the first windows were accepted
    WriteFile("failing.s24", image.lines);
    RunFile("failing.s24");
    EXPECT_FALSE(Failure().empty());
    worker->ClearFailure();
    ExpectNothingLeftToRead();
    EXPECT_EQ(CountLines("Ověřuje se zpětným čtením: "), 0);

    worker->SetReadBack({});
    image.lines.pop_back();
    WriteFile("image.s24", image.lines);
    RunFile("image.s24");
    EXPECT_EQ(Failure(), "");
    const auto texts = Texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with('R'); }),
              0);
}

// Intel HEX images (known by name or by their first line) and raw binaries go into the same
// windows and blocks as S2 data: the station holds their bytes, and nothing of them goes
// out as a text request.
TEST_F(ImageTest, IntelHexAndRawBinaryImagesLoadLikeS2Records) {
    std::mt19937 random(99);
    std::map<std::uint32_t, std::uint8_t> expected;
    const auto data = [&](std::uint32_t address, std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        for (std::size_t k = 0; k < n; ++k) {
            bytes[k] = static_cast<std::uint8_t>(random());
            expected[address + static_cast<std::uint32_t>(k)] = bytes[k];
        }
        return bytes;
    };
    WriteFile("image.hex", {test::HexData(0x0100, data(0x0100, 32)), test::HexLinear(0x0012),
                            test::HexData(0xFFF0, data(0x12FFF0, 32)),  // across 64 KiB
                            test::HexRecord(0x05, 0, {0, 0x12, 0, 0}), test::kHexEnd});
    // Segment 0x2000 is 0x20000; its offset wraps from 0xFFFF to 0.
    const std::vector<std::uint8_t> wrapped = data(0x2FFFC, 4);
    const std::vector<std::uint8_t> after = data(0x20000, 4);
    std::vector<std::uint8_t> both = wrapped;
    both.insert(both.end(), after.begin(), after.end());
    WriteFile("by-content.txt",
              {"", test::HexSegment(0x2000), test::HexData(0xFFFC, both), test::kHexEnd});
    const std::vector<std::uint8_t> binary = data(0xFFFE80, 0x180);  // up to 0xFFFFFF
    std::ofstream("fw.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(binary.data()),
               static_cast<std::streamsize>(binary.size()));

    // The run log tells what each image holds, as for S2 records.
    const struct {
        const char* file;
        const char* data;
    } runs[] = {
        {"image.hex", "Data: 64 B, adresy 000100-00011F, 12FFF0-13000F"},
        {"by-content.txt", "Data: 8 B, adresy 020000-020003, 02FFFC-02FFFF"},
        {"fw.BIN@0xFFFE80", "Data: 384 B, adresy FFFE80-FFFFFF"},
    };
    for (const auto& run : runs) {
        RunFile(run.file);
        ASSERT_TRUE(Lines().back().starts_with("=== Dokončeno: ")) << run.file << "\n"
                                                                   << Lines().end()[-2];
        const auto lines = Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), run.data), lines.end()) << run.file;
    }
    for (const Bytes& request : station->Requests())
        EXPECT_NE(station::Classify(request).kind, station::RequestKind::Text)
            << RequestText(request);
    std::lock_guard lock(mutex_);
    EXPECT_EQ(memory_.Count(), expected.size());
    for (const auto& [address, value] : expected)
        ASSERT_EQ(memory_.Read(address), value) << std::hex << address;
}

// A bad Intel HEX file and a binary that cannot be placed fail their job with the line
// they failed at, and send nothing: the window that was pending goes with the job.
TEST_F(ImageTest, BadImagesFailAndSendNothing) {
    std::ofstream("fw.bin", std::ios::binary).write("\x01\x02\x03\x04", 4);
    const std::string record = test::HexData(0x0010, {1, 2, 3});
    std::string badSum = record;
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // of image.hex; none: no file written
        const char* entry;
        std::string failure;  // the job's failure line, from its start
    };
    const Case cases[] = {
        {"a bad checksum",
         {record, badSum, test::kHexEnd},
         "image.hex",
         "Soubor:image.hex řádek:1 :Vadný řádek: " + badSum},
        {"a line after the end record",
         {record, test::kHexEnd, record},
         "image.hex",
         "Soubor:image.hex řádek:2 :Vadný řádek: " + record},
        {"no end record",
         {record},
         "image.hex",
         "Soubor:image.hex řádek:1 :Chybí koncový záznam :00000001FF"},
        {"data past 0xFFFFFF",
         {test::HexLinear(0x00FF), test::HexData(0xFFFE, {1, 2, 3})},
         "image.hex",
         "Soubor:image.hex řádek:1 :Adresa mimo 24 bitů: 0xFFFFFE..0x1000000"},
        {"a binary without a load address",
         {},
         "fw.bin",
         "Soubor:fw.bin řádek:0 :Binární soubor bez adresy, zadejte ji: soubor.bin@0x010000"},
        {"a load address that is none",
         {},
         "fw.bin@0x1000000",
         "Soubor:fw.bin@0x1000000 řádek:0 :Neplatná adresa za @: 0x1000000"},
        {"a binary past 0xFFFFFF",
         {},
         "fw.bin@0xFFFFFE",
         "Soubor:fw.bin@0xFFFFFE řádek:0 :Adresa mimo 24 bitů: 0xFFFFFE..0x1000001"},
    };
    for (const Case& c : cases) {
        if (!c.lines.empty()) WriteFile("image.hex", c.lines);
        const std::size_t before = station->Requests().size();
        RunFile(c.entry);
        const auto lines = Lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines.back().starts_with("=== Přerušeno: ")) << c.what;
        EXPECT_EQ(lines.end()[-2].rfind(c.failure, 0), 0u) << c.what << "\n" << lines.end()[-2];
        EXPECT_EQ(station->Requests().size(), before) << c.what << ": nothing sent";
    }
}

}  // namespace
}  // namespace kovrin::test
