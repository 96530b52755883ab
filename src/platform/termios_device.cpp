#include "termios_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/messages.h"
#include "platform/openfailure.h"
#include "platform/ports.h"
#include "platform/rtsrelease.h"

namespace kovrin {

struct TermiosDevice::Counters {
    serial_icounter_struct base{};
};

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Beyond this a time-out is as good as none; it also keeps the arithmetic in range.
constexpr std::uint64_t kNoLimitMs = std::uint64_t{1} << 40;

// Deadline of a call moving n bytes: multiplier * n + constant milliseconds; all zero
// means no limit.  A DWORD product plus a DWORD cannot overflow 64 bits.
Clock::time_point Deadline(DWORD multiplier, DWORD constant, DWORD n) {
    if (multiplier == 0 && constant == 0) return Clock::time_point::max();
    std::uint64_t ms = std::uint64_t{multiplier} * n + constant;
    if (ms >= kNoLimitMs) return Clock::time_point::max();
    return Clock::now() + milliseconds(ms);
}

// Milliseconds for poll: rounded up, -1 for no limit.
int PollTimeout(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return -1;
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

bool Retry(int err) {
    return err == EINTR || err == EAGAIN || err == EWOULDBLOCK;
}

// Time one character takes on the line (start, 8 data, parity, 2 stop bits at most).
Clock::duration CharTime(DWORD baud) {
    if (baud == 0) baud = 300;
    return std::chrono::microseconds(12'000'000 / baud + 1);
}

tcflag_t DataBits(BYTE size) {
    switch (size) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

BYTE ByteSizeOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

tcflag_t ParityBits(BYTE parity) {
    switch (parity) {
        case ODDPARITY:
            return PARENB | PARODD;
        case EVENPARITY:
            return PARENB;
        case MARKPARITY:
            return PARENB | CMSPAR | PARODD;  // CMSPAR: PARODD picks mark
        case SPACEPARITY:
            return PARENB | CMSPAR;
        default:
            return 0;
    }
}

BYTE ParityOf(tcflag_t cflag) {
    if (!(cflag & PARENB)) return NOPARITY;
    if (cflag & CMSPAR) return (cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    return (cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

// The driver's settings as a device-control record.
DCB DcbFromTermios(const termios& t, DWORD baud) {
    DCB dcb;
    dcb.BaudRate = baud;
    dcb.fBinary = true;
    dcb.fParity = (t.c_iflag & INPCK) != 0;
    dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    dcb.fRtsControl = dcb.fOutxCtsFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fOutX = (t.c_iflag & IXON) != 0;
    dcb.fInX = (t.c_iflag & IXOFF) != 0;
    dcb.ByteSize = ByteSizeOf(t.c_cflag);
    dcb.Parity = ParityOf(t.c_cflag);
    dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    return dcb;
}

}  // namespace

std::unique_ptr<TermiosDevice> TermiosDevice::Open(const std::string& path) {
    // Each failure notes errno as the reason (openfailure.h) before anything else runs.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        NoteOpenFailure(OpenFailureFromSystem(path, errno));
        return nullptr;
    }
    termios t{};
    // A plain file or a directory opens; tcgetattr tells it is no terminal (ENOTTY).
    // flock fails with EWOULDBLOCK when another program holds the port.
    if (tcgetattr(fd, &t) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        NoteOpenFailure(OpenFailureFromSystem(path, errno));
        ::close(fd);
        return nullptr;
    }
    // Keeps out other programs that do not use flock; root is not held back by it.
    ioctl(fd, TIOCEXCL);
    int cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd < 0) {
        NoteOpenFailure(OpenFailureFromSystem(path, errno));
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<TermiosDevice> device(new TermiosDevice(fd, cancelFd));

    // USB adapters hold received bytes until their latency timer runs out (16 ms on FTDI
    // chips): every reply would wait that long.  Drivers that know ASYNC_LOW_LATENCY
    // (ftdi_sio: timer 1 ms) take it; the others refuse or ignore it.
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags |= ASYNC_LOW_LATENCY;
        device->lowLatencySet_ = ioctl(fd, TIOCSSERIAL, &serial) == 0;
    }

    auto counters = std::make_unique<Counters>();
    if (ioctl(fd, TIOCGICOUNT, &counters->base) == 0)
        device->counters_ = std::move(counters);
    else
        device->useParmrk_ = true;  // pl2303, ch341, pseudo-terminals

    // Raw at once, keeping the driver's speed and framing, so nothing is echoed or
    // translated before the first SetState.
    DCB dcb = DcbFromTermios(t, LineSpeed(fd));
    dcb.fOutX = dcb.fInX = false;
    device->ApplyTermios(dcb, false);
    std::lock_guard lock(device->stateMutex_);
    device->dcb_ = dcb;
    device->ReadBack(device->dcb_);
    device->parityChecked_ = dcb.fParity && dcb.Parity != NOPARITY;
    return device;
}

TermiosDevice::TermiosDevice(int fd, int cancelFd) : fd_(fd), cancelFd_(cancelFd) {}

TermiosDevice::~TermiosDevice() {
    // Unsent bytes would make close wait for the driver's closing time.  Only bytes the
    // driver still holds are dropped: a pseudo-terminal reports none, and flushing it would
    // throw away a request that the far end has not read yet.
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) tcflush(fd_, TCOFLUSH);
    // The adapter's timer goes back to what it was for the next program.
    serial_struct serial{};
    if (lowLatencySet_ && ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
        serial.flags &= ~ASYNC_LOW_LATENCY;
        ioctl(fd_, TIOCSSERIAL, &serial);
    }
    // Exclusive mode outlives our descriptor on a pseudo-terminal whose master stays open.
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // releases the flock
    ::close(cancelFd_);
}

std::optional<int> TermiosDevice::LatencyTimerMs() {
    // The tty's sysfs directory by its device number, whatever name the port was opened by.
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
    return TtyLatencyTimer("/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev)));
}

bool TermiosDevice::Setup(DWORD inQueue, DWORD outQueue) {
    // The driver's buffers are fixed; the sizes are only recorded.
    std::lock_guard lock(stateMutex_);
    inQueue_ = inQueue;
    outQueue_ = outQueue;
    return true;
}

bool TermiosDevice::GetState(DCB& dcb) {
    std::lock_guard lock(stateMutex_);
    dcb = dcb_;
    return true;
}

bool TermiosDevice::SetState(const DCB& dcb) {
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        dcb.StopBits > TWOSTOPBITS)
        return false;
    std::lock_guard lock(stateMutex_);
    if (!ApplyTermios(dcb, true)) return false;
    ApplyModemLines(dcb);
    dcb_ = dcb;
    dcb_.DCBlength = sizeof(DCB);
    ReadBack(dcb_);
    abortOnError_ = dcb.fAbortOnError;
    parityChecked_ = dcb.fParity && dcb.Parity != NOPARITY;
    return true;
}

bool TermiosDevice::ApplyTermios(const DCB& dcb, bool setSpeed) {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                   IXON | IXOFF | IXANY | IMAXBEL | IUTF8);
    if (useParmrk_) t.c_iflag |= PARMRK;  // faults and breaks marked in-band
    if (dcb.fParity && dcb.Parity != NOPARITY) t.c_iflag |= INPCK;
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | DataBits(dcb.ByteSize) | ParityBits(dcb.Parity);
    if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 1;  // poll reports input from the first byte
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    // A speed the driver refuses fails the call, as on Windows; one it rounds is taken, and
    // ReadBack shows what holds.
    if (setSpeed && dcb.BaudRate != 0 && !SetLineSpeed(fd_, dcb.BaudRate)) return false;
    return true;
}

void TermiosDevice::ReadBack(DCB& dcb) {
    // Drivers round speeds they cannot make.  Framing stays as set: a pseudo-terminal, for
    // one, forces 8 bits without parity and the record would no longer say what was asked.
    if (DWORD speed = LineSpeed(fd_); speed != 0) dcb.BaudRate = speed;
}

void TermiosDevice::ApplyModemLines(const DCB& dcb) {
    // Every step may fail on a device without modem lines; none of them fails the call.
    int dtr = TIOCM_DTR;
    ioctl(fd_, dcb.fDtrControl == DTR_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &dtr);

    bool handshake = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    if (handshake || dcb.fRtsControl != RTS_CONTROL_TOGGLE) {
        SetKernelRs485(false);
        toggle_ = RtsToggle::Off;
        if (!handshake) SetRts(dcb.fRtsControl == RTS_CONTROL_ENABLE);
        return;
    }
    SetKernelRs485(true);
    if (kernelRs485_)
        toggle_ = RtsToggle::Kernel;
    else
        toggle_ = SetRts(false) ? RtsToggle::ByHand : RtsToggle::None;
}

void TermiosDevice::SetKernelRs485(bool on) {
    if (!on && !kernelRs485_) return;  // leave a mode we did not set alone
    serial_rs485 rs{};
    if (on) rs.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    if (ioctl(fd_, TIOCSRS485, &rs) != 0) {
        kernelRs485_ = false;
        return;
    }
    // The driver may accept the call and still not take the mode.
    serial_rs485 now{};
    kernelRs485_ = on && ioctl(fd_, TIOCGRS485, &now) == 0 && (now.flags & SER_RS485_ENABLED);
}

bool TermiosDevice::SetRts(bool on) {
    int rts = TIOCM_RTS;
    return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &rts) == 0;
}

