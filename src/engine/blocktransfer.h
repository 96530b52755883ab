// A memory window's way to the station: encoded as one s-block or n-block behind 47 F5
// (protocol/block.h), sent through the attempt loop and accepted only by a short text of 7
// to 9 characters with a "*" in it.  With read-back on (SetReadBack), every window accepted
// is kept and read back with the station's read command (engine/readback.h) when VerifySent
// is called: the worker calls it before the next text request goes out (so an image's
// closing record, or a start command, follows a verified image) and at the end of a job
// that did not fail.  A byte that differs fails; a read reply that is no answer to the read
// is asked for again, up to `retries` times.  After a read-back the record is empty again.
//
// Thread contract: the worker's thread only; SetReadBack only while the worker is suspended.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/attempts.h"
#include "engine/memorywindow.h"
#include "engine/readback.h"

namespace kovrin {

class Tucom;
struct WorkerState;

class BlockTransfer {
  public:
    BlockTransfer(Tucom& port, WorkerState& state, Attempts& attempts)
        : port_(port), state_(state), attempts_(attempts) {}

    // Read-back on or off, its request format and the most bytes a request reads.
    const readback::Setting& readBack() const { return readBack_; }
    void SetReadBack(readback::Setting setting) { readBack_ = std::move(setting); }

    // Sends the window as one block and returns once the station accepted it (the reply's
    // text becomes the state's response); throws on any other outcome.  The memory
    // window's send function.
    void Send(const MemoryWindow::View& window);
    // With read-back on: reads back every window accepted since the last read-back and
    // compares it byte for byte; then the record is empty.  Throws the difference, a
    // negative reply, "Stanice neodpovídá", "Zastaven." or a read reply that stayed
    // malformed through every attempt.  Does nothing when off or when nothing was sent.
    void VerifySent();
    // Forgets the windows accepted since the last read-back (a job that failed).
    void DropRecord() { sent_.Clear(); }

  private:
    // One read request of the read-back: its reply's bytes, asked for again while the
    // reply is no answer to it (readbackrun.cpp).
    std::vector<int> ReadBackRun(const readback::ReadRun& run);

    Tucom& port_;
    WorkerState& state_;
    Attempts& attempts_;
    Request request_;
    readback::Setting readBack_;
    readback::SentRecord sent_;
};

}  // namespace kovrin
