/*
 * Turns a remote port name into a TCP connection and presents that connection as a serial port
 * device. OpenNetDevice parses the name, connects, and has the device offer its telnet options
 * before anyone else can use it. Received bytes pass from the socket through Pump, which queues
 * the data for Read and, on an RFC 2217 connection, splits off the server's commands for Handle.
 * SetState uses the same pump to wait for the server's answers, so it takes the reader's lock and
 * must come before the reader starts. Writes have a lock of their own, shared with the telnet
 * replies that the reader sends. Once the connection is lost or cancelled, reads, writes and RFC
 * 2217 settings fail.
 */
#include "platform/netdevice.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/devices.h"
#include "platform/messages.h"
#include "platform/netsocket.h"
#include "platform/openfailure.h"
#include "platform/telnet.h"
#include "platform/text.h"

namespace kovrin {

namespace {

// A device server gathers the bytes its serial side receives into one network packet until
// the line has been quiet for a while (ser2net by default for 20 characters' time, at least
// 1 ms), so every reply reaches us that much later than the network's round trip alone.
std::chrono::microseconds PackingTime(const DCB& dcb) {
    // A speed of zero would divide by zero below; it gets the 1 ms minimum.
    if (dcb.BaudRate == 0) return std::chrono::milliseconds(1);
    // One start bit, the data bits, a parity bit if there is one, and the stop bits, with 1.5
    // counted as 2.
    const int bits =
        1 + dcb.ByteSize + (dcb.Parity != NOPARITY ? 1 : 0) + (dcb.StopBits == ONESTOPBIT ? 1 : 2);
    // At 9600 Bd with 8 data bits, no parity and one stop bit, a character has 10 bits, so 20 of
    // them take 20 * 10 * 1000000 / 9600 = 20833 us. With 10 bits, the 1 ms minimum takes over
    // above 200000 Bd.
    const auto packing = std::chrono::microseconds(20LL * bits * 1'000'000 / dcb.BaudRate);
    return std::max<std::chrono::microseconds>(packing, std::chrono::milliseconds(1));
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// 2^40 ms is about 35 years. Longer limits count as none, because adding them to the clock could
// overflow its nanosecond count.
constexpr std::uint64_t kNoLimitMs = std::uint64_t{1} << 40;

// The limit runs from this call and covers the whole transfer: multiplier 10, constant 100 and n =
// 5 give 150 ms. The 64-bit sum cannot wrap, since the product of two DWORDs plus a third still
// fits.
Clock::time_point Deadline(DWORD multiplier, DWORD constant, DWORD n) {
    if (multiplier == 0 && constant == 0) return Clock::time_point::max();
    const std::uint64_t ms = std::uint64_t{multiplier} * n + constant;
    if (ms >= kNoLimitMs) return Clock::time_point::max();
    return Clock::now() + milliseconds(ms);
}

// NOPARITY falls to the default. SetState has already rejected values above SPACEPARITY.
std::uint8_t ParityCode(BYTE parity) {
    switch (parity) {
        case ODDPARITY:
            return telnet::kParityOdd;
        case EVENPARITY:
            return telnet::kParityEven;
        case MARKPARITY:
            return telnet::kParityMark;
        case SPACEPARITY:
            return telnet::kParitySpace;
        default:
            return telnet::kParityNone;
    }
}

// The default stands for ONESTOPBIT, the only value left after SetState's range check.
std::uint8_t StopCode(BYTE stopBits) {
    switch (stopBits) {
        case TWOSTOPBITS:
            return telnet::kStopTwo;
        case ONE5STOPBITS:
            return telnet::kStopOneAndHalf;
        default:
            return telnet::kStopOne;
    }
}

// Used only for the text of the note. The code comes from the server, so an unknown one must still
// give a printable name.
const char* ParityName(std::uint8_t code) {
    switch (code) {
        case telnet::kParityNone:
            return "none";
        case telnet::kParityOdd:
            return "odd";
        case telnet::kParityEven:
            return "even";
        case telnet::kParityMark:
            return "mark";
        case telnet::kParitySpace:
            return "space";
        default:
            return "?";
    }
}

const char* StopName(std::uint8_t code) {
    switch (code) {
        case telnet::kStopOne:
            return "1";
        case telnet::kStopTwo:
            return "2";
        case telnet::kStopOneAndHalf:
            return "1.5";
        default:
            return "?";
    }
}

// Takes a code from controls_, where an empty SET-CONTROL answer is recorded as 0.
const char* ControlName(std::uint8_t code) {
    switch (code) {
        case telnet::kFlowNone:
            return "flow control none";
        case telnet::kFlowXonXoff:
            return "flow control XON/XOFF";
        case telnet::kFlowHardware:
            return "flow control hardware";
        case telnet::kDtrOn:
            return "DTR on";
        case telnet::kDtrOff:
            return "DTR off";
        case telnet::kRtsOn:
            return "RTS on";
        case telnet::kRtsOff:
            return "RTS off";
        default:
            return "control ?";
    }
}

// Translates the server's line state into the CE_ flags of ClearError. State bits other than these
// four give 0, which Handle does not latch.
DWORD LineFaults(std::uint8_t state) {
    DWORD flags = 0;
    if (state & telnet::kLineOverrun) flags |= CE_OVERRUN;
    if (state & telnet::kLineParity) flags |= CE_RXPARITY;
    if (state & telnet::kLineFraming) flags |= CE_FRAME;
    if (state & telnet::kLineBreak) flags |= CE_BREAK;
    return flags;
}

// Locks are taken in one direction: the holder of readMutex_ may take writeMutex_ (a telnet reply
// during a read) or one of the small mutexes, and the holder of writeMutex_ may take
// failureMutex_. Taking readMutex_ while holding any of the others could deadlock.
class NetDevice final : public PortDevice {
  public:
    NetDevice(const NetPortName& parts, std::unique_ptr<NetSocket> socket)
        : rfc2217_(parts.rfc2217), socket_(std::move(socket)), options_(parts.rfc2217) {
        roundTrip_ = socket_->ConnectTime();
        dcb_.BaudRate = 9600;
        dcb_.fBinary = true;
    }

    // Offers the telnet options; false when the connection fails at once.
    bool Begin() {
        // A raw connection has nothing to offer. For RFC 2217 only the offers go out here; the
        // server's replies are read later, by the first Pump.
        if (!rfc2217_) return true;
        return SendRaw(options_.Start(), Clock::now() + kAnswerLimit);
    }

    bool Setup(DWORD, DWORD) override { return true; }

    bool GetState(DCB& dcb) override {
        std::lock_guard lock(stateMutex_);
        dcb = dcb_;
        return true;
    }

    // The settings are stored only after the server has agreed to them, so after a failure
    // GetState still tells the previous ones.
    bool SetState(const DCB& dcb) override {
        if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
            dcb.StopBits > TWOSTOPBITS)
            return false;
        // Negotiate replaces the speed in this copy by the one the server took; the caller's
        // record stays as it was.
        DCB taken = dcb;
        taken.DCBlength = sizeof(DCB);
        // Called before stateMutex_ is taken, because it may wait for seconds and GetState would
        // be held up meanwhile.
        if (rfc2217_ && !Negotiate(taken)) return false;
        std::lock_guard lock(stateMutex_);
        dcb_ = taken;
        abortOnError_ = dcb.fAbortOnError;
        // Computed from the speed the server took, which may differ from the one asked for.
        packing_.store(PackingTime(taken).count());
        return true;
    }

    // Takes effect with the next Read or Write; one already running has worked out its deadline.
    bool SetTimeouts(const COMMTIMEOUTS& timeouts) override {
        std::lock_guard lock(stateMutex_);
        timeouts_ = timeouts;
        return true;
    }

    bool SetMask(DWORD) override { return true; }

    // Hands over the faults gathered since the last call and clears them, which also lets Read go
    // on after a fault under fAbortOnError.
    bool ClearError(DWORD& errors, COMSTAT* stat) override {
        {
            std::lock_guard lock(errorMutex_);
            errors = latched_;
            latched_ = 0;
        }
        if (stat) {
            // An atomic copy of the queue's length, since data_ itself belongs to readMutex_,
            // which a waiting Read may hold for long.
            stat->cbInQue = static_cast<DWORD>(buffered_.load());
            stat->cbOutQue = 0;
        }
        return true;
    }

    // Serves bytes from data_ first and pumps the connection only when they do not suffice. Bytes
    // beyond n stay queued for the next call. The lock is held during the wait, which Cancel can
    // end because it takes no lock.
    bool Read(void* buffer, DWORD n, DWORD& moved) override {
        moved = 0;
        std::lock_guard readLock(readMutex_);
        if (Broken()) return false;
        Clock::time_point deadline;
        {
            std::lock_guard lock(stateMutex_);
            deadline = Deadline(timeouts_.ReadTotalTimeoutMultiplier,
                                timeouts_.ReadTotalTimeoutConstant, n);
        }
        auto* out = static_cast<std::uint8_t*>(buffer);
        // Pump may succeed without adding data, when only telnet commands arrived, so the loop
        // goes on until n bytes are there or the one deadline passes.
        for (;;) {
            while (moved < n && !data_.empty()) {
                out[moved++] = data_.front();
                data_.pop_front();
            }
            buffered_.store(data_.size());
            if (moved == n) return true;
            // Checked after the queue is emptied: a request that the queued bytes fill succeeds
            // even with a fault latched. Otherwise the read fails, with moved telling what was
            // delivered, until ClearError clears the fault.
            if (Faulted()) return false;
            switch (Pump(deadline)) {
                case NetSocket::Status::Done:
                    break;
                // Running out of time is a success with fewer bytes than asked, as with ReadFile
                // on a serial port.
                case NetSocket::Status::TimedOut:
                    return true;
                default:
                    return false;
            }
        }
    }

    // Like Read, reports a timeout as success with moved below n, so callers must check the count.
    // The deadline is set before the lock is taken, so waiting for another sender uses up the same
    // time.
    bool Write(const void* buffer, DWORD n, DWORD& moved) override {
        moved = 0;
        if (Broken()) return false;
        if (n == 0) return true;
        Clock::time_point deadline;
        {
            std::lock_guard lock(stateMutex_);
            deadline = Deadline(timeouts_.WriteTotalTimeoutMultiplier,
                                timeouts_.WriteTotalTimeoutConstant, n);
        }
        const std::span<const std::uint8_t> data(static_cast<const std::uint8_t*>(buffer), n);
        std::lock_guard writeLock(writeMutex_);
        std::size_t sent = 0;
        NetSocket::Status s;
        if (rfc2217_) {
            escaped_.clear();
            telnet::AppendEscaped(escaped_, data);
            s = socket_->Send(escaped_.data(), escaped_.size(), sent, deadline);
            // The socket counts bytes after doubling, the caller wants its own: 01 FF 02 goes out
            // as 01 FF FF 02, and 4 bytes sent are reported as 3.
            moved = static_cast<DWORD>(telnet::DataBytesSent(data, sent));
        } else {
            s = socket_->Send(data.data(), data.size(), sent, deadline);
            moved = static_cast<DWORD>(sent);
        }
        if (s == NetSocket::Status::Done || s == NetSocket::Status::TimedOut) return true;
        Lost(s);
        return false;
    }

    void Cancel() override {
        // The flag makes later calls fail at the start; the socket's cancel ends those already
        // waiting. No lock is taken, since a waiting Read or Write holds one.
        cancelled_ = true;
        socket_->Cancel();
    }

    std::string TakeFailure() override {
        std::lock_guard lock(failureMutex_);
        // Taking the reason empties it, so one failure is not reported twice.
        return std::exchange(failure_, std::string());
    }

    std::string Note() override {
        std::lock_guard lock(failureMutex_);
        return note_;
    }

    std::chrono::microseconds ExtraDelay() override {
        // A 5 ms round trip at 9600 Bd with 10-bit characters gives 2 * 5000 + 20833 = 30833 us.
        // Until the first successful SetState the packing part is 0.
        return 2 * roundTrip_ + std::chrono::microseconds(packing_.load());
    }

  private:
    bool Broken() const { return cancelled_ || gone_; }

    // Faults stop a read only if the settings taken had fAbortOnError; otherwise they just wait
    // for ClearError.
    bool Faulted() {
        if (!abortOnError_) return false;
        std::lock_guard lock(errorMutex_);
        return latched_ != 0;
    }

    // A newer reason replaces one not yet taken.
    void NoteFailure(std::string reason) {
        std::lock_guard lock(failureMutex_);
        failure_ = std::move(reason);
    }

    // The connection is gone (not cancelled): every later call fails, with the reason.
    void Lost(NetSocket::Status s) {
        // A cancel is the caller's own doing: it leaves no reason, and cancelled_ already makes
        // later calls fail.
        if (s == NetSocket::Status::Cancelled) return;
        gone_ = true;
        NoteFailure(s == NetSocket::Status::Closed ? std::string(msg::kConnectionClosed)
                                                   : socket_->Reason());
    }

    // For bytes that are telnet commands already, so nothing is doubled as in Write. The write
    // lock keeps them from landing in the middle of a telegram. Unlike in Write, a timeout is a
    // failure here, though the connection is not marked as gone.
    bool SendRaw(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) {
        if (bytes.empty()) return true;
        std::lock_guard writeLock(writeMutex_);
        std::size_t sent = 0;
        const NetSocket::Status s = socket_->Send(bytes.data(), bytes.size(), sent, deadline);
        if (s == NetSocket::Status::Done) return true;
        if (s == NetSocket::Status::TimedOut)
            NoteFailure(std::string(msg::kServerStalled));
        else
            Lost(s);
        return false;
    }

    // Reads what the connection has (waiting until the deadline), data into data_, and
    // handles the server's commands.  The reader's lock is held.
    NetSocket::Status Pump(Clock::time_point deadline) {
        std::uint8_t raw[512];
        std::size_t got = 0;
        const NetSocket::Status s = socket_->Receive(raw, sizeof raw, got, deadline);
        if (s != NetSocket::Status::Done) {
            // After a timeout the connection is still usable, so the caller decides what it means:
            // a short read for Read, a silent server for PumpUntil.
            if (s != NetSocket::Status::TimedOut) Lost(s);
            return s;
        }
        if (!rfc2217_) {
            data_.insert(data_.end(), raw, raw + got);
            return s;
        }
        // All data of the chunk is queued before its commands are handled, so a reported fault is
        // not tied to a place in the data.
        std::vector<std::uint8_t> data;
        events_.clear();
        decoder_.Feed(std::span<const std::uint8_t>(raw, got), data, events_);
        data_.insert(data_.end(), data.begin(), data.end());
        for (const telnet::Event& e : events_) Handle(e);
        // A reply sent by Handle may have found the connection lost although the receive itself
        // succeeded.
        return gone_ ? NetSocket::Status::Failed : s;
    }

    void Handle(const telnet::Event& e) {
        using Kind = telnet::Event::Kind;
        if (e.kind == Kind::Negotiation) {
            // Answer also works on the option state that Negotiate waits for. The reply has its
            // own time limit, since the reader's deadline may be nearly over or unlimited. A lost
            // connection shows through gone_.
            SendRaw(options_.Answer(e.verb, e.option), Clock::now() + kAnswerLimit);
            return;
        }
        if (e.kind != Kind::Subnegotiation || e.option != telnet::kComPort || e.value.empty())
            return;
        // The first byte is the command, the rest its value. RFC 2217 servers add 100 to the
        // client's code, so 101 answers SET-BAUDRATE, which is 1; smaller codes are not answers
        // and are dropped.
        const std::uint8_t code = e.value.front();
        if (code < telnet::kAnswer) return;
        const std::uint8_t command = static_cast<std::uint8_t>(code - telnet::kAnswer);
        std::vector<std::uint8_t> value(e.value.begin() + 1, e.value.end());
        if (command == telnet::kNotifyLineState && !value.empty()) {
            if (const DWORD faults = LineFaults(value.front()); faults != 0) {
                std::lock_guard lock(errorMutex_);
                latched_ |= faults;
            }
            return;
        }
        // Several SET-CONTROL commands go out in one negotiation, and in answers_ their replies
        // would overwrite each other; hence a list in order of arrival. An empty reply still takes
        // its place, as 0.
        if (command == telnet::kSetControl) {
            controls_.push_back(value.empty() ? 0 : value.front());
            return;
        }
        answers_[command] = std::move(value);
    }

    // Pumps until done() or the deadline; false (with the reason noted) when the connection
    // failed or the time ran out.
    template <class Done>
    bool PumpUntil(Clock::time_point deadline, Done done, std::string_view waitingFor) {
        // The condition is tested before the first Pump, so what has already arrived costs no
        // wait.
        while (!done()) {
            const NetSocket::Status s = Pump(deadline);
            if (s == NetSocket::Status::TimedOut) {
                // Pump notes no reason for a timeout, so it is done here; for a lost connection
                // Lost has noted one.
                NoteFailure(msg::WithArg(msg::kServerSilent, waitingFor));
                return false;
            }
            if (s != NetSocket::Status::Done) return false;
        }
        return true;
    }

    // A missing answer and an empty one both give nullopt.
    std::optional<std::uint8_t> Answer1(std::uint8_t command) const {
        const auto it = answers_.find(command);
        if (it == answers_.end() || it->second.empty()) return std::nullopt;
        return it->second.front();
    }

    // RFC 2217's settings, sent and their answers checked; the speed the server took goes
    // into dcb.  The reader's lock is taken: nobody else reads meanwhile.
    bool Negotiate(DCB& dcb) {
        std::lock_guard readLock(readMutex_);
        if (Broken()) return false;
        // One deadline covers both waits and the sending between them, so a slow first step leaves
        // less time for the answers.
        const auto deadline = Clock::now() + kAnswerLimit;
        // Ends at once on a later SetState, when the option has been settled before.
        if (!PumpUntil(
                deadline, [this] { return options_.ComPortAgreed() || options_.ComPortRefused(); },
                "DO COM-PORT-OPTION"))
            return false;
        if (options_.ComPortRefused()) {
            NoteFailure(std::string(msg::kComPortRefused));
            return false;
        }
        const bool handshake = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
        const std::uint8_t parity = ParityCode(dcb.Parity);
        const std::uint8_t stop = StopCode(dcb.StopBits);
        const std::uint8_t flow = handshake ? telnet::kFlowHardware : telnet::kFlowNone;
        // Only DTR_CONTROL_DISABLE turns DTR off; the handshake mode counts as on.
        const std::uint8_t dtr =
            dcb.fDtrControl == DTR_CONTROL_DISABLE ? telnet::kDtrOff : telnet::kDtrOn;
        const std::uint8_t rts =
            dcb.fRtsControl == RTS_CONTROL_ENABLE ? telnet::kRtsOn : telnet::kRtsOff;
        std::vector<std::uint8_t> commands;
        const auto add = [&commands](const std::vector<std::uint8_t>& c) {
            commands.insert(commands.end(), c.begin(), c.end());
        };
        // Answers left from an earlier SetState would satisfy the wait below before the server has
        // replied to the new commands.
        answers_.clear();
        controls_.clear();
        add(telnet::SetBaudRate(dcb.BaudRate));
        add(telnet::ComPortCommand(telnet::kSetDataSize, dcb.ByteSize));
        add(telnet::ComPortCommand(telnet::kSetParity, parity));
        add(telnet::ComPortCommand(telnet::kSetStopSize, stop));
        // Flow control must stay the first SET-CONTROL command, because the check below compares
        // the first entry of controls_ with it.
        add(telnet::ComPortCommand(telnet::kSetControl, flow));
        add(telnet::ComPortCommand(telnet::kSetControl, dtr));
        // Under the handshake the server's flow control drives RTS, so no fixed level is set.
        if (!handshake) add(telnet::ComPortCommand(telnet::kSetControl, rts));
        add(telnet::ComPortCommand(telnet::kSetLineStateMask, telnet::kLineFaults));
        // Only the flow control's answer is waited for: a server whose port has no modem
        // lines (a pseudo-terminal behind it) may leave DTR and RTS unanswered.
        const auto sent = Clock::now();
        if (!SendRaw(commands, deadline)) return false;
        const auto answered = [&] {
            return answers_.contains(telnet::kSetBaudRate) &&
                   answers_.contains(telnet::kSetDataSize) &&
                   answers_.contains(telnet::kSetParity) &&
                   answers_.contains(telnet::kSetStopSize) && !controls_.empty();
        };
        if (!PumpUntil(deadline, answered, "the com port settings")) return false;
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);

        // The speed comes as four bytes, highest first: 00 00 25 80 gives 0x2580 = 9600. Bytes
        // past the fourth are ignored, and an empty value leaves 0, refused below as no speed.
        const std::vector<std::uint8_t>& b = answers_[telnet::kSetBaudRate];
        std::uint32_t baud = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(b.size(), 4); ++i)
            baud = baud << 8 | b[i];
        // An empty answer becomes 0, which cannot match the 5 to 8 data bits that SetState lets
        // through.
        const std::uint8_t size = Answer1(telnet::kSetDataSize).value_or(0);
        const std::uint8_t parityTaken = Answer1(telnet::kSetParity).value_or(0);
        const std::uint8_t stopTaken = Answer1(telnet::kSetStopSize).value_or(0);
        std::string note = "rfc2217 server: " + std::to_string(baud) + " Bd, " +
                           std::to_string(size) + " data bits, parity " + ParityName(parityTaken) +
                           ", " + StopName(stopTaken) + " stop bit" +
                           (stopTaken == telnet::kStopOne ? "" : "s");
        for (std::uint8_t c : controls_) note += std::string(", ") + ControlName(c);
        note += "; answered in " + std::to_string(took.count()) + " us, network round trip " +
                std::to_string(socket_->ConnectTime().count()) + " us";
        {
            // Stored before the checks, so Note tells what the server answered even when the
            // settings are then refused.
            std::lock_guard lock(failureMutex_);
            note_ = note;
        }
        // Names the first setting that differs. The speed only has to be nonzero, because servers
        // may round it.
        std::string refused;
        if (baud == 0)
            refused = "no speed";
        else if (size != dcb.ByteSize)
            refused = "the data bits";
        else if (parityTaken != parity)
            refused = "the parity";
        else if (stopTaken != stop)
            refused = "the stop bits";
        else if (controls_.front() != flow)
            refused = "the flow control";
        if (!refused.empty()) {
            NoteFailure(msg::WithArg(msg::kServerRefusedSetting, refused) + " (" + note + ")");
            return false;
        }
        // If 115200 was asked and the server answered 115384, then 115384 is what GetState tells
        // and PackingTime uses.
        dcb.BaudRate = baud;
        return true;
    }

