// The runner's front end: renders what the console core asks for on a terminal.
//
// Run-log lines go to standard output, converted from code page 1250 to the terminal's
// character set: UTF-8, unless the locale's character set is code page 1250 itself, in
// which case the bytes pass unchanged.
//
// Progress of a file job goes to standard error: per cent of the file's lines, image data
// bytes per second, time taken and time left.  In Auto mode it is one line redrawn in
// place, only when standard error is a terminal (when standard output is a terminal as
// well, the line is erased before each run-log line and drawn again after it); in Plain
// mode it is one line for every 5 %, for logs.
//
// Quiet: no run-log lines and no progress, but a failed job's failure text, and a rejected
// entry's line, still go to standard error.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "console/console.h"
#include "options.h"

namespace kovrin {
class Exception;
}

namespace kovrin::batch {

class TerminalView : public ConsoleView {
  public:
    TerminalView(bool quiet, ProgressMode progress, bool stderrTerminal);
    ~TerminalView() override;

    // A run-log line could not be written to standard output.
    bool WriteFailed() const { return writeFailed_; }

    // Text typed on the terminal (an argument, a file name) as code page 1250.
    std::string FromTerminal(std::string_view text) const;

    // A failure or other text for standard error (code page 1250 in), as
    // "kovrin-batch: text".
    void Error(std::string_view cp1250);
    // A failure: its message, then its detail on a line of its own.
    void Error(const Exception& failure);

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

  private:
    std::string ToTerminal(std::string_view cp1250) const;
    void EraseProgress();
    void DrawProgress();

    using Clock = std::chrono::steady_clock;
    const bool quiet_;
    bool redraw_ = false;  // Auto mode on a terminal
    bool plain_ = false;   // Plain mode
    bool rawCp1250_ = false;
    bool sharedTerminal_ = false;  // standard output is a terminal too
    bool writeFailed_ = false;

    // Progress.
    JobProgress progress_;
    bool shown_ = false;
    Clock::time_point lastDrawn_{};
    int plainStep_ = -1;  // the last 5 % step printed in Plain mode
};

// The progress line: "42 %  13766/32770 lines  10.3 kB/s  0:12 taken  0:17 left".
std::string ProgressLine(const JobProgress& progress);

}  // namespace kovrin::batch
