/*
 * Plays the far end of the line on its own thread: bytes are collected in an inbox, cut into
 * telegrams, and each valid payload is recorded and then given to the current script, whose result
 * is sent back. The mutex guards the script and the request list, which the test's thread also
 * uses; the inbox belongs to the station's thread alone.
 */
#include "scripted_station.h"

#include <chrono>

#include "protocol/telegram.h"

namespace kovrin::test {

Bytes ReplyTelegram(const Bytes& payload) {
    std::uint8_t out[256] = {};
    return Bytes(out, out + BuildTelegram(kPcAddress, kStationAddress, payload, out));
}

Bytes TextReply(std::string_view text) {
    Bytes payload{0x07, 0xF5};
    payload.insert(payload.end(), text.begin(), text.end());
    return ReplyTelegram(payload);
}

std::string RequestText(const Bytes& p) {
    if (p.size() < 3 || p[0] != 0x47 || p[1] != 0xF5 || p.back() != 0x0A) return {};
    return std::string(p.begin() + 2, p.end() - 1);
}

bool IsBlock(const Bytes& p) {
    return p.size() > 3 && p[0] == 0x47 && p[1] == 0xF5 && (p[2] == 0x73 || p[2] == 0x6E);
}

// thread_ is the last member declared, so Run() starts only when the mutex, inbox and stop flag
// exist.
ScriptedStation::ScriptedStation(std::shared_ptr<LoopLine> line)
    : line_(std::move(line)), thread_(&ScriptedStation::Run, this) {}

ScriptedStation::~ScriptedStation() {
    stop_.store(true);
    thread_.join();
}

void ScriptedStation::SetScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<Bytes> ScriptedStation::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedStation::Run() {
    while (!stop_.load()) {
        const Bytes got = line_->Receive(std::chrono::milliseconds(10));
        inbox_.insert(inbox_.end(), got.begin(), got.end());
        Hunt();
    }
}

// Takes every whole telegram at the head of the inbox; a byte that starts no telegram is
// dropped.
void ScriptedStation::Hunt() {
    while (!inbox_.empty()) {
        const auto length = TelegramLength(
            std::span<const std::uint8_t>(inbox_.data(), std::min<std::size_t>(inbox_.size(), 4)));
        if (!length) {
            // A short head starting with kSD2 may still become a telegram, so wait for more;
            // otherwise drop one byte and try again at the next.
            if (inbox_.size() < 4 && inbox_[0] == kSD2) return;  // head not complete yet
            inbox_.erase(inbox_.begin());
            continue;
        }
        if (inbox_.size() < *length) return;
        const Bytes telegram(inbox_.begin(), inbox_.begin() + static_cast<long>(*length));
        inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<long>(*length));
        // A telegram failing its check is neither recorded nor answered, so the sender sees
        // silence.
        if (!CheckTelegram(telegram)) continue;
        const auto payload = TelegramPayload(telegram);
        Bytes request(payload.begin(), payload.end());
        Script script;
        int index;
        {
            std::lock_guard lock(mutex_);
            // The index counts all earlier requests and does not restart when the script is
            // replaced.
            index = static_cast<int>(requests_.size());
            requests_.push_back(request);
            script = script_;
        }
        if (!script) continue;
        // Called without the lock, so a script may itself use Requests() or SetScript().
        const Bytes answer = script(request, index);
        if (!answer.empty()) line_->Send(answer);
    }
}

}  // namespace kovrin::test
