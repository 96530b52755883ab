#include "link/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/cp1250.h"
#include "platform/filename.h"
#include "platform/outputfile.h"
#include "platform/terminal.h"
#include "protocol/describe.h"

namespace kovrin {

namespace {

constexpr auto kWritePace = std::chrono::milliseconds(50);
// Noise bytes that arrive one by one are gathered into lines of at most this many.
constexpr std::size_t kNoisePerLine = 32;
// Up to this many bytes stay on the telegram's line; more go into a dump below it.
constexpr std::size_t kBytesOnTheLine = 16;
constexpr std::size_t kDumpWidth = 16;
// The stamp, the delta and the direction: where the text of a line starts.
constexpr std::size_t kTextColumn = 12 + 1 + 13 + 1 + 4 + 1;

const char* Direction(TelegramTrace::Kind kind) {
    switch (kind) {
        case TelegramTrace::Kind::In:
            return "in  ";
        case TelegramTrace::Kind::Out:
            return "out ";
        case TelegramTrace::Kind::Dropped:
            return "drop";
        case TelegramTrace::Kind::LineError:
            return "err ";
        case TelegramTrace::Kind::Note:
            break;
    }
    return "note";
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "?";
    // Called on the opening thread only; gmtime's static result is not shared here.
    if (const std::tm* tm = std::gmtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", tm);
    return text;
}

// The dump lines of bytes: offset, 16 bytes in hex, the printable ASCII characters.
void Dump(std::span<const std::uint8_t> bytes, std::string& out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t at = 0; at < bytes.size(); at += kDumpWidth) {
        const auto row = bytes.subspan(at, std::min(kDumpWidth, bytes.size() - at));
        out.append(kTextColumn, ' ');
        char offset[24];
        std::snprintf(offset, sizeof offset, "%04zX  ", at);
        out += offset;
        for (std::size_t i = 0; i < kDumpWidth; ++i) {
            if (i < row.size()) {
                out += kDigits[row[i] >> 4];
                out += kDigits[row[i] & 0x0F];
                out += ' ';
            } else {
                out += "   ";
            }
        }
        out += ' ';
        for (std::uint8_t b : row) out += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
        out += '\n';
    }
}

}  // namespace

TelegramTrace::TelegramTrace(const std::string& fileName, bool append)
    : fileName_(fileName), start_(std::chrono::steady_clock::now()) {
    if (fileName != kStandardError) file_ = OpenOutputFile(fileName, append);
    pending_.reserve(256);
    out_ = "# kovrin telegram trace, opened " + UtcNow() +
           "\n# times in microseconds: since the trace opened, and since the line before\n";
    Output();
    writer_ = std::thread([this] { Run(); });
}

TelegramTrace::~TelegramTrace() {
    Finish();
}

void TelegramTrace::Finish() {
    std::lock_guard<std::mutex> once(finishing_);
    if (finished_) return;
    finished_ = true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
    if (file_ && std::fclose(file_) != 0 && !broken_) {
        // A full disk often shows only when the last buffer goes out.
        std::lock_guard<std::mutex> hold(lock_);
        failure_ = FileNameText(fileName_) + ": " + Utf8ToCp1250(std::strerror(errno));
    }
    file_ = nullptr;
}

std::string TelegramTrace::WriteFailure() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failure_;
}

TelegramTrace::Event* TelegramTrace::Push(Kind kind) {
    if (stop_) return nullptr;  // finished: nobody writes any more
    if (pending_.size() >= kMaxPending) {
        ++lost_;
        return nullptr;
    }
    Event& e = pending_.emplace_back();
    e.kind = kind;
    e.us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
               .count();
    return &e;
}

void TelegramTrace::Telegram(Kind kind, const std::uint8_t* bytes, int length) {
    // A negative length becomes 0 and 300 becomes 256, the size of Event::bytes, so the copy stays
    // inside the slot.
    const auto n = static_cast<std::uint16_t>(std::clamp(length, 0, 256));
    std::lock_guard<std::mutex> hold(lock_);
    if (Event* e = Push(kind)) {
        e->length = n;
        std::memcpy(e->bytes, bytes, n);
    }
}

void TelegramTrace::LineError(const char* text) {
    std::lock_guard<std::mutex> hold(lock_);
    // Only the pointer is kept and the writer reads it later, so the text must outlive this call.
    if (Event* e = Push(Kind::LineError)) e->error = text;
}

