// The program's command line.
#include "station/options.h"

#include <gtest/gtest.h>

namespace kovrin::station {
namespace {

// The values given here differ from the defaults that the Defaults test checks, so an option that
// was parsed but not stored would show up.
TEST(StationOptions, ReadsEveryOption) {
    const ProgramOptions o = ParseOptions(
        {"--addr=3", "--device=/dev/ttyS1", "--link=/tmp/st", "--dump=out.s24", "--expect=in.s24",
         "--baud=19200", "--drop=0.1", "--noise=0.2", "--corrupt=1", "--delay=400,0.5", "--seed=99",
         "--idle=2.5", "--quiet", "--stats=st.txt", "--latency=16", "--reply-text=*ACK012"});
    EXPECT_EQ(o.server.address, 3);
    EXPECT_EQ(o.device, "/dev/ttyS1");
    EXPECT_EQ(o.link, "/tmp/st");
    EXPECT_EQ(o.dump, "out.s24");
    EXPECT_EQ(o.expect, "in.s24");
    EXPECT_EQ(o.stats, "st.txt");
    EXPECT_EQ(o.server.baud, 19200);
    EXPECT_EQ(o.server.latency, std::chrono::milliseconds(16));
    EXPECT_DOUBLE_EQ(o.server.faults.drop, 0.1);
    EXPECT_DOUBLE_EQ(o.server.faults.noise, 0.2);
    // The upper end of a chance is allowed: 1 is accepted here, while RefusesBadOptions has 1.5
    // refused.
    EXPECT_DOUBLE_EQ(o.server.faults.corrupt, 1.0);
    // --delay=400,0.5 splits at the comma into milliseconds first and the chance second.
    EXPECT_EQ(o.server.faults.delayMs, 400);
    EXPECT_DOUBLE_EQ(o.server.faults.delayChance, 0.5);
    EXPECT_EQ(o.server.faults.seed, 99u);
    EXPECT_DOUBLE_EQ(o.idleSeconds, 2.5);
    EXPECT_EQ(o.server.blockReply, "*ACK012");
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.help);
}

TEST(StationOptions, ABusOfStations) {
    const ProgramOptions o = ParseOptions({"--addr=3,5,10-12", "--dead=11"});
    // With a list, the single address is the first entry, so 3,5,10-12 gives 3.
    EXPECT_EQ(o.server.address, 3);
    // A range includes both ends: 10-12 adds 10, 11 and 12 after the single entries 3 and 5.
    EXPECT_EQ(o.server.bus, (std::vector<std::uint8_t>{3, 5, 10, 11, 12}));
    EXPECT_EQ(o.server.dead, std::vector<std::uint8_t>{11});
    EXPECT_TRUE(ParseOptions({"--addr=200"}).server.bus.empty());  // one station, any address
    // These are a list with nothing after its comma, a range that runs backwards, an address that
    // is accepted alone but not in a list, and a dead station that is no number.
    for (const char* bad : {"--addr=3,", "--addr=5-3", "--addr=3,127", "--dead=x"})
        EXPECT_THROW(ParseOptions({bad}), UsageError) << bad;
}

TEST(StationOptions, ReadsTheLineFaults) {
    const ProgramOptions o = ParseOptions(
        {"--dup=0.1,250-400", "--burst=0.2", "--forget=0.3", "--reboot-at=7", "--echo"});
    EXPECT_DOUBLE_EQ(o.server.faults.dup, 0.1);
    EXPECT_EQ(o.server.faults.dupMinMs, 250);
    EXPECT_EQ(o.server.faults.dupMaxMs, 400);
    EXPECT_DOUBLE_EQ(o.server.faults.burst, 0.2);
    EXPECT_DOUBLE_EQ(o.server.faults.forget, 0.3);
    EXPECT_EQ(o.server.faults.rebootAt, 7u);
    EXPECT_TRUE(o.server.echo);
    // A chance without a range leaves the range at 0 to 20 ms.
    const FaultSettings plain = ParseOptions({"--dup=1"}).server.faults;
    EXPECT_EQ(plain.dupMinMs, 0);
    EXPECT_EQ(plain.dupMaxMs, 20);
    // Equal ends make a valid range of one value, whereas 9-3 is refused.
    EXPECT_EQ(ParseOptions({"--dup=1,5-5"}).server.faults.dupMaxMs, 5);
    const ProgramOptions none = ParseOptions({});
    EXPECT_FALSE(none.server.echo);
    // Zero can only mean that no reboot was asked for, since --reboot-at=0 is itself refused.
    EXPECT_EQ(none.server.faults.rebootAt, 0u);
}

TEST(StationOptions, Defaults) {
    const ProgramOptions o = ParseOptions({});
    EXPECT_EQ(o.server.address, 127);
    EXPECT_EQ(o.server.baud, 0);
    EXPECT_EQ(o.server.faults.seed, 1u);
    EXPECT_TRUE(o.device.empty());
    EXPECT_TRUE(o.server.blockReply.empty());
    // A delay given without a chance applies with chance 1.
    EXPECT_EQ(ParseOptions({"--delay=250"}).server.faults.delayChance, 1.0);
    EXPECT_TRUE(ParseOptions({"--help"}).help);
}

TEST(StationOptions, RefusesBadOptions) {
    // The cases cover values just outside a range (256, 1.1), empty values, text that is no
    // number, half-given or reversed ranges, a value on a flag, an unknown option and a bare word.
    const char* bad[] = {"--addr=256",    "--addr=-1",      "--addr=x",      "--baud=0",
                         "--drop=1.5",    "--noise=-0.1",   "--corrupt=",    "--delay=-5",
                         "--delay=10,2",  "--seed=-1",      "--idle=0",      "--idle=abc",
                         "--device=",     "--colour=red",   "--quiet=yes",   "file.s24",
                         "--addr",        "--latency=256",  "--latency=-1",  "--reply-text=",
                         "--dup=2",       "--dup=0.5,10",   "--dup=0.5,9-3", "--dup=0.5,-1-3",
                         "--dup=0.5,1-x", "--dup=,1-2",     "--burst=1.1",   "--forget=-1",
                         "--reboot-at=0", "--reboot-at=-3", "--reboot-at=",  "--echo=yes"};
    // Each argument is parsed alone, so one refusal cannot hide another that is missing.
    for (const char* arg : bad) EXPECT_THROW(ParseOptions({arg}), UsageError) << arg;
}

}  // namespace
}  // namespace kovrin::station
