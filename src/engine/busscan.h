// The live list: the FDL status request (protocol/status.h) to every address of the bus in
// turn, and who answered, how and how fast.
//
// The scan uses two channels of its own beside the worker's channel 1: replies come in on
// channel 0 (source, station 126: any SA), which the receiver looks at first, and each probe
// goes out on channel 2, reopened for its address.  A reply is put down to the address it
// comes from (its SA), so one that arrives after its address's wait still counts for that
// address, never for the next probe; a short acknowledgement carries no address and counts
// for the address last probed.  After the last probe the scan waits once more for stragglers.
//
// Thread contract: ScanBus runs on one thread (the console's scan thread) while the worker
// sleeps and the port stays open: it alone uses odesli and the channels 0 and 2 meanwhile.
// It returns within one probe's wait after `stop` turns true.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kovrin {

class Tucom;

struct ScanAnswer {
    int address = 0;
    std::vector<std::uint8_t> payload;  // FC first; the single byte E5 for a short acknowledgement
    bool shortAck = false;
    std::chrono::microseconds replyTime{0};  // from the request handed to the line
    bool late = false;                       // arrived after its address's wait
};

struct ScanSettings {
    int source = 100;
    int first = 0;
    int last = 126;
    // What a USB adapter may add before received bytes reach the program: its latency timer.
    std::chrono::microseconds adapterAllowance{1000};
    // Called on the scan's thread with each address's answer as it is taken; none: nothing.
    std::function<void(const ScanAnswer&)> answered;
};

struct ScanReport {
    int speed = 0;
    std::vector<ScanAnswer> answers;  // by address
    int noise = 0;       // bytes where a telegram could start that began none that was taken
    int lineErrors = 0;  // line errors the receiver reported
    int strays = 0;      // telegrams from addresses not probed, or a second answer
    std::chrono::microseconds wait{0};  // the wait per address
    std::chrono::microseconds duration{0};
    bool stopped = false;
};

// The wait for one address: the request's and the answer's wire time, the longest a
// station may take to answer (60 bit times, and a millisecond for the threads on both
// sides) and the adapter's allowance.
// A scan over a remote port (Tucom::extraLatency) waits its round trip more per address.
std::chrono::microseconds ScanWait(int speed, bool parity, const ScanSettings& settings);

ScanReport ScanBus(Tucom& port, const ScanSettings& settings, const std::atomic<bool>& stop);

// What an answer says: "passive station", "master not ready", "master ready", "master in
// the ring" (with the response status when it is not ok), or that it is no status answer.
std::string DescribeScanAnswer(const ScanAnswer& answer);
// One line of the live list: address, what the answer says, reply time.
std::string ScanLine(const ScanAnswer& answer);
// The closing line of one speed: stations found, noise and line errors, time.
std::string ScanSummary(const ScanReport& report);

}  // namespace kovrin
