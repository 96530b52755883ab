// The message pane's scroll-back over the run log, without a toolkit: both windows draw
// what this model says is shown and forward their keys, wheel and scroll bar to it.
//
// The run log may be far larger than a widget should hold, so the view keeps only the
// log lines it shows and reads others through a LineSource when it needs them (scrolling,
// searching).  Lines are code-page-1250 bytes.
//
// Rows.  The pane shows rows: the run-log lines 0 .. LogCount()-1 with the pane's own rows
// among them, then one input row holding what the operator types (the text the window's
// KeyInPane call passes as the caret line).  A pane row is text the pane holds that is not
// in the run log: a typed line the core took, the empty line that Enter on an empty input
// row leaves, the empty line to type on after a job, a window's own line.  Each stays where
// it was made, after the log line that was last then (and after the pane rows made there
// before it).  Without pane rows, row r is log line r.  The view shows Height() rows from
// First().  The tail position shows the last Height() rows, the input row among them; every
// other position shows log lines and pane rows only, so the input row is seen exactly while
// the view is at the tail.
//
// Following.  At the tail the view follows: each new line moves it on so that the tail
// stays in view.  Scrolled back it stays on its rows while new lines arrive.  Any scroll
// that reaches the tail (line down, page down, Ctrl+End, the scroll bar at its end, a
// taller pane) follows again.  A key that types goes to the input row, so the window calls
// SetInput (or ToTail) for it first: typing always happens at the tail, in view.
//
// The typed line.  Only the input row is edited; its text is the caret line the window
// hands to Console::KeyInPane.  Enter on it ends the line: the window calls TakeInput,
// which keeps the text (empty or taken by the core) as a pane row, with the run log's lines
// following it, and leaves the input row empty.  After a job the window adds the empty line
// to type on (AddRow with an empty text, then ToTail).  ClearInput drops the typed text
// without a row.
//
// Memory.  Pane rows are held (they are typed, so few); log lines are read through the
// source only for the rows shown.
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

// A found text: its log line (Row gives the line's row), the byte offset in that line and
// its length in bytes (code page 1250 has one byte per character, so these are also
// characters to select).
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
    // The log lines, the pane rows and the input row.
    int RowCount() const { return count_ + int(paneRows_.size()) + 1; }

    // The row shown at the top (RowCount() - 1 for the input row of a short log), and
    // whether the view follows the tail.
    int First() const { return first_; }
    bool Following() const { return following_; }
    void ToTail() { Scroll(Move::Tail); }

    // The rows shown above the input row, top first: rows First() .. First() +
    // Shown().size() - 1, log lines and pane rows.  Reads the source only for log lines not
    // held since the last call.
    const std::deque<std::string>& Shown() const;
    // The input row is shown below Shown() (exactly while following).
    bool InputShown() const { return following_; }

    // A pane row at the end, after the last log line and the pane rows made there before.
    // Following, the view stays at the tail; scrolled back it stays on its rows.
    void AddRow(std::string_view text);
    int PaneRowCount() const { return int(paneRows_.size()); }
    // The row of log line `line`, and whether a row is a pane row (not a log line; the
    // input row is neither).
    int Row(int line) const;
    bool IsPaneRow(int row) const;
    // Rows first .. first + count - 1 (fewer where the rows end; the input row not among
    // them), log lines read through the source: the pane's text, to copy or check.
    std::vector<std::string> Rows(int first, int count) const;

    // The text typed on the input row; setting it brings the view to the tail.
    void SetInput(std::string_view text);
    void ClearInput() { input_.clear(); }
    // Enter on the input row: its text stays as a pane row, the input row is empty again,
    // at the tail.
    void TakeInput();
    const std::string& Input() const { return input_; }

    // Ctrl+F and find next.  Searches from just after the current match while its line is
    // shown, otherwise from the start of the first log line shown, to the log's end, then
    // once around from the log's start back to where it began.  The run log is searched,
    // not the pane rows: they are what the operator typed, which the log repeats as what
    // was sent ("Odesílá se příkaz: …", a file job's start line), so a typed command is
    // found once, in the log, not twice.  Case is ignored for ASCII and
    // for the letters of code page 1250 (Czech among them).  Found: the match becomes the
    // current one and is brought into view.  An empty text or no match: none, and the
    // current match is dropped (the window shows NotFoundText).  The log is read through
    // the source in chunks of kFindChunk lines, never whole.
    std::optional<LogMatch> Find(std::string_view text);
    const std::optional<LogMatch>& CurrentMatch() const { return match_; }

  private:
    void Place(int first);  // clamps, and follows at the tail
    void Reveal(int row);
    // The first log line at row `row` or below it, and the pane rows above row `row`.
    int LineAtOrAfter(int row) const;
    std::size_t PaneRowsAbove(int row) const;
    std::optional<LogMatch> Search(const std::string& folded, int line, int column,
                                   int endLine) const;

    LineSource source_;
    int count_ = 0;
    int height_ = 1;
    int first_ = 0;
    bool following_ = true;
    std::string input_;
    // The pane rows in their order, each with the log count when it was made and its row;
    // both rise with the index, so the rows are found by halving.
    struct PaneRow {
        int after = 0;
        int row = 0;
        std::string text;
    };
    std::vector<PaneRow> paneRows_;
    std::optional<LogMatch> match_;
    // The lines held: log lines heldFirst_ .. heldFirst_ + held_.size() - 1.
    mutable std::deque<std::string> held_;
    mutable int heldFirst_ = 0;
    // Shown()'s rows, made from held_ and the pane rows.
    mutable std::deque<std::string> shown_;
};

// A text in lower case for searching: ASCII and code page 1250's capital letters.
std::string FoldCase(std::string_view cp1250);

// What the windows show: "Nenalezeno: TEXT" after a search without a match, and the
// confirmation "Protokol uložen: FILE" after a save (the name as the core carries it,
// platform/filename.h, spelt in code page 1250).
std::string NotFoundText(std::string_view text);
std::string SavedText(std::string_view fileName);

}  // namespace kovrin
