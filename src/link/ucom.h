// Tucom: the port object.  It opens and configures one serial port, runs the receiver and
// the transmitter while the port is open, and offers eight logical channels, each with its
// own source and station address and receive queue.  The console owns the program's one
// instance (built before the window, freed after it) and hands it down to the worker.
//
// Thread contract:
//  - otevri, zavri, otevrikanal, zavrikanal: the window's thread (or the batch runner's
//    main thread), only while the worker is idle, and the destructor.
//  - Reopen: the worker's thread during a job (the console leaves the port alone then); it
//    writes only atomic fields and the line threads, never the settings the console reads.
//  - odesli, prijmi: the worker's thread.
//  - The line threads read handle, the channel addresses and the queues, and write the
//    colours, rxStarts and lastError.
// Shared fields are atomic words; the queues carry their own locks.  lastError is taken and
// emptied in one exchange (TakeLastError), rxStarts changed by atomic read-modify-writes.
// The census of what the line brought (LineCensus) is running counters: the receiver and
// the transmitter raise them (atomic adds; the source addresses seen under their own
// lock), any thread reads them with Census and takes the difference of two readings.
// Other layers reach the fields only through the accessors below; the line threads are the
// port's own and use them directly.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/uque.h"
#include "platform/commport.h"
#include "platform/rtsrelease.h"  // CharacterTime

namespace kovrin {

class TelegramTrace;
class Tucomrec;
class Tucomtran;

// Indicator colours, 24-bit Windows colour values (blue, green, red bytes).
inline constexpr int kGrey = 0x808080;
inline constexpr int kYellow = 0x00FFFF;
inline constexpr int kRed = 0x0000FF;
inline constexpr int kTeal = 0x808000;

inline constexpr int kQueueCapacity = 7000;
inline constexpr int kChannels = 8;
// How long zavri lets the transmitter finish the telegrams still queued: closing must not
// silently discard requests, nor hang on a line that no longer takes bytes.
inline constexpr std::chrono::milliseconds kCloseDrain{1000};
// A USB adapter whose latency timer stays above this after the platform asked for low
// latency is warned about (SlowAdapterWarning): in the trace, and by the console to its
// front end.
inline constexpr int kSlowAdapterMs = 2;
// prijmi spins for a telegram that has begun to arrive for as long as kSpinChars characters
// take on the line, where that is no longer than kMaxSpin (1.5 MBd); on slower lines it
// sleeps until shortly before the telegram's end (kSpinLead).  A longer spin costs more
// than the wake-up it saves: the worker, spinning at the line threads' priority, keeps the
// system's tty worker, which hands the received bytes over, off its processor (measured at
// 500 kBd under SCHED_FIFO: 0.35 ms more a reply).
inline constexpr int kSpinChars = 24;
inline constexpr std::chrono::microseconds kMaxSpin{200};
// On those slower lines the worker, woken at a telegram's start, sleeps until this long
// before the telegram's expected end and spins from there (at most kMaxSpin), so that its
// wake-up is paid before the last byte and the spin stays short.
inline constexpr std::chrono::microseconds kSpinLead{80};

// A line-error text for the port's lastError slot.  Only texts with static storage fit:
// the constructor is consteval, so the text must be a constant (the messages.h texts), and
// the slot can keep a plain pointer that never dangles.
class LineErrorText {
  public:
    consteval LineErrorText(std::string_view text) : text_(text.data()) {
        // The slot hands the text on as a C string.
        if (text.data()[text.size()] != '\0') throw "line-error text without a NUL";
    }
    const char* c_str() const { return text_; }

