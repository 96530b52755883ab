/*
 * Writes JSON by appending to a string, with no tree in between. JsonObject keeps its text open
 * from the first brace; each field passes through Key, which sets the comma, and Str returns a
 * closed copy, so fields can still be added afterwards. Texts are escaped by JsonString, whereas
 * Raw and JsonArray insert finished JSON unchecked. The remaining functions name a job's result
 * and read the line number out of a failure text.
 */
#include "console/runrecord.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/cp1250.h"

namespace kovrin {

std::string JsonString(std::string_view utf8) {
    std::string text = "\"";
    for (const char c : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and be taken for
        // control characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

void JsonObject::Key(std::string_view key) {
    // A length of 1 is the opening brace alone, so the first field gets no comma.
    if (text_.size() > 1) text_ += ',';
    text_ += JsonString(key);
    text_ += ':';
}

JsonObject& JsonObject::Utf8(std::string_view key, std::string_view utf8) {
    Key(key);
    text_ += JsonString(utf8);
    return *this;
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view cp1250) {
    return Utf8(key, Cp1250ToUtf8(cp1250));
}

JsonObject& JsonObject::Number(std::string_view key, std::int64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Unsigned(std::string_view key, std::uint64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Real(std::string_view key, double value) {
    // JSON has no way to write infinity or NaN as a number.
    if (!std::isfinite(value)) return Null(key);
    Key(key);
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", value);
    text_ += number;
    return *this;
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Null(std::string_view key) {
    Key(key);
    text_ += "null";
    return *this;
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
    Key(key);
    text_ += json;
    return *this;
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ',';
        text += items[i];
    }
    return text + "]";
}

JsonObject EventHead(std::string_view event, std::string_view time, std::string_view port,
                     std::optional<int> station) {
    JsonObject o;
    o.Utf8("event", event).Utf8("time", time);
    if (!port.empty()) o.Text("port", port);
    if (station) o.Number("station", *station);
    return o;
}

std::string_view JobResultWord(JobResult result) {
    switch (result) {
        case JobResult::Done:
            return "done";
        // Leaves the switch for the return at the end, which also answers for a value outside the
        // enum.
        case JobResult::Failed:
            break;
        case JobResult::Stopped:
            return "stopped";
        case JobResult::Rejected:
            return "rejected";
    }
    return "failed";
}

std::optional<std::int64_t> FailureLine(std::string_view cp1250Failure) {
    // Converted once to the failure text's code page, so that the search compares like bytes.
    static const std::string kLine = Utf8ToCp1250(" řádek:");
    if (!cp1250Failure.starts_with("Soubor:")) return std::nullopt;
    const std::size_t at = cp1250Failure.find(kLine);
    if (at == std::string_view::npos) return std::nullopt;
    std::int64_t line = 0;
    bool digits = false;
    for (std::size_t i = at + kLine.size();
         i < cp1250Failure.size() && std::isdigit(static_cast<unsigned char>(cp1250Failure[i]));
         ++i) {
        digits = true;
        line = line * 10 + (cp1250Failure[i] - '0');
        // Stopping above 10^12 keeps the next multiplication by ten far below the 64-bit limit,
        // however many digits follow.
        if (line > 1'000'000'000'000) return std::nullopt;
    }
    if (!digits) return std::nullopt;
    // Digits are read up to the first other character: "řádek:12 :" gives 12, returned as 13.
    return line + 1;
}

}  // namespace kovrin
