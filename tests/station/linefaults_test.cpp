// The line faults that only show in the byte stream (duplicated replies, bursts, an echoing
// adapter) read raw from the station's pseudo-terminal; forgotten blocks and a reboot
// through the real port object.
#include <mutex>

#include "protocol/telegram.h"
#include "station_fixture.h"

namespace kovrin::station::test {
namespace {

Bytes Telegram(std::uint8_t da, std::uint8_t sa, const Bytes& payload) {
    std::uint8_t out[kMaxTelegram + 1];
    const std::size_t n = BuildTelegram(da, sa, payload, out);
    return Bytes(out, out + n);
}

bool EndsWith(const Bytes& bytes, const Bytes& tail) {
    return bytes.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
}

// The station on a pseudo-terminal whose slave the test reads and writes as plain bytes.
class RawStation : public testing::Test {
  protected:
    void TearDown() override {
        server.reset();
        loader.reset();
        pty.reset();
    }

    void Start(const ServerOptions& options) {
        {
            std::lock_guard lock(logLock_);
            log_.clear();
        }
        pty = std::make_unique<Pty>();
        server =
            std::make_unique<Server>(pty->TakeMaster(), options, [this](const std::string& line) {
                std::lock_guard lock(logLock_);
                log_ += line + "\n";
            });
        server->Start();
        loader = OpenDevice(pty->SlavePath(), std::nullopt);
    }