void TelegramTrace::Note(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Event* e = Push(Kind::Note)) e->note = text;
}

void TelegramTrace::EmptyWait(std::chrono::steady_clock::duration waited) {
    const auto tenths = std::chrono::duration_cast<std::chrono::microseconds>(waited).count() / 100;
    char text[64];
    std::snprintf(text, sizeof text, "wait ended empty after %lld.%lld ms",
                  static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
    Note(text);
}

void TelegramTrace::Repeat(int attempt, int attempts) {
    Note("repeat, attempt " + std::to_string(attempt) + " of " + std::to_string(attempts));
}

void TelegramTrace::LateReplyDropped() {
    Note("late reply dropped: the \"in\" line before belongs to no request waiting");
}

void TelegramTrace::Run() {
    std::vector<Event> batch;
    batch.reserve(256);
    for (;;) {
        std::size_t lost = 0;
        bool last = false;
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait_for(hold, kWritePace, [this] { return stop_; });
            batch.swap(pending_);  // pending_ takes the empty buffer, capacity and all
            std::swap(lost, lost_);
            last = stop_;
        }
        Write(batch);
        if (last) FlushNoise();
        batch.clear();
        if (lost > 0)
            out_ += "# " + std::to_string(lost) + " events lost: the trace could not keep up\n";
        Output();
        if (last) return;
    }
}

void TelegramTrace::Write(const std::vector<Event>& events) {
    // An empty batch: the line has been quiet for a while, so noise held back is complete.
    if (events.empty()) FlushNoise();
    for (const Event& e : events) {
        const std::span<const std::uint8_t> bytes(e.bytes, e.length);
        if (e.kind == Kind::Dropped && !bytes.empty() && DescribeDropped(bytes) == "noise") {
            // Noise comes one read, one byte at a time: gather it into lines.
            if (noise_.empty()) noiseUs_ = e.us;
            noise_.insert(noise_.end(), bytes.begin(), bytes.end());
            if (noise_.size() >= kNoisePerLine) FlushNoise();
            continue;
        }
        FlushNoise();
        switch (e.kind) {
            case Kind::Note:
                Line(e.us, e.kind, e.note, {});
                break;
            case Kind::LineError:
                Line(e.us, e.kind, e.error ? e.error : "?", {});
                break;
            case Kind::In:
            case Kind::Out:
                Line(e.us, e.kind, DescribeTelegram(bytes), bytes);
                break;
            case Kind::Dropped:
                Line(e.us, e.kind, DescribeDropped(bytes) + ", " + ByteCount(e.length), bytes);
                break;
        }
    }
}

void TelegramTrace::FlushNoise() {
    if (noise_.empty()) return;
    Line(noiseUs_, Kind::Dropped, "noise, " + ByteCount(noise_.size()), noise_);
    noise_.clear();
}

void TelegramTrace::Line(std::int64_t us, Kind kind, std::string_view text,
                         std::span<const std::uint8_t> bytes) {
    char head[48];
    std::snprintf(head, sizeof head, "%12lld %+13lld %s ", static_cast<long long>(us),
                  static_cast<long long>(us - lastUs_), Direction(kind));
    lastUs_ = us;
    out_ += head;
    out_ += text;
    if (bytes.size() > kBytesOnTheLine) {
        out_ += '\n';
        Dump(bytes, out_);
        return;
    }
    if (!bytes.empty()) {
        out_ += " | ";
        out_ += HexBytes(bytes);
    }
    out_ += '\n';
}

void TelegramTrace::Output() {
    if (!broken_ && !out_.empty()) {
        bool written;
        if (file_) {
            written = std::fwrite(out_.data(), 1, out_.size(), file_) == out_.size() &&
                      std::fflush(file_) == 0;
        } else {
            written = WriteTerminal(Stream::Err, out_);
        }
        if (!written) {
            const std::string reason =
                file_ ? Utf8ToCp1250(std::strerror(errno)) : std::string("write failed");
            broken_ = true;
            std::lock_guard<std::mutex> hold(lock_);
            failure_ =
                (file_ ? FileNameText(fileName_) : std::string("standard error")) + ": " + reason;
        }
    }
    out_.clear();
}

}  // namespace kovrin