  private:
    const char* text_;
};

// What the line brought since the port object was built, as running totals: a reader takes
// two readings (Tucom::Census) and the difference (CensusSince) tells what came between.
struct LineCensus {
    std::uint64_t strayBytes = 0;        // bytes read that formed no telegram
    std::uint64_t telegrams = 0;         // telegrams handed to a channel
    std::uint64_t otherSource = 0;       // for us (our DA or 127) from an SA no channel waits for
    std::uint64_t otherDestination = 0;  // for a DA neither ours nor 127
    std::uint64_t echoes = 0;            // telegrams of our own handed back by the adapter
    std::uint64_t lineErrors = 0;        // overrun, frame, parity and other character errors
    std::uint64_t writeFailures = 0;     // writes the device failed ("Nelze vysílat.")
    std::uint64_t shortWrites = 0;  // writes that took fewer bytes ("Chyba při odesílání.")
    // The source addresses of the otherSource telegrams, distinct, the newest last (at most
    // kCensusSources); in a difference, only those seen in between.
    std::vector<int> sources;
    // For the difference: otherSource's count when each of `sources` was last seen.
    std::vector<std::uint64_t> sourcesSeenAt;
};
inline constexpr std::size_t kCensusSources = 4;

// What came between two readings of Tucom::Census.
LineCensus CensusSince(const LineCensus& before, const LineCensus& now);

class Tucom {
  public:
    struct Channel {
        Tuque rxQueue{kQueueCapacity};
        std::atomic<int> source{-1};   // own address 0..255, or -1 when closed
        std::atomic<int> station{-1};  // station address 0..255, or -1 when closed
        OwnerCounter queued{0};        // this channel's telegrams waiting in txQueue

        bool IsOpen() const { return source.load() >= 0 && station.load() >= 0; }
    };

    Tucom();
    ~Tucom();  // zavrikanal 0..7, zavri

    Tucom(const Tucom&) = delete;
    Tucom& operator=(const Tucom&) = delete;

    // Closes first, then opens and configures the port and starts both line threads; on
    // failure throws with the port closed, no line thread, lastError none and rxStarts 0.
    // parity: 0 none, 1 odd, 2 even.  timeoutMs goes into the read and write total
    // constants as given (0 and below wait without a useful limit; zavri copes); the write
    // multiplier is one character time in milliseconds, rounded up, so that a long telegram
    // on a slow line has its wire time on top of the time-out.
    // A port that cannot be opened fails with "Nelze vybrat port." and, as the failure's
    // detail, the device and the system's reason (openfailure.h); a port whose settings fail
    // has the device's reason as the detail where it gives one (a remote port's server that
    // refused them).  The device's note about its far end (GetPortNote) goes into the trace.
    void otevri(const std::string& name, int speed, bool handshake, int timeoutMs, int parity);
    // Lets the transmitter finish what is queued (at most kCloseDrain), then stops it,
    // empties txQueue, stops the receiver, empties the channel queues, closes the handle.
    // Returns promptly whatever the time-out (blocked reads and writes are cancelled).
    void zavri();
    void otevrikanal(int channel, int source, int station);
    void zavrikanal(int channel);
    // Frames the payload (1..247 bytes) for the channel's station, queues it, wakes the
    // transmitter.  When the line is free (nothing queued, the transmitter holds no
    // telegram) and the write time-out is above 0, it writes the telegram itself instead,
    // as the transmitter would; a telegram whose write fails there is handed to the
    // transmitter, which retries it as one it holds.  So it may return only once the telegram has
    // been handed to the driver, never later than the write time-out.
    void odesli(int channel, const std::uint8_t* payload, int length);
    // Waits up to polls x 10 ms (steady clock) for a telegram on the channel; hands it over
    // the moment it is queued; while the receiver reads a telegram the wait spins for it
    // (yielding) instead of sleeping (Tuque::Expect): from its start byte where kSpinChars
    // fit kMaxSpin, else from kSpinLead before its expected end, for kMaxSpin at most; polls
    // 0 or below returns at once with 0, taking nothing.  On return polls is 0 (nothing), -1 (short
    // acknowledgement, out[0] = 0xE5) or the payload length (FC first; 1 for a fixed-length
    // telegram).  out needs 247 bytes.
    // began, when given, gets the time (steady clock) at which the telegram's first byte
    // was read, so that a reply can be judged against the request it may answer.
    void prijmi(int channel, std::uint8_t* out, int& polls,
                std::chrono::steady_clock::time_point* began = nullptr);
    // As prijmi, without waiting: takes a telegram only when one is already queued on the
    // channel (polls then as prijmi gives it, else 0).
    void vezmi(int channel, std::uint8_t* out, int& polls,
               std::chrono::steady_clock::time_point* began = nullptr);
    // Waits until every telegram handed to odesli has been written to the line (or given
    // up by a stopped transmitter), at most `limit` (steady clock), and no longer than 50 ms
    // after `stop` (when given) turns true.  True when none is left unsent.  Returns at
    // once when nothing is queued or the port is closed.
    bool dovysli(std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);

