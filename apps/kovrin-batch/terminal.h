// The runner's front end: renders what the console core asks for on a terminal.
//
// Run-log lines go to standard output, converted from code page 1250 to the terminal's
// character set: UTF-8, unless the locale's character set is code page 1250 itself, in
// which case the bytes pass unchanged.
//
// What reaches the terminal:
//  - Standard output not a terminal (a file, a pipe): the whole run log.  A failed job's
//    failure text also goes to standard error, so that it is seen where the run was started.
//  - Standard output a terminal: the run log without the two lines of each block that the
//    station accepted at its first attempt ("Odesílá se s-blok ..." and its "Odezva: *...");
//    those are counted in the progress line instead.  Every other line stays: requests,
//    replies, repeats, late replies, noise, line errors, failures, the job's start and end.
//    A block with anything between its two lines (a repeat, noise, a late reply) shows
//    them all, and so does a block whose reply is followed by a failure.
//  - Quiet: no run-log lines and no progress; a failed job's failure text, and a rejected
//    entry's line, go to standard error.
//  - The run's summary (Summary) on standard error at its end; quiet, only after a failure.
//  - --log saves the whole run log whatever was shown.
//
// Progress of a file job goes to standard error: per cent of the file's lines, blocks, image
// data bytes per second, time taken and time left ("repeating" while a request or block is
// sent again).  In Auto mode it is one line redrawn in place, only when standard error is a
// terminal, never wider than the terminal, erased with "ESC [ K" where the terminal takes
// it and with blanks where it does not (when standard output is the terminal as well, the
// line is erased before each run-log line and drawn again after it); in Plain mode it is one
// line for every 5 %, for logs.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/batchoptions.h"
#include "console/console.h"
#include "console/logfold.h"

namespace kovrin {
class Exception;
}

namespace kovrin::batch {

// What a terminal is, as the view needs to know it.
struct TerminalTraits {
    bool stdoutTerminal = false;
    bool stderrTerminal = false;
    bool stderrEscapes = false;  // standard error's terminal takes "ESC [ K"
};

class TerminalView : public ConsoleView {
  public:
    TerminalView(bool quiet, ProgressMode progress, const TerminalTraits& traits);
    ~TerminalView() override;

    // A run-log line could not be written to standard output.
    bool WriteFailed() const { return writeFailed_; }

    // Text typed on the terminal (an argument, a file name) as code page 1250.
    std::string FromTerminal(std::string_view text) const;
    // A core text (code page 1250) in the terminal's character set.
    std::string ToTerminal(std::string_view cp1250) const;

    // A failure or other text for standard error (code page 1250 in), as
    // "kovrin-batch: text".
    void Error(std::string_view cp1250);
    // A failure: its message, then its detail on a line of its own.
    void Error(const Exception& failure);

    // The run's last line on standard error: "kovrin-batch: done: " (or "failed: ",
    // "stopped: ") and the totals.  Quiet, only when the run did not end well.
    void Summary(std::string_view outcome, bool good, const RunTotals& totals);

    void ApplyBusy(bool) override {}
    void ApplyIdleAfterJob(bool) override {}
    void ApplyIdleAfterRejected() override {}
    void HideOpakovat() override {}
    void JobStarted(std::string_view fileName) override;
    void JobEnded(const JobEnd& end) override;
    void ShowLineErrorMark() override {}
    void SetTxdVisible(bool) override {}
    void AppendLogLine(std::string_view line) override;
    void SetWarningVisible(bool) override {}
    void SetProgress(int, int) override {}
    void SetJobProgress(const JobProgress& progress) override;
    // On standard error, quiet or not: a slow adapter slows every exchange.
    void AdapterWarning(std::string_view text) override { Error(text); }

  private:
    void WriteLogLine(std::string_view cp1250);
    void EraseProgress();
    void DrawProgress();

    using Clock = std::chrono::steady_clock;
    const bool quiet_;
    const TerminalTraits traits_;
    bool redraw_ = false;  // Auto mode on a terminal
    bool plain_ = false;   // Plain mode
    bool fold_ = false;    // standard output is a terminal: accepted blocks are left out
    bool rawCp1250_ = false;
    bool writeFailed_ = false;
    BlockFold blockFold_;

    // Progress.
    JobProgress progress_;
    bool shown_ = false;
    std::size_t shownWidth_ = 0;  // columns of the line drawn, for erasing it with blanks
    Clock::time_point lastDrawn_{};
    bool repeatingShown_ = false;
    int plainStep_ = -1;  // the last 5 % step printed in Plain mode
};

}  // namespace kovrin::batch
