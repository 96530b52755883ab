// The message pane's scroll-back over the run log, without a toolkit: both windows draw
// what this model says is shown and forward their keys, wheel and scroll bar to it.
//
// The run log may be far larger than a widget should hold, so the view keeps only the
// log lines it shows and reads others through a LineSource when it needs them (scrolling,
// searching).  Lines are code-page-1250 bytes.
//
// Rows.  The pane shows rows: the run-log lines 0 .. LogCount()-1, then one input row
// holding what the operator types (the text the window's KeyInPane call passes as the
// caret line).  The view shows Height() rows from First().  The tail position shows the
// last Height() rows, the input row among them; every other position shows log lines only,
// so the input row is seen exactly while the view is at the tail.
//
// Following.  At the tail the view follows: each new line moves it on so that the tail
// stays in view.  Scrolled back it stays on its lines while new lines arrive.  Any scroll
// that reaches the tail (line down, page down, Ctrl+End, the scroll bar at its end, a
// taller pane) follows again.  A key that types goes to the input row, so the window calls
// SetInput (or ToTail) for it first: typing always happens at the tail, in view.
//
// The typed line.  Only the input row is edited; its text is the caret line the window
// hands to Console::KeyInPane.  Once the core has taken the line (Enter on a non-empty
// line), the window calls ClearInput: the run log's own lines tell what was sent
// ("Odesílá se příkaz: …", a file job's start line) and follow at the tail.  The empty line
// to type on that ApplyIdleAfterJob asks for is the input row, cleared, at the tail
// (ClearInput, ToTail).
//
// Thread contract: one thread, the window's, calls everything, the line source included.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// Run-log lines first .. first + count - 1, fewer when the log ends before (as
// Console::LogLines gives them).
using LineSource = std::function<std::vector<std::string>(int first, int count)>;

// A found text: its log line, the byte offset in that line and its length in bytes (code
// page 1250 has one byte per character, so these are also characters to select).
struct LogMatch {
    int line = 0;
    int column = 0;
    int length = 0;
    bool operator==(const LogMatch&) const = default;
};

class LogView {
  public:
    // Arrows, Page Up / Page Down (a page keeps one row of the last in view), Ctrl+Home (the
    // log's first line) and Ctrl+End (the tail, following again).
    enum class Move { LineUp, LineDown, PageUp, PageDown, Start, Tail };

    // Lines read per call of the source while searching.
    static constexpr int kFindChunk = 1000;

    explicit LogView(LineSource source, int height = 1);

    // One more run-log line (ConsoleView::AppendLogLine); while following it is kept
    // without reading the source.
    void Append(std::string_view line);
    // The log holds `count` lines (a window opened over a log that has lines already).
    void SetLogCount(int count);
    int LogCount() const { return count_; }

    // The pane's height in rows (the window, on every resize); at least 1.  Scrolled back
    // the view keeps its first line unless that would show past the tail.
    void SetHeight(int rows);
    int Height() const { return height_; }

    void Scroll(Move move);
    // The scroll bar: positions 0 .. ScrollMax(), one row each, a page of Height() rows
    // (a Qt bar's range and page step; a Win32 bar's nMax is RowCount() - 1, its nPage
    // Height()).  The position is First().
    void SetScrollPosition(int position);
    int ScrollMax() const;
    // The log lines and the input row.
    int RowCount() const { return count_ + 1; }

    // The row shown at the top (a log line index, or LogCount() for the input row of a
    // short log), and whether the view follows the tail.
    int First() const { return first_; }
    bool Following() const { return following_; }
    void ToTail() { Scroll(Move::Tail); }

    // The log lines shown, top first: lines First() .. First() + Shown().size() - 1.  Reads
    // the source only for lines not held since the last call.
    const std::deque<std::string>& Shown() const;
    // The input row is shown below Shown() (exactly while following).
    bool InputShown() const { return following_; }

    // The text typed on the input row; setting it brings the view to the tail.
    void SetInput(std::string_view text);
    void ClearInput() { input_.clear(); }
    const std::string& Input() const { return input_; }

    // Ctrl+F and find next.  Searches from just after the current match while its line is
    // shown, otherwise from the start of the first line shown, to the log's end, then once
    // around from the log's start back to where it began.  Case is ignored for ASCII and
    // for the letters of code page 1250 (Czech among them).  Found: the match becomes the
    // current one and is brought into view.  An empty text or no match: none, and the
    // current match is dropped (the window shows NotFoundText).  The log is read through
    // the source in chunks of kFindChunk lines, never whole.
    std::optional<LogMatch> Find(std::string_view text);
    const std::optional<LogMatch>& CurrentMatch() const { return match_; }

  private:
    void Place(int first);  // clamps, and follows at the tail
    void Reveal(int line);
    std::optional<LogMatch> Search(const std::string& folded, int line, int column,
                                   int endLine) const;

    LineSource source_;
    int count_ = 0;
    int height_ = 1;
    int first_ = 0;
    bool following_ = true;
    std::string input_;
    std::optional<LogMatch> match_;
    // The lines held: log lines heldFirst_ .. heldFirst_ + held_.size() - 1.
    mutable std::deque<std::string> held_;
    mutable int heldFirst_ = 0;
};

// A text in lower case for searching: ASCII and code page 1250's capital letters.
std::string FoldCase(std::string_view cp1250);

// What the windows show: "Nenalezeno: TEXT" after a search without a match, and the
// confirmation "Protokol uložen: FILE" after a save.
std::string NotFoundText(std::string_view text);
std::string SavedText(std::string_view fileName);

}  // namespace kovrin
