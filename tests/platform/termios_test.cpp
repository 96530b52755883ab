// The serial port service over a real pseudo-terminal pair: the port opens the slave side,
// the test plays the far end on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <numeric>
#include <vector>

#include "platform/commport.h"
#include "testing/loopline.h"

namespace kovrin {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = 20s;  // generous bound for anything the test waits on

// Owns both ends of the line: master_ is the far end and port_ the handle under test. A test that
// closes either one early must leave its invalid value behind, or hold a new handle, since
// TearDown closes whatever still looks open.
class Pty : public testing::Test {
  protected:
    void SetUp() override {
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
        ::close(slave);  // the port opens the slave by its path
        path_ = name;
        // With a non-blocking master a full pseudo-terminal makes write fail at once, so FarSend
        // can retry up to its deadline instead of hanging in the call.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override {
        if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
        CloseMaster();
    }

    // Resetting master_ makes a second call do nothing, which matters when a test hangs up the far
    // end itself and TearDown comes here again.
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // Only a null name stands for the pseudo-terminal's path. An empty string is passed on as it
    // is, and the test of bad names relies on that.
    HANDLE Open(const char* name = nullptr) {
        return CreateFileA(name ? name : path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }

    // Opens and configures the port the way the port object does.
    void OpenConfigured(DWORD timeoutMs, bool ctsFlow = false) {
        port_ = Open();
        ASSERT_NE(port_, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetupComm(port_, 512, 256));
        DCB dcb{};
        // The DCB starts from the port's current state, so the fields not set below keep the
        // values the port reported.
        ASSERT_TRUE(GetCommState(port_, &dcb));
        dcb.BaudRate = 38400;
        dcb.fBinary = true;
        dcb.fParity = false;
        dcb.Parity = NOPARITY;
        dcb.ByteSize = 8;
        dcb.StopBits = ONESTOPBIT;
        dcb.fAbortOnError = true;
        dcb.fOutX = dcb.fInX = false;
        dcb.fOutxCtsFlow = ctsFlow;
        dcb.fRtsControl = ctsFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_TOGGLE;
        dcb.fDtrControl = ctsFlow ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE;
        ASSERT_TRUE(SetCommState(port_, &dcb));
        SetTimeout(timeoutMs);
        ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR | EV_TXEMPTY));
    }

    void SetTimeout(DWORD ms) {
        // Interval and per-byte multipliers are zero, so the total limit is ms whatever the
        // length: with 200, a read of 1 byte and a read of 10 bytes both get 200 ms. With ms at 0
        // all five fields are zero, which means no limit.
        COMMTIMEOUTS t{0, 0, ms, 0, ms};
        ASSERT_TRUE(SetCommTimeouts(port_, &t));
    }

    void FarSend(const Bytes& bytes) {
        std::size_t done = 0;
        auto until = Clock::now() + kDeadline;
        // A write may take only part of the data, so each round goes on from done. A failed write,
        // such as one on a full pseudo-terminal, waits a millisecond for the reader to make room.
        while (done < bytes.size() && Clock::now() < until) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(done, bytes.size());
    }

    // Bytes the port sent, until count have come or the deadline passed.
    Bytes FarReceive(std::size_t count) {
        Bytes got;
        auto until = Clock::now() + kDeadline;
        while (got.size() < count && Clock::now() < until) {
            // Polling in slices of 100 ms brings the loop back to its deadline check even when
            // nothing arrives.
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            std::uint8_t buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    int master_ = -1;
    std::string path_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
};

// Gives 256 + 11 = 267 bytes. The doubled FF and the zeros also look like the marks a tty inserts
// for line faults, so they test that data is not mistaken for an error.
Bytes AllByteValues() {
    Bytes b(256);
    std::iota(b.begin(), b.end(), 0);
    // The bytes a cooked tty would eat or change, once more in a row.
    b.insert(b.end(), {0x00, 0x0A, 0x0D, 0x11, 0x13, 0xFF, 0xFF, 0x03, 0x1A, 0x7F, 0xFF});
    return b;
}

TEST_F(Pty, RawBytesPassBothWays) {
    OpenConfigured(5000);
    Bytes bytes = AllByteValues();

    FarSend(bytes);
    Bytes in(bytes.size());
    DWORD moved = 0;
    ASSERT_TRUE(ReadFile(port_, in.data(), static_cast<DWORD>(in.size()), &moved, nullptr));
    ASSERT_EQ(moved, in.size());
    EXPECT_EQ(in, bytes);

    ASSERT_TRUE(WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr));
    EXPECT_EQ(moved, bytes.size());
    EXPECT_EQ(FarReceive(bytes.size()), bytes);

    // Starting at 1 shows that the call really writes the variable. Zero is expected although FF
    // and 00 bytes have passed through, since none of them was a line fault.
    DWORD errors = 1;
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(port_, &errors, &stat));
    EXPECT_EQ(errors, 0u);
}

