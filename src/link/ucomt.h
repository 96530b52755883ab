// Tucomtran: the transmitter thread.  Takes telegrams from the port's txQueue oldest first
// and writes each one whole, retrying every 50 ms (the whole telegram again, from its first
// byte) until it has gone out or the thread is stopped; suspends itself whenever the queue
// is empty.  The emptiness is tested under the thread's own lock (SuspendIf), so the
// wake-up that odesli gives after queuing is never lost.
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

  protected:
    void Execute() override;

  private:
    // Writes the telegram until it has gone out whole or the loop must end.
    void WriteWhole(const std::uint8_t* bytes, int length);

    Tucom& port;
};

}  // namespace kovrin
