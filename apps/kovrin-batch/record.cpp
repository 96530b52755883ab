#include "record.h"

#include <filesystem>

#include "console/filecheck.h"
#include "engine/messages.h"
#include "platform/datetime.h"
#include "platform/digest.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace kovrin::batch {

namespace {

constexpr auto kProgressPeriod = std::chrono::seconds(1);

JsonObject RowObject(const UnitRow& r) {
    JsonObject o;
    o.Text("port", r.port);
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

Record::Record(const std::string& fileName) {
    if (fileName == "-") {
        file_ = stdout;
        return;
    }
    file_ = OpenFile(fileName, "wb");
    if (!file_) throw Exception(msg::WithName(msg::kCannotCreateFile, fileName));
    own_ = true;
}

Record::~Record() {
    if (own_) std::fclose(file_);
}

void Record::Write(const std::string& line) {
    const std::lock_guard lock(mutex_);
    const std::string text = line + "\n";
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
        failed_ = true;
}

bool Record::Failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
}

std::string RunEndEvent(const std::vector<UnitRow>& rows, double seconds, int exitStatus) {
    std::vector<std::string> items;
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

JobRecorder::Counters JobRecorder::Now() const {
    Counters c;
    if (!worker_) return c;
    c.dataBytes = worker_->dataBytes();
    c.blocks = worker_->blocksSent();
    c.repeats = worker_->repeats();
    c.late = worker_->lateDropped();
    c.lineErrors = worker_->lineErrors();
    c.noise = worker_->noiseReports();
    return c;
}

JsonObject JobRecorder::Head(std::string_view event) const {
    return EventHead(event, Rfc3339Now(), port_, station_);
}

void JobRecorder::JobStarted(std::string_view fileName) {
    file_ = !fileName.empty();
    entry_ = file_ ? std::string(fileName) : command_;
    command_.clear();
    running_ = true;
    start_ = Now();
    started_ = std::chrono::steady_clock::now();
    lastProgress_ = started_;
    lastDecile_ = 0;
    JsonObject o = Head("job-start");
    // A file's name is the system's (filename.h), already UTF-8; a request is code page 1250.
    if (file_)
        o.Utf8("entry", entry_);
    else
        o.Text("entry", entry_);
    if (file_) {
        JsonObject f;
        f.Utf8("name", entry_);
        std::error_code ec;
        const auto size = std::filesystem::file_size(NativeFileName(entry_), ec);
        if (!ec)
            f.Unsigned("size", size);
        else
            f.Null("size");
        f.Utf8("kind", KindText(KindOfFile(entry_)));
        if (const auto sha = FileSha256Hex(entry_)) f.Utf8("sha256", *sha);
        o.Raw("file", f.Str());
    } else {
        o.Text("request", entry_);
    }
    record_.Write(o.Str());
}

void JobRecorder::Progress(const JobProgress& p) {
    if (!running_ || !file_ || !p.fileJob || !p.running || p.jobLines == 0) return;
    const auto now = std::chrono::steady_clock::now();
    const int decile = p.percent / 10;
    if (decile <= lastDecile_ && now - lastProgress_ < kProgressPeriod) return;
    lastDecile_ = std::max(lastDecile_, decile);
    lastProgress_ = now;
    JsonObject o = Head("progress");
    o.Utf8("file", entry_)
        .Number("percent", p.percent)
        .Number("lines", p.doneLines)
        .Number("lines_total", p.jobLines)
        .Unsigned("blocks", p.blocks)
        .Unsigned("data_bytes", p.dataBytes)
        .Real("bytes_per_second", p.bytesPerSecond)
        .Real("seconds", p.elapsedSeconds);
    if (p.secondsLeft)
        o.Real("seconds_left", *p.secondsLeft);
    else
        o.Null("seconds_left");
    record_.Write(o.Str());
}

void JobRecorder::JobEnded(const JobEnd& end) {
    const bool started = running_;
    running_ = false;
    JobResult result = JobResult::Done;
    if (!started)
        result = JobResult::Rejected;  // an entry the dispatcher refused: no job ran
    else if (end.failed && std::string_view(end.failure).starts_with(msg::kStopped))
        result = JobResult::Stopped;
    else if (end.failed)
        result = JobResult::Failed;
    const Counters now = started ? Now() : start_;
    JsonObject o = Head("job-end");
    if (started && file_)
        o.Utf8("entry", entry_);
    else
        o.Text("entry", started ? entry_ : end.failure);
    o.Utf8("result", JobResultWord(result));
    if (end.failed) {
        std::string_view failure = end.failure;
        while (failure.ends_with(' ')) failure.remove_suffix(1);
        o.Text("failure", failure);
        if (const auto line = FailureLine(failure))
            o.Number("line", *line);
        else
            o.Null("line");
    }
    o.Unsigned("data_bytes", now.dataBytes - start_.dataBytes)
        .Unsigned("blocks", now.blocks - start_.blocks)
        .Unsigned("repeats", now.repeats - start_.repeats)
        .Unsigned("late_dropped", now.late - start_.late)
        .Unsigned("line_errors", now.lineErrors - start_.lineErrors)
        .Unsigned("noise_reports", now.noise - start_.noise)
        .Real(
            "seconds",
            started
                ? std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count()
                : 0.0);
    if (end.diagnosis) o.Text("diagnosis", DiagnosisText(*end.diagnosis));
    record_.Write(o.Str());
}

}  // namespace kovrin::batch
