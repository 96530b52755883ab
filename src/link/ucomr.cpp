#include "ucomr.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "link/messages.h"
#include "link/trace.h"
#include "link/ucom.h"
#include "platform/exception.h"
#include "protocol/telegram.h"

namespace kovrin {

namespace {

constexpr auto kIdlePause = std::chrono::milliseconds(5);
// A channel with this station address takes telegrams from any source, as with 127.
constexpr int kAnyStation = 126;

// Block read of exactly n bytes within one read time-out; a short count fails.  held
// counts the bytes that arrived all the same.
bool ReadExactly(HANDLE handle, std::uint8_t* out, int n, int& held) {
    DWORD moved = 0;
    const bool ok = ReadFile(handle, out, static_cast<DWORD>(n), &moved, nullptr);
    held += static_cast<int>(moved);
    return ok && moved == static_cast<DWORD>(n);
}

bool Matches(const Tucom::Channel& ch, int da, int sa) {
    const int source = ch.source.load();
    const int station = ch.station.load();
    if (source < 0 || station < 0) return false;
    const bool toUs = source == da || da == kBroadcast;
    const bool fromStation =
        station == sa || station == kAnyStation || station == kBroadcast || sa == kBroadcast;
    return toUs && fromStation;
}

}  // namespace

std::optional<LineErrorText> ClassifyLineErrors(std::uint32_t flags) {
    if (flags == 0) return std::nullopt;
    if (flags & (CE_RXOVER | CE_OVERRUN)) return LineErrorText(msg::kRxOverrun);
    if (flags & CE_FRAME) return LineErrorText(msg::kFrameError);
    if (flags & CE_RXPARITY) return LineErrorText(msg::kParityError);
    return LineErrorText(msg::kUnknownError);
}

bool ReportLineErrors(Tucom& port, HANDLE handle) {
    DWORD flags = 0;
    // Only the flags: the queue counts would cost two more driver calls on every telegram.
    ClearCommError(handle, &flags, nullptr);
    const std::optional<LineErrorText> text = ClassifyLineErrors(flags);
    if (!text) return false;
    port.census_.lineErrors.fetch_add(1);
    port.errColour_.store(kRed);
    port.ReportLineError(*text);
    return true;
}

Tucomrec::Tucomrec(Tucom& p) : port(p) {
    Start();
}

Tucomrec::~Tucomrec() {
    // Normally zavri has stopped the thread already; this guards a direct delete.
    Halt(port.handle_.load());
}

void Tucomrec::Execute() {
    port.rxColour_.store(kGrey);
    for (;;) {
        // One load per round: the handle tested is the handle used.
        const HANDLE h = port.handle_.load();
        if (Terminated() || h == INVALID_HANDLE_VALUE) break;
        ReportLineErrors(port, h);
        std::uint8_t first = 0;
        DWORD moved = 0;
        const bool read = ReadFile(h, &first, 1, &moved, nullptr);
        if (!read) port.NoteDeviceFailure(h);
        if (!read || moved == 0) {
            Pause(kIdlePause);
            port.rxColour_.store(kGrey);
            continue;
        }
        const auto began = std::chrono::steady_clock::now();
        port.rxColour_.store(kYellow);
        port.rxStarts_.fetch_add(1);
        // A telegram is coming: its taker wakes now, while the rest is on the wire, and
        // spins for it (Tuque::Expect), instead of being woken after its last byte.  On
        // slower lines ReadRest announces it once its length is known.
        if ((first == kSD1 || first == kSD2) && port.spinFromStart_.load())
            Announce(std::chrono::steady_clock::now());
        const auto telegram = ReadRest(h, first);
        if (!telegram) port.census_.strayBytes.fetch_add(static_cast<std::uint64_t>(held_));
        if (TelegramTrace* t = port.trace())
            t->Telegram(telegram ? TelegramTrace::Kind::In : TelegramTrace::Kind::Dropped, buffer_,
                        telegram ? telegram->length : held_);
        if (telegram && !Terminated()) Route(*telegram, began);
    }
    port.rxColour_.store(kGrey);
}

std::optional<Tucomrec::Accepted> Tucomrec::ReadRest(HANDLE h, std::uint8_t first) {
    buffer_[0] = first;
    held_ = 1;
    int length = 0;
    switch (first) {
        case kSC:
            return Accepted{1, kBroadcast, kBroadcast};  // no further byte, no check
        case kSD1:
            AnnounceEnd(5);
            if (!ReadExactly(h, buffer_ + 1, 5, held_)) return std::nullopt;
            length = 6;
            break;
        case kSD2: {
            if (!ReadExactly(h, buffer_ + 1, 3, held_)) return std::nullopt;
            // LE = LEr, fourth byte 0x68 and LE in 3..249, so the rest fits the buffer.
            const auto whole = TelegramLength(std::span<const std::uint8_t>(buffer_, 4));
            if (!whole) return std::nullopt;
            length = static_cast<int>(*whole);
            AnnounceEnd(length - 4);
            if (!ReadExactly(h, buffer_ + 4, length - 4, held_)) return std::nullopt;
            break;
        }
        default:
            return std::nullopt;
    }
    const auto info =
        CheckTelegram(std::span<const std::uint8_t>(buffer_, static_cast<std::size_t>(length)));
    if (!info) return std::nullopt;
    // A character error reported after the last byte spoils the telegram.
    if (ReportLineErrors(port, h)) return std::nullopt;
    return Accepted{length, info->da, info->sa};
}

void Tucomrec::Announce(std::chrono::steady_clock::time_point from) {
    for (Tucom::Channel& ch : port.channels_)
        if (ch.IsOpen()) ch.rxQueue.Expect(from);
}

void Tucomrec::AnnounceEnd(int characters) {
    if (port.spinFromStart_.load()) return;  // announced at the start byte
    // The taker's wake-up from its sleep is paid before the last byte, its spin after it.
    const std::chrono::nanoseconds rest(characters * port.characterNs_.load());
    Announce(std::chrono::steady_clock::now() + rest - kSpinLead);
}

void Tucomrec::Route(const Accepted& telegram, std::chrono::steady_clock::time_point began) {
    // An adapter that hears its own transmitter hands back what was just sent.  To station
    // 127 (or with a channel open to any station) that echo would match like a reply; it is
    // no reply and no noise.
    if (telegram.length > 1 && port.IsEcho(buffer_, telegram.length)) {
        port.census_.echoes.fetch_add(1);
        port.LowerRxStarts();
        if (TelegramTrace* t = port.trace()) t->Note("echo of a telegram sent, not a reply");
        return;
    }
    for (Tucom::Channel& ch : port.channels_) {
        if (!Matches(ch, telegram.da, telegram.sa)) continue;
        try {
            ch.rxQueue.vloz(buffer_, telegram.length, nullptr, began);
        } catch (const Exception&) {
            // The channel's reader has fallen a whole queue behind: the telegram is lost,
            // and the run log should say so.
            port.ReportLineError(msg::kQueueFull);
        }
        port.census_.telegrams.fetch_add(1);
        return;
    }
    // For no channel: another master's traffic, or a station answering to an address we
    // did not ask (the diagnosis of a failed job tells them apart).
    const bool forUs = telegram.da == kBroadcast ||
                       std::ranges::any_of(port.channels_, [&](const Tucom::Channel& ch) {
                           return ch.IsOpen() && ch.source.load() == telegram.da;
                       });
    if (forUs)
        port.NoteOtherSource(telegram.sa);
    else
        port.census_.otherDestination.fetch_add(1);
}

}  // namespace kovrin
