#include "linefile.h"

#include <algorithm>
#include <cstring>

#include "cp1250.h"
#include "digest.h"
#include "exception.h"
#include "inputfile.h"
#include "messages.h"
#include "text.h"

namespace kovrin {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// How long a read from a pipe or terminal waits before the check is called again.
constexpr std::chrono::milliseconds kStreamWait{50};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A 64-bit digest of a block, eight bytes a step.  It only has to tell a changed file from
// an unchanged one, not to resist anyone.
std::uint64_t Digest(std::string_view bytes) {
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
    }
    for (; i < bytes.size(); ++i) {
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x94D049BB133111EBu;
        h ^= h >> 29;
    }
    return h;
}

}  // namespace

bool LineScanner::Fill() {
    while (chunk_.empty()) {
        if (ended_) return false;
        chunk_ = refill_();
        if (chunk_.empty()) {
            ended_ = true;
            return false;
        }
    }
    return true;
}

template <typename Take>
bool LineScanner::Scan(Take take) {
    bool any = false;
    overLimit_ = false;
    std::size_t length = 0;
    while (Fill()) {
        // A plain scan: find_first_of would look each character up in the set of three
        // with a call of its own.
        const auto end = std::find_if(chunk_.begin(), chunk_.end(),
                                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        const auto stop = static_cast<std::size_t>(end - chunk_.begin());
        if (stop > 0) {
            // Past the limit the rest of the line is passed over, not kept.
            if (length < limit_) take(chunk_.substr(0, std::min(stop, limit_ - length)));
            length += stop;
            if (length > limit_) overLimit_ = true;
            any = true;
        }
        if (stop == chunk_.size()) {
            chunk_ = {};
            continue;
        }
        const char c = chunk_[stop];
        chunk_.remove_prefix(stop + 1);
        if (c == '\0') {
            // The text ends here; what follows the NUL is never looked at.
            ended_ = true;
            hitNul_ = true;
            chunk_ = {};
            return any;
        }
        if (c == '\r' && Fill() && chunk_.front() == '\n') chunk_.remove_prefix(1);
        return true;
    }
    // A last line without a break; a final break adds no empty line.
    return any;
}

bool LineScanner::Next(std::string& line) {
    line.clear();
    return Scan([&line](std::string_view piece) { line.append(piece); });
}

bool LineScanner::Skip() {
    return Scan([](std::string_view) {});
}

LineFile::LineFile(const std::string& fileName, Check check, LineSeen seen)
    : name_(fileName), check_(std::move(check)), digest_(std::make_unique<Sha256>()) {
    file_ = InputFile::Open(NativeFileName(fileName));
    if (!file_ || file_->GetKind() == InputFile::Kind::Directory)
        throw Exception(msg::WithName(msg::kCannotOpenFile, name_));
    buffer_.reset(new char[kBufferSize]);
    if (file_->GetKind() == InputFile::Kind::Stream) Snapshot();

    Rewind();
    scanner_->SetLimit(kMaxLineLength);
    std::string line;
    for (;;) {
        const bool got = seen ? scanner_->Next(line) : scanner_->Skip();
        if (scanner_->HitNul()) {
            fault_ = Problem{count_, std::string(msg::kNulInFile)};
            break;
        }
        if (!got) break;
        if (scanner_->OverLimit()) {
            fault_ = Problem{count_, std::string(msg::kLineTooLong)};
            break;
        }
        if (seen) seen(line);
        ++count_;
    }
    // The digest names the whole file, also one whose fault ended the count early.
    if (!memoryGiven_)
        while (!ReadBlock().empty()) {
        }
    sha256_ = digest_->Hex();
    digest_.reset();
    counting_ = false;
    Rewind();
}

LineFile::~LineFile() = default;

bool LineFile::Next(std::string& line) {
    if (!scanner_->Next(line)) return false;
    // Line breaks and NUL are single bytes in UTF-8 too: the lines split alike.
    if (utf8_) line = Utf8ToCp1250(line);
    return true;
}

void LineFile::CheckRest() {
    if (memoryGiven_) return;
    while (!Read().empty()) {
    }
}

void LineFile::Snapshot() {
    // A pipe or terminal gives its bytes once: keep them, within a bound.
    for (;;) {
        if (check_) check_();
        InputFile::Status status;
        std::size_t got = 0;
        if (!file_->Read(buffer_.get(), kBufferSize, kStreamWait, status, got))
            throw Exception(msg::WithName(msg::kCannotOpenFile, name_));
        if (status == InputFile::Status::End) break;
        if (status == InputFile::Status::NotYet) continue;
        if (memory_.size() + got > kMaxStreamBytes)
            throw Exception(std::string(msg::kStreamTooBig));
        memory_.append(buffer_.get(), got);
    }
    digest_->Add(std::string_view(memory_));
    size_ = memory_.size();
    memoryGiven_ = true;
}

std::string_view LineFile::Read() {
    std::string_view bytes;
    if (memoryGiven_) {
        if (ended_) return {};
        ended_ = true;
        bytes = memory_;
    } else {
        bytes = ReadBlock();
    }
    if (firstBlock_) {
        firstBlock_ = false;
        if (bytes.starts_with(kByteOrderMark)) {
            bytes.remove_prefix(kByteOrderMark.size());
            utf8_ = true;
        }
    }
    return bytes;
}

// One block of a regular file, as full as the file allows, so that both passes cut the
// file at the same places.
std::string_view LineFile::ReadBlock() {
    if (ended_) return {};
    if (counting_ && check_) check_();
    std::size_t filled = 0;
    while (filled < kBufferSize) {
        InputFile::Status status;
        std::size_t got = 0;
        if (!file_->Read(buffer_.get() + filled, kBufferSize - filled, kStreamWait, status, got))
            throw Exception(msg::WithName(msg::kCannotOpenFile, name_));
        if (status != InputFile::Status::Data) {
            ended_ = true;
            break;
        }
        filled += got;
    }
    const std::string_view bytes(buffer_.get(), filled);
    if (filled == 0) {
        // The end: the second pass must end where the first did.
        if (!counting_ && block_ != digests_.size()) Changed();
        return bytes;
    }
    const std::uint64_t digest = Digest(bytes);
    if (counting_) {
        digests_.push_back(digest);
        digest_->Add(bytes);
        size_ += bytes.size();
    } else if (block_ >= digests_.size() || digests_[block_] != digest) {
        Changed();
    }
    ++block_;
    if (ended_ && !counting_ && block_ != digests_.size()) Changed();
    return bytes;
}

void LineFile::Changed() const {
    throw Exception(std::string(msg::kFileChanged));
}

void LineFile::Rewind() {
    if (!memoryGiven_ && !file_->Rewind())
        throw Exception(msg::WithName(msg::kCannotOpenFile, name_));
    ended_ = false;
    firstBlock_ = true;
    block_ = 0;
    scanner_ = std::make_unique<LineScanner>([this] { return Read(); });
}

}  // namespace kovrin