bool TermiosDevice::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    std::lock_guard lock(stateMutex_);
    timeouts_ = timeouts;
    return true;
}

bool TermiosDevice::SetMask(DWORD mask) {
    // Nobody waits on events; the mask is only recorded.
    std::lock_guard lock(stateMutex_);
    mask_ = mask;
    return true;
}

void TermiosDevice::LatchLineErrors(DWORD decoded) {
    std::lock_guard lock(errorMutex_);
    latched_ |= decoded;
    if (!counters_) return;
    serial_icounter_struct now{};
    if (ioctl(fd_, TIOCGICOUNT, &now) != 0) return;
    auto& base = counters_->base;
    if (now.frame != base.frame) latched_ |= CE_FRAME;
    if (now.overrun != base.overrun) latched_ |= CE_OVERRUN;
    if (now.parity != base.parity) latched_ |= CE_RXPARITY;
    if (now.brk != base.brk) latched_ |= CE_BREAK;
    if (now.buf_overrun != base.buf_overrun) latched_ |= CE_RXOVER;
    base = now;
}

bool TermiosDevice::Faulted() {
    if (!abortOnError_) return false;
    std::lock_guard lock(errorMutex_);
    return latched_ != 0;
}

bool TermiosDevice::ClearError(DWORD& errors, COMSTAT* stat) {
    LatchLineErrors(0);
    {
        std::lock_guard lock(errorMutex_);
        errors = latched_;
        latched_ = 0;
    }
    if (stat) {
        int inQue = 0, outQue = 0;
        if (ioctl(fd_, FIONREAD, &inQue) != 0) inQue = 0;
        if (ioctl(fd_, TIOCOUTQ, &outQue) != 0) outQue = 0;
        stat->cbInQue = static_cast<DWORD>(std::max(inQue, 0));
        stat->cbOutQue = static_cast<DWORD>(std::max(outQue, 0));
    }
    return true;
}

