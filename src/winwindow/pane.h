// The message pane Hlaseni: a control of the window's own that draws the run log's
// scroll-back (console/logview.h) in the pane's fixed font, as many rows as fit, with a
// vertical scroll bar, and the input row the operator types on at the tail.
//
// Keys: Page Up / Page Down, the arrows up and down, Ctrl+Home and Ctrl+End scroll (also
// while a job runs: scrolling changes nothing); the wheel scrolls three rows a notch.  Every
// character goes first to the form's key handler (Keys::typed), which may swallow it; what
// it passes edits the input row (Backspace, Delete, the arrows left and right, Home, End,
// Ctrl+V for the clipboard's first line), brought to the tail first.  Enter while idle ends
// the input row's line, taken by the handler or empty: it stays in the pane as a row of its
// own (LogView::TakeInput), the run log's lines following it.
//
// The pane's window text (WM_GETTEXT) is what it shows: its rows, one line each, so that
// whoever reads windows (a screen reader, the window's tests) reads the pane.
//
// Thread contract: the window's thread.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <string>
#include <string_view>

#include "console/logview.h"

namespace kovrin::win {

class Pane {
  public:
    // typed: a character for the form's key handler, with the input row's text in code page
    // 1250 and as typed (UTF-8: a "#name" keeps a file name that code page 1250 cannot
    // spell); true when swallowed.
    using Typed =
        std::function<bool(int key, std::string_view caretLine, std::string_view systemLine)>;

    // idle: whether the controls are idle (Enter then ends the line).
    Pane(HWND parent, HINSTANCE instance, int id, LineSource source, Typed typed,
         std::function<bool()> idle);
    ~Pane();
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    HWND hwnd() const { return hwnd_; }
    LogView& view() { return view_; }
    void SetFont(HFONT font);
    // A new run-log line.
    void Append(std::string_view line);
    // A line of the window's own (a finding on the command line), kept among the log's.
    void AddRow(std::string_view line);
    // No editing of the input row (scrolling goes on).
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The idle state's empty line to type on: a row of the pane, the view at the tail.
    void Ready();
    // Searches from the current match on (LogView::Find); false when not found.
    bool Find(std::string_view text);
    // Draws the view's present state and moves the scroll bar to it.
    void Refresh();

  private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void Resized();
    bool KeyDown(WPARAM key);
    void Char(wchar_t c);
    void Insert(const std::wstring& text);
    // The input row as typed; the view holds it in code page 1250.
    void SetInput(std::wstring text);
    void Scroll(LogView::Move move);
    void PlaceCaret();
    std::wstring ShownText() const;
    int RowHeight() const { return rowHeight_ > 0 ? rowHeight_ : 1; }

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    LogView view_;
    Typed typed_;
    std::function<bool()> idle_;
    bool readOnly_ = false;
    std::wstring input_;     // the input row as typed
    std::size_t caret_ = 0;  // in input_
    int rowHeight_ = 16;
    int charWidth_ = 8;
    int wheel_ = 0;  // wheel movement below one notch
    bool focused_ = false;
};

}  // namespace kovrin::win