    // Status, for the window (any thread).
    bool IsOpen() const { return handle_.load() != INVALID_HANDLE_VALUE; }
    int txColour() const { return txColour_.load(); }
    int rxColour() const { return rxColour_.load(); }
    int errColour() const { return errColour_.load(); }
    // The operator has seen the error mark: the latch goes back to grey.
    void ResetErrColour() { errColour_.store(kGrey); }
    // The settings as otevri last read and wrote them; the window's thread, or the worker
    // while it runs (the window changes nothing then).
    const DCB& lineSettings() const { return lineSettings_; }
    const COMMTIMEOUTS& timeouts() const { return timeouts_; }
    // The USB adapter's latency timer as otevri found it (GetLatencyTimer); none for ports
    // without one.  Same threads as lineSettings.
    std::optional<int> adapterLatency() const { return adapterLatency_; }
    // How much later than over a local line a reply may come: a remote port's network round
    // trip as measured on its connection (GetPortDelay), zero for local ports.  The worker
    // adds it to each attempt's wait.  Any thread.
    std::chrono::microseconds extraLatency() const {
        return std::chrono::microseconds(extraLatencyUs_.load());
    }
    // "warning: NAME holds received bytes up to N ms (the adapter's latency timer); set it
    // to 1 ms" when that timer is above kSlowAdapterMs, otherwise empty.  Same threads.
    std::string SlowAdapterWarning() const;
    // Both line threads exist (the port is open, or otevri failed half-way: never seen
    // outside otevri).  The window's thread only.
    bool HasLineThreads() const { return transmitter_ != nullptr || receiver_ != nullptr; }

    // A channel record, 0 <= n < kChannels, and the transmit queue: for in-process stations
    // and tests that stand in for the line threads.
    Channel& channel(int n) { return channels_.at(static_cast<std::size_t>(n)); }
    const Channel& channel(int n) const { return channels_.at(static_cast<std::size_t>(n)); }
    Tuque& txQueue() { return txQueue_; }

    // The worker's side, after each wait for a reply.
    // The line-error text waiting for the worker, emptying the slot; nullptr when none.
    const char* TakeLastError() { return lastError_.exchange(nullptr); }
    const char* lastError() const { return lastError_.load(); }
    // Bytes that the receiver read where a telegram could start.
    int rxStarts() const { return rxStarts_.load(); }
    // Takes one away when there is one (the start byte of the expected reply).
    void LowerRxStarts() {
        int value = rxStarts_.load();
        while (value > 0 && !rxStarts_.compare_exchange_weak(value, value - 1)) {
        }
    }
    // The count, leaving 0.
    int TakeRxStarts() { return rxStarts_.exchange(0); }
    // Gives back start bytes taken with TakeRxStarts that are not to be counted yet.
    void AddRxStarts(int n) { rxStarts_.fetch_add(n); }
    // lastError none and rxStarts 0, as a new worker finds them.
    void ClearLineStatus() {
        lastError_.store(nullptr);
        rxStarts_.store(0);
    }
    // Why the device failed a read or write, as "port: the system's reason" (code page
    // 1250), emptying the slot; empty when there is nothing new.  Each reason is offered
    // once while the port stays open: the retries every 50 ms of an unplugged adapter give
    // it once, beside the first "Nelze vysílat.", not once per retry (Wine, for one,
    // alternates between two reasons for a gone pseudo-terminal).
    std::string TakeDeviceFailure();
    // The system's reason for the device's last failed read or write since otevri ("No such
    // device", "Input/output error"), without the port's name; empty when none.  Unlike
    // TakeDeviceFailure it stays, for the failed job's diagnosis.  Any thread.
    std::string LastDeviceFailure() const;

