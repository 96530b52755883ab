#include "console/logview.h"

#include <algorithm>
#include <utility>

#include "console/formtexts.h"

namespace kovrin {

namespace {

// Code page 1250's lower-case letter for a capital one, or the byte itself.
unsigned char FoldByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    // Ŕ Á Â Ă Ä Ĺ Ć Ç Č É Ę Ë Ě Í Î Ď Đ Ń Ň Ó Ô Ő Ö (× is no letter) Ř Ů Ú Ű Ü Ý Ţ
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
        case 0x8A:  // Š
        case 0x8C:  // Ś
        case 0x8D:  // Ť
        case 0x8E:  // Ž
        case 0x8F:  // Ź
            return static_cast<unsigned char>(c + 0x10);
        case 0xA3:  // Ł
        case 0xAA:  // Ş
        case 0xAF:  // Ż
            return static_cast<unsigned char>(c + 0x10);
        case 0xA5:  // Ą
            return 0xB9;
        case 0xBC:  // Ľ
            return 0xBE;
        default:
            return c;
    }
}

}  // namespace

std::string FoldCase(std::string_view cp1250) {
    std::string folded(cp1250);
    for (char& c : folded) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
    return folded;
}

std::string NotFoundText(std::string_view text) {
    return std::string(txt::kNotFound) + std::string(text);
}

std::string SavedText(std::string_view fileName) {
    return std::string(txt::kLogSaved) + std::string(fileName);
}

LogView::LogView(LineSource source, int height)
    : source_(std::move(source)), height_(std::max(height, 1)) {}

int LogView::ScrollMax() const {
    return std::max(RowCount() - height_, 0);
}

void LogView::Place(int first) {
    first_ = std::clamp(first, 0, ScrollMax());
    following_ = first_ == ScrollMax();
}

void LogView::Append(std::string_view line) {
    ++count_;
    if (!following_) return;  // scrolled back: the view stays on its lines
    const int heldEnd = heldFirst_ + int(held_.size());
    if (held_.empty()) heldFirst_ = count_ - 1;
    if (held_.empty() || heldEnd == count_ - 1) held_.emplace_back(line);
    Place(ScrollMax());
    while (!held_.empty() && heldFirst_ < first_) {
        held_.pop_front();
        ++heldFirst_;
    }
}

void LogView::SetLogCount(int count) {
    count_ = std::max(count, 0);
    while (!held_.empty() && heldFirst_ + int(held_.size()) > count_) held_.pop_back();
    if (match_ && match_->line >= count_) match_.reset();
    Place(following_ ? ScrollMax() : first_);
}

void LogView::SetHeight(int rows) {
    height_ = std::max(rows, 1);
    Place(following_ ? ScrollMax() : first_);
}

void LogView::Scroll(Move move) {
    const int page = std::max(height_ - 1, 1);
    switch (move) {
        case Move::LineUp:
            Place(first_ - 1);
            break;
        case Move::LineDown:
            Place(first_ + 1);
            break;
        case Move::PageUp:
            Place(first_ - page);
            break;
        case Move::PageDown:
            Place(first_ + page);
            break;
        case Move::Start:
            Place(0);
            break;
        case Move::Tail:
            Place(ScrollMax());
            break;
    }
}

void LogView::SetScrollPosition(int position) {
    Place(position);
}

void LogView::SetInput(std::string_view text) {
    input_ = text;
    ToTail();
}

const std::deque<std::string>& LogView::Shown() const {
    const int begin = first_;
    const int end = std::min(count_, first_ + height_);
    const int heldEnd = heldFirst_ + int(held_.size());
    if (begin >= end || held_.empty() || heldEnd <= begin || heldFirst_ >= end) {
        held_.clear();
        heldFirst_ = begin;
    }
    while (!held_.empty() && heldFirst_ < begin) {
        held_.pop_front();
        ++heldFirst_;
    }
    while (!held_.empty() && heldFirst_ + int(held_.size()) > end) held_.pop_back();
    if (held_.empty()) heldFirst_ = begin;
    if (heldFirst_ > begin) {
        std::vector<std::string> before = source_(begin, heldFirst_ - begin);
        if (int(before.size()) == heldFirst_ - begin) {
            held_.insert(held_.begin(), std::make_move_iterator(before.begin()),
                         std::make_move_iterator(before.end()));
        } else {
            held_.clear();  // the source fell short: take it all afresh
        }
        heldFirst_ = begin;
    }
    const int missing = end - (heldFirst_ + int(held_.size()));
    if (missing > 0) {
        for (std::string& line : source_(heldFirst_ + int(held_.size()), missing))
            held_.push_back(std::move(line));
    }
    return held_;
}

std::optional<LogMatch> LogView::Search(const std::string& folded, int line, int column,
                                        int endLine) const {
    for (int at = line; at < endLine;) {
        const int want = std::min(kFindChunk, endLine - at);
        const std::vector<std::string> chunk = source_(at, want);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const int index = at + int(i);
            const std::size_t from = index == line ? std::size_t(column) : 0;
            const std::size_t pos = FoldCase(chunk[i]).find(folded, from);
            if (pos != std::string::npos) return LogMatch{index, int(pos), int(folded.size())};
        }
        if (int(chunk.size()) < want) break;  // the log ends before
        at += want;
    }
    return std::nullopt;
}

void LogView::Reveal(int line) {
    if (line >= first_ && line < first_ + height_) return;
    Place(line - (height_ - 1) / 2);
}

std::optional<LogMatch> LogView::Find(std::string_view text) {
    const bool fromMatch = match_ && match_->line >= first_ && match_->line < first_ + height_;
    int line = fromMatch ? match_->line : first_;
    int column = fromMatch ? match_->column + match_->length : 0;
    match_.reset();
    if (text.empty() || count_ == 0) return std::nullopt;
    if (line >= count_) line = column = 0;  // only the input row is shown
    const std::string folded = FoldCase(text);
    std::optional<LogMatch> found = Search(folded, line, column, count_);
    // Once around: the start line again only for what lies before the start column.
    if (!found) found = Search(folded, 0, 0, column > 0 ? line + 1 : line);
    if (found) {
        match_ = found;
        Reveal(found->line);
    }
    return found;
}

}  // namespace kovrin
