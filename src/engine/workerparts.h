// The worker's roles wired together, without its thread: the state they share, the attempt
// loop, the block transfer, the memory window that sends through it and the line
// interpreter that feeds them.  ThDo runs its jobs on one; a rig that runs a job's steps on
// a thread of its own (a benchmark, a fuzzer) holds one too.
//
// Thread contract: the roles' own (the thread that runs the job); ThDo's header says which
// fields the console touches.
#pragma once

#include <functional>

#include "engine/attempts.h"
#include "engine/blocktransfer.h"
#include "engine/lineinterpreter.h"
#include "engine/memorywindow.h"
#include "engine/workerstate.h"
#include "platform/datetime.h"

namespace kovrin {

class RunLog;
class Tucom;

struct WorkerParts {
    // The clock gives the date and time of the run log's stamped lines.
    WorkerParts(RunLog& log, Tucom& port, std::function<DateTimeText()> clock = LocalDateTimeNow)
        : state(log, std::move(clock)),
          attempts(port, state),
          transfer(port, state, attempts),
          window([this](const MemoryWindow::View& view) { transfer.Send(view); }),
          lines(state, attempts, window, transfer) {}
    WorkerParts(const WorkerParts&) = delete;
    WorkerParts& operator=(const WorkerParts&) = delete;

    // The end of a job's lines: unless the job failed, the pending window goes out (the last
    // window of an image is not left behind) and, with read-back on, what was sent is read
    // back; a failure there becomes the job's.  A job that failed, here or before, drops its
    // pending window and its record unsent: nothing of an image the operator stopped reaches
    // the station in a later job.
    void FinishLines() {
        if (state.failure.empty()) state.Guarded([this] { window.Flush(); });
        if (!state.failure.empty()) window.Drop();
        if (state.failure.empty()) state.Guarded([this] { transfer.VerifySent(); });
        if (!state.failure.empty()) transfer.DropRecord();
    }

    WorkerState state;
    Attempts attempts;
    BlockTransfer transfer;
    MemoryWindow window;
    LineInterpreter lines;
};

}  // namespace kovrin