TEST_F(Pty, FreshPortIsRawBeforeAnySettings) {
    port_ = Open();
    ASSERT_NE(port_, INVALID_HANDLE_VALUE);
    DCB driver{};
    ASSERT_TRUE(GetCommState(port_, &driver));
    EXPECT_FALSE(driver.fOutX);
    EXPECT_FALSE(driver.fInX);
    SetTimeout(5000);
    // XON, XOFF, CR, LF, interrupt, end of file and erase: a tty in its default cooked mode would
    // act on these or change them, so they arrive intact only if opening the port has already made
    // it raw.
    const Bytes bytes = {0x11, 0x13, 0x0D, 0x0A, 0x03, 0x04, 0x7F};
    FarSend(bytes);
    Bytes in(bytes.size());
    DWORD moved = 0;
    ASSERT_TRUE(ReadFile(port_, in.data(), static_cast<DWORD>(in.size()), &moved, nullptr));
    ASSERT_EQ(moved, in.size());
    EXPECT_EQ(in, bytes);
    // An echo would be waiting on the far end by the time the input has been read.
    pollfd p{master_, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the port echoed input";
}

TEST_F(Pty, ReadTimeOutReturnsWhatArrived) {
    OpenConfigured(200);
    FarSend({0x10, 0xFF, 0x16});
    std::uint8_t buf[10] = {};
    // The odd start value proves that the count is written. Ten bytes are asked for and three have
    // come, so the read succeeds with a short count once the 200 ms are over; the later read of an
    // empty line succeeds with 0.
    DWORD moved = 99;
    ASSERT_TRUE(ReadFile(port_, buf, sizeof buf, &moved, nullptr));
    ASSERT_EQ(moved, 3u);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0x10, 0xFF, 0x16}));

    ASSERT_TRUE(ReadFile(port_, buf, 1, &moved, nullptr));  // nothing at all
    EXPECT_EQ(moved, 0u);
}

TEST_F(Pty, QueueCountsShowUnreadInput) {
    OpenConfigured(200);
    FarSend({1, 2, 3, 4, 5});
    COMSTAT stat;
    DWORD errors = 0;
    auto until = Clock::now() + kDeadline;
    // Bytes written to the master need not be queued on the slave at once, so the count is polled.
    // Nothing reads the port meanwhile, so the count can only grow towards 5.
    do {
        ASSERT_TRUE(ClearCommError(port_, &errors, &stat));
    } while (stat.cbInQue < 5 && Clock::now() < until);
    EXPECT_EQ(stat.cbInQue, 5u);
    EXPECT_EQ(errors, 0u);
}

TEST_F(Pty, PortIsExclusiveUntilClosed) {
    port_ = Open();
    ASSERT_NE(port_, INVALID_HANDLE_VALUE);
    // The second open must fail while the first handle is held. After the close below the same
    // path has to open again, and the new handle goes to port_ for TearDown.
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(port_));
    port_ = Open();
    EXPECT_NE(port_, INVALID_HANDLE_VALUE);
}

TEST_F(Pty, ComNameFollowsTheEnvironment) {
    ASSERT_EQ(setenv("KOVRIN_COM3", path_.c_str(), 1), 0);
    port_ = Open("COM3");
    // The variable is removed before the result is checked, so a failed open does not leave it set
    // for later tests.
    unsetenv("KOVRIN_COM3");
    ASSERT_NE(port_, INVALID_HANDLE_VALUE);
    FarSend({0x42});
    std::uint8_t b = 0;
    DWORD moved = 0;
    SetTimeout(5000);
    ASSERT_TRUE(ReadFile(port_, &b, 1, &moved, nullptr));
    EXPECT_EQ(moved, 1u);
    EXPECT_EQ(b, 0x42);
}

