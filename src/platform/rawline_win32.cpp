// A COM port opened as a raw line through the serial port service (commport.h), which the
// Win32 backend serves.
#include <algorithm>
#include <string>

#include "commport.h"
#include "cp1250.h"
#include "exception.h"
#include "openfailure.h"
#include "rawline.h"

namespace kovrin {

namespace {

constexpr DWORD kWriteTimeoutMs = 1000;  // as on POSIX: a write never blocks longer

class CommRawLine final : public RawLine {
  public:
    explicit CommRawLine(HANDLE h) : h_(h) {}
    ~CommRawLine() override { CloseHandle(h_); }
    CommRawLine(const CommRawLine&) = delete;
    CommRawLine& operator=(const CommRawLine&) = delete;

    std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override {
        if (out.empty()) return 0;
        // The first byte within the time-out, then what has arrived behind it.
        const DWORD t = static_cast<DWORD>(std::max<long long>(1, timeout.count()));
        if (t != readTimeout_) {
            COMMTIMEOUTS timeouts{0, 0, t, 0, kWriteTimeoutMs};
            if (!SetCommTimeouts(h_, &timeouts)) throw Exception("cannot set the time-outs");
            readTimeout_ = t;
        }
        DWORD moved = 0;
        if (!ReadOnce(out.data(), 1, moved) || moved == 0) return 0;
        COMSTAT stat{};
        DWORD errors = 0;
        std::size_t total = 1;
        if (ClearCommError(h_, &errors, &stat) && stat.cbInQue > 0) {
            const DWORD more =
                static_cast<DWORD>(std::min<std::size_t>(stat.cbInQue, out.size() - 1));
            if (more > 0 && ReadOnce(out.data() + 1, more, moved)) total += moved;
        }
        return total;
    }

    void Write(std::span<const std::uint8_t> bytes) override {
        DWORD moved = 0;
        if (!WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr))
            throw Exception("write failed");
        // Bytes the other side did not take within the time-out are lost, as on a line
        // without flow control.
    }

  private:
    bool ReadOnce(std::uint8_t* buffer, DWORD n, DWORD& moved) {
        if (ReadFile(h_, buffer, n, &moved, nullptr)) return true;
        DWORD errors = 0;
        ClearCommError(h_, &errors, nullptr);
        if (errors == 0) throw Exception("read failed");
        moved = 0;
        return false;  // a line error: the bytes are lost, as on a real line
    }

    HANDLE h_;
    DWORD readTimeout_ = 0;
};

}  // namespace

std::unique_ptr<RawLine> OpenRawLine(const std::string& path, std::optional<int> baud) {
    ForgetOpenFailure();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    // The device and the reason its opener noted, in UTF-8 (rawline.h).
    if (h == INVALID_HANDLE_VALUE)
        throw Exception(Cp1250ToUtf8(DescribeOpenFailure(TakeOpenFailure(path))));
    auto line = std::make_unique<CommRawLine>(h);
    DCB dcb{};
    if (!GetCommState(h, &dcb)) throw Exception(path + ": cannot read the settings");
    if (baud) dcb.BaudRate = static_cast<DWORD>(*baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = true;
    dcb.fParity = false;
    dcb.fOutxCtsFlow = false;
    dcb.fOutxDsrFlow = false;
    dcb.fOutX = false;
    dcb.fInX = false;
    dcb.fAbortOnError = false;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    if (!SetCommState(h, &dcb)) throw Exception(path + ": cannot set the line");
    return line;
}

}  // namespace kovrin
