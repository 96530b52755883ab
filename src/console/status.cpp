#include "console/status.h"

#include "console/formtexts.h"

namespace kovrin {

namespace {

constexpr std::string_view kBlank = " \t\r\n\v\f";
constexpr char kEllipsis = '\x85';  // "…" in code page 1250

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

std::string StatusFileName(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JobStatusText(const JobProgress& progress, std::string_view file) {
    std::string text = StatusFileName(file);
    if (progress.jobLines > 0)
        text += std::string(txt::kSeparator) + std::to_string(progress.percent) + " %";
    if (progress.bytesPerSecond > 0)
        text += std::string(txt::kSeparator) + FormatRate(progress.bytesPerSecond);
    if (progress.secondsLeft)
        text += std::string(txt::kTimeLeft) + FormatDuration(*progress.secondsLeft);
    return text;
}

std::string JobDoneText(std::string_view file, const JobProgress& last) {
    std::string text(txt::kJobDone);
    if (file.empty()) return text;
    text += ": " + StatusFileName(file);
    if (last.dataBytes > 0)
        text += std::string(txt::kSeparator) + std::to_string(last.dataBytes) +
                std::string(txt::kBytes);
    return text;
}

std::string JobFailedText(std::string_view failure) {
    const std::string_view whole = Trim(failure);
    std::string first(Trim(whole.substr(0, whole.find('\n'))));
    if (first.size() > kFailureShown) {
        first.resize(kFailureShown - 1);
        first += kEllipsis;
    }
    return std::string(txt::kJobFailed) + first;
}

std::string PortLineText(std::string_view port, std::string_view description,
                         std::string_view failure, std::optional<int> slowAdapterMs) {
    if (!failure.empty()) {
        std::string text(Trim(failure));
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        return text;
    }
    std::string text(port);
    if (!description.empty()) text += std::string(txt::kSeparator) + std::string(description);
    if (slowAdapterMs)
        text += std::string(txt::kSlowAdapter) + std::to_string(*slowAdapterMs) +
                std::string(txt::kSlowAdapterHint);
    return text;
}

}  // namespace kovrin
