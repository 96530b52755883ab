/*
 * Builds the Czech status texts of a file job and of the port line as code page 1250 strings,
 * keeping no state between calls. A failed job's text goes first through a parser that looks for a
 * file name, a line number counted from 0 and a message. When the message reports a bad record,
 * the record is examined again to say what is wrong with it, which may mean reading the file once
 * more. Text that does not fit this pattern is shown as it came.
 */
#include "console/status.h"

#include <cctype>

#include "console/console.h"
#include "console/formtexts.h"
#include "engine/messages.h"
#include "platform/exception.h"
#include "platform/linefile.h"
#include "protocol/recordfault.h"

namespace kovrin {

namespace {

constexpr std::string_view kBlank = " \t\r\n\v\f";
constexpr char kEllipsis = '\x85';  // "…" in code page 1250

// The result is a view into the argument, so the argument's characters must outlive it. Text of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// Line `index` (from 0) of a file, read as the worker reads it; empty when it cannot be.
std::string LineOfFile(const std::string& name, std::size_t index) {
    // This runs while a failure is being worded, so a file that is gone or unreadable by now must
    // not raise a second one.
    try {
        LineFile file(name);
        std::string line;
        // Lines count from 0, so index 3 takes four reads and the fourth line is returned; a file
        // that has become shorter gives an empty text.
        for (std::size_t i = 0; i <= index; ++i)
            if (!file.Next(line)) return {};
        return line;
    } catch (const Exception&) {
        return {};
    }
}

// Why a bad record is bad: the quoted record, or the file's line where the quote was cut.
std::string RecordReason(std::string_view quoted, const std::string& file, std::size_t index) {
    std::string record(quoted);
    // The blank has to go first, or a cut quote would not be seen to end with the ellipsis.
    if (record.ends_with(' ')) record.pop_back();  // the blank the failure text ends with
    if (record.ends_with(kEllipsis)) record = LineOfFile(file, index);
    // An image's record may begin with a lower-case "s"; the worker checks it as "S".
    if (record.size() >= 2 && record[0] == 's' &&
        std::isdigit(static_cast<unsigned char>(record[1])))
        record[0] = 'S';
    return RecordFault(record);
}

}  // namespace

std::string FailureForPeople(std::string_view failure, bool shortName) {
    if (!failure.starts_with(msg::kFile)) return {};
    const std::string_view rest = failure.substr(msg::kFile.size());
    const std::size_t at = rest.find(msg::kFileLine);
    if (at == std::string_view::npos) return {};
    const std::string file(rest.substr(0, at));
    std::string_view tail = rest.substr(at + msg::kFileLine.size());
    std::size_t digits = 0;
    while (digits < tail.size() && std::isdigit(static_cast<unsigned char>(tail[digits]))) ++digits;
    // At most nine digits keep the number below 2^32, so stoul cannot throw and adding 1 cannot
    // wrap.
    if (digits == 0 || digits > 9 || !tail.substr(digits).starts_with(msg::kFileMessage)) return {};
    const std::size_t index = std::stoul(std::string(tail.substr(0, digits)));
    const std::string_view reason = tail.substr(digits + msg::kFileMessage.size());

    std::string text = shortName ? StatusFileName(file) : file;
    // The mark's first character is dropped inside the brackets.
    text += std::string(txt::kLine) + std::to_string(index + 1) + " (" +
            std::string(msg::kFileLine.substr(1)) + std::string(tail.substr(0, digits)) + "): ";
    std::string why;
    if (reason.starts_with(msg::kBadLine))
        why = RecordReason(reason.substr(msg::kBadLine.size()), file, index);
    // An unexplained record still shows the failure's own words.
    text += why.empty() ? std::string(Trim(reason)) : why;
    return text;
}

std::string StatusFileName(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JobStatusText(const JobProgress& progress, std::string_view file, bool repeating) {
    std::string text = StatusFileName(file);
    if (progress.jobLines > 0)
        text += std::string(txt::kSeparator) + std::to_string(progress.percent) + " %";
    if (progress.bytesPerSecond > 0)
        text += std::string(txt::kSeparator) + FormatRate(progress.bytesPerSecond);
    if (repeating)
        text += txt::kRepeating;
    else if (progress.secondsLeft)
        text += std::string(txt::kTimeLeft) + FormatDuration(*progress.secondsLeft);
    return text;
}

std::string JobDoneText(std::string_view file, const JobEnd& end) {
    std::string text(txt::kJobDone);
    if (!file.empty()) {
        text += ": " + StatusFileName(file);
        if (end.dataBytes > 0)
            text += std::string(txt::kSeparator) + std::to_string(end.dataBytes) +
                    std::string(txt::kBytes);
    }
    std::string troubles;
    const auto add = [&](std::uint64_t n, std::string_view what) {
        // Zero counts leave before the comma is added, so commas stand only between reported
        // troubles.
        if (n == 0) return;
        if (!troubles.empty()) troubles += ", ";
        troubles += std::string(what) + std::to_string(n) + std::string(txt::kTimes);
    };
    add(end.noiseReports, txt::kNoiseReports);
    add(end.unrecognised, txt::kUnrecognisedReplies);
    add(end.lineErrors, txt::kLineErrors);
    if (!troubles.empty()) text += std::string(txt::kSeparator) + troubles;
    return text;
}

std::string JobFailedText(std::string_view failure) {
    const std::string people = FailureForPeople(failure, /*shortName=*/true);
    // The view may point into people, which therefore has to live until the text is built.
    const std::string_view whole = Trim(people.empty() ? failure : std::string_view(people));
    std::string first(Trim(whole.substr(0, whole.find('\n'))));
    // 120 characters stay whole; 121 become 119 and the one-byte ellipsis, 120 again.
    if (first.size() > kFailureShown) {
        first.resize(kFailureShown - 1);
        first += kEllipsis;
    }
    return std::string(txt::kJobFailed) + first;
}

std::string PortLineText(std::string_view port, std::string_view description,
                         std::string_view failure, std::optional<int> slowAdapterMs) {
    // A failure replaces the port, its description and the adapter hint altogether.
    if (!failure.empty()) {
        std::string text(Trim(failure));
        // Each CR and LF becomes its own blank, so a CR LF leaves two.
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
