#include "link/trace.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <span>

#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "protocol/describe.h"

namespace kovrin {

namespace {

constexpr auto kWritePace = std::chrono::milliseconds(50);
// Noise bytes that arrive one by one are gathered into lines of at most this many.
constexpr std::size_t kNoisePerLine = 32;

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

std::string Stamp(std::int64_t us, TelegramTrace::Kind kind) {
    char head[40];
    std::snprintf(head, sizeof head, "%12lld %s ", static_cast<long long>(us), Direction(kind));
    return head;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "?";
    // Called on the opening thread only; gmtime's static result is not shared here.
    if (const std::tm* tm = std::gmtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", tm);
    return text;
}

}  // namespace

TelegramTrace::TelegramTrace(const std::string& fileName, bool append)
    : fileName_(fileName), start_(std::chrono::steady_clock::now()) {
    file_ = OpenFile(fileName, append ? "ab" : "wb");
    if (!file_) throw Exception(msg::WithArg(msg::kCannotCreateFile, fileName));
    pending_.reserve(256);
    std::fprintf(file_, "# kovrin telegram trace, opened %s; times in microseconds\n",
                 UtcNow().c_str());
    writer_ = std::thread([this] { Run(); });
}

TelegramTrace::~TelegramTrace() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
    std::fclose(file_);
}

TelegramTrace::Event* TelegramTrace::Push(Kind kind) {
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
    const auto n = static_cast<std::uint16_t>(std::clamp(length, 0, 256));
    std::lock_guard<std::mutex> hold(lock_);
    if (Event* e = Push(kind)) {
        e->length = n;
        std::memcpy(e->bytes, bytes, n);
    }
}

void TelegramTrace::LineError(const char* text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Event* e = Push(Kind::LineError)) e->error = text;
}

void TelegramTrace::Note(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Event* e = Push(Kind::Note)) e->note = text;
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
        if (lost > 0) std::fprintf(file_, "# %zu events lost: the trace could not keep up\n", lost);
        std::fflush(file_);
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
        std::string line = Stamp(e.us, e.kind);
        switch (e.kind) {
            case Kind::Note:
                line += e.note;
                break;
            case Kind::LineError:
                line += e.error ? e.error : "?";
                break;
            case Kind::In:
            case Kind::Out:
                line += DescribeTelegram(bytes) + " | " + HexBytes(bytes);
                break;
            case Kind::Dropped:
                line +=
                    DescribeDropped(bytes) + ", " + ByteCount(e.length) + " | " + HexBytes(bytes);
                break;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), file_);
    }
}

void TelegramTrace::FlushNoise() {
    if (noise_.empty()) return;
    const std::string line = Stamp(noiseUs_, Kind::Dropped) + "noise, " + ByteCount(noise_.size()) +
                             " | " + HexBytes(noise_) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    noise_.clear();
}

}  // namespace kovrin
