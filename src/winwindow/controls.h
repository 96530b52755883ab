// The Win32 window's controls, made from the form's table (layout.h): created in the
// table's order (the tab order), given the fonts of the window's DPI, placed for the client
// area's size, shown and hidden, given tool tips; the indicators and marks drawn in their
// colours (WM_DRAWITEM), and the progress bar with its per cent and, after a failure, a
// red fill whatever the theme.  Widget code only: what the controls show is the form
// model's (form.h).
//
// Thread contract: the window's thread.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <map>
#include <string>

#include "winwindow/layout.h"

namespace kovrin::win {

class Controls {
  public:
    // Creates every control of the table in `window` but the pane, which the window made
    // (its handle stands for kHlaseni).
    Controls(HWND window, HINSTANCE instance, HWND pane);
    ~Controls();
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    HWND operator[](ControlId id) const { return controls_.at(id); }

    // The fonts for the window's DPI (the system's message font, the pane's and the marks'
    // fixed sizes scaled), given to the controls; the window takes its minimum size.
    void SetDpi(UINT dpi, DWORD style, DWORD exStyle);
    // The window's outer size at the reference form: its minimum.
    SIZE MinimumFrame(DWORD style, DWORD exStyle) const;
    // Every control for the client area's present size (what it has beyond the reference
    // form goes to the pane).
    void Place();
    HFONT FormFont() const { return formFont_; }

    // Shows or hides; a control that loses the focus by hiding hands it to focusTo.
    void Show(ControlId id, bool visible, HWND focusTo);
    // An empty text removes the tool tip.
    void SetHint(ControlId id, const std::wstring& text);
    // An indicator's or a mark's colour (a Windows colour value).
    void SetColour(ControlId id, int bgr);
    // The status line in bold (a job's end) or plain.
    void SetStatus(const std::wstring& text, bool bold);
    // The bar: its range, fill, per cent text and whether it shows a failure.
    void SetBar(int maximum, int position, const std::wstring& text, bool failed);

    // WM_DRAWITEM of an indicator or a mark; false for another control.
    bool Draw(const DRAWITEMSTRUCT& item);
    // A brush of a colour, kept while the controls live.
    HBRUSH Brush(int bgr);

  private:
    static LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT PaintBar(HWND bar, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_;
    HWND tooltip_ = nullptr;
    std::map<int, HWND> controls_;
    UINT dpi_ = 96;
    DialogUnits units_;
    HFONT formFont_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT paneFont_ = nullptr;
    HFONT rxeFont_ = nullptr;
    HFONT markFont_ = nullptr;
    std::map<int, HBRUSH> brushes_;
    std::map<int, int> colours_;
    int barMaximum_ = 1;
    int barPosition_ = 0;
    std::wstring barText_;
    bool barFailed_ = false;
};

}  // namespace kovrin::win
