// The runner's front end: renders what the console core asks for on a terminal.
//
// Run-log lines go to standard output, converted from code page 1250 to the terminal's
// character set: UTF-8, unless the locale's character set is code page 1250 itself, in
// which case the bytes pass unchanged.  When standard error is a terminal, a progress line
// (lines done / total, bytes per second of the file being loaded) is kept on it; when
// standard output is a terminal as well, it is erased before each run-log line and drawn
// again after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace kovrin::batch {

class TerminalView : public ConsoleView {
  public:
    TerminalView(bool quiet, bool progress);
    ~TerminalView() override;

    // A run-log line could not be written to standard output.
    bool WriteFailed() const { return writeFailed_; }

    // Text typed on the terminal (an argument, a file name) as code page 1250.
    std::string FromTerminal(std::string_view text) const;

    // A failure or other text for standard error (code page 1250 in).
    void Error(std::string_view cp1250);

    void ApplyBusy(bool) override {}
    void ApplyIdleAfterJob(bool) override {}
    void ApplyIdleAfterRejected() override {}
    void HideOpakovat() override {}
    // Starts the progress of a job: the size of its file (0 for a command or a file that
    // cannot be read), the lines done so far, the time.
    void JobStarted(std::string_view fileName) override;
    void ShowLineErrorMark() override {}
    void SetTxdVisible(bool) override {}
    void AppendLogLine(std::string_view line) override;
    void SetWarningVisible(bool) override {}
    void SetProgress(int maximum, int position) override;

  private:
    std::string ToTerminal(std::string_view cp1250) const;
    void EraseProgress();
    void DrawProgress();

    using Clock = std::chrono::steady_clock;
    const bool quiet_;
    const bool progress_;
    bool rawCp1250_ = false;
    bool sharedTerminal_ = false;  // standard output is a terminal too
    bool writeFailed_ = false;

    // Progress.
    int maximum_ = 0;
    int position_ = 0;
    bool shown_ = false;
    Clock::time_point lastDrawn_{};
    std::uintmax_t fileBytes_ = 0;
    int jobFirstLine_ = 0;  // position when the job started
    int jobBase_ = -1;      // maximum when the job started; -1 until known
    Clock::time_point jobStart_{};
};

}  // namespace kovrin::batch
