// kovrin-batch --json: the run's events as JSON Lines (console/runrecord.h, docs/json.md),
// written by every port's thread through one lock, each line flushed as it is complete.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/closingtable.h"
#include "console/console.h"
#include "console/runrecord.h"

namespace kovrin::batch {

class Record {
  public:
    // fileName (filename.h) "-": standard output.  Throws Exception "Cannot create file %s".
    explicit Record(const std::string& fileName);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    void Write(const std::string& line);
    // A line could not be written (a full disk, a closed pipe).
    bool Failed() const;

  private:
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool own_ = false;
    bool failed_ = false;
};

// run-end: the rows of the closing table, their totals over the run's seconds, the exit status.
std::string RunEndEvent(const std::vector<UnitRow>& rows, double seconds, int exitStatus);

// The record of one console's jobs (job-start, progress, job-end), fed by its view on the
// console's thread.
class JobRecorder {
  public:
    JobRecorder(Record& record, std::string cp1250Port, std::optional<int> station)
        : record_(record), port_(std::move(cp1250Port)), station_(station) {}
    // The worker whose counters the job events tell; before the first job.
    void Watch(const ThDo* worker) { worker_ = worker; }

    void CommandStarted(std::string_view line) { command_ = line; }
    void JobStarted(std::string_view fileName);
    void JobEnded(const JobEnd& end);
    void Progress(const JobProgress& progress);

  private:
    struct Counters {
        std::uint64_t dataBytes = 0, blocks = 0, repeats = 0, late = 0, lineErrors = 0, noise = 0;
    };
    Counters Now() const;
    JsonObject Head(std::string_view event) const;

    Record& record_;
    const std::string port_;
    const std::optional<int> station_;
    const ThDo* worker_ = nullptr;
    std::string command_;
    std::string entry_;  // the job running: its file or command line
    bool file_ = false;
    bool running_ = false;
    Counters start_;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point lastProgress_{};
    int lastDecile_ = -1;
};

}  // namespace kovrin::batch
