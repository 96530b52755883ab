/*
 * Walks a queue before it runs, to gather the files it would read and add up the bytes its log
 * would take, with dates, port settings and block replies at their shortest. ReadQueueAhead turns
 * the arguments into a queue and hands the entries in order to one Reader, which imitates the job:
 * includes recurse, data bytes become 128-byte blocks, requests become log lines. Once something
 * is met that would fail, files are still gathered but no more bytes are counted.
 */
#include "console/readahead.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "console/cmdline.h"
#include "console/messages.h"
#include "console/settings.h"
#include "engine/filekind.h"
#include "engine/messages.h"
#include "platform/exception.h"
#include "platform/fileid.h"
#include "platform/linefile.h"
#include "platform/text.h"
#include "protocol/block.h"
#include "protocol/intelhex.h"
#include "protocol/srecord.h"

namespace kovrin {

namespace {

constexpr std::size_t kLineEnd = 2;         // CR LF in the saved file
constexpr std::size_t kStampBytes = 14;     // date and time at their shortest: "1.1.26 1:02:03"
constexpr std::size_t kComBytes = 20;       // at the shortest: "300Bd,odd,0ms,RTSout"
constexpr std::size_t kBlockDigits = 6;     // the block's first address
constexpr std::size_t kShortestAccept = 7;  // an accepted block's reply: "*" and digits
constexpr std::size_t kLineArgument = 200;  // characters 2..201 of a "#" line
constexpr std::uint32_t kWindowShift = 7;   // 128-byte memory windows

// One Reader serves the whole queue, so files seen and the clean state carry over from entry to
// entry; only the pending window is reset between them.
class Reader {
  public:
    explicit Reader(QueueAhead& out) : out_(out) {}

    void Header() {
        Add(msg::kStarted.size() + kStampBytes + msg::kStartedEnd.size());
        Add(msg::kCpu.size() + msg::kOs.size());
        Add(msg::kCom.size() + kComBytes);
        Add(msg::kPort.size());
        Add(msg::kSignature.size() + 1);
    }

    // One queue entry, as the dispatcher starts it; false when the queue ends there.
    bool Entry(const QueueEntry& queued) {
        const std::string& entry = queued.text;
        if (queued.kind == QueueEntry::Kind::Rejected) {
            Add(msg::kUnknownCommand.size() + entry.size());
            return false;
        }
        Add(msg::kStart.size() + kStampBytes + msg::kStartCom.size() + kComBytes +
            msg::kStartEnd.size());
        const bool file = queued.IsFile();
        if (file)
            Visit(entry, {});
        else
            Line(entry, {});
        windowPending_ = false;  // flushed at the job's end
        if (file) Add(msg::kProcessed.size() + 1 + msg::kProcessedLines.size());
        Add(msg::kDone.size() + kStampBytes + msg::kEndMark.size());
        return true;
    }

  private:
    void Add(std::size_t lineBytes) {
        if (clean_) out_.logBytes += lineBytes + kLineEnd;
    }

    void Visit(const std::string& name, const std::string& includedBy) {
        const FileEntry entry = ReadFileEntry(name);
        const std::optional<FileId> id = IdentifyFile(entry.file);
        if (!id) {
            clean_ = false;  // the job fails to open it
            return;
        }
        // Identity is the file's id, not its name, so another path to the same file is recognised.
        // This also ends the recursion when files include each other.
        if (!seen_.insert(*id).second) return;
        out_.files.push_back({entry.file, includedBy});
        if (entry.kind == FileKind::RawBinary) {
            Binary(entry);
            return;
        }
        try {
            LineFile file(entry.file);
            if (file.Fault()) {
                clean_ = false;  // its job runs no line of it
                return;
            }
            std::optional<IntelHexImage> hex;
            if (entry.kind == FileKind::IntelHex) hex.emplace();
            // For a file to be judged by content, the first line that is not empty decides, once,
            // between Intel HEX and the line format; blank lines before it count nothing.
            bool known = entry.kind != FileKind::ByContent;
            std::string line;
            while (file.Next(line)) {
                if (!known && !line.empty()) {
                    known = true;
                    if (IsIntelHexRecord(line)) hex.emplace();
                }
                if (hex)
                    HexLine(*hex, line);
                else
                    Line(line, name);
            }
            // A hex image that never reached its end counts as a failure, though the blocks before
            // it have been added already.
            if (hex && !hex->Ended()) clean_ = false;
        } catch (const Exception&) {
            clean_ = false;  // a folder, or a file that cannot be read
        }
    }

