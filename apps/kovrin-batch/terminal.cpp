#include "terminal.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/cp1250.h"
#include "platform/terminal.h"
#include "platform/text.h"

namespace kovrin::batch {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

TerminalView::TerminalView(bool quiet, bool progress)
    : quiet_(quiet), progress_(progress && !quiet) {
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

void TerminalView::JobStarted(std::string_view fileName) {
    fileBytes_ = 0;
    if (!fileName.empty()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(NativeFileName(fileName), ec);
        if (!ec) fileBytes_ = size;
    }
    jobFirstLine_ = position_;
    jobBase_ = -1;
    jobStart_ = Clock::now();
}

void TerminalView::Error(std::string_view cp1250) {
    EraseProgress();
    WriteTerminal(Stream::Err, "kovrin-batch: " + ToTerminal(cp1250) + "\n");
}

void TerminalView::AppendLogLine(std::string_view line) {
    if (quiet_) return;
    if (sharedTerminal_) EraseProgress();  // the line would land in the middle of it
    std::string text = ToTerminal(line);
    text += '\n';
    if (!WriteTerminal(Stream::Out, text)) writeFailed_ = true;
}

void TerminalView::SetProgress(int maximum, int position) {
    // The job's own lines are known once the worker has loaded its file (the maximum grows).
    if (jobBase_ < 0 && maximum != maximum_) jobBase_ = maximum_;
    bool changed = maximum != maximum_ || position != position_;
    maximum_ = maximum;
    position_ = position;
    if (!progress_ || maximum_ == 0) return;
    if (shown_ && (!changed || Clock::now() - lastDrawn_ < kRedraw)) return;
    DrawProgress();
}

void TerminalView::EraseProgress() {
    if (!shown_) return;
    WriteTerminal(Stream::Err, "\r\033[K");
    shown_ = false;
}

void TerminalView::DrawProgress() {
    // Bytes of the current file done, estimated from its share of lines done.
    double rate = 0;
    int jobLines = jobBase_ >= 0 ? maximum_ - jobBase_ : 0;
    double seconds = std::chrono::duration<double>(Clock::now() - jobStart_).count();
    if (fileBytes_ > 0 && jobLines > 0 && seconds > 0) {
        double share = static_cast<double>(position_ - jobFirstLine_) / jobLines;
        rate = share * static_cast<double>(fileBytes_) / seconds;
    }
    char text[96];
    std::snprintf(text, sizeof text, "\r\033[K%d / %d lines, %.0f B/s", position_, maximum_, rate);
    WriteTerminal(Stream::Err, text);
    shown_ = true;
    lastDrawn_ = Clock::now();
}

}  // namespace kovrin::batch