    // The running counts of what the line brought (LineCensus); any thread.
    LineCensus Census() const;

    // A read or write has failed for a fault of the device since otevri or Reopen (it left a
    // reason: an adapter unplugged, a connection dropped).  Any thread.
    bool DeviceFailed() const { return deviceFailed_.load(); }
    // The worker's way back to a port that failed (DeviceFailed): closes the port as zavri
    // does (without waiting for the telegrams still queued: they were for the failed
    // device), then opens the same name again with the settings it had (the speed the driver
    // took, the time-outs), keeping the channels' addresses, and starts the line threads.
    // lineSettings, timeouts and adapterLatency keep their values.  False, with the port
    // closed and `reason` set ("Nelze vybrat port." and the detail), when it cannot.
    bool Reopen(std::string& reason);
    // The name otevri was given.  Same threads as lineSettings.
    std::string portName() const;

    // The telegrams last written (kEchoMemory of them), so that an adapter which hands the
    // receiver what its own transmitter sent (RS-485 without the receiver disabled while
    // sending) is not taken for a station that answers.  NoteSent: the line threads and
    // odesli, before each write; IsEcho: the receiver, for each telegram accepted.
    void NoteSent(const std::uint8_t* telegram, int length);
    bool IsEcho(const std::uint8_t* telegram, int length) const;
    // Telegrams whose write has begun since the port object was built (NoteSent counts
    // them), so that a window's TxD can show a write shorter than its timer's tick.  Any
    // thread.
    std::uint64_t TelegramsWritten() const { return telegramsWritten_.load(); }

    // Raised by zavri each time it empties the queues: replies to requests sent before
    // then will never be handed out.
    std::uint32_t closings() const { return closings_.load(); }

    // Stores a line-error text, replacing one not yet taken (and traces it).
    void ReportLineError(LineErrorText text);
    // After a failed ReadFile or WriteFile on h (a line thread, or odesli's own write):
    // keeps the system's reason for TakeDeviceFailure when it is a new one.
    void NoteDeviceFailure(HANDLE h);

    // The telegram trace (trace.h), or nullptr for none.  Changed only while no line
    // thread runs (the port closed; otherwise std::logic_error), because the line threads
    // use it without a lock: their whole cost when it is off is one relaxed load.  The
    // trace must outlive the next zavri.  otevri and otevrikanal note the settings in it.
    void SetTrace(TelegramTrace* trace);
    TelegramTrace* trace() const { return trace_.load(std::memory_order_relaxed); }

  private:
    friend class Tucomrec;
    friend class Tucomtran;
    friend bool ReportLineErrors(Tucom& port, HANDLE handle);
    friend struct TucomTestAccess;  // tests that fake what only a line fault can cause

    void Take(int channel, std::uint8_t* out, int& polls,
              std::chrono::steady_clock::time_point deadline,
              std::chrono::steady_clock::time_point* began);
    // odesli's own write on a free line; false when the telegram must be queued.
    bool SendDirect(const std::uint8_t* telegram, int length);

    [[noreturn]] void FailOpen(std::string_view text);  // closes the handle, then throws
    // zavri, letting the transmitter finish for at most `drain` (none for 0).
    void Close(std::chrono::milliseconds drain);
    // Starts the line threads on the open handle, as otevri's last step.
    void StartLineThreads();
    // Lowers txUnsent_ for a telegram written or given up; wakes dovysli when none is left.
    void SentOne();
    void CloseHandleInvalid();