    // Reads until what has come satisfies done (given everything read so far), or until the
    // patience runs out.
    template <class Done>
    Bytes ReadUntil(Done done) {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::uint8_t buffer[512];
        while (!done(got) && std::chrono::steady_clock::now() < deadline) {
            const std::size_t n = loader->Read(buffer, 50ms);
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    std::string Log() {
        std::lock_guard lock(logLock_);
        return log_;
    }

    std::unique_ptr<Pty> pty;
    std::unique_ptr<Server> server;
    std::unique_ptr<Transport> loader;

  private:
    std::mutex logLock_;
    std::string log_;
};

struct StreamCase {
    const char* name;
    bool echo;
    double burst;
    double dup;
};

// For a telegram to another station and a request after it, the line carries: both
// telegrams again (echo), 20 to 200 random bytes (burst), the reply, and the same reply
// again 250 to 400 ms after the first (dup).
TEST_F(RawStation, StreamCarriesEchoBurstAndDuplicate) {
    const StreamCase cases[] = {
        {"echo", true, 0, 0},
        {"burst", false, 1, 0},
        {"dup", false, 0, 1},
        {"all three", true, 1, 1},
    };
    const Bytes other = Telegram(5, kSource, TextPayload("I"));
    const Bytes request = Telegram(127, kSource, TextPayload("I"));
    SparseMemory scratch;
    const Bytes reply = Telegram(kSource, 127, *Answer(TextPayload("I"), scratch));
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions options;
        options.echo = c.echo;
        options.faults.burst = c.burst;
        options.faults.dup = c.dup;
        options.faults.dupMinMs = 250;
        options.faults.dupMaxMs = 400;
        options.faults.seed = 3;
        Start(options);
        Bytes sent = other;
        sent.insert(sent.end(), request.begin(), request.end());
        loader->Write(sent);

        const std::size_t echoed = c.echo ? sent.size() : 0;
        Bytes got = ReadUntil([&](const Bytes& g) {
            return g.size() >= echoed + reply.size() && EndsWith(g, reply);
        });
        const auto first = std::chrono::steady_clock::now();
        ASSERT_TRUE(EndsWith(got, reply)) << "no reply";
        ASSERT_GE(got.size(), echoed + reply.size());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(echoed)),
                  Bytes(sent.begin(), sent.begin() + static_cast<long>(echoed)));
        const std::size_t stray = got.size() - echoed - reply.size();
        if (c.burst > 0) {
            EXPECT_GE(stray, kBurstMin);
            EXPECT_LE(stray, kBurstMax);
            EXPECT_EQ(server->Stats().bursts, 1u);
        } else {
            EXPECT_EQ(stray, 0u);
        }
        if (c.dup > 0) {
            const Bytes again = ReadUntil([&](const Bytes& g) { return g.size() >= reply.size(); });
            EXPECT_EQ(again, reply);
            // The duplicate waited for its time (with room for the test's own wake-up).
            EXPECT_GE(std::chrono::steady_clock::now() - first, 200ms);
            ASSERT_TRUE(Eventually([&] { return server->Stats().duplicates == 1; }));
            const std::string log = Log();
            const auto at = log.find("[duplicate in ");
            ASSERT_NE(at, std::string::npos) << log;
            const int gap = std::stoi(log.substr(at + 14));
            EXPECT_GE(gap, 250);
            EXPECT_LE(gap, 400);
        }
        TearDown();
    }
}

// A reply drawn for a duplicate while another waits goes once.
TEST_F(RawStation, OneDuplicateWaitsAtATime) {
    ServerOptions options;
    options.faults.dup = 1;
    options.faults.dupMinMs = 300;
    options.faults.dupMaxMs = 300;
    Start(options);
    SparseMemory scratch;
    const Bytes ident = Telegram(kSource, 127, *Answer(TextPayload("I"), scratch));
    const Bytes ok = Telegram(kSource, 127, *Answer(TextPayload("S5030001FB"), scratch));
    const auto read = [&](std::size_t count) {
        return ReadUntil([&](const Bytes& g) { return g.size() >= count; });
    };
    loader->Write(Telegram(127, kSource, TextPayload("I")));
    EXPECT_EQ(read(ident.size()), ident);
    loader->Write(Telegram(127, kSource, TextPayload("S5030001FB")));
    ASSERT_TRUE(Eventually([&] { return server->Stats().duplicates == 1; }));
    // The reply to the second request and the first one's duplicate, whichever was due first.
    const Bytes both = read(ok.size() + ident.size());
    Bytes okFirst = ok, identFirst = ident;
    okFirst.insert(okFirst.end(), ident.begin(), ident.end());
    identFirst.insert(identFirst.end(), ok.begin(), ok.end());
    EXPECT_TRUE(both == okFirst || both == identFirst);
    // Had the second reply been kept for a duplicate too, it would come before this reply.
    loader->Write(Telegram(127, kSource, TextPayload("I")));
    EXPECT_EQ(read(ident.size()), ident);
    EXPECT_EQ(server->Stats().duplicates, 1u);
}

TEST_P(StationLine, ForgottenBlockIsAcceptedButNotWritten) {
    ServerOptions options;
    options.faults.forget = 1;
    Start(options);
    EXPECT_EQ(AskBlock(BlockPayload(0x12300, {{5, 0x11}, {6, 0x22}})), "*012305");
    EXPECT_EQ(Ask("W000100<AB"), "*000100");  // a text write is no block
    EXPECT_EQ(Ask("R012305,2"), "----");
    EXPECT_EQ(server->Memory().Count(), 1u);
    EXPECT_EQ(server->Stats().forgotten, 1u);
    EXPECT_EQ(server->Stations().front().blocks, 0u);
}

// After its second request the station forgets its memory and takes nothing for a while;
// then it answers again, and never reboots a second time.
TEST_P(StationLine, RebootClearsTheMemoryAndGoesDeafOnce) {
    ServerOptions options;
    options.faults.rebootAt = 2;
    Start(options);
    EXPECT_EQ(Ask("W000100<AB"), "*000100");
    EXPECT_EQ(Ask("R000100,1"), "AB");
    ASSERT_TRUE(Eventually([&] { return server->Stats().reboots == 1; }));
    EXPECT_EQ(server->Memory().Count(), 0u);

    Send(TextPayload("W000200<CD"));
    ASSERT_TRUE(Eventually([&] { return server->Stats().deafBytes > 0; }));
    EXPECT_EQ(server->Stats().requests, 2u);  // thrown away, not taken
    ASSERT_TRUE(Eventually([&] {
        Send(TextPayload("R000100,1"));
        return Shown(Receive(20)) == "--";
    }));
    EXPECT_EQ(Ask("W000300<EF"), "*000300");
    EXPECT_EQ(Ask("R000200,1"), "--");
    EXPECT_EQ(Ask("R000300,1"), "EF");
    EXPECT_EQ(server->Stats().reboots, 1u);
}

}  // namespace
}  // namespace kovrin::station::test
