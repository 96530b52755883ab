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
//  - A failure at a line of a file goes to standard error as people count lines, with its
//    reason (console/status.h FailureForPeople), whatever else is shown.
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
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/batchoptions.h"
#include "console/console.h"
#include "console/logfold.h"
#include "platform/terminal.h"

namespace kovrin {
class Exception;
}

namespace kovrin::batch {

// What a terminal is, as the view needs to know it.
struct TerminalTraits {
    bool stdoutTerminal = false;
    bool stderrTerminal = false;
    bool stderrEscapes = false;  // standard error's terminal takes "ESC [ K"
    // The run log goes to standard error (standard output carries --json=-);
    // stdoutTerminal then tells whether the log's stream is a terminal.
    bool logToStderr = false;
};

// Standard output and error shared by the ports of a run over several ports, each port's
// view writing from its own thread: every write is whole under one lock, and on a terminal
// the ports' progress lines, one a port, are taken away before it and drawn again after it
// (with "ESC [ A" and "ESC [ K" where the terminal takes them; else the lines side by side
// on one line).
class Screen {
  public:
    Screen(const TerminalTraits& traits, bool redraw, std::vector<std::string> startLines);
    ~Screen();
    // Writes text to the stream; false when it could not be written.
    bool Write(Stream stream, const std::string& text);
    // The progress line of one port; drawn at most every 100 ms unless now.
    void SetProgress(std::size_t slot, std::string line, bool now);
    // Takes the progress lines away for good (before the closing table).
    void End();

  private:
    std::string EraseText() const;
    std::string DrawText();

    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    const TerminalTraits traits_;
    bool redraw_ = false;
    bool ended_ = false;
    std::vector<std::string> lines_;
    std::size_t shownLines_ = 0;  // lines on the terminal now (0: none drawn)
    std::size_t shownWidth_ = 0;  // without escapes: the one line's width
    Clock::time_point lastDrawn_{};
};

class TerminalView : public ConsoleView {
  public:
    TerminalView(bool quiet, ProgressMode progress, const TerminalTraits& traits);
    ~TerminalView() override;

    // A run-log line could not be written to standard output.
    bool WriteFailed() const { return writeFailed_; }

    // One port of several: every line it writes begins with the prefix ("ttyUSB3: "; code
    // page 1250) and goes through the shared screen, its progress in the screen's slot.
    void ShareScreen(Screen* screen, std::size_t slot, std::string cp1250Prefix);
    // Ends the progress line and writes the text (code page 1250) where the run log goes.
    void WriteOut(std::string_view cp1250);
    // Ends the progress line: what comes next starts at the left.
    void EndProgress();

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
    bool Write(Stream stream, const std::string& text);

    const bool quiet_;
    const TerminalTraits traits_;
    const Stream logStream_;
    Screen* screen_ = nullptr;
    std::size_t slot_ = 0;
    std::string prefix_;   // code page 1250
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
