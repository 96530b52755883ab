// The pseudo-terminal that the station creates, as the loader uses it.
#include "station_fixture.h"

namespace kovrin::station::test {
namespace {

class StationPty : public StationLine {};

// The station holds the slave open itself, so the loader may close and reopen the port
// (as every change of its settings does) and go on talking.
TEST_P(StationPty, SurvivesTheLoaderReopeningThePort) {
    Start();
    EXPECT_EQ(Ask("W000080<01"), "*000080");
    port->zavrikanal(1);
    port->zavri();
    EXPECT_FALSE(server->Ended());
    port->otevri(portName, 9600, false, kTimeoutMs, 0);
    port->otevrikanal(1, kSource, 127);
    EXPECT_EQ(Ask("R000080,1"), "01");
    EXPECT_FALSE(server->Ended());
}

INSTANTIATE_TEST_SUITE_P(Lines, StationPty, testing::Values(LineKind::Pty), LineName);

}  // namespace
}  // namespace kovrin::station::test