    void Binary(const FileEntry& entry) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(NativeFileName(entry.file), error);
        // The test for a base comes first, as the last comparison reads it. Subtracting the base
        // from the limit, instead of adding it to the size, keeps a huge size from overflowing.
        if (!entry.base || error || size > kBlockAddressLimit - *entry.base) {
            clean_ = false;  // its job fails before a byte is placed
            return;
        }
        Place(*entry.base, size);
    }

    void HexLine(IntelHexImage& hex, const std::string& line) {
        try {
            for (const IntelHexImage::Piece& piece : hex.Take(line))
                Place(piece.address, piece.bytes.size());
        } catch (const Exception&) {
            clean_ = false;
        }
    }

    // As the worker's DoLine takes it.
    void Line(const std::string& line, const std::string& file) {
        if (line.empty()) return;
        switch (line[0]) {
            case '!':
            case ';':
                return;
            case '#':
                // Visit calls back into Line for the included file, with the current file's name
                // as its includer; a "#" line queued directly has an empty one.
                Visit(line.substr(1, kLineArgument), file);
                return;
            case '~':
                Request(line, /*reply=*/false);
                return;
            default:
                break;
        }
        // An "S2" line shorter than 12 characters is not parsed as a record but counted as a
        // request with a reply.
        if (line.size() >= 12 && line[0] == 'S' && line[1] == '2')
            Record(line);
        else
            Request(line, /*reply=*/true);
    }

    void Request(const std::string& line, bool reply) {
        windowPending_ = false;  // a request sends the pending window first
        Add(msg::kSendingCommand.size() + QuoteLine(line).size());
        if (reply) Add(msg::kReply.size());
    }

    void Record(const std::string& line) {
        S2Record record;
        try {
            record = ParseS2Record(line);
        } catch (const Exception&) {
            clean_ = false;
            return;
        }
        Place(record.address, record.count);
    }

    // Data bytes placed from address on: a block for each window they enter afresh.
    void Place(std::uint32_t address, std::uint64_t count) {
        // With no bytes, count - 1 below would point before the address, or wrap.
        if (count == 0) return;
        const std::uint32_t first = address >> kWindowShift;
        // 0x20 bytes from 0x1F0 end at 0x20F, so they enter windows 3 and 4 and add two blocks.
        const auto last = static_cast<std::uint32_t>((address + count - 1) >> kWindowShift);
        for (std::uint32_t window = first; window <= last; ++window) {
            // Bytes that continue in the pending window join its block: after the example above, a
            // record at 0x210 adds nothing. Returning to an earlier window does start a new block.
            if (windowPending_ && window == window_) continue;
            windowPending_ = true;
            window_ = window;
            Add(msg::kSendingSBlock.size() + kBlockDigits);
            Add(msg::kBlockReply.size() + kShortestAccept);
        }
    }

    QueueAhead& out_;
    std::set<FileId> seen_;
    // Once false it stays false, which stops Add for the rest of the queue.
    bool clean_ = true;
    bool windowPending_ = false;
    std::uint32_t window_ = 0;
};

}  // namespace

QueueAhead ReadQueueAhead(const std::vector<std::string>& arguments,
                          const std::vector<bool>& asRequest) {
    // Only takes the settings among the arguments and is dropped on return; the queue is what
    // matters here.
    Settings scratch;
    Queue queue;
    ApplyArguments(arguments, asRequest, scratch, queue, {});
    QueueAhead out;
    Reader reader(out);
    reader.Header();
    for (const QueueEntry& entry : queue)
        if (!reader.Entry(entry)) break;
    return out;
}

}  // namespace kovrin
