// The Win32 backend of the serial port service on a real pair of COM ports.
//
// Opt-in: KOVRIN_COM_PAIR=COMa,COMb names two ports joined by a null-modem cable (or a
// virtual pair); without it the tests are skipped.  Under Wine the pair can be two COM
// links to the two ends of a socat pseudo-terminal pair (scripts/test-windows does this),
// which shows what Wine can show (transfer, time-outs, a read and a write at once, cancel);
// the checks that Wine cannot pass (exclusive open, settings it does not keep) are skipped
// there and need real Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <numeric>
#include <string>
#include <vector>

#include "platform/commport.h"
#include "platform/devices.h"

// <windows.h> after our headers, which bring the standard ones.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class ComPair : public testing::Test {
  protected:
    void SetUp() override {
        const char* pair = std::getenv("KOVRIN_COM_PAIR");
        if (!pair || !*pair)
            GTEST_SKIP() << "set KOVRIN_COM_PAIR=COMa,COMb to test a COM port pair";
        const std::string names = pair;
        const auto comma = names.find(',');
        ASSERT_NE(comma, std::string::npos) << "KOVRIN_COM_PAIR=COMa,COMb";
        nameA_ = names.substr(0, comma);
        nameB_ = names.substr(comma + 1);
        a_ = Open(nameA_);
        b_ = Open(nameB_);
        ASSERT_NE(a_, INVALID_HANDLE_VALUE) << nameA_;
        ASSERT_NE(b_, INVALID_HANDLE_VALUE) << nameB_;
    }
    void TearDown() override {
        if (a_ != INVALID_HANDLE_VALUE) CloseHandle(a_);
        if (b_ != INVALID_HANDLE_VALUE) CloseHandle(b_);
    }

    // Opens and sets the port up as the port object does: 19200 Bd, 8N1, RTS toggle,
    // abort on error, time-outs of timeoutMs.
    static HANDLE Open(const std::string& name, DWORD timeoutMs = 200) {
        HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return h;
        DCB dcb{};
        EXPECT_TRUE(SetupComm(h, 512, 256));
        EXPECT_TRUE(GetCommState(h, &dcb));
        dcb.BaudRate = 19200;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = true;
        dcb.fParity = false;
        dcb.fOutxCtsFlow = false;
        dcb.fRtsControl = RTS_CONTROL_TOGGLE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fAbortOnError = true;
        EXPECT_TRUE(SetCommState(h, &dcb));
        COMMTIMEOUTS t{0, 0, timeoutMs, 0, timeoutMs};
        EXPECT_TRUE(SetCommTimeouts(h, &t));
        EXPECT_TRUE(SetCommMask(h, EV_RXCHAR | EV_TXEMPTY));
        return h;
    }

    std::string nameA_, nameB_;
    HANDLE a_ = INVALID_HANDLE_VALUE;
    HANDLE b_ = INVALID_HANDLE_VALUE;
};

TEST_F(ComPair, BytesCrossBothWays) {
    std::vector<std::uint8_t> out(200);
    std::iota(out.begin(), out.end(), std::uint8_t{0});
    for (auto [from, to] : {std::pair{a_, b_}, std::pair{b_, a_}}) {
        DWORD moved = 0;
        ASSERT_TRUE(WriteFile(from, out.data(), static_cast<DWORD>(out.size()), &moved, nullptr));
        EXPECT_EQ(moved, out.size());
        std::vector<std::uint8_t> in;
        const auto deadline = Clock::now() + 10s;
        while (in.size() < out.size() && Clock::now() < deadline) {
            std::uint8_t buf[256];
            ASSERT_TRUE(
                ReadFile(to, buf, static_cast<DWORD>(out.size() - in.size()), &moved, nullptr));
            in.insert(in.end(), buf, buf + moved);
        }
        EXPECT_EQ(in, out);
        DWORD errors = 0;
        COMSTAT stat{};
        ASSERT_TRUE(ClearCommError(to, &errors, &stat));
        EXPECT_EQ(errors, 0u);
        EXPECT_EQ(stat.cbInQue, 0u);
    }
}

TEST_F(ComPair, AReadTimesOutWithAShortCount) {
    std::uint8_t buf[4];
    DWORD moved = 99;
    const auto start = Clock::now();
    EXPECT_TRUE(ReadFile(a_, buf, sizeof buf, &moved, nullptr));
    EXPECT_EQ(moved, 0u);
    EXPECT_GE(Clock::now() - start, 150ms);
}

TEST_F(ComPair, AReadAndAWriteRunAtOnceOnOneHandle) {
    // The receiver blocks in ReadFile while the transmitter writes on the same handle: the
    // write must not wait for the read's time-out.
    CloseHandle(a_);
    a_ = Open(nameA_, 3000);
    // The write follows the reader's start; should it still come before the read blocks,
    // it must be quick all the same.
    std::promise<void> reading;
    auto started = reading.get_future();
    auto reader = std::async(std::launch::async, [&] {
        std::uint8_t b = 0;
        DWORD moved = 0;
        reading.set_value();
        return ReadFile(a_, &b, 1, &moved, nullptr) && moved == 1;
    });
    started.wait();
    const std::uint8_t e5 = 0xE5;
    DWORD moved = 0;
    const auto start = Clock::now();
    ASSERT_TRUE(WriteFile(a_, &e5, 1, &moved, nullptr));
    EXPECT_LT(Clock::now() - start, 1500ms);
    // Answer so the reader ends.
    ASSERT_TRUE(WriteFile(b_, &e5, 1, &moved, nullptr));
    EXPECT_TRUE(reader.get());
}

TEST_F(ComPair, PortCancelEndsABlockedReadAtOnce) {
    CloseHandle(a_);
    a_ = Open(nameA_, 0);  // no time-out: the read would wait for ever
    // The cancel follows the reader's start; should it still come before the read blocks,
    // the read fails all the same, since a cancelled handle fails from then on.
    std::promise<void> reading;
    auto started = reading.get_future();
    auto reader = std::async(std::launch::async, [&] {
        std::uint8_t b = 0;
        DWORD moved = 0;
        reading.set_value();
        return ReadFile(a_, &b, 1, &moved, nullptr);
    });
    started.wait();
    const auto start = Clock::now();
    ASSERT_TRUE(PortCancel(a_));
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(reader.get());
    EXPECT_LT(Clock::now() - start, 2s);
    std::uint8_t b = 0;
    DWORD moved = 0;
    EXPECT_FALSE(ReadFile(a_, &b, 1, &moved, nullptr));  // and fails from then on
    EXPECT_FALSE(WriteFile(a_, &b, 1, &moved, nullptr));
}

TEST_F(ComPair, TheSettingsReadBackAsSet) {
    DCB dcb{};
    ASSERT_TRUE(GetCommState(a_, &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_TOGGLE);
    if (!UnderWine()) {  // Wine does not keep it
        EXPECT_TRUE(dcb.fAbortOnError);
    }
}

TEST_F(ComPair, ASecondOpenOfAnOpenPortFails) {
    if (UnderWine()) GTEST_SKIP() << "Wine opens a port twice";
    EXPECT_EQ(CreateFileA(nameA_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(ComNames, NamesOutsideCom1ToCom256OpenNothing) {
    for (const char* name : {"COM0", "COM257", "COM01", "COMx", "COM", "LPT1"})
        EXPECT_EQ(
            CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE)
            << name;
}

}  // namespace
}  // namespace kovrin
