#include "ucomt.h"

#include <chrono>
#include <utility>

#include "link/messages.h"
#include "link/trace.h"
#include "link/ucom.h"
#include "link/ucomr.h"

namespace kovrin {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(50);

}  // namespace

void Tucomtran::ReportWriteFailure(Tucom& port, bool failed) {
    (failed ? port.census_.writeFailures : port.census_.shortWrites).fetch_add(1);
    port.txColour_.store(failed ? kRed : kTeal);
    port.ReportLineError(failed ? LineErrorText(msg::kCannotSend) : LineErrorText(msg::kSendError));
}

Tucomtran::Tucomtran(Tucom& p) : port(p) {
    // Set here, not by the thread: a direct write may fail (red) before the thread runs.
    port.txColour_.store(kGrey);
    Start();
}

Tucomtran::~Tucomtran() {
    // Normally zavri has stopped the thread already; this guards a direct delete.
    Halt(port.handle_.load());
}

void Tucomtran::Execute() {
    while (!Terminated() && port.IsOpen()) {
        FrameBytes telegram;
        {
            // The line is this thread's from taking a telegram to the end of its write.
            std::lock_guard writer(port.writer_);
            int length = 0;
            if (port.heldBackLength_ > 0) {
                // odesli's own write of it failed: the next attempt after the retry pause.
                telegram = std::move(port.heldBack_);
                length = std::exchange(port.heldBackLength_, 0);
                port.heldBackWaiting_.store(false);
                Pause(kRetryPause);
            } else {
                length = port.txQueue_.vyber(telegram);
            }
            if (length > 0) {
                port.txColour_.store(kYellow);
                WriteWhole(telegram.get(), length);
                port.SentOne();
                continue;  // telegram's bytes are freed here, written or not.
            }
        }
        port.txColour_.store(kGrey);
        SuspendIf([this] { return port.txQueue_.Count() == 0 && !port.heldBackWaiting_.load(); });
    }
    port.txColour_.store(kGrey);
    if (!port.IsOpen()) port.ReportLineError(msg::kInvalidHandle);
}

bool Tucomtran::WriteTraced(Tucom& port, HANDLE h, const std::uint8_t* bytes, int length,
                            bool& failed) {
    ReportLineErrors(port, h);
    // Noted before the write: an adapter that echoes hands the bytes back while they go out.
    port.NoteSent(bytes, length);
    DWORD moved = 0;
    const bool ok = WriteFile(h, bytes, static_cast<DWORD>(length), &moved, nullptr);
    failed = !ok;
    if (failed) port.NoteDeviceFailure(h);
    if (!ok || moved != static_cast<DWORD>(length)) return false;
    if (TelegramTrace* t = port.trace()) t->Telegram(TelegramTrace::Kind::Out, bytes, length);
    return true;
}

bool Tucomtran::WriteOnce(Tucom& port, HANDLE h, const std::uint8_t* bytes, int length) {
    port.txColour_.store(kYellow);
    bool failed = false;
    if (WriteTraced(port, h, bytes, length, failed)) return true;
    ReportWriteFailure(port, failed);
    return false;
}

void Tucomtran::WriteWhole(const std::uint8_t* bytes, int length) {
    for (;;) {
        const HANDLE h = port.handle_.load();
        if (Terminated() || h == INVALID_HANDLE_VALUE) return;
        bool failed = false;
        if (WriteTraced(port, h, bytes, length, failed)) return;
        // zavri cancels a blocked write: that failure is the stop, not a line fault.
        if (Terminated()) return;
        ReportWriteFailure(port, failed);
        Pause(kRetryPause);
    }
}

}  // namespace kovrin
