// The station on a line: hunts telegrams, answers the ones addressed to it through the
// core (station.h), and puts its replies on the line with the configured faults and pace.
//
// Hunt, as the loader's receiver does it: a byte that cannot start a telegram is skipped;
// 0x10 and 0x68 are followed by the rest of the telegram, read by the length its head
// gives with at most byteTimeout between bytes; the telegram's conditions are checked and
// a bad one is dropped with every byte read for it.  A lone 0xE5 is ignored.  A telegram is
// taken when its DA is the station's address or 127; the reply goes to the request's SA,
// from the station's own address.
//
// A bus: with several addresses the server is that many stations on one line, each with
// its own memory, answering what is addressed to it.  A broadcast (DA 127) is carried out
// by every station and answered by none, as on a real bus where answers would collide.
// Dead stations take nothing.  The fault table belongs to the line: one set of dice for
// every station.
//
// A duplicated reply (--dup) waits in a slot of its own until its time, while the server
// goes on taking requests; it goes out from the read loop, from a delay's or a stall's wait,
// or before the next reply when it is due first.  One waits at a time: a reply drawn for a
// duplicate while one waits goes once.  A reboot (--reboot-at) clears every station's
// memory, forgets the waiting duplicate and the bytes read but not yet hunted, and leaves
// the line deaf for kRebootDeaf: what arrives meanwhile is read and thrown away.  With an
// echoing adapter (echo) every read's bytes go straight back onto the line, deaf or not.
//
// Thread contract: Start runs the server on its own thread until Stop (or the destructor).
// Stop returns within one poll time-out plus one write of a reply; delays and pacing waits
// are cut short.  Memory, Stats and LastTraffic may be called from any thread.  The log
// function is called on the server's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "station/faults.h"
#include "station/memory.h"
#include "station/pacer.h"
#include "station/transport.h"
#include "station/turnaround.h"

namespace kovrin::station {

struct ServerOptions {
    std::uint8_t address = 127;
    // The stations of a bus, address first; empty or one: the single station `address`.
    std::vector<std::uint8_t> bus;
    // Stations on the bus that never answer.
    std::vector<std::uint8_t> dead;
    int baud = 0;  // 0: unpaced
    // The host's adapter holds the replies this long (AdapterHold); 0: no adapter.
    std::chrono::milliseconds latency{0};
    FaultSettings faults;
    std::chrono::milliseconds byteTimeout{500};  // longest gap inside a telegram
    std::chrono::milliseconds pollTimeout{20};   // read wait between stop checks
    // The text that answers every good block; empty: "*" and the block's first address.
    std::string blockReply;
    // The line hears its own transmitter: what the station reads goes back at once.
    bool echo = false;
    // Another master on the bus: after this long without traffic it asks station
    // kOtherMaster + 1 for its status, from address kOtherMaster; 0: no other master.
    std::chrono::milliseconds otherMaster{0};
};

// The other master's own address (ServerOptions::otherMaster).
inline constexpr std::uint8_t kOtherMaster = 1;

// How long a rebooting station takes nothing.
inline constexpr std::chrono::milliseconds kRebootDeaf{2000};

struct ServerStats {
    std::uint64_t requests = 0;    // telegrams taken (addressed to the station)
    std::uint64_t replies = 0;     // replies put on the line
    std::uint64_t dropped = 0;     // replies lost on purpose (--drop)
    std::uint64_t duplicates = 0;  // replies sent a second time (--dup)
    std::uint64_t bursts = 0;      // bursts of random bytes before a reply (--burst)
    std::uint64_t forgotten = 0;   // good blocks answered but not written (--forget)
    std::uint64_t reboots = 0;     // (--reboot-at)
    std::uint64_t deafBytes = 0;   // bytes thrown away while rebooting
};

// What one station of the bus received, for the closing lines.
struct StationSummary {
    std::uint8_t address = 0;
    bool dead = false;
    std::uint64_t requests = 0;  // telegrams addressed to it (a dead one's: ignored)
    std::uint64_t status = 0;    // of them status requests
    std::uint64_t blocks = 0;    // of them blocks written into its memory
    std::size_t bytes = 0;       // bytes its memory holds
};

class Server {
  public:
    using Clock = std::chrono::steady_clock;
    using Log = std::function<void(const std::string& utf8Line)>;