    const bool rfc2217_;
    std::unique_ptr<NetSocket> socket_;
    // These flags are atomic because calls test them without a lock, while another thread may be
    // setting them.
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> gone_{false};
    std::atomic<bool> abortOnError_{false};
    std::atomic<std::size_t> buffered_{0};

    std::mutex stateMutex_;  // dcb_, timeouts_
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};

    std::mutex errorMutex_;  // latched_
    // Gathers fault bits by OR until ClearError takes them, so a repeated fault shows once.
    DWORD latched_ = 0;

    std::mutex failureMutex_;  // failure_, note_
    std::string failure_;
    // Describes the latest answered negotiation; stays empty for a raw connection.
    std::string note_;
    std::chrono::microseconds roundTrip_{0};  // set at construction
    std::atomic<std::int64_t> packing_{0};    // PackingTime of the settings taken, in us

    // The reader's: the decoder, the data received and the server's answers.
    std::mutex readMutex_;
    telnet::Decoder decoder_;
    telnet::Options options_;  // also used by the reader only (Begin runs before any)
    std::deque<std::uint8_t> data_;
    std::vector<telnet::Event> events_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> answers_;
    std::vector<std::uint8_t> controls_;  // SET-CONTROL's answers, in order

    std::mutex writeMutex_;  // one writer at a time; the reader's negotiation answers too
    // The doubled form of the data being written, kept as a member so that its memory is reused;
    // guarded by writeMutex_.
    std::vector<std::uint8_t> escaped_;
};

}  // namespace

