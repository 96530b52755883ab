// What a console tells its front ends as data: how each job ended, and the run so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/diagnosis.h"
#include "console/progress.h"
#include "console/runrecord.h"

namespace kovrin {

// How a job ended, as the front ends learn it.
struct JobEnd {
    // Done, Failed, Stopped (the failure is "Zastaven."), or Rejected (an entry the
    // dispatcher refused: no job ran).
    JobResult result = JobResult::Done;
    bool failed = false;  // any result but Done
    // Code page 1250: the file name or the command line the job ran; for a rejected entry
    // its run-log line.
    std::string entry;
    bool fileJob = false;
    // Code page 1250: the worker's failure text (a failed job's reason, as the run log's
    // line before "=== Přerušeno: " gives it; it ends with a blank), or the run-log line of
    // an entry the dispatcher rejected.
    std::string failure;
    // A job that failed for an unanswered request: what the line showed (Console::
    // LastDiagnosis, without a live list).
    std::optional<JobDiagnosis> diagnosis;
    // What the job itself did, from the worker's counters at its start and end (not from
    // the last progress tick): the S2 data bytes it placed, the blocks the station accepted,
    // its repeats and late replies dropped, the line errors it logged, its noise reports
    // ("Šum na lince") and its unrecognised replies; none for a rejected entry.
    std::uint64_t dataBytes = 0;
    std::uint64_t blocks = 0;
    std::uint64_t repeats = 0;
    std::uint64_t lateDropped = 0;
    std::uint64_t lineErrors = 0;
    std::uint64_t noiseReports = 0;
    std::uint64_t unrecognised = 0;
    double seconds = 0;  // from the job's start to the console taking its end
    // A file job's progress as it ended (its lines done of its lines, its data bytes, its
    // time), measured at its end and not at the last display tick; fileJob is false for a
    // command job.
    JobProgress progress = {};
};

// The run since start-up, in one look.
struct RunSummary {
    // The worker's running totals; seconds: since StartUp ended.
    RunTotals totals;
    int jobs = 0;      // jobs ended and entries rejected
    int failures = 0;  // those that did not end done
    // The last job that did not end done: its result and its failure text without the
    // trailing blanks (a rejected entry's run-log line); Done and empty when every job was.
    JobResult lastFailure = JobResult::Done;
    std::string lastFailureText;
};

// A run's result in a word or a line (code page 1250): "Dokončeno" for outcome Done,
// otherwise the last failure's text, or "Zastaven." for a run stopped between jobs.
std::string ResultText(const RunSummary& summary, JobResult outcome);

}  // namespace kovrin