    Server(std::unique_ptr<Transport> line, ServerOptions options, Log log = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void Start();
    void Stop();
    // True once the server thread has ended by itself (the line failed; see Failure).
    bool Ended() const { return ended_.load(); }
    std::string Failure() const;

    // A copy of the memory of the first station, or a read of it under the server's lock.
    SparseMemory Memory() const;
    void WithMemory(const std::function<void(SparseMemory&)>& use);
    // A copy of one station's memory (empty for an address not served).
    SparseMemory Memory(std::uint8_t address) const;
    // Every station served, live and dead, in the order of the options.
    std::vector<StationSummary> Stations() const;

    ServerStats Stats() const;
    // Bytes the line refused for a wrong speed (Transport::WrongSpeedBytes).
    std::uint64_t WrongSpeedBytes() const { return line_->WrongSpeedBytes(); }
    // Time of the last byte received (the start time before any).
    Clock::time_point LastTraffic() const;
    // The loader's turnaround and the station's own lateness so far.
    TurnaroundSummary Turnaround() const { return turnaround_.Summarise(); }

  private:
    void Run();
    void Hunt();
    // One read from the line into buffer, with the echo and the bookkeeping of arrivals; the
    // byte count (0 on time-out).
    std::size_t ReadLine(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
    // Waits up to timeout for a byte, sending the waiting duplicate when its time comes.
    std::optional<std::uint8_t> NextByte(std::chrono::milliseconds timeout);
    // While deaf: reads and throws away what comes, until `until` at most.
    void ThrowAway(Clock::time_point until);
    void Reboot();
    // The other master's status request, when its time has come on a quiet line.
    void OtherMaster();
    bool ReadRest(std::vector<std::uint8_t>& telegram, std::size_t length);
    struct Served {
        StationSummary summary;
        SparseMemory memory;
    };
    // The stations that take a telegram to da, and whether one of them answers.
    std::vector<Served*> Takers(std::uint8_t da, bool& answered);
    void Handle(const std::vector<std::uint8_t>& telegram, std::uint8_t da, std::uint8_t sa);
    // stalled: how long the request's stall held the reply back.
    void Reply(std::span<const std::uint8_t> payload, std::uint8_t to, std::uint8_t from,
               std::chrono::milliseconds stalled);
    bool SleepUntil(Clock::time_point until);
    // SleepUntil, sending the waiting duplicate when it falls due meanwhile.
    bool WaitUntil(Clock::time_point until);
    // Sends the waiting duplicate if it is due by `by`; false when the server stops.
    bool SendDuplicate(Clock::time_point by);
    void Say(const std::string& line) const;

    std::unique_ptr<Transport> line_;
    const ServerOptions options_;
    const Log log_;
    FaultDice dice_;
    Pacer pacer_;

    struct Duplicate {
        std::vector<std::uint8_t> telegram;
        Clock::time_point due;
        std::string what;  // the reply's log line
    };
    std::optional<Duplicate> duplicate_;         // the reply to send again
    std::optional<Clock::time_point> deafTill_;  // rebooting until then
    Clock::time_point otherMasterAt_{};          // the other master's last telegram
    bool rebooted_ = false;

    std::vector<std::uint8_t> inbox_;  // read from the line, not yet hunted
    std::size_t inboxPos_ = 0;
    Clock::time_point inboxAt_{};  // when the inbox was read
    TurnaroundLog turnaround_;

    mutable std::mutex memoryLock_;  // guards the stations' memories and summaries
    std::vector<Served> stations_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::mutex sleepLock_;
    std::condition_variable sleepWake_;
    mutable std::mutex failureLock_;
    std::string failure_;

    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> replies_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> duplicates_{0};
    std::atomic<std::uint64_t> bursts_{0};
    std::atomic<std::uint64_t> forgotten_{0};
    std::atomic<std::uint64_t> reboots_{0};
    std::atomic<std::uint64_t> deafBytes_{0};
    std::atomic<Clock::rep> lastTraffic_;

    std::thread thread_;
};

}  // namespace kovrin::station
