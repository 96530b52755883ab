#include "protokol.h"

#include <algorithm>
#include <cstring>

#include "engine/messages.h"
#include "platform/exception.h"
#include "platform/scratchfile.h"

namespace kovrin {

namespace {

constexpr std::size_t kRecordHead = 4;  // the line's length, little-endian
constexpr std::size_t kReadChunk = 64 * 1024;

void PutLength(std::string& out, std::size_t n) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
}

std::uint32_t GetLength(const char* at) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(at[i]);
    return n;
}

[[noreturn]] void FailRead() {
    throw Exception(std::string(msg::kLogScratchUnreadable));
}

}  // namespace

// Reads records from an offset on, through a buffer of its own.
class RunLog::Reader {
  public:
    Reader(ScratchFile& file, std::uint64_t offset, std::uint64_t end)
        : file_(file), offset_(offset), end_(end) {}

    std::uint64_t Offset() const { return offset_; }

    // The next record's line; valid until the next call.
    std::string_view Next() {
        const char* head = Take(kRecordHead);
        const std::uint32_t n = GetLength(head);
        return {Take(n), n};
    }

  private:
    const char* Take(std::size_t n) {
        if (offset_ + n > end_) FailRead();
        if (n > buffer_.size() - at_) {
            // Refill from here: at least the record, usually a chunk ahead.
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max(n, kReadChunk), end_ - offset_));
            buffer_.resize(want);
            if (!file_.Read(offset_, buffer_.data(), want)) FailRead();
            at_ = 0;
        }
        const char* out = buffer_.data() + at_;
        at_ += n;
        offset_ += n;
        return out;
    }

    ScratchFile& file_;
    std::uint64_t offset_;
    std::uint64_t end_;
    std::string buffer_;
    std::size_t at_ = 0;
};

RunLog::RunLog() = default;
RunLog::~RunLog() = default;

void RunLog::Add(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < line.size()) {
        // A line never spans two blocks; a longer one gets a block of its own.
        Block& b = blocks_.emplace_back();
        b.size = std::max(kBlockSize, line.size());
        b.text = std::make_unique<char[]>(b.size);
        memoryBytes_ += b.size;
        if (blocks_.size() > kMemoryBlocks && !noScratch_) MoveOut();
    }
    Block& b = blocks_.back();
    std::memcpy(b.text.get() + b.used, line.data(), line.size());
    b.lines.push_back(
        {static_cast<std::uint32_t>(b.used), static_cast<std::uint32_t>(line.size())});
    b.used += line.size();
    ++count_;
}

void RunLog::MoveOut() {
    if (!scratch_) {
        scratch_ = ScratchFile::Create();
        if (!scratch_) {
            noScratch_ = true;
            return;
        }
    }
    const Block& b = blocks_.front();
    std::string records;
    records.reserve(b.used + b.lines.size() * kRecordHead);
    std::vector<std::uint64_t> marks;
    int line = outLines_;
    for (const Span& s : b.lines) {
        if (line % kMarkEvery == 0) marks.push_back(outBytes_ + records.size());
        PutLength(records, s.length);
        records.append(b.text.get() + s.offset, s.length);
        ++line;
    }
    if (!scratch_->Write(outBytes_, records.data(), records.size())) {
        noScratch_ = true;  // kept in memory from now on; what is in the file stays valid
        return;
    }
    marks_.insert(marks_.end(), marks.begin(), marks.end());
    outBytes_ += records.size();
    outLines_ = line;
    memoryBytes_ -= b.size;
    blocks_.pop_front();
}

void RunLog::ReadOut(int first, int count,
                     const std::function<void(std::string_view)>& take) const {
    if (count <= 0) return;
    // From the read cursor when it lies between the line's mark and the line.
    const int mark = first / kMarkEvery;
    int line = mark * kMarkEvery;
    std::uint64_t offset = marks_.at(static_cast<std::size_t>(mark));
    if (cursorLine_ >= line && cursorLine_ <= first) {
        line = cursorLine_;
        offset = cursorOffset_;
    }
    Reader reader(*scratch_, offset, outBytes_);
    for (; line < first; ++line) reader.Next();
    for (int i = 0; i < count; ++i) take(reader.Next());
    cursorLine_ = first + count;
    cursorOffset_ = reader.Offset();
}

void RunLog::Walk(int first, int count, const std::function<void(std::string_view)>& take) const {
    const long long end = std::min<long long>(static_cast<long long>(first) + count, count_);
    first = std::max(first, 0);
    count = static_cast<int>(end - first);
    if (count <= 0) return;
    if (first < outLines_) {
        const int out = std::min(count, outLines_ - first);
        ReadOut(first, out, take);
        first += out;
        count -= out;
    }
    int line = outLines_;
    for (const Block& b : blocks_) {
        const int n = static_cast<int>(b.lines.size());
        if (count > 0 && first < line + n) {
            for (int i = first - line; i < n && count > 0; ++i, ++first, --count) {
                const Span& s = b.lines[static_cast<std::size_t>(i)];
                take(std::string_view(b.text.get() + s.offset, s.length));
            }
        }
        line += n;
    }
}

std::string RunLog::Line(int index) const {
    std::lock_guard lock(mutex_);
    std::string out;
    Walk(index, 1, [&](std::string_view line) { out = line; });
    return out;
}

int RunLog::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void RunLog::DeleteLast() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return;
    while (!blocks_.empty() && blocks_.back().lines.empty()) {
        memoryBytes_ -= blocks_.back().size;
        blocks_.pop_back();
    }
    --count_;
    if (blocks_.empty()) {
        DropLastOut();
        return;
    }
    Block& b = blocks_.back();
    const Span last = b.lines.back();
    b.lines.pop_back();
    // Its text is given back, as a save's signature line was.
    b.used = last.offset;
}

void RunLog::DropLastOut() {
    const int last = outLines_ - 1;
    std::uint64_t offset = 0;
    std::uint64_t at = marks_.at(static_cast<std::size_t>(last / kMarkEvery));
    Reader reader(*scratch_, at, outBytes_);
    for (int line = last / kMarkEvery * kMarkEvery; line <= last; ++line) {
        offset = reader.Offset();
        reader.Next();
    }
    outBytes_ = offset;
    outLines_ = last;
    marks_.resize(static_cast<std::size_t>((outLines_ + kMarkEvery - 1) / kMarkEvery));
    cursorLine_ = -1;
}

std::vector<std::string> RunLog::Lines(int first, int count) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    Walk(first, count, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

std::vector<std::string> RunLog::Lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count_));
    Walk(0, count_, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

void RunLog::ForEach(const std::function<void(std::string_view)>& take) const {
    std::lock_guard lock(mutex_);
    Walk(0, count_, take);
}

std::size_t RunLog::MemoryBytes() const {
    std::lock_guard lock(mutex_);
    return memoryBytes_;
}

}  // namespace kovrin
