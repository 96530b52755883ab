// Tucomtran: the transmitter thread.  Takes telegrams from the port's txQueue oldest first
// and writes each one whole, retrying every 50 ms (the whole telegram again, from its first
// byte) until it has gone out or the thread is stopped; suspends itself whenever the queue
// is empty.  The emptiness is tested under the thread's own lock (SuspendIf), so the
// wake-up that odesli gives after queuing is never lost.
//
// When the line is free (no telegram queued or being written), odesli writes a telegram
// itself with WriteOnce, so that a request does not wait for this thread to wake; a
// telegram whose write fails there is handed to this thread, which holds it and retries it
// after the retry pause as any other.  Tucom::writer_ keeps the two
// writers apart and the telegrams in order.
//
// Created running by Tucom::otevri; stopped by Tucom::zavri (LineThread::Halt: stop, cancel
// of a blocked write, wait).  Never throws: write failures are reported through txColour, errColour
// and lastError; the failure of a write cut short by a stop is not reported.  A telegram
// held at the stop is freed unsent.
#pragma once

#include <cstdint>

#include "link/linethread.h"
#include "platform/commport.h"

namespace kovrin {

class Tucom;

class Tucomtran : public LineThread {
  public:
    explicit Tucomtran(Tucom& port);
    ~Tucomtran() override;

    // One write of a whole telegram as the transmitter makes it: line errors fetched and
    // reported first, txColour yellow, then red or teal with "Nelze vysílat." or "Chyba při
    // odesílání." when the write fails or falls short.  True when it went out whole.
    static bool WriteOnce(Tucom& port, HANDLE handle, const std::uint8_t* bytes, int length);

  protected:
    void Execute() override;

  private:
    // A write that failed (red, "Nelze vysílat.") or moved only part (teal, "Chyba při
    // odesílání.").
    static void ReportWriteFailure(Tucom& port, bool failed);
    // One write of the whole telegram, line errors fetched first; traced when it went out
    // whole.  failed: the write failed, rather than moving only part.
    static bool WriteTraced(Tucom& port, HANDLE h, const std::uint8_t* bytes, int length,
                            bool& failed);
    // Writes the telegram until it has gone out whole or the loop must end.
    void WriteWhole(const std::uint8_t* bytes, int length);

    Tucom& port;
};

}  // namespace kovrin
