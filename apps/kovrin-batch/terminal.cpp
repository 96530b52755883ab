#include "terminal.h"

#include <algorithm>

#include "console/status.h"
#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/terminal.h"

namespace kovrin::batch {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kPlainStep = 5;  // per cent between two lines in Plain mode

}  // namespace

TerminalView::TerminalView(bool quiet, ProgressMode progress, const TerminalTraits& traits)
    : quiet_(quiet), traits_(traits) {
    redraw_ = !quiet && progress == ProgressMode::Auto && traits.stderrTerminal;
    plain_ = !quiet && progress == ProgressMode::Plain;
    fold_ = !quiet && traits.stdoutTerminal;
    rawCp1250_ = TerminalIsCp1250();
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

void TerminalView::JobEnded(const JobEnd& end) {
    const std::vector<std::string> held = blockFold_.End(end.failed);
    if (fold_)
        for (const std::string& line : held) WriteLogLine(line);
    if (!end.failed) return;
    // A line of a file, counted as people count it and with its reason: the run log's own
    // text counts from 0 and only says that a record is bad.
    if (const std::string people = FailureForPeople(end.failure); !people.empty()) {
        Error(people);
        return;
    }
    // The failure is on the terminal already when the run log is.
    if (fold_ && !quiet_) return;
    std::string_view failure = end.failure;
    while (failure.ends_with(' ')) failure.remove_suffix(1);
    Error(failure);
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

void TerminalView::Summary(std::string_view outcome, bool good, const RunTotals& totals) {
    if (quiet_ && good) return;
    EraseProgress();
    WriteTerminal(Stream::Err,
                  "kovrin-batch: " + std::string(outcome) + ": " + FormatTotals(totals) + "\n");
}

void TerminalView::AppendLogLine(std::string_view line) {
    if (quiet_) return;
    // The fold also follows the repeats for the progress line, folding or not.
    const std::vector<std::string> shown = blockFold_.Take(line);
    if (fold_)
        for (const std::string& l : shown) WriteLogLine(l);
    else
        WriteLogLine(line);
    // The word comes and goes with the repeat, not with the next redraw.
    if (blockFold_.Repeating() != repeatingShown_ && shown_ && progress_.running) DrawProgress();
}

void TerminalView::WriteLogLine(std::string_view line) {
    // On a shared terminal the line would land in the middle of the progress line.
    if (traits_.stdoutTerminal) EraseProgress();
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
        WriteTerminal(Stream::Err, ProgressLine(progress_, blockFold_.Repeating()) + "\n");
        return;
    }
    if (!redraw_) return;
    // Redrawn at most every kRedraw, but the job's end at once.
    if (shown_ && (!changed || (progress.running && Clock::now() - lastDrawn_ < kRedraw))) return;
    DrawProgress();
}

void TerminalView::EraseProgress() {
    if (!shown_) return;
    if (traits_.stderrEscapes)
        WriteTerminal(Stream::Err, "\r\033[K");
    else
        WriteTerminal(Stream::Err, "\r" + std::string(shownWidth_, ' ') + "\r");
    shown_ = false;
    shownWidth_ = 0;
}

void TerminalView::DrawProgress() {
    if (!redraw_) return;
    repeatingShown_ = blockFold_.Repeating();
    // Never as wide as the terminal: a line that wraps cannot be taken back with "\r".
    const std::string line =
        FitToWidth(ProgressLine(progress_, repeatingShown_), TerminalColumns(Stream::Err));
    if (traits_.stderrEscapes) {
        WriteTerminal(Stream::Err, "\r\033[K" + line);
    } else {
        // Blanks over what is left of a longer line drawn before.
        std::string text = "\r" + line;
        if (shownWidth_ > line.size()) text += std::string(shownWidth_ - line.size(), ' ');
        WriteTerminal(Stream::Err, text);
    }
    shown_ = true;
    shownWidth_ = std::max(shownWidth_, line.size());
    lastDrawn_ = Clock::now();
}

}  // namespace kovrin::batch
