#include "terminal.h"

#include <cstdio>

#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/terminal.h"

namespace kovrin::batch {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kPlainStep = 5;  // per cent between two lines in Plain mode

}  // namespace

std::string ProgressLine(const JobProgress& p) {
    std::string line = std::to_string(p.percent) + " %  " + std::to_string(p.doneLines) + "/" +
                       std::to_string(p.jobLines) + " lines  " + FormatRate(p.bytesPerSecond) +
                       "  " + FormatDuration(p.elapsedSeconds) + " taken";
    if (p.running && p.secondsLeft) line += "  " + FormatDuration(*p.secondsLeft) + " left";
    return line;
}

TerminalView::TerminalView(bool quiet, ProgressMode progress, bool stderrTerminal) : quiet_(quiet) {
    redraw_ = !quiet && progress == ProgressMode::Auto && stderrTerminal;
    plain_ = !quiet && progress == ProgressMode::Plain;
    rawCp1250_ = TerminalIsCp1250();
    sharedTerminal_ = IsTerminal(Stream::Out);
}

TerminalView::~TerminalView() {
    EraseProgress();
}

std::string TerminalView::ToTerminal(std::string_view cp1250) const {
    return rawCp1250_ ? std::string(cp1250) : Cp1250ToUtf8(cp1250);
}

std::string TerminalView::FromTerminal(std::string_view text) const {
    return rawCp1250_ ? std::string(text) : Utf8ToCp1250(text);
}

void TerminalView::JobStarted(std::string_view) {
    progress_ = {};
    plainStep_ = -1;
}

void TerminalView::Error(std::string_view cp1250) {
    EraseProgress();
    std::string text = ToTerminal(cp1250);
    WriteTerminal(Stream::Err, "kovrin-batch: " + text + "\n");
}

void TerminalView::Error(const Exception& failure) {
    Error(failure.Message());
    if (!failure.Detail().empty()) Error(failure.Detail());
}

void TerminalView::JobEnded(const JobEnd& end) {
    if (!end.failed || !quiet_) return;
    std::string_view failure = end.failure;
    while (failure.ends_with(' ')) failure.remove_suffix(1);
    Error(failure);
}

void TerminalView::AppendLogLine(std::string_view line) {
    if (quiet_) return;
    if (sharedTerminal_) EraseProgress();  // the line would land in the middle of it
    std::string text = ToTerminal(line);
    text += '\n';
    if (!WriteTerminal(Stream::Out, text)) writeFailed_ = true;
}

void TerminalView::SetJobProgress(const JobProgress& progress) {
    if (!progress.fileJob || progress.jobLines == 0) return;
    const bool changed = progress.doneLines != progress_.doneLines ||
                         progress.jobLines != progress_.jobLines ||
                         progress.running != progress_.running;
    progress_ = progress;
    if (plain_) {
        const int step = progress.percent / kPlainStep;
        if (step <= plainStep_) return;
        plainStep_ = step;
        WriteTerminal(Stream::Err, ProgressLine(progress_) + "\n");
        return;
    }
    if (!redraw_) return;
    // Redrawn at most every kRedraw, but the job's end at once.
    if (shown_ && (!changed || (progress.running && Clock::now() - lastDrawn_ < kRedraw))) return;
    DrawProgress();
}

void TerminalView::EraseProgress() {
    if (!shown_) return;
    WriteTerminal(Stream::Err, "\r\033[K");
    shown_ = false;
}

void TerminalView::DrawProgress() {
    WriteTerminal(Stream::Err, "\r\033[K" + ProgressLine(progress_));
    shown_ = true;
    lastDrawn_ = Clock::now();
}

}  // namespace kovrin::batch
