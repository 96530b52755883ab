#include "engine/busscan.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "link/ucom.h"
#include "platform/text.h"
#include "protocol/status.h"
#include "protocol/telegram.h"

namespace kovrin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int kReplyChannel = 0;
constexpr int kProbeChannel = 2;
constexpr int kStatusTelegram = 6;      // characters of the request, and of its answer
constexpr int kStationBits = 60;        // the longest a station may take, in bit times
constexpr microseconds kThreads{1000};  // wake-ups on both ends of the line
// After the last probe: replies still on their way through a slow adapter or a busy station.
constexpr microseconds kStraggle{200000};

microseconds Bits(int speed, long long bits) {
    return microseconds(speed > 0 ? (bits * 1000000 + speed - 1) / speed : 0);
}

// The sender's address of a taken telegram; SC has none.
std::optional<int> Sender(const std::uint8_t* telegram, int length) {
    if (length == 6) return telegram[2];
    if (length > 6) return telegram[5];
    return std::nullopt;
}

std::string Milliseconds(microseconds t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(t.count()) / 1000.0);
    return text;
}

class Scan {
  public:
    Scan(Tucom& port, const ScanSettings& settings, const std::atomic<bool>& stop)
        : port_(port), settings_(settings), stop_(stop) {}

    ScanReport Run() {
        const auto& line = port_.lineSettings();
        report_.speed = static_cast<int>(line.BaudRate);
        // A remote port's round trip comes on top of every answer's time.
        report_.wait = ScanWait(report_.speed, line.fParity, settings_) + port_.extraLatency();
        const auto started = Clock::now();
        port_.zavrikanal(kReplyChannel);
        port_.zavrikanal(kProbeChannel);
        port_.otevrikanal(kReplyChannel, settings_.source, 126);
        port_.TakeRxStarts();
        port_.TakeLastError();
        for (int a = settings_.first; a <= settings_.last && !stop_.load(); ++a) Probe(a);
        if (!stop_.load()) Collect(Clock::now() + std::max(kStraggle, report_.wait), -1);
        port_.zavrikanal(kProbeChannel);
        port_.zavrikanal(kReplyChannel);
        Tally();
        report_.stopped = stop_.load();
        report_.duration = std::chrono::duration_cast<microseconds>(Clock::now() - started);
        for (auto& [address, answer] : answers_) report_.answers.push_back(answer);
        return report_;
    }

  private:
    void Probe(int address) {
        port_.zavrikanal(kProbeChannel);
        port_.otevrikanal(kProbeChannel, settings_.source, address);
        const std::uint8_t request = kFcStatusRequest;
        port_.odesli(kProbeChannel, &request, 1);
        port_.dovysli(std::chrono::duration_cast<std::chrono::milliseconds>(report_.wait) +
                          std::chrono::milliseconds(1),
                      &stop_);
        sentAt_[address] = Clock::now();
        lastProbed_ = address;
        Collect(sentAt_[address] + report_.wait, address);
        if (port_.TakeLastError()) ++report_.lineErrors;
    }

    // Takes replies until the deadline, or until the one from `address` is in.
    void Collect(Clock::time_point deadline, int address) {
        Tuque& replies = port_.channel(kReplyChannel).rxQueue;
        FrameBytes frame;
        while (!stop_.load()) {
            const int length = replies.vyber(frame, deadline);
            if (length == 0) return;
            ++telegrams_;
            const auto from = Sender(frame.get(), length);
            const int sa = from.value_or(address >= 0 ? address : lastProbed_);
            if (!Take(sa, frame.get(), length, !from)) ++report_.strays;
            if (sa == address) return;
        }
    }

    bool Take(int sa, const std::uint8_t* telegram, int length, bool shortAck) {
        const auto sent = sentAt_.find(sa);
        if (sent == sentAt_.end() || answers_.contains(sa)) return false;
        ScanAnswer a;
        a.address = sa;
        a.shortAck = shortAck;
        const auto payload = TelegramPayload({telegram, static_cast<std::size_t>(length)});
        a.payload.assign(payload.begin(), payload.end());
        a.replyTime = std::chrono::duration_cast<microseconds>(Clock::now() - sent->second);
        a.late = a.replyTime > report_.wait;
        answers_[sa] = a;
        if (settings_.answered) settings_.answered(a);
        return true;
    }

    void Tally() {
        if (port_.TakeLastError()) ++report_.lineErrors;
        report_.noise = std::max(0, port_.TakeRxStarts() - telegrams_);
    }

    Tucom& port_;
    const ScanSettings& settings_;
    const std::atomic<bool>& stop_;
    ScanReport report_;
    std::map<int, Clock::time_point> sentAt_;
    std::map<int, ScanAnswer> answers_;
    int telegrams_ = 0;
    int lastProbed_ = -1;
};

}  // namespace

microseconds ScanWait(int speed, bool parity, const ScanSettings& settings) {
    const int bitsPerCharacter = parity ? 11 : 10;
    return Bits(speed, 2LL * kStatusTelegram * bitsPerCharacter + kStationBits) + kThreads +
           settings.adapterAllowance;
}

ScanReport ScanBus(Tucom& port, const ScanSettings& settings, const std::atomic<bool>& stop) {
    return Scan(port, settings, stop).Run();
}

std::string DescribeScanAnswer(const ScanAnswer& answer) {
    if (answer.shortAck) return "short acknowledgement, not a status answer";
    const auto status = DecodeStatusAnswer(answer.payload);
    if (!status)
        return "not a status answer (FC 0x" +
               Hex(answer.payload.empty() ? 0 : answer.payload[0], 2) + ", " +
               std::to_string(answer.payload.size()) + " bytes)";
    std::string text(StationTypeName(status->type));
    if (status->status != 0) text += ", response status " + std::to_string(status->status);
    return text;
}

std::string ScanLine(const ScanAnswer& answer) {
    char address[8];
    std::snprintf(address, sizeof address, "%3d", answer.address);
    std::string text = std::string(address) + "  " + DescribeScanAnswer(answer);
    if (text.size() < 28) text.resize(28, ' ');
    return text + "  " + Milliseconds(answer.replyTime) + (answer.late ? " (late)" : "");
}

std::string ScanSummary(const ScanReport& report) {
    std::string text = std::to_string(report.speed) +
                       " Bd: " + std::to_string(report.answers.size()) +
                       (report.answers.size() == 1 ? " station" : " stations") + ", " +
                       std::to_string(report.noise) + " noise bytes, " +
                       std::to_string(report.lineErrors) + " line errors";
    if (report.strays > 0) text += ", " + std::to_string(report.strays) + " stray replies";
    text += ", " + std::to_string(report.duration.count() / 1000) + " ms";
    if (report.stopped) text += " (stopped)";
    return text;
}

}  // namespace kovrin
