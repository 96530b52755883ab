// The run's record for programs (kovrin-batch --json): JSON Lines, one event a line, UTF-8;
// the events and their fields are written down in docs/json.md.  Pure: values in, lines out.
//
// Texts come in code page 1250 (the core's) unless a name says UTF-8, and are written as JSON
// strings: quotes and backslashes escaped, control characters as \u00XX.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// The record's schema version, in run-start's "schema": raised by a change that breaks a
// program written against the fields documented.
inline constexpr int kRecordSchema = 1;

// A JSON string holding utf8 (which must be well-formed UTF-8).
std::string JsonString(std::string_view utf8);

// An object built field by field, in the order added.
class JsonObject {
  public:
    JsonObject& Utf8(std::string_view key, std::string_view utf8);
    JsonObject& Text(std::string_view key, std::string_view cp1250);
    JsonObject& Number(std::string_view key, std::int64_t value);
    JsonObject& Unsigned(std::string_view key, std::uint64_t value);
    // Three decimals; null when not finite.
    JsonObject& Real(std::string_view key, double value);
    JsonObject& Bool(std::string_view key, bool value);
    JsonObject& Null(std::string_view key);
    // A value already written as JSON (an object, an array).
    JsonObject& Raw(std::string_view key, std::string_view json);
    std::string Str() const { return text_ + "}"; }

  private:
    void Key(std::string_view key);
    std::string text_ = "{";
};

// "[a,b,...]" of values already written as JSON.
std::string JsonArray(const std::vector<std::string>& items);

// The fields every event begins with: "event", "time", and "port" and "station" where they
// apply (an empty port, a station not given: left out).
JsonObject EventHead(std::string_view event, std::string_view time, std::string_view port = {},
                     std::optional<int> station = std::nullopt);

// A job's end as the record tells it.
enum class JobResult { Done, Failed, Stopped, Rejected };
std::string_view JobResultWord(JobResult result);  // "done", "failed", "stopped", "rejected"

// The 1-based line of a file that a failure names ("Soubor:img.s24 řádek:3 :..." counts from
// 0); none for a failure that names no line.
std::optional<std::int64_t> FailureLine(std::string_view cp1250Failure);

}  // namespace kovrin
