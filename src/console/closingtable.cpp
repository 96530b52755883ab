/*
 * Lays out the closing table as one string: a head line, a row for each unit with the rest of a
 * long result below it, and a totals row. FormatClosingTable first fixes the column widths from
 * the longest port name, then sends every line through one lambda, which keeps head, rows and
 * totals aligned. Widths are counted in bytes, which equal characters because the text is in code
 * page 1250.
 */
#include "console/closingtable.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp1250.h"

namespace kovrin {

namespace {

constexpr std::size_t kPortMax = 12;
constexpr std::size_t kResultMin = 9;  // "Dokončeno"

// The numbers' columns after the result: data bytes, time, repeats, late, line errors.
std::string Numbers(const std::string& bytes, const std::string& time, const std::string& repeats,
                    const std::string& late, const std::string& errors) {
    char text[96];
    std::snprintf(text, sizeof text, "  %8s %8s %7s %4s %6s", bytes.c_str(), time.c_str(),
                  repeats.c_str(), late.c_str(), errors.c_str());
    return text;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// A text as wide as the column or wider comes back whole, never cut.
std::string Pad(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// The text in pieces of at most width characters, broken after a blank where there is one.
std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> pieces;
    while (text.ends_with(' ')) text.remove_suffix(1);
    while (text.size() > width) {
        // The search takes in one character beyond the width, so that a word ending exactly at the
        // edge stays whole: at width 8, "port not open" gives "port not" and "open". A blank at
        // position 0 would yield an empty piece, so the text is then cut at width.
        std::size_t cut = text.substr(0, width + 1).rfind(' ');
        if (cut == std::string_view::npos || cut == 0) cut = width;
        pieces.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
        while (text.starts_with(' ')) text.remove_prefix(1);
    }
    // Runs for an empty text too, so the caller can rely on pieces.front().
    pieces.emplace_back(text);
    return pieces;
}

}  // namespace

std::string FormatClosingTable(const std::vector<UnitRow>& rows, double seconds) {
    std::size_t portWidth = 5;  // "total"
    for (const UnitRow& r : rows)
        portWidth = std::max(portWidth, std::min(r.port.size(), kPortMax));
    const std::string numbersHead = Numbers("bytes", "time", "repeats", "late", "errors");
    // With "total" as the widest port this is 5 + 2 + 7 + 2 + 39 = 55, which leaves the result 24
    // characters; a 12-character port leaves it 17.
    const std::size_t fixed = portWidth + 2 + 7 + 2 + numbersHead.size();
    const std::size_t resultWidth =
        kTableWidth > fixed + kResultMin ? kTableWidth - fixed : kResultMin;
    auto line = [&](const std::string& port, const std::string& station, const std::string& result,
                    const std::string& numbers) {
        char head[16];
        std::snprintf(head, sizeof head, "%7s", station.c_str());
        std::string text = Pad(port.substr(0, kPortMax), portWidth) + "  " + head + "  " +
                           (numbers.empty() ? result : Pad(result, resultWidth) + numbers);
        while (text.ends_with(' ')) text.pop_back();
        return text + "\n";
    };
    std::string text = line("port", "station", "result", numbersHead);
    UnitRow total;
    int done = 0;
    for (const UnitRow& r : rows) {
        const std::vector<std::string> pieces = Wrap(r.result, resultWidth);
        text +=
            line(r.port, r.station ? std::to_string(*r.station) : "-", pieces.front(),
                 Numbers(std::to_string(r.dataBytes), Seconds(r.seconds), std::to_string(r.repeats),
                         std::to_string(r.lateDropped), std::to_string(r.lineErrors)));
        for (std::size_t i = 1; i < pieces.size(); ++i) text += line("", "", pieces[i], "");
        if (r.outcome == JobResult::Done) ++done;
        total.dataBytes += r.dataBytes;
        total.repeats += r.repeats;
        total.lateDropped += r.lateDropped;
        total.lineErrors += r.lineErrors;
    }
    const std::string summary =
        std::to_string(done) + " of " + std::to_string(rows.size()) + Utf8ToCp1250(" done");
    text += line(
        "total", "", summary,
        Numbers(std::to_string(total.dataBytes), Seconds(seconds), std::to_string(total.repeats),
                std::to_string(total.lateDropped), std::to_string(total.lineErrors)));
    return text;
}

}  // namespace kovrin