TermiosDevice::Wait TermiosDevice::WaitFor(short events, Clock::time_point deadline,
                                           short& revents) {
    for (;;) {
        if (cancelled_) return Wait::Cancelled;
        int timeout = PollTimeout(deadline);
        pollfd fds[2] = {{fd_, events, 0}, {cancelFd_, POLLIN, 0}};
        int r = poll(fds, 2, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Wait::Failed;
        }
        if (cancelled_ || fds[1].revents != 0) return Wait::Cancelled;
        if (fds[0].revents != 0) {
            revents = fds[0].revents;
            return Wait::Ready;
        }
        if (timeout == 0 || Clock::now() >= deadline) return Wait::TimedOut;
    }
}

bool TermiosDevice::Pause(Clock::duration d) {
    pollfd fd = {cancelFd_, POLLIN, 0};
    auto ms = std::max<long long>(1, std::chrono::ceil<milliseconds>(d).count());
    int r = poll(&fd, 1, static_cast<int>(std::min<long long>(ms, INT_MAX)));
    return !(cancelled_ || (r > 0 && fd.revents != 0));
}

void TermiosDevice::NoteFailure(int code) {
    // A cancelled read or write is the port closing, not a fault of the device.
    if (cancelled_) return;
    std::string reason =
        code == 0 ? std::string(msg::kDeviceHungUp) : OpenFailureFromSystem({}, code).reason;
    std::lock_guard lock(failureMutex_);
    failure_ = std::move(reason);
}

std::string TermiosDevice::TakeFailure() {
    std::lock_guard lock(failureMutex_);
    return std::exchange(failure_, std::string());
}

