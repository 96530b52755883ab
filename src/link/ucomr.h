// Tucomrec: the receiver thread.  Hunts the open port for telegrams byte by byte, checks
// them, watches the line's error status and routes every accepted telegram to the first
// open channel whose addresses match.
//
// Created running by Tucom::otevri; stopped by Tucom::zavri (Terminate, Resume, cancel of
// the blocked read, WaitFor).  It never suspends itself and never throws: line errors are
// reported through the port's errColour and lastError.
#pragma once

#include <cstdint>

#include "platform/tthread.h"

namespace kovrin {

class Tucom;

// The classification of line-error flags, shared with the transmitter; nullptr for none.
const char* ClassifyLineErrors(std::uint32_t flags);

class Tucomrec : public TThread {
public:
    explicit Tucomrec(Tucom& port);
    ~Tucomrec() override;

protected:
    void Execute() override;

private:
    Tucom& port;
};

}  // namespace kovrin
