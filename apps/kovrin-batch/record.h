// kovrin-batch --json: the run's events as JSON Lines (console/runevents.h, docs/json.md),
// written by every port's thread through one lock, each line flushed as it is complete.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace kovrin::batch {

class Record {
  public:
    // cp1250Name "-": standard output.  Throws Exception "Cannot create file %s".
    explicit Record(const std::string& cp1250Name);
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

}  // namespace kovrin::batch
