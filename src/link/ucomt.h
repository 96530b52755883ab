// Tucomtran: the transmitter thread.  Takes telegrams from the port's txQueue oldest first
// and writes each one whole, retrying every 50 ms; suspends itself whenever the queue is
// empty (checked under its own lock, so the wake-up of odesli is never lost).
//
// Created running by Tucom::otevri; stopped by Tucom::zavri.  Never throws: write failures
// are reported through txColour, errColour and lastError.
#pragma once

#include "platform/tthread.h"

namespace kovrin {

class Tucom;

class Tucomtran : public TThread {
public:
    explicit Tucomtran(Tucom& port);
    ~Tucomtran() override;

protected:
    void Execute() override;

private:
    Tucom& port;
};

}  // namespace kovrin
