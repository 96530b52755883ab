// The remote ports through the serial port service, against ser2net serving a
// pseudo-terminal pair: the test plays the far end on the master, the port service the
// loader on rfc2217:// and socket:// names.
#include "platform/netdevice.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/commport.h"
#include "platform/openfailure.h"
#include "platform/ptypair.h"
#include "platform/rawline.h"
#include "support/ser2net.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace kovrin {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using test::Eventually;
using test::Ser2net;
using test::TempDir;

// 260 bytes. With the run's own last byte the tail reads FF FF FF 00 FF: 0xFF is the Telnet
// escape, which RFC 2217 must double on the wire, so a lost or extra doubling shows in runs and
// singly.
Bytes AllByteValues() {
    Bytes b(256);
    std::iota(b.begin(), b.end(), 0);
    b.insert(b.end(), {0xFF, 0xFF, 0x00, 0xFF});
    return b;
}

// A test starts its server, then calls Open, then Set, and only then moves data, since Set also
// gives the port its timeouts. The server is a local of the test body, so it is gone before
// TearDown closes the port.
class RemotePort : public testing::Test {
  protected:
    void SetUp() override {
        // A skip here leaves master_ null and h_ invalid; the test body does not run, and TearDown
        // finds nothing to close.
        if (!Ser2net::Installed()) GTEST_SKIP() << "ser2net is not installed (Debian: ser2net)";
        master_ = pty_.TakeMaster();
    }
    void TearDown() override {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }

    HANDLE Open(const std::string& name) {
        // Clears what an earlier open left, so that a reason taken afterwards belongs to this one.
        // h_ is overwritten without being closed: open again only after a failed open.
        ForgetOpenFailure();
        h_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
        return h_;
    }

    // Starts from the port's current state, so fields not named here keep their values. The
    // timeouts are set only if the line settings were accepted; on false the tests read the reason
    // with TakePortFailure.
    bool Set(DWORD baud, BYTE parity) {
        DCB dcb{};
        if (!GetCommState(h_, &dcb)) return false;
        dcb.BaudRate = baud;
        dcb.ByteSize = 8;
        dcb.Parity = parity;
        dcb.fParity = parity != NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fRtsControl = RTS_CONTROL_TOGGLE;
        COMMTIMEOUTS t{};
        // With the other read timeouts zero, a read returns after at most 200 ms with what has
        // come. Nothing received is then a success with a count of 0, which lets the tests poll.
        t.ReadTotalTimeoutConstant = 200;
        t.WriteTotalTimeoutConstant = 2000;
        return SetCommState(h_, &dcb) && SetCommTimeouts(h_, &t);
    }

    // Both ways, every byte value: port -> master and master -> port.
    void ExpectBothWays() {
        const Bytes bytes = AllByteValues();
        DWORD moved = 0;
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr));
        EXPECT_EQ(moved, bytes.size());
        Bytes atMaster;
        ASSERT_TRUE(Eventually([&] {
            std::uint8_t buf[512];
            const std::size_t n = master_->Read(buf, 50ms);
            atMaster.insert(atMaster.end(), buf, buf + n);
            // The bytes may come in several pieces. Surplus ones read along with the last piece
            // are kept, so the comparison below fails on them.
            return atMaster.size() >= bytes.size();
        }));
        EXPECT_EQ(atMaster, bytes);

        master_->Write(bytes);
        Bytes atPort(bytes.size());
        std::size_t got = 0;
        ASSERT_TRUE(Eventually([&] {
            DWORD n = 0;
            // Asks only for what is still lacking, so got cannot pass the buffer's end and the
            // test for equality is enough. A timeout adds 0 and the loop goes on.
            EXPECT_TRUE(ReadFile(h_, atPort.data() + got, static_cast<DWORD>(bytes.size() - got),
                                 &n, nullptr));
            got += n;
            return got == bytes.size();
        }));
        EXPECT_EQ(atPort, bytes);
    }

    TempDir dir_;
    PtyPair pty_;
    std::unique_ptr<RawLine> master_;
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