std::optional<NetPortName> ParseNetPortName(std::string_view name) {
    NetPortName parts;
    constexpr std::string_view kRfc2217 = "rfc2217://", kSocket = "socket://";
    if (StartsWithNoCase(name, kRfc2217)) {
        parts.rfc2217 = true;
        name.remove_prefix(kRfc2217.size());
    } else if (StartsWithNoCase(name, kSocket)) {
        name.remove_prefix(kSocket.size());
    } else {
        return std::nullopt;
    }
    std::size_t colon;
    if (name.starts_with('[')) {
        // The bracket must be followed directly by the colon of the port. In "[::1]:4000" it
        // closes at index 4, so the host is the 3 characters from index 1 and the colon is at 5.
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos || close + 1 >= name.size() || name[close + 1] != ':')
            return std::nullopt;
        parts.host = std::string(name.substr(1, close - 1));
        colon = close + 1;
    } else {
        // The last colon separates the port. A colon left in the host, as in "::1:4000", makes the
        // name ambiguous, so it is rejected.
        colon = name.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        parts.host = std::string(name.substr(0, colon));
        if (parts.host.find(':') != std::string::npos) return std::nullopt;  // IPv6 unbracketed
    }
    const std::string_view port = name.substr(colon + 1);
    // At most five digits keep the number below 100000, so it cannot overflow before the range
    // check.
    if (parts.host.empty() || port.empty() || port.size() > 5) return std::nullopt;
    unsigned number = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number == 0 || number > 65535) return std::nullopt;
    // Written back from the number, which drops leading zeros: "00080" becomes "80".
    parts.port = std::to_string(number);
    return parts;
}

