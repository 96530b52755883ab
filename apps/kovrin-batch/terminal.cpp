/*
 * Keeps log lines, messages and a moving progress display from overwriting each other on one
 * terminal. A TerminalView formats the output and, on its own, keeps one progress line on standard
 * error that it erases before other text. After ShareScreen it hands text and progress to a
 * Screen, which holds one line per slot and erases, writes and redraws under one mutex. Run-log
 * lines pass through blockFold_, whose repeat state also appears in the progress line.
 */
#include "terminal.h"

#include <algorithm>

#include "console/status.h"
#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/terminal.h"
#include "record.h"

namespace kovrin::batch {

namespace {

// Limits redrawing to about ten times a second.
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kPlainStep = 5;  // per cent between two lines in Plain mode

}  // namespace

// The number of start lines fixes the number of slots; SetProgress ignores a slot beyond them.
// Redrawing is off unless standard error is a terminal.
Screen::Screen(const TerminalTraits& traits, bool redraw, std::vector<std::string> startLines)
    : traits_(traits), redraw_(redraw && traits.stderrTerminal), lines_(std::move(startLines)) {}

Screen::~Screen() {
    End();
}

// Relies on the cursor standing on the last drawn line. For three lines it clears that one, then
// goes up and clears twice, ending at the start of the top line. It changes no state, so the
// caller must reset shownLines_ or draw again.
std::string Screen::EraseText() const {
    if (shownLines_ == 0) return {};
    if (!traits_.stderrEscapes) return "\r" + std::string(shownWidth_, ' ') + "\r";
    std::string text = "\r\033[K";
    for (std::size_t i = 1; i < shownLines_; ++i) text += "\033[A\033[K";
    return text;
}

// Already records the lines as shown, so the caller must write the returned text. No newline
// follows the last line, which leaves the cursor where EraseText expects it.
std::string Screen::DrawText() {
    // Asked at each drawing, so a resized window is respected.
    const std::optional<int> columns = TerminalColumns(Stream::Err);
    std::string text;
    if (traits_.stderrEscapes) {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            text += (i > 0 ? "\n" : "") + FitToWidth(lines_[i], columns);
        shownLines_ = lines_.size();
    } else {
        std::string line;
        for (const std::string& l : lines_) line += (line.empty() ? "" : "  |  ") + l;
        line = FitToWidth(line, columns);
        text = "\r" + line;
        shownLines_ = 1;
        shownWidth_ = line.size();
    }
    lastDrawn_ = Clock::now();
    return text;
}

// The text should end with a newline, or the lines redrawn below it would continue on its last
// line.
bool Screen::Write(Stream stream, const std::string& text) {
    const std::lock_guard lock(mutex_);
    // Output that goes to a file or pipe does not disturb the display, so nothing is erased for
    // it.
    const bool covered = shownLines_ > 0 && (stream == Stream::Err || traits_.stdoutTerminal);
    if (covered) {
        WriteTerminal(Stream::Err, EraseText());
        shownLines_ = 0;
    }
    const bool written = WriteTerminal(stream, text);
    if (covered && !ended_) WriteTerminal(Stream::Err, DrawText());
    return written;
}

void Screen::SetProgress(std::size_t slot, std::string line, bool now) {
    const std::lock_guard lock(mutex_);
    if (slot >= lines_.size()) return;
    // Stored even when it is not drawn now; the next redraw, by another slot or by Write, shows
    // it.
    lines_[slot] = std::move(line);
    if (!redraw_ || ended_) return;
    if (!now && shownLines_ > 0 && Clock::now() - lastDrawn_ < kRedraw) return;
    // Must be a statement of its own: DrawText changes shownLines_ and shownWidth_, and the
    // operands of + may be evaluated in either order.
    const std::string erase = EraseText();
    WriteTerminal(Stream::Err, erase + DrawText());
}

// May be called repeatedly, as the destructor does. Afterwards Write still passes text on, but
// progress is not drawn again.
void Screen::End() {
    const std::lock_guard lock(mutex_);
    if (shownLines_ > 0) WriteTerminal(Stream::Err, EraseText());
    shownLines_ = 0;
    ended_ = true;
}

TerminalView::TerminalView(bool quiet, ProgressMode progress, const TerminalTraits& traits)
    : quiet_(quiet), traits_(traits), logStream_(traits.logToStderr ? Stream::Err : Stream::Out) {
    // Auto draws only on a terminal, while Plain prints its lines even when standard error is
    // redirected.
    redraw_ = !quiet && progress == ProgressMode::Auto && traits.stderrTerminal;
    plain_ = !quiet && progress == ProgressMode::Plain;
    // A redirected log is not folded, so it keeps every line.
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

// The Screen is borrowed and must outlive its use here. Call this before any progress is drawn:
// EraseProgress does nothing once a screen is set, so an older line would stay.
void TerminalView::ShareScreen(Screen* screen, std::size_t slot, std::string cp1250Prefix) {
    screen_ = screen;
    slot_ = slot;
    prefix_ = std::move(cp1250Prefix);
}

bool TerminalView::Write(Stream stream, const std::string& text) {
    return screen_ ? screen_->Write(stream, text) : WriteTerminal(stream, text);
}

// Adds neither prefix nor newline. On a shared Screen it ends the display for all slots, for good.
void TerminalView::WriteOut(std::string_view cp1250) {
    EndProgress();
    if (!Write(logStream_, ToTerminal(cp1250))) writeFailed_ = true;
}

void TerminalView::EndProgress() {
    if (screen_)
        screen_->End();
    else
        EraseProgress();
}

void TerminalView::JobStarted(std::string_view) {
    progress_ = {};
    // Below any step, so that step 0 is printed as well.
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
    std::string text = ToTerminal(std::string(prefix_) + std::string(cp1250));
    Write(Stream::Err, "kovrin-batch: " + text + "\n");
}

void TerminalView::Error(const Exception& failure) {
    Error(failure.Message());
    if (!failure.Detail().empty()) Error(failure.Detail());
}

// Quiet hides only a good outcome. The outcome is written unconverted, unlike the prefix, so it
// must already suit the terminal.
void TerminalView::Summary(std::string_view outcome, bool good, const RunTotals& totals) {
    if (quiet_ && good) return;
    EraseProgress();
    Write(Stream::Err, "kovrin-batch: " + ToTerminal(prefix_) + std::string(outcome) + ": " +
                           FormatTotals(totals) + "\n");
}

void TerminalView::AppendLogLine(std::string_view line) {
    // Returns before the fold, so in quiet mode JobEnded's blockFold_.End follows no lines of the
    // job.
    if (quiet_) return;
    // The fold also follows the repeats for the progress line, folding or not.
    const std::vector<std::string> shown = blockFold_.Take(line);
    if (fold_)
        for (const std::string& l : shown) WriteLogLine(l);
    else
        WriteLogLine(line);
    // The word comes and goes with the repeat, not with the next redraw.
    if (blockFold_.Repeating() != repeatingShown_ && (shown_ || screen_) && progress_.running)
        DrawProgress();
}

void TerminalView::WriteLogLine(std::string_view line) {
    // On a shared terminal the line would land in the middle of the progress line.
    if (traits_.stdoutTerminal) EraseProgress();
    std::string text = ToTerminal(prefix_) + ToTerminal(line);
    text += '\n';
    // Remembered instead of returned, because a log line has no caller waiting for a result.
    if (!Write(logStream_, text)) writeFailed_ = true;
}

void TerminalView::SetJobProgress(const JobProgress& progress) {
    if (!progress.fileJob || progress.jobLines == 0) return;
    const bool changed = progress.doneLines != progress_.doneLines ||
                         progress.jobLines != progress_.jobLines ||
                         progress.running != progress_.running;
    progress_ = progress;
    if (plain_) {
        // Integer division: 12 and 14 per cent both give step 2, so the second is dropped, and 15
        // gives 3. A jump from 12 to 40 prints a single line.
        const int step = progress.percent / kPlainStep;
        if (step <= plainStep_) return;
        plainStep_ = step;
        Write(Stream::Err,
              ToTerminal(prefix_) + ProgressLine(progress_, blockFold_.Repeating()) + "\n");
        return;
    }
    if (!redraw_) return;
    // Redrawn at most every kRedraw, but the job's end at once.
    const bool drawn = shown_ || (screen_ && lastDrawn_ != Clock::time_point{});
    if (drawn && (!changed || (progress.running && Clock::now() - lastDrawn_ < kRedraw))) return;
    DrawProgress();
}

void TerminalView::EraseProgress() {
    if (!shown_ || screen_) return;
    if (traits_.stderrEscapes)
        WriteTerminal(Stream::Err, "\r\033[K");
    else
        WriteTerminal(Stream::Err, "\r" + std::string(shownWidth_, ' ') + "\r");
    shown_ = false;
    shownWidth_ = 0;
}

void TerminalView::DrawProgress() {
    if (!redraw_) return;
    // Kept so that AppendLogLine can tell when the repeat state differs from what is on the
    // terminal.
    repeatingShown_ = blockFold_.Repeating();
    if (screen_) {
        // A job that has stopped running passes true for now, which gets its last line past the
        // Screen's own time limit.
        screen_->SetProgress(slot_, ToTerminal(prefix_) + ProgressLine(progress_, repeatingShown_),
                             !progress_.running);
        lastDrawn_ = Clock::now();
        return;
    }
    // Never as wide as the terminal: a line that wraps cannot be taken back with "\r".
    const std::string line =
        FitToWidth(ProgressLine(progress_, repeatingShown_), TerminalColumns(Stream::Err));
    if (traits_.stderrEscapes) {
        WriteTerminal(Stream::Err, "\r\033[K" + line);
    } else {
        // Blanks over what is left of a longer line drawn before.
        std::string text = "\r" + line;
        // A line of 52 after one of 60 gets 8 blanks.
        if (shownWidth_ > line.size()) text += std::string(shownWidth_ - line.size(), ' ');
        WriteTerminal(Stream::Err, text);
    }
    shown_ = true;
    // Holds the widest line since the last erase, so that EraseProgress covers whatever was drawn:
    // 60 and then 52 leaves 60.
    shownWidth_ = std::max(shownWidth_, line.size());
    lastDrawn_ = Clock::now();
}

}  // namespace kovrin::batch
