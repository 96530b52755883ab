/*
 * Keeps a window of rows over a run log that is read through a callback, and finds text in it. Log
 * lines, the pane's own rows and the input row share one row numbering; PaneRowsAbove, Row and
 * LineAtOrAfter translate between rows and line numbers. Moves and changes of size end in Place,
 * which sets the top row and from it whether the view follows the tail. Append and Shown share the
 * held lines: Append adds new ones at the tail, and Shown fits them to the visible range, asking
 * the source for what is lacking.
 */
#include "console/logview.h"

#include <algorithm>
#include <utility>

#include "console/formtexts.h"
#include "platform/filename.h"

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
        // Adding 0x10 would miss for these two: Ą is 0xA5 and ą 0xB9, Ľ is 0xBC and ľ 0xBE.
        case 0xA5:  // Ą
            return 0xB9;
        case 0xBC:  // Ľ
            return 0xBE;
        default:
            return c;
    }
}

}  // namespace

// One byte goes in and one comes out, so an offset in the folded text holds in the original too;
// Search returns such offsets as match columns.
std::string FoldCase(std::string_view cp1250) {
    std::string folded(cp1250);
    for (char& c : folded) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
    return folded;
}

std::string NotFoundText(std::string_view text) {
    return std::string(txt::kNotFound) + std::string(text);
}

std::string SavedText(std::string_view fileName) {
    return std::string(txt::kLogSaved) + FileNameText(fileName);
}

LogView::LogView(LineSource source, int height)
    : source_(std::move(source)), height_(std::max(height, 1)) {}

// RowCount() includes the input row: 10 log lines, no pane rows and a height of 4 give 11 - 4 = 7,
// so rows 7 to 9 show above input row 10.
int LogView::ScrollMax() const {
    return std::max(RowCount() - height_, 0);
}

// following_ is derived from the position, so a caller that wants to stay at the tail after the
// row count or height changed reads the old following_ first and passes ScrollMax().
void LogView::Place(int first) {
    first_ = std::clamp(first, 0, ScrollMax());
    following_ = first_ == ScrollMax();
}

std::size_t LogView::PaneRowsAbove(int row) const {
    return std::size_t(std::partition_point(paneRows_.begin(), paneRows_.end(),
                                            [row](const PaneRow& pane) { return pane.row < row; }) -
                       paneRows_.begin());
}

int LogView::Row(int line) const {
    const auto after =
        std::partition_point(paneRows_.begin(), paneRows_.end(),
                             [line](const PaneRow& pane) { return pane.after <= line; });
    return line + int(after - paneRows_.begin());
}

bool LogView::IsPaneRow(int row) const {
    const std::size_t k = PaneRowsAbove(row);
    return k < paneRows_.size() && paneRows_[k].row == row;
}

int LogView::LineAtOrAfter(int row) const {
    // The rows above `row` are log lines and the pane rows placed there.
    return std::clamp(row - int(PaneRowsAbove(row)), 0, count_);
}

void LogView::Append(std::string_view line) {
    ++count_;
    if (!following_) return;  // scrolled back: the view stays on its rows
    const int heldEnd = heldFirst_ + int(held_.size());
    if (held_.empty()) heldFirst_ = count_ - 1;
    // The held lines must stay consecutive, since Shown finds a line by its distance from
    // heldFirst_. Lines that came while the view was scrolled back leave a gap; the new line is
    // then not held, and Shown reads it from the source.
    if (held_.empty() || heldEnd == count_ - 1) held_.emplace_back(line);
    Place(ScrollMax());
    const int firstLine = LineAtOrAfter(first_);
    while (!held_.empty() && heldFirst_ < firstLine) {
        held_.pop_front();
        ++heldFirst_;
    }
}

void LogView::AddRow(std::string_view text) {
    // The row takes the number the input row had, counted before the push; later lines and rows
    // come after it, so the number stays right.
    paneRows_.push_back({count_, count_ + int(paneRows_.size()), std::string(text)});
    Place(following_ ? ScrollMax() : first_);
}

void LogView::TakeInput() {
    const std::string text = std::move(input_);
    input_.clear();
    AddRow(text);
    ToTail();
}

// Held lines, pane rows and a match beyond the new end go before Place measures the rows. The pane
// rows that stay keep their numbers, as only later ones are dropped.
void LogView::SetLogCount(int count) {
    count_ = std::max(count, 0);
    while (!held_.empty() && heldFirst_ + int(held_.size()) > count_) held_.pop_back();
    while (!paneRows_.empty() && paneRows_.back().after > count_) paneRows_.pop_back();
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

// Trims the held lines to the visible ones, then reads those lacking before and after them. With
// 100 to 109 held and 95 to 104 wanted, 105 to 109 are dropped and 95 to 99 are read. The returned
// reference is to a member that the next call rebuilds.
const std::deque<std::string>& LogView::Shown() const {
    const int endRow = std::min(first_ + height_, RowCount() - 1);  // the input row apart
    const int begin = LineAtOrAfter(first_);
    const int end = LineAtOrAfter(endRow);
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

    // The log lines held, with the pane rows between them.
    shown_.clear();
    std::size_t pane = PaneRowsAbove(first_);
    int line = begin;
    for (int row = first_; row < endRow; ++row) {
        if (pane < paneRows_.size() && paneRows_[pane].row == row) {
            shown_.push_back(paneRows_[pane++].text);
            continue;
        }
        if (line - heldFirst_ >= int(held_.size())) break;  // the source gave fewer
        shown_.push_back(held_[std::size_t(line++ - heldFirst_)]);
    }
    return shown_;
}

std::vector<std::string> LogView::Rows(int first, int count) const {
    first = std::max(first, 0);
    const int endRow = std::min(first + std::max(count, 0), RowCount() - 1);
    std::vector<std::string> rows;
    if (first >= endRow) return rows;
    const int begin = LineAtOrAfter(first);
    const std::vector<std::string> lines = source_(begin, LineAtOrAfter(endRow) - begin);
    std::size_t pane = PaneRowsAbove(first);
    std::size_t line = 0;
    for (int row = first; row < endRow; ++row) {
        if (pane < paneRows_.size() && paneRows_[pane].row == row)
            rows.push_back(paneRows_[pane++].text);
        else if (line < lines.size())
            rows.push_back(lines[line++]);
        else
            break;
    }
    return rows;
}

// Covers lines `line` to endLine - 1; the column counts for the first line alone, and one past
// that line's end finds nothing there.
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

// A row already in view moves nothing. Otherwise it is put near the middle: row 100 at height 11
// gives top row 95, which Place clamps near either end.
void LogView::Reveal(int row) {
    if (row >= first_ && row < first_ + height_) return;
    Place(row - (height_ - 1) / 2);
}

std::optional<LogMatch> LogView::Find(std::string_view text) {
    const int matchRow = match_ ? Row(match_->line) : -1;
    const bool fromMatch = match_ && matchRow >= first_ && matchRow < first_ + height_;
    int line = fromMatch ? match_->line : LineAtOrAfter(first_);
    int column = fromMatch ? match_->column + match_->length : 0;
    match_.reset();
    if (text.empty() || count_ == 0) return std::nullopt;
    if (line >= count_) line = column = 0;  // no log line shown
    const std::string folded = FoldCase(text);
    std::optional<LogMatch> found = Search(folded, line, column, count_);
    // Once around: the start line again only for what lies before the start column.
    if (!found) found = Search(folded, 0, 0, column > 0 ? line + 1 : line);
    if (found) {
        match_ = found;
        Reveal(Row(found->line));
    }
    return found;
}

}  // namespace kovrin