TEST(ComName, MayNameAnInMemoryLine) {
    // The variable may hold the name of an in-memory line instead of a device path; IsOpen then
    // shows that the open reached that very line.
    auto line = kovrin::LoopLine::Create("com-name-test");
    ASSERT_EQ(setenv("KOVRIN_COM4", line->Name().c_str(), 1), 0);
    HANDLE port =
        CreateFileA("COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    unsetenv("KOVRIN_COM4");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(line->IsOpen());
    CloseHandle(port);
}

TEST_F(Pty, BadNamesGiveTheInvalidHandle) {
    // The process id keeps test runs at the same time from sharing the file. It is an ordinary
    // file, so it exists and can be opened, yet must be refused because it is not a terminal.
    auto file =
        std::filesystem::temp_directory_path() / ("kovrin_not_a_tty_" + std::to_string(getpid()));
    std::ofstream(file) << "x";
    const std::string notATty = file.string();
    // COM250 is well formed, so it belongs among the bad names only while no variable maps it to a
    // device.
    unsetenv("KOVRIN_COM250");
    for (std::string name : {"", "COM", "COM0", "COMx", "COM1x", "LPT1", "ttyS0", "loop:nobody",
                             "/dev/kovrin-no-such-port", "COM250", notATty.c_str()}) {
        HANDLE h = Open(name.c_str());
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << name;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    std::filesystem::remove(file);
}

TEST(InvalidHandle, EveryCallFailsWithoutCrashing) {
    for (HANDLE h : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        DCB dcb;
        COMMTIMEOUTS t;
        // The count starts at 7 so that the zero expected after a failed read must have been
        // written by the call. It is set to 7 again before WriteFile, because ReadFile has just
        // cleared it.
        DWORD n = 7, errors = 0;
        std::uint8_t b = 0;
        EXPECT_FALSE(SetupComm(h, 512, 256));
        EXPECT_FALSE(GetCommState(h, &dcb));
        EXPECT_FALSE(SetCommState(h, &dcb));
        EXPECT_FALSE(SetCommTimeouts(h, &t));
        EXPECT_FALSE(SetCommMask(h, EV_RXCHAR));
        EXPECT_FALSE(ClearCommError(h, &errors, nullptr));
        EXPECT_FALSE(ReadFile(h, &b, 1, &n, nullptr));
        EXPECT_EQ(n, 0u);
        n = 7;
        EXPECT_FALSE(WriteFile(h, &b, 1, &n, nullptr));
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(PortCancel(h));
        EXPECT_FALSE(CloseHandle(h));
    }
    EXPECT_EQ(CreateFileA(nullptr, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(Pty, SettingsWithoutModemLinesAreTakenAndReadBack) {
    port_ = Open();
    ASSERT_NE(port_, INVALID_HANDLE_VALUE);
    DCB driver{};
    ASSERT_TRUE(GetCommState(port_, &driver));
    EXPECT_NE(driver.BaudRate, 0u);

    struct Case {
        DWORD baud;
        BYTE parity;
        bool cts;  // CTS/RTS handshake, else RTS toggle
    };
    // The cases mix all five parities with both handshake modes. 12345 and 250000 have no termios
    // speed constant, so they also show that arbitrary rates are taken and read back exactly.
    for (Case c :
         {Case{38400, NOPARITY, false}, Case{9600, EVENPARITY, true}, Case{12345, ODDPARITY, false},
          Case{250000, MARKPARITY, true}, Case{2400, SPACEPARITY, false}}) {
        // Each case starts from the state read after opening, so nothing carries over from the
        // case before. Byte size and stop bits are never set here: the 8 and ONESTOPBIT expected
        // below come from that first state.
        DCB dcb = driver;
        dcb.BaudRate = c.baud;
        dcb.Parity = c.parity;
        dcb.fParity = c.parity != NOPARITY;
        dcb.fOutxCtsFlow = c.cts;
        dcb.fRtsControl = c.cts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_TOGGLE;
        dcb.fDtrControl = c.cts ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE;
        dcb.fAbortOnError = true;
        ASSERT_TRUE(SetCommState(port_, &dcb)) << c.baud;
        DCB now{};
        ASSERT_TRUE(GetCommState(port_, &now));
        EXPECT_EQ(now.BaudRate, c.baud);
        EXPECT_EQ(now.Parity, c.parity);
        EXPECT_EQ(now.fParity, c.parity != NOPARITY);
        EXPECT_EQ(now.fOutxCtsFlow, c.cts);
        EXPECT_EQ(now.fRtsControl, dcb.fRtsControl);
        EXPECT_TRUE(now.fAbortOnError);
        EXPECT_EQ(now.ByteSize, 8);
        EXPECT_EQ(now.StopBits, ONESTOPBIT);
    }
    // RTS toggle on a line without modem lines still sends.
    SetTimeout(5000);
    // This write tests RTS toggle only because the last case in the loop leaves the port in that
    // mode; a handshake case placed last would change what is checked.
    DWORD moved = 0;
    std::uint8_t e5 = 0xE5;
    ASSERT_TRUE(WriteFile(port_, &e5, 1, &moved, nullptr));
    EXPECT_EQ(moved, 1u);
    EXPECT_EQ(FarReceive(1), Bytes{0xE5});

    DCB bad = driver;
    // The valid parities are 0 to 4, so 9 has to be refused.
    bad.Parity = 9;
    EXPECT_FALSE(SetCommState(port_, &bad));
}

TEST_F(Pty, HungUpFarEndFailsReadAndWrite) {
    OpenConfigured(10000);
    CloseMaster();
    std::uint8_t b = 0;
    DWORD moved = 0;
    // A quiet line would end as a successful read of 0 bytes after 10 seconds. A far end that is
    // gone must instead be reported as a failure, which lets a caller tell the two apart.
    EXPECT_FALSE(ReadFile(port_, &b, 1, &moved, nullptr));
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(WriteFile(port_, &b, 1, &moved, nullptr));
}

TEST_F(Pty, WriteTimeOutGivesAShortCount) {
    // Nobody reads the far end, so the pseudo-terminal fills up like a line held by CTS.
    OpenConfigured(300);
    // 4 << 20 is 4194304 bytes, far more than a pseudo-terminal buffers, so the write cannot
    // finish. Running out of time still counts as success, and only the count shows that bytes are
    // left over.
    Bytes big(4 << 20, 0x55);
    DWORD moved = 0;
    ASSERT_TRUE(WriteFile(port_, big.data(), static_cast<DWORD>(big.size()), &moved, nullptr));
    EXPECT_LT(moved, big.size());
}

// Runs a blocking call on another thread, cancels the port and expects the call to end
// with a failure.
template <class Call>
void ExpectCancelWakes(HANDLE port, Call call) {
    // A future from std::async waits for its thread when it is destroyed, so the variables that
    // the call captured by reference outlive the thread however this function is left.
    auto blocked = std::async(std::launch::async, call);
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);  // it really blocks
    ASSERT_TRUE(PortCancel(port));
    ASSERT_EQ(blocked.wait_for(kDeadline), std::future_status::ready) << "cancel did not wake it";
    EXPECT_FALSE(blocked.get());
}

TEST_F(Pty, CancelWakesABlockedReadWhateverTheTimeOut) {
    // As a DWORD, -1 is 4294967295 ms, about 49 days. The read must still be blocked after 50 ms,
    // so the value may not be taken as a limit that has already passed.
    for (DWORD timeout : {DWORD{0}, static_cast<DWORD>(-1)}) {  // no limit; a "negative" T
        OpenConfigured(timeout);
        ExpectCancelWakes(port_, [&] {
            std::uint8_t b;
            DWORD moved;
            return ReadFile(port_, &b, 1, &moved, nullptr);
        });
        // Cancelled stays cancelled until the handle is closed.
        std::uint8_t b;
        DWORD moved;
        EXPECT_FALSE(ReadFile(port_, &b, 1, &moved, nullptr));
        EXPECT_FALSE(WriteFile(port_, &b, 1, &moved, nullptr));
        ASSERT_TRUE(CloseHandle(port_));
        // Keeps TearDown from closing the handle a second time; the next round opens the port
        // anew, which also shows that a cancel does not outlast its handle.
        port_ = INVALID_HANDLE_VALUE;
    }
}

TEST_F(Pty, CancelWakesABlockedWrite) {
    OpenConfigured(0);
    // Nobody reads the far end and there is no time limit, so a buffer this large is sure to
    // block. A short write would fit and return before the cancel.
    Bytes big(4 << 20, 0xAA);
    ExpectCancelWakes(port_, [&] {
        DWORD moved;
        return WriteFile(port_, big.data(), static_cast<DWORD>(big.size()), &moved, nullptr);
    });
}

}  // namespace
}  // namespace kovrin
