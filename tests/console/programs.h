// The programs under test as child processes: kovrin-station on a fresh pseudo-terminal,
// and kovrin-batch's command line.  KOVRIN_STATION and KOVRIN_BATCH are the programs' paths,
// given by the build.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "console/process.h"
#include "support/temp_dir.h"

namespace kovrin::test {

using namespace std::chrono_literals;

// kovrin-station on a fresh pseudo-terminal, dumping its memory at exit.
class Station {
  public:
    // How it logs: quiet, or every request and reply on its standard error (Err()).
    enum class Log { Quiet, Requests };

    Station(const TempDir& dir, std::vector<std::string> options = {}, Log log = Log::Quiet)
        : Station(dir / "dump.s24", std::move(options), log) {}
    // Dumping into `dump`, for several stations in one folder.
    Station(std::string dump, std::vector<std::string> options, Log log = Log::Quiet)
        : dump_(std::move(dump)), process_(Argv(dump_, std::move(options), log)) {
        device_ = process_.FirstLine(20s).value_or("");
    }
    const std::string& Device() const { return device_; }
    const std::string& Dump() const { return dump_; }
    // SIGTERM; the exit code once the dump is written.
    std::optional<int> Stop() {
        process_.Signal(SIGTERM);
        return process_.Wait(60s);
    }
    void Kill() {
        process_.Signal(SIGKILL);
        process_.Wait(20s);
    }
    const std::string& Err() const { return process_.Err(); }

  private:
    static std::vector<std::string> Argv(const std::string& dump, std::vector<std::string> options,
                                         Log log) {
        std::vector<std::string> argv = {KOVRIN_STATION, "--dump=" + dump};
        if (log == Log::Quiet) argv.insert(argv.begin() + 1, "--quiet");
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }
    std::string dump_;
    Process process_;
    std::string device_;
};

inline std::vector<std::string> Batch(std::vector<std::string> args) {
    args.insert(args.begin(), KOVRIN_BATCH);
    return args;
}

}  // namespace kovrin::test
