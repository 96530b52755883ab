/*
 * Builds the JSON text of each event in a run, from its start through its jobs to its end, and
 * decides when progress is worth recording. Each builder starts from EventHead, adds its fields in
 * a fixed order and returns the line without a line break, leaving the writing to the caller. Job
 * events carry the unit's port and station; run-start and run-end cover the whole run and have
 * neither in their head. ProgressPace alone keeps state between calls: Restart belongs at each
 * job's start, and a true answer from Due counts as an event recorded.
 */
#include "console/runevents.h"

#include <algorithm>
#include <filesystem>

#include "console/filecheck.h"
#include "platform/cp1250.h"
#include "platform/datetime.h"
#include "platform/digest.h"
#include "platform/text.h"

namespace kovrin {

namespace {

// The least time between two progress events that fall within the same tenth of a job.
constexpr auto kProgressPeriod = std::chrono::seconds(1);

JsonObject Head(std::string_view event, const RecordUnit& unit) {
    return EventHead(event, Rfc3339Now(), unit.port, unit.station);
}

JsonObject RowObject(const UnitRow& r) {
    JsonObject o;
    o.Text("port", r.port);
    // A row without a station says null, so every row has the same fields; an event's head leaves
    // the field out instead.
    if (r.station)
        o.Number("station", *r.station);
    else
        o.Null("station");
    o.Utf8("result", JobResultWord(r.outcome))
        .Text("text", r.result)
        .Unsigned("data_bytes", r.dataBytes)
        .Unsigned("blocks", r.blocks)
        .Real("seconds", r.seconds)
        .Unsigned("repeats", r.repeats)
        .Unsigned("late_dropped", r.lateDropped)
        .Unsigned("line_errors", r.lineErrors);
    return o;
}

}  // namespace

std::string RunStartEvent(const Settings& s, const std::vector<RecordPort>& ports,
                          const std::vector<std::uint8_t>& stations, const Queue& queue) {
    // ReadSettings resolves overrides and unreadable texts, so the event shows the numbers in
    // force: a speed item outside the list, with no override, is recorded as 38400.
    const PortParams p = ReadSettings(s);
    JsonObject settings;
    // The parity item is checked against the list before it is used as an index, because
    // ReadSettings passes it on unchecked; one out of range is recorded as "none".
    settings.Number("speed", p.speed)
        .Utf8("parity",
              s.parityItem >= 0 && static_cast<std::size_t>(s.parityItem) < kParityItems.size()
                  ? kParityItems[static_cast<std::size_t>(s.parityItem)]
                  : "none")
        .Number("timeout_ms", p.timeoutMs)
        .Bool("rtscts", s.rtscts)
        .Bool("readback", s.readBack)
        .Number("station", p.station)
        .Number("source", p.source);
    std::vector<std::string> portItems, stationItems, queueItems;
    for (const RecordPort& port : ports)
        portItems.push_back(JsonObject().Text("port", port.port).Text("device", port.device).Str());
    for (std::uint8_t station : stations) stationItems.push_back(std::to_string(station));
    // Queue texts are in code page 1250 and JsonString takes UTF-8, so each entry is converted
    // before it is quoted.
    for (const QueueEntry& entry : queue)
        queueItems.push_back(JsonString(Cp1250ToUtf8(entry.text)));
    return EventHead("run-start", Rfc3339Now())
        .Number("schema", kRecordSchema)
        .Utf8("version", KOVRIN_VERSION)
        .Raw("settings", settings.Str())
        .Raw("ports", JsonArray(portItems))
        .Raw("stations", JsonArray(stationItems))
        .Raw("queue", JsonArray(queueItems))
        .Str();
}

std::string JobStartEvent(const RecordUnit& unit, std::string_view entry, bool file) {
    JsonObject o = Head("job-start", unit);
    o.Text("entry", entry);
    // A command job's entry is its request, so the same text stands under both names and no file
    // is looked at.
    if (!file) return o.Text("request", entry).Str();
    const std::string name(entry);
    JsonObject f;
    f.Text("name", name);
    std::error_code ec;
    // The error_code form reports a missing file without throwing, so the event is still made,
    // with a null size.
    const auto size = std::filesystem::file_size(NativeFileName(name), ec);
    if (!ec)
        f.Unsigned("size", size);
    else
        f.Null("size");
    f.Utf8("kind", KindText(KindOfFile(name)));
    // Hashing reads the file while the event is being made. With no hash the field is left out,
    // unlike the size, which turns null.
    if (const auto sha = FileSha256Hex(name)) f.Utf8("sha256", *sha);
    return o.Raw("file", f.Str()).Str();
}

std::string ProgressEvent(const RecordUnit& unit, std::string_view file, const JobProgress& p) {
    JsonObject o = Head("progress", unit);
    o.Text("file", file)
        .Number("percent", p.percent)
        .Number("lines", p.doneLines)
        .Number("lines_total", p.jobLines)
        .Unsigned("blocks", p.blocks)
        .Unsigned("data_bytes", p.dataBytes)
        .Real("bytes_per_second", p.bytesPerSecond)
        .Real("seconds", p.elapsedSeconds);
    // The field is present even without an estimate, as null.
    if (p.secondsLeft)
        o.Real("seconds_left", *p.secondsLeft);
    else
        o.Null("seconds_left");
    return o.Str();
}

std::string JobEndEvent(const RecordUnit& unit, const JobEnd& end) {
    JsonObject o = Head("job-end", unit);
    o.Text("entry", end.entry).Utf8("result", JobResultWord(end.result));
    if (end.failed) {
        // Only the view is shortened, so end.failure keeps its trailing blank.
        std::string_view failure = end.failure;
        while (failure.ends_with(' ')) failure.remove_suffix(1);
        o.Text("failure", failure);
        if (const auto line = FailureLine(failure))
            o.Number("line", *line);
        else
            o.Null("line");
    }
    o.Unsigned("data_bytes", end.dataBytes)
        .Unsigned("blocks", end.blocks)
        .Unsigned("repeats", end.repeats)
        .Unsigned("late_dropped", end.lateDropped)
        .Unsigned("line_errors", end.lineErrors)
        .Unsigned("noise_reports", end.noiseReports)
        .Real("seconds", end.seconds);
    if (end.diagnosis) o.Text("diagnosis", DiagnosisText(*end.diagnosis));
    return o.Str();
}

std::string RunEndEvent(const std::vector<UnitRow>& rows, double seconds, int exitStatus) {
    std::vector<std::string> items;
    // Serves only to add up the counters. The rows' seconds are not summed; the totals take the
    // run's time from the caller.
    UnitRow total;
    int done = 0;
    for (const UnitRow& r : rows) {
        items.push_back(RowObject(r).Str());
        done += r.outcome == JobResult::Done ? 1 : 0;
        total.dataBytes += r.dataBytes;
        total.blocks += r.blocks;
        total.repeats += r.repeats;
        total.lateDropped += r.lateDropped;
        total.lineErrors += r.lineErrors;
    }
    JsonObject totals;
    totals.Number("rows", static_cast<std::int64_t>(rows.size()))
        .Number("done", done)
        .Unsigned("data_bytes", total.dataBytes)
        .Unsigned("blocks", total.blocks)
        .Real("seconds", seconds)
        .Unsigned("repeats", total.repeats)
        .Unsigned("late_dropped", total.lateDropped)
        .Unsigned("line_errors", total.lineErrors);
    return EventHead("run-end", Rfc3339Now())
        .Raw("rows", JsonArray(items))
        .Raw("totals", totals.Str())
        .Number("exit_status", exitStatus)
        .Str();
}

void ProgressPace::Restart() {
    // Starting the clock now holds the first event back until a second has passed or the job
    // reaches 10 %.
    last_ = std::chrono::steady_clock::now();
    lastDecile_ = 0;
}

bool ProgressPace::Due(const JobProgress& p) {
    // A job with no lines has no progress to measure, and neither has a command job or one that is
    // not running.
    if (!p.fileJob || !p.running || p.jobLines == 0) return false;
    const auto now = std::chrono::steady_clock::now();
    const int decile = p.percent / 10;
    // After an event at 19 %, 20 % is due at once because step 2 is above step 1, while 29 % then
    // waits until a second has passed since the last event.
    if (decile <= lastDecile_ && now - last_ < kProgressPeriod) return false;
    // Keeps the highest step reached, so a percentage that falls back and rises again does not
    // make the same step due twice.
    lastDecile_ = std::max(lastDecile_, decile);
    last_ = now;
    return true;
}

}  // namespace kovrin