// Each failure is noted under its own kind: a malformed name, a connection that cannot be made, or
// telnet offers that could not be sent.
std::unique_ptr<PortDevice> OpenNetDevice(const std::string& name) {
    const std::optional<NetPortName> parts = ParseNetPortName(name);
    if (!parts) {
        NoteOpenFailure({OpenFailureKind::NotAPortName, name, std::string(msg::kNotARemotePort)});
        return nullptr;
    }
    std::string reason;
    std::unique_ptr<NetSocket> socket =
        NetSocket::Connect(parts->host, parts->port, kConnectLimit, reason);
    if (!socket) {
        NoteOpenFailure({OpenFailureKind::NoDevice, name, reason});
        return nullptr;
    }
    auto device = std::make_unique<NetDevice>(*parts, std::move(socket));
    if (!device->Begin()) {
        // The reason is fetched from the device now, because the device is destroyed on return.
        NoteOpenFailure({OpenFailureKind::Other, name, device->TakeFailure()});
        return nullptr;
    }
    return device;
}

// Both prefixes share one opener, which finds the protocol again from the full name.
void RegisterNetworkDevices() {
    RegisterDevice("rfc2217://", OpenNetDevice);
    RegisterDevice("socket://", OpenNetDevice);
}

}  // namespace kovrin
