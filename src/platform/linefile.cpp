#include "linefile.h"

#include <algorithm>
#include <cstring>

#include "exception.h"
#include "messages.h"
#include "text.h"

namespace kovrin {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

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
    while (Fill()) {
        // A plain scan: find_first_of would look each character up in the set of three
        // with a call of its own.
        const auto end = std::find_if(chunk_.begin(), chunk_.end(),
                                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        const auto stop = static_cast<std::size_t>(end - chunk_.begin());
        if (stop > 0) {
            take(chunk_.substr(0, stop));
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

LineFile::LineFile(const std::string& fileName)
    : name_(fileName), buffer_(new char[kBufferSize]) {
    file_ = OpenFile(fileName, "rb");
    if (!file_) throw Exception(msg::WithArg(msg::kCannotOpenFile, name_));
    Rewind();
    while (scanner_->Skip()) ++count_;
    Rewind();
}

LineFile::~LineFile() {
    if (file_) std::fclose(file_);
}

bool LineFile::Next(std::string& line) { return scanner_->Next(line); }

std::string_view LineFile::Read() {
    const std::size_t got = std::fread(buffer_.get(), 1, kBufferSize, file_);
    // A directory opens on some systems and fails on the first read: both count as
    // "cannot open".
    if (got == 0 && std::ferror(file_)) throw Exception(msg::WithArg(msg::kCannotOpenFile, name_));
    return {buffer_.get(), got};
}

void LineFile::Rewind() {
    std::rewind(file_);
    scanner_ = std::make_unique<LineScanner>([this] { return Read(); });
}

}  // namespace kovrin