TEST_F(RemotePort, Rfc2217SetsTheLineAtTheServerAndCarriesEveryByte) {
    Ser2net server(dir_.path().string(), pty_.SlavePath(), /*rfc2217=*/true);
    ASSERT_TRUE(server.Ready()) << server.Log();
    ASSERT_NE(Open(server.Url()), INVALID_HANDLE_VALUE) << DescribeOpenFailure(TakeOpenFailure(""));
    ASSERT_TRUE(Set(19200, EVENPARITY)) << TakePortFailure(h_);
    // The server's answers, and the speed on the pseudo-terminal it serves.
    EXPECT_NE(GetPortNote(h_).find("rfc2217 server: 19200 Bd, 8 data bits, parity even, 1 stop "
                                   "bit, flow control none"),
              std::string::npos)
        << GetPortNote(h_);
    // Read straight after Set, without waiting: Set may return only once the server has changed
    // its device.
    EXPECT_EQ(pty_.SlaveSpeed(), 19200u);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(h_, &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_GT(GetPortDelay(h_).count(), 0);
    ExpectBothWays();

    // The second change is made on the open port, after data has passed, and must reach the device
    // as the first did.
    ASSERT_TRUE(Set(57600, NOPARITY));
    EXPECT_EQ(pty_.SlaveSpeed(), 57600u);
}

TEST_F(RemotePort, SocketKeepsTheSettingsLocalAndCarriesEveryByte) {
    Ser2net server(dir_.path().string(), pty_.SlavePath(), /*rfc2217=*/false, "38400n81");
    ASSERT_TRUE(server.Ready()) << server.Log();
    ASSERT_NE(Open(server.Url()), INVALID_HANDLE_VALUE) << DescribeOpenFailure(TakeOpenFailure(""));
    // Differs from the server's 38400 on purpose: the port reports 19200 back, while the device's
    // speed at the end shows that nothing was sent on.
    ASSERT_TRUE(Set(19200, EVENPARITY));
    DCB dcb{};
    ASSERT_TRUE(GetCommState(h_, &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(GetPortNote(h_), "");
    ExpectBothWays();
    // The server's own setting holds on its device.
    EXPECT_EQ(pty_.SlaveSpeed(), 38400u);
}

TEST_F(RemotePort, AConnectionThatDropsFailsWithItsReason) {
    auto server = std::make_unique<Ser2net>(dir_.path().string(), pty_.SlavePath(), true);
    ASSERT_TRUE(server->Ready()) << server->Log();
    ASSERT_NE(Open(server->Url()), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Set(38400, NOPARITY));
    server->Kill();
    std::uint8_t b = 0;
    DWORD n = 0;
    // Reads may still succeed with 0 bytes until the close is noticed, so this polls for the first
    // one that fails.
    ASSERT_TRUE(Eventually([&] { return !ReadFile(h_, &b, 1, &n, nullptr); }));
    EXPECT_EQ(TakePortFailure(h_), "connection closed by the server");
    EXPECT_EQ(TakePortFailure(h_), "");  // taken once
    // The port stays failed after its reason has been taken.
    EXPECT_FALSE(WriteFile(h_, &b, 1, &n, nullptr));
}

TEST_F(RemotePort, TheServersRefusalsFailTheOpenOrTheSettings) {
    // Nobody listens: the open fails with the system's reason.
    const std::string nobody = "rfc2217://127.0.0.1:" + std::to_string(Ser2net::FreePort());
    EXPECT_EQ(Open(nobody), INVALID_HANDLE_VALUE);
    const OpenFailure failure = TakeOpenFailure(nobody);
    EXPECT_EQ(failure.device, nobody);
    EXPECT_EQ(failure.reason, "Connection refused");
    // A raw server never answers the com port option: the settings fail, with the reason.
    Ser2net raw(dir_.path().string(), pty_.SlavePath(), /*rfc2217=*/false);
    ASSERT_TRUE(raw.Ready()) << raw.Log();
    const std::string name = "rfc2217://127.0.0.1:" + std::to_string(raw.Port());
    // Connecting is enough for the open to succeed; the lack of an answer shows only when the
    // settings are made.
    ASSERT_NE(Open(name), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Set(38400, NOPARITY));
    EXPECT_EQ(TakePortFailure(h_), "no answer from the server to DO COM-PORT-OPTION");
}

}  // namespace
}  // namespace kovrin