bool TermiosDevice::Read(void* buffer, DWORD n, DWORD& moved) {
    moved = 0;
    std::lock_guard readLock(readMutex_);
    if (cancelled_ || Faulted()) return false;
    Clock::time_point deadline;
    {
        std::lock_guard lock(stateMutex_);
        deadline =
            Deadline(timeouts_.ReadTotalTimeoutMultiplier, timeouts_.ReadTotalTimeoutConstant, n);
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    decoder_.SetParityChecked(parityChecked_);
    std::uint8_t raw[256];
    while (moved < n) {
        // Bytes already in the driver's buffer are taken at once; only an empty buffer
        // costs a wait (poll) before the read.
        std::size_t want = n - moved;
        DWORD marked = 0;
        ssize_t got;
        if (useParmrk_) {
            got = ::read(fd_, raw, std::min(want, sizeof raw));
            if (got > 0)
                moved += decoder_.Decode(raw, static_cast<std::size_t>(got), out + moved, marked);
        } else {
            got = ::read(fd_, out + moved, want);
            if (got > 0) moved += static_cast<DWORD>(got);
        }
        if (got > 0) {
            LatchLineErrors(marked);
            if (Faulted()) return false;
            continue;
        }
        if (got == 0) {  // end of file on a tty: hung up
            NoteFailure(0);
            return false;
        }
        if (errno == EINTR) continue;
        if (!Retry(errno)) {  // EIO: the far end or the adapter is gone
            NoteFailure(errno);
            return false;
        }
        short revents = 0;
        switch (WaitFor(POLLIN, deadline, revents)) {
            case Wait::Ready:
                break;
            case Wait::TimedOut:
                return true;
            case Wait::Cancelled:
            case Wait::Failed:
                return false;
        }
        if (!(revents & POLLIN)) {  // POLLHUP, POLLERR, POLLNVAL alone: gone
            NoteFailure(0);
            return false;
        }
    }
    return true;
}

TermiosDevice::Wait TermiosDevice::Drain(Clock::time_point deadline, DWORD baud) {
    // tcdrain would wait without bound (CTS held low); poll the output queue instead.
    for (;;) {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return Wait::Ready;
        if (Clock::now() >= deadline) return Wait::TimedOut;
        auto step =
            std::clamp<Clock::duration>(CharTime(baud) * queued, milliseconds(1), milliseconds(20));
        if (deadline != Clock::time_point::max()) step = std::min(step, deadline - Clock::now());
        if (!Pause(step)) return Wait::Cancelled;
    }
}

TermiosDevice::Wait TermiosDevice::WaitShifterEmpty(Clock::time_point release,
                                                    Clock::time_point deadline,
                                                    std::chrono::nanoseconds character) {
    // RTS may drop only after the last stop bit has left the shift register: when the
    // driver says so, or at the release time where it cannot tell or never does.
    for (;;) {
        unsigned lsr = 0;
        std::optional<bool> empty;
        if (ioctl(fd_, TIOCSERGETLSR, &lsr) == 0) empty = (lsr & TIOCSER_TEMT) != 0;
        const ShifterDecision next =
            NextShifterStep(empty, Clock::now(), release, deadline, character);
        switch (next.step) {
            case ShifterStep::Drop:
                return Wait::Ready;
            case ShifterStep::TimedOut:
                return Wait::TimedOut;
            case ShifterStep::Wait:
                if (!Pause(next.wait)) return Wait::Cancelled;
                break;
        }
    }
}

bool TermiosDevice::Write(const void* buffer, DWORD n, DWORD& moved) {
    moved = 0;
    std::lock_guard writeLock(writeMutex_);
    if (cancelled_ || Faulted()) return false;
    if (n == 0) return true;
    const Clock::time_point start = Clock::now();
    Clock::time_point deadline;
    RtsToggle toggle;
    DWORD baud;
    std::chrono::nanoseconds character;
    {
        std::lock_guard lock(stateMutex_);
        deadline =
            Deadline(timeouts_.WriteTotalTimeoutMultiplier, timeouts_.WriteTotalTimeoutConstant, n);
        toggle = toggle_;
        baud = dcb_.BaudRate;
        character = CharacterTime(dcb_);
    }
    bool byHand = toggle == RtsToggle::ByHand;
    if (byHand) SetRts(true);

    const auto* in = static_cast<const std::uint8_t*>(buffer);
    DWORD written = 0;
    Wait state = Wait::Ready;
    while (written < n && state == Wait::Ready) {
        // Room in the driver's buffer is used at once; only a full buffer costs a wait.
        ssize_t put = ::write(fd_, in + written, n - written);
        if (put > 0) {
            written += static_cast<DWORD>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && !Retry(errno)) {
            NoteFailure(errno);
            state = Wait::Failed;
            break;
        }
        short revents = 0;
        state = WaitFor(POLLOUT, deadline, revents);
        if (state != Wait::Ready) break;
        if (!(revents & POLLOUT)) {
            NoteFailure(0);
            state = Wait::Failed;  // hung up
            break;
        }
    }
    if (state == Wait::Ready) state = Drain(deadline, baud);
    if (state == Wait::Ready && byHand) {
        // The line needs the telegram's own time from the start of the write, two characters
        // to spare for a UART FIFO or an adapter's buffer that starts late, and one character
        // after the driver's queue emptied.
        const auto release = RtsReleaseTime(start, written + 2, character, Clock::now());
        state = WaitShifterEmpty(release, deadline, character);
    }
    if (state == Wait::Ready) {
        moved = written;
    } else {
        // Bytes still queued did not go out in time: drop them, as a timed-out or
        // cancelled write does, so that they do not trail into the next exchange.
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
        moved = written - std::min<DWORD>(written, static_cast<DWORD>(queued));
        tcflush(fd_, TCOFLUSH);
    }
    if (byHand) SetRts(false);
    return state == Wait::Ready || state == Wait::TimedOut;
}

void TermiosDevice::Cancel() {
    cancelled_ = true;
    std::uint64_t one = 1;
    // The counter stays non-zero, so every later poll returns at once.
    [[maybe_unused]] auto r = ::write(cancelFd_, &one, sizeof one);
}

}  // namespace kovrin
