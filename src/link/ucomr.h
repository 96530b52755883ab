// Tucomrec: the receiver thread.  Hunts the open port for telegrams byte by byte, checks
// them, watches the line's error status and routes every accepted telegram to the first
// open channel whose addresses match.
//
//   hunt:  one-byte reads, each bounded by the read time-out; an empty read pauses 5 ms
//   10:    5 more bytes in one block read            -> 6-byte telegram
//   68:    3 more bytes (LE LEr 68), then LE + 2     -> LE + 6 bytes; LE outside 3..249 drops
//   E5:    nothing more, taken as DA 127, SA 127
// On a telegram's start byte (10, 68) the open channels' queues are told that a frame is on
// its way (Tuque::Expect), so a worker waiting in prijmi wakes while the telegram is still
// on the wire and takes it, once routed, without a second wake-up.  On lines too slow to
// spin for a whole telegram they are told once its length is known (at the start byte of
// 10, at the length bytes of 68), and the worker spins only from shortly before its end.
// A telegram that fails a check is dropped with the bytes read for it; the hunt goes on
// with the next byte from the line.  Line errors found after the last byte of an SD1 or SD2
// telegram drop it too.
//
// Created running by Tucom::otevri; stopped by Tucom::zavri (LineThread::Halt: stop, cancel
// of the blocked read, wait).  It never suspends itself and never throws: line errors are reported
// through the port's errColour and lastError, and a full channel queue drops the telegram
// with "Fronta je zaplněna." in lastError.  Nothing is routed once a stop was asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "link/linethread.h"
#include "link/ucom.h"
#include "platform/commport.h"

namespace kovrin {

// The classification of line-error flags, shared with the transmitter; none for no flag.
std::optional<LineErrorText> ClassifyLineErrors(std::uint32_t flags);

// Fetches and clears the port's line error flags; when any is set, turns errColour red,
// stores the classification in lastError and returns true.
bool ReportLineErrors(Tucom& port, HANDLE handle);

class Tucomrec : public LineThread {
  public:
    explicit Tucomrec(Tucom& port);
    ~Tucomrec() override;

  protected:
    void Execute() override;

  private:
    struct Accepted {
        int length;
        int da;
        int sa;
    };

    // Reads and checks the rest of a telegram that began with this byte, into buffer_;
    // nullopt when it is dropped.  held_ tells how many bytes buffer_ then holds.
    std::optional<Accepted> ReadRest(HANDLE handle, std::uint8_t first);
    // Tells the open channels' queues that a telegram is on its way, to be spun for from
    // `from` (Tuque::Expect).
    void Announce(std::chrono::steady_clock::time_point from);
    // On lines where the spin does not start at the start byte: announces a telegram whose
    // last `characters` characters are still to come, to be spun for from kSpinLead before
    // its end.
    void AnnounceEnd(int characters);
    // Hands the telegram to the first open channel it is for; began: when its first byte
    // was read.  The echo of a telegram of our own goes to no channel.
    void Route(const Accepted& telegram, std::chrono::steady_clock::time_point began);

    Tucom& port;
    std::uint8_t buffer_[256];
    int held_ = 0;
};

}  // namespace kovrin
