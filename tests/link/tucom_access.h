// What the tests change in a port object that only the line threads or a line fault would
// change otherwise.  Tucom names this struct its friend.
#pragma once

#include <atomic>

#include "link/ucom.h"
#include "link/ucomr.h"
#include "link/ucomt.h"

namespace kovrin {

struct TucomTestAccess {
    static Tucomtran& Transmitter(Tucom& port) { return *port.transmitter_; }
    static Tucomrec& Receiver(Tucom& port) { return *port.receiver_; }
    static std::atomic<HANDLE>& Handle(Tucom& port) { return port.handle_; }
    static std::atomic<int>& RxStarts(Tucom& port) { return port.rxStarts_; }
    static std::atomic<int>& TxColour(Tucom& port) { return port.txColour_; }
    static std::atomic<int>& ErrColour(Tucom& port) { return port.errColour_; }
    static DCB& LineSettings(Tucom& port) { return port.lineSettings_; }
    static COMMTIMEOUTS& Timeouts(Tucom& port) { return port.timeouts_; }
};

}  // namespace kovrin
