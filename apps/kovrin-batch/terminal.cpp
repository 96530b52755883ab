#include "terminal.h"

#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/cp1250.h"
#include "platform/text.h"

namespace kovrin::batch {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

TerminalView::TerminalView(bool quiet, bool progress)
    : quiet_(quiet), progress_(progress && !quiet) {
    const char* codeset = nl_langinfo(CODESET);
    rawCp1250_ =
        codeset && (strcasecmp(codeset, "CP1250") == 0 || strcasecmp(codeset, "WINDOWS-1250") == 0);
    sharedTerminal_ = isatty(STDOUT_FILENO) == 1;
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
    std::string text = ToTerminal(cp1250);
    std::fprintf(stderr, "kovrin-batch: %s\n", text.c_str());
    std::fflush(stderr);
}

void TerminalView::AppendLogLine(std::string_view line) {
    if (quiet_) return;
    if (sharedTerminal_) EraseProgress();  // the line would land in the middle of it
    std::string text = ToTerminal(line);
    text += '\n';
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        writeFailed_ = true;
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
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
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
    std::fprintf(stderr, "\r\033[K%d / %d lines, %.0f B/s", position_, maximum_, rate);
    std::fflush(stderr);
    shown_ = true;
    lastDrawn_ = Clock::now();
}

}  // namespace kovrin::batch
