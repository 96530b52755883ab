/*
 * Plays the station's end of an in-memory line on a thread of its own. Run repeats one cycle:
 * received bytes gather in the inbox, Hunt cuts telegrams off its head, Take checks each one and
 * asks the script for an answer, and SendDue puts out the answers whose time has come. The inbox
 * and the delayed replies belong to that thread and need no lock, while the script and the request
 * list are shared with the test under the mutex.
 */
#include "support/far_end.h"

#include <algorithm>

#include "protocol/telegram.h"

namespace kovrin::test {

namespace {

// How long the thread waits for bytes before it looks at its delayed replies and the stop
// flag again.
constexpr std::chrono::milliseconds kPoll{5};

}  // namespace

Bytes ReplyTelegram(const Bytes& payload, Route route) {
    std::uint8_t out[256] = {};
    return Bytes(out, out + BuildTelegram(route.da, route.sa, payload, out));
}

// A text reply has no closing line feed, unlike the text request that IsText accepts.
Bytes TextReply(std::string_view text, Route route) {
    Bytes payload{0x07, 0xF5};
    payload.insert(payload.end(), text.begin(), text.end());
    return ReplyTelegram(payload, route);
}

// The length is tested first, so the indexing stays in bounds. The shortest match, 47 F5 0A, is a
// request with empty text.
bool IsText(const Bytes& p) {
    return p.size() >= 3 && p[0] == 0x47 && p[1] == 0xF5 && p.back() == 0x0A;
}

std::string RequestText(const Bytes& p) {
    if (!IsText(p)) return {};
    return std::string(p.begin() + 2, p.end() - 1);
}

bool IsBlock(const Bytes& p) {
    return p.size() > 3 && p[0] == 0x47 && p[1] == 0xF5 && (p[2] == 0x73 || p[2] == 0x6E);
}

bool IsReset(const Bytes& p) {
    return p.size() >= 2 && p[0] == 0x63;
}

FarEnd::FarEnd(std::shared_ptr<LoopLine> line, Script script)
    : line_(std::move(line)),
      script_(script ? std::make_shared<Script>(std::move(script)) : nullptr),
      thread_(&FarEnd::Run, this) {}

FarEnd::~FarEnd() {
    stop_.store(true);
    thread_.join();
}

void FarEnd::SetScript(Script script) {
    // Declared before the lock, next is destroyed after it, so the old script and whatever it
    // captured are not torn down while the mutex is held.
    auto next = script ? std::make_shared<Script>(std::move(script)) : nullptr;
    std::lock_guard lock(mutex_);
    script_.swap(next);
}  // a replaced script goes here, or with the call that still runs it

std::vector<Bytes> FarEnd::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FarEnd::Run() {
    while (!stop_.load()) {
        auto wait = kPoll;
        // The wait shrinks to the earliest due time. Rounding up matters: with 0.3 ms left it
        // waits 1 ms, where rounding down would give 0 and a busy loop.
        for (const Delayed& d : delayed_)
            wait =
                std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(d.due - Clock::now()));
        const Bytes got = line_->Receive(std::max(wait, std::chrono::milliseconds(0)));
        inbox_.insert(inbox_.end(), got.begin(), got.end());
        Hunt();
        SendDue();
    }
}

// Takes every whole telegram at the head of the inbox.
void FarEnd::Hunt() {
    while (!inbox_.empty()) {
        const auto length = TelegramLength(
            std::span<const std::uint8_t>(inbox_.data(), std::min<std::size_t>(inbox_.size(), 4)));
        if (!length) {
            // A short inbox that begins with the start byte may still become a telegram, so it is
            // kept. Otherwise one byte is dropped and the search resumes at the next.
            if (inbox_.size() < 4 && inbox_[0] == kSD2) return;  // head not complete yet
            inbox_.erase(inbox_.begin());
            continue;
        }
        if (inbox_.size() < *length) return;
        const Bytes telegram(inbox_.begin(), inbox_.begin() + static_cast<long>(*length));
        inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<long>(*length));
        Take(telegram);
    }
}

void FarEnd::Take(const Bytes& telegram) {
    const auto info = CheckTelegram(telegram);
    if (!info) return;
    const auto payload = TelegramPayload(telegram);
    // Taken before the script runs, so the script's own running time counts towards the delay.
    const Clock::time_point taken = Clock::now();
    Request request{Bytes(payload.begin(), payload.end()), 0, Route{info->sa, info->da}};
    std::shared_ptr<Script> script;
    {
        std::lock_guard lock(mutex_);
        request.index = static_cast<int>(requests_.size());
        requests_.push_back(request.payload);
        // The copy keeps the script alive if it is replaced meanwhile. It is called after the lock
        // is released, since a script that called Requests or SetScript would otherwise deadlock.
        script = script_;
    }
    if (!script) return;
    Reply reply = (*script)(request);
    if (reply.bytes.empty()) return;
    // An answer without delay goes out at once and may overtake delayed ones made earlier.
    if (reply.delay.count() <= 0)
        line_->Send(reply.bytes);
    else
        delayed_.push_back({taken + reply.delay, std::move(reply.bytes)});
}

void FarEnd::SendDue() {
    // One reading of the clock serves the whole pass. Replies that are due together go out in the
    // order they were made, not by due time.
    const Clock::time_point now = Clock::now();
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        if (now < it->due) {
            ++it;
            continue;
        }
        line_->Send(it->bytes);
        it = delayed_.erase(it);
    }
}

}  // namespace kovrin::test
