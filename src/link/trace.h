// TelegramTrace: the telegram trace file.  Every telegram in and out, the bytes the
// receiver dropped while hunting for a start, the line errors and the notes of the port and
// the worker, one line each, with the microseconds since the trace was opened and since the
// line before (steady clock), and the decoded fields:
//
//   # kovrin telegram trace, opened 2026-12-16 09:10:11 UTC
//   # times in microseconds: since the trace opened, and since the line before
//            765          +765 note port /dev/ttyUSB0 opened: 38400 Bd, parity none, ...
//          11704        +10939 out  SD2 DA=127 SA=100 FC=0x47 F5 text "I0" | 68 07 07 68 ...
//         312937       +301233 note wait ended empty after 301.2 ms
//         313294          +357 note repeat, attempt 2 of 9
//         417556       +104263 in   SD2 DA=100 SA=127 FC=0x07 F5 text "KOVRIN-SIM 1.0 *"
//                                   0000  68 14 14 68 64 7F 07 F5 4B 4F 56 52 49 4E 2D 53  h..h...
//                                   0010  49 4D 20 31 2E 30 20 2A C7 16                    IM 1...
//         905002        +487446 drop noise, 3 bytes | 41 42 43
//         905100           +98 err  Chyba rámce
//
// A telegram of more than 16 bytes is followed by a hex dump of 16 bytes a line with the
// printable ASCII characters beside them, as the "in" line above.
//
// "out" is stamped when the write of the whole telegram returned, "in" when its last byte
// was read.  The file is code page 1250, like the saved run log; the name "-" stands for
// standard error, which gets the terminal's character set.
//
// Cost: the line threads only copy the bytes into a buffer under a short lock (no I/O, no
// formatting); a writer thread of the trace's own formats and writes them every 50 ms.  If
// the writer falls far behind (a stalled disk), events beyond kMaxPending are counted and
// reported as lost instead of growing the buffer.  A write that fails (a full disk) ends the
// writing; WriteFailure() then tells why, and the events that follow are dropped.
//
// Thread safety: Telegram, LineError, Note, the worker's notes and WriteFailure may be
// called from any thread.  The port object holds a plain pointer to the trace while its line
// threads run, so the trace must outlive them (Tucom::SetTrace changes it only while the
// port is closed).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kovrin {

class TelegramTrace {
  public:
    enum class Kind : std::uint8_t { In, Out, Dropped, LineError, Note };
    static constexpr std::size_t kMaxPending = 16384;

    // The name that stands for standard error.
    static constexpr std::string_view kStandardError = "-";

    // Creates the file (or appends to it) and starts the writer.  fileName is the system's
    // (platform/filename.h).  The file is opened without waiting and must be a regular one: a named
    // pipe or a device is refused.  Throws Exception "Cannot create file %s" or "%s: not a regular
    // file".
    TelegramTrace(const std::string& fileName, bool append);
    // Finish().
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

    // The worker's notes: an attempt's wait for its reply ended with nothing; a request or
    // block is sent again (attempt n of the retries); a reply that came after its wait had
    // ended, or belonged to no request, was dropped (the "in" line before it).
    void EmptyWait(std::chrono::steady_clock::duration waited);
    void Repeat(int attempt, int attempts);
    void LateReplyDropped();

    // Writes what is still pending, stops the writer and closes the file; events that come
    // afterwards are dropped.  Calling it again does nothing.
    void Finish();
    // Empty while every line has been written; otherwise the file's name and the system's
    // reason ("trace.txt: No space left on device"), set by the first write that failed.
    std::string WriteFailure() const;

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
    // The writer thread's: formats into out_, which Output writes.
    void Write(const std::vector<Event>& events);
    void FlushNoise();
    void Line(std::int64_t us, Kind kind, std::string_view text,
              std::span<const std::uint8_t> bytes);
    void Output();

    std::string fileName_;
    std::FILE* file_ = nullptr;  // nullptr for standard error
    std::chrono::steady_clock::time_point start_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Event> pending_;  // under lock_
    std::size_t lost_ = 0;        // under lock_
    bool stop_ = false;           // under lock_
    std::string failure_;         // under lock_
    std::mutex finishing_;        // one Finish at a time
    bool finished_ = false;       // under finishing_
    // The writer's own.
    std::vector<std::uint8_t> noise_;  // noise bytes not yet written
    std::int64_t noiseUs_ = 0;         // and when the first of them came
    std::int64_t lastUs_ = 0;          // the stamp of the line written last
    std::string out_;                  // formatted, not yet written
    bool broken_ = false;              // a write failed: nothing more is written
    std::thread writer_;
};

}  // namespace kovrin
