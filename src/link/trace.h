// TelegramTrace: the telegram trace file.  Every telegram in and out, the bytes the
// receiver dropped while hunting for a start and the line errors, one line each, with the
// microseconds since the trace was opened (steady clock) and the decoded fields:
//
//   # kovrin telegram trace, opened 2026-12-16 09:10:11 UTC; times in microseconds
//   # port /dev/ttyUSB0: 38400 Bd, parity none, RTS keyed, time-out 290 ms
//        10412 out  SD2 DA=127 SA=100 FC=0x47 F5 text "I000000" | 68 0B 0B 68 7F 64 ...
//        12873 in   SD2 DA=100 SA=127 FC=0x07 F5 text "ok" | 68 06 06 68 64 7F 07 ...
//        15002 drop noise, 3 bytes | 41 42 43
//        15100 err  Chyba rámce
//        15210 note port /dev/ttyUSB0 closed
//
// "out" is stamped when the write of the whole telegram returned, "in" when its last byte
// was read.  The file is code page 1250, like the saved run log.
//
// Cost: the line threads only copy the bytes into a buffer under a short lock (no I/O, no
// formatting); a writer thread of the trace's own formats and writes them every 50 ms.  If
// the writer falls far behind (a stalled disk), events beyond kMaxPending are counted and
// reported as lost instead of growing the buffer.
//
// Thread safety: Telegram, LineError and Note may be called from any thread.  The port
// object holds a plain pointer to the trace while its line threads run, so the trace must
// outlive them (Tucom::SetTrace changes it only while the port is closed).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kovrin {

class TelegramTrace {
  public:
    enum class Kind : std::uint8_t { In, Out, Dropped, LineError, Note };
    static constexpr std::size_t kMaxPending = 16384;

    // Creates the file (or appends to it) and starts the writer.  fileName is code page
    // 1250.  Throws Exception "Cannot create file %s".
    TelegramTrace(const std::string& fileName, bool append);
    // Writes what is still pending, stops the writer and closes the file.
    ~TelegramTrace();

    TelegramTrace(const TelegramTrace&) = delete;
    TelegramTrace& operator=(const TelegramTrace&) = delete;

    // In, Out or Dropped: the bytes, up to 256.
    void Telegram(Kind kind, const std::uint8_t* bytes, int length);
    // A line-error text (static, code page 1250).
    void LineError(const char* text);
    // One explanatory line among the telegrams, timed like them ("note" and the text, code
    // page 1250): what the port, the worker or the adapter did that no telegram shows.
    void Note(std::string_view text);

    const std::string& fileName() const { return fileName_; }

  private:
    struct Event {
        std::int64_t us = 0;
        Kind kind = Kind::Note;
        std::uint16_t length = 0;
        const char* error = nullptr;
        std::string note;
        std::uint8_t bytes[256];
    };

    Event* Push(Kind kind);  // under lock_; nullptr when the buffer is full
    void Run();
    void Write(const std::vector<Event>& events);  // the writer thread
    void FlushNoise();

    std::string fileName_;
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point start_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Event> pending_;       // under lock_
    std::size_t lost_ = 0;             // under lock_
    bool stop_ = false;                // under lock_
    std::vector<std::uint8_t> noise_;  // the writer's: noise bytes not yet written
    std::int64_t noiseUs_ = 0;         // and when the first of them came
    std::thread writer_;
};

}  // namespace kovrin
