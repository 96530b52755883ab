// The pane's find box: a small tool window over the form with one line to type the text
// searched for, and under it the answer when there was no match.  Enter and F3 find the
// next match, Esc closes the box and gives the focus back; the form does the search
// (Pane::Find).
//
// Thread contract: the window's thread.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <string>

namespace kovrin::win {

class FindBox {
  public:
    // find: searches for the text typed and returns the answer to show (empty: found).
    using Search = std::function<std::wstring(const std::wstring& text)>;

    FindBox(HWND owner, HINSTANCE instance, HFONT font, const std::wstring& title, Search find);
    ~FindBox();
    FindBox(const FindBox&) = delete;
    FindBox& operator=(const FindBox&) = delete;

    HWND hwnd() const { return hwnd_; }
    // Shows the box at the owner's point (screen pixels) with the text selected.
    void Open(POINT at);
    bool IsOpen() const { return IsWindowVisible(hwnd_) != FALSE; }
    // The form's font, after the window moved to a monitor of another DPI.
    void SetFont(HFONT font);
    // F3: the next match of the text in the box.
    void FindNext();

  private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    void Close();

    HWND owner_;
    HWND hwnd_ = nullptr;
    HWND edit_ = nullptr;
    HWND answer_ = nullptr;
    HWND back_ = nullptr;  // where the focus was when the box opened, and returns to
    Search find_;
};

}  // namespace kovrin::win