    // Fields, in this order.
    Tuque txQueue_{kQueueCapacity};
    std::array<Channel, kChannels> channels_;
    std::unique_ptr<Tucomtran> transmitter_;
    std::unique_ptr<Tucomrec> receiver_;
    std::atomic<HANDLE> handle_{INVALID_HANDLE_VALUE};
    DCB lineSettings_{};
    COMMTIMEOUTS timeouts_{};
    std::optional<int> adapterLatency_;
    std::atomic<std::int64_t> extraLatencyUs_{0};
    std::atomic<bool> deviceFailed_{false};
    std::atomic<const char*> lastError_{nullptr};  // a NUL-terminated static text, or none
    std::atomic<int> txColour_{kGrey};
    std::atomic<int> rxColour_{kGrey};
    std::atomic<int> errColour_{kGrey};
    std::atomic<int> rxStarts_{0};
    std::atomic<std::uint64_t> telegramsWritten_{0};
    // Telegrams handed to odesli and not yet written (queued, or being written): raised by
    // odesli, lowered by the transmitter after each write, reset by zavri.
    std::atomic<int> txUnsent_{0};
    // dovysli sleeps on `drained_` until the transmitter lowers txUnsent_ to 0.
    std::mutex drainMutex_;
    std::condition_variable drained_;
    std::atomic<std::uint32_t> closings_{0};
    std::atomic<TelegramTrace*> trace_{nullptr};
    // For the receiver, set by otevri before it starts: one character's time on the line, and
    // whether a telegram's taker spins from its start byte (kSpinChars fit kMaxSpin).
    std::atomic<std::int64_t> characterNs_{0};
    std::atomic<bool> spinFromStart_{false};
    // odesli may write itself: the write time-out is bounded (above 0).
    std::atomic<bool> directWrites_{false};
    // Held by whoever writes to the line: the transmitter from taking a telegram to the end
    // of its write, or odesli writing one itself.  odesli only tries it, never waits.
    std::mutex writer_;
    // A telegram whose write by odesli failed, handed to the transmitter (under writer_).
    FrameBytes heldBack_;
    int heldBackLength_ = 0;
    std::atomic<bool> heldBackWaiting_{false};  // heldBack_ is set: the transmitter must not sleep
    // The device's failure reasons (NoteDeviceFailure): any thread, under failureMutex_.
    mutable std::mutex failureMutex_;
    std::string portName_;                    // as otevri was given it
    std::vector<std::string> shownFailures_;  // the reasons offered since otevri
    std::string failureWaiting_;              // "port: reason", not yet taken
    std::string lastFailure_;                 // the last reason, kept
    // The census (LineCensus): raised by the line threads.
    struct CensusCounters {
        std::atomic<std::uint64_t> strayBytes{0};
        std::atomic<std::uint64_t> telegrams{0};
        std::atomic<std::uint64_t> otherSource{0};
        std::atomic<std::uint64_t> otherDestination{0};
        std::atomic<std::uint64_t> echoes{0};
        std::atomic<std::uint64_t> lineErrors{0};
        std::atomic<std::uint64_t> writeFailures{0};
        std::atomic<std::uint64_t> shortWrites{0};
    } census_;
    // A telegram for us from an SA no channel waits for (the receiver).
    void NoteOtherSource(int sa);
    mutable std::mutex sourcesMutex_;
    std::vector<int> sources_;  // distinct, the newest last
    std::vector<std::uint64_t> sourcesSeenAt_;
    // The telegrams last written, newest at sentNext_ - 1 (under sentMutex_).
    static constexpr int kEchoMemory = 4;
    struct SentTelegram {
        std::array<std::uint8_t, 256> bytes{};
        int length = 0;
    };
    mutable std::mutex sentMutex_;
    std::array<SentTelegram, kEchoMemory> sent_{};
    int sentNext_ = 0;
};

}  // namespace kovrin
