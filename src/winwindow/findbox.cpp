/*
 * Keeps one popup window alive for the form's lifetime and shows or hides it, so the typed text
 * survives between searches. The constructor builds the window, its edit box and the answer line,
 * and ties both window procedures to the object. Keys reach EditProc, which calls FindNext or
 * Close; FindNext passes the text to the owner's callback and shows what it returns. Open
 * remembers the focus and Close restores it.
 */
#include "winwindow/findbox.h"

#include <utility>

// clang-format off
#include <commctrl.h>
// clang-format on

namespace kovrin::win {

namespace {

constexpr wchar_t kClassName[] = L"KovrinFind";
constexpr INT_PTR kEditId = 1;
constexpr INT_PTR kAnswerId = 2;

// The extra character is room for the null that GetWindowTextW writes; the resize then drops it.
// An empty control gives an empty string.
std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

}  // namespace

FindBox::FindBox(HWND owner, HINSTANCE instance, HFONT font, const std::wstring& title, Search find)
    : owner_(owner), find_(std::move(find)) {
    // The window class belongs to the process, so later boxes reuse the first registration.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
        registered = true;
    }
    // Sized from the font: a line of about 30 characters and the answer under it.
    HDC dc = GetDC(owner);
    // The font has to be in the DC for its metrics to be read, and the old one goes back before
    // the DC is released.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(owner, dc);
    const int line = metrics.tmHeight + 8;
    const int width = metrics.tmAveCharWidth * 40;
    // With a text height of 16 and an average width of 7, line is 24 and width 280, so the client
    // area is 296 by 64. The edit box then spans y 6 to 30 and the answer 34 to 54.
    RECT frame = {0, 0, width + 16, 2 * line + 16};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_TOOLWINDOW);
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, title.c_str(), style, 0, 0,
                            frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                            instance, this);
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 8, 6, width, line,
                            hwnd_, reinterpret_cast<HMENU>(kEditId), instance, nullptr);
    answer_ = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8,
                              line + 10, width, line - 4, hwnd_, reinterpret_cast<HMENU>(kAnswerId),
                              instance, nullptr);
    SetFont(font);
    SetWindowSubclass(edit_, EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

FindBox::~FindBox() {
    // An owned window is destroyed along with its owner, so the handle may already be gone.
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void FindBox::SetFont(HFONT font) {
    for (HWND control : {edit_, answer_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void FindBox::Open(POINT at) {
    // Recorded only when the box was hidden; a second Ctrl+F from inside it would otherwise save
    // the edit box as the place to return to.
    if (!IsOpen()) back_ = GetFocus();
    SetWindowPos(hwnd_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(hwnd_, SW_SHOW);
    SetFocus(edit_);
    SendMessageW(edit_, EM_SETSEL, 0, -1);
}

void FindBox::FindNext() {
    // The answer is written even when empty, which clears the message of an earlier failed search.
    const std::wstring answer = find_(TextOf(edit_));
    SetWindowTextW(answer_, answer.c_str());
}

void FindBox::Close() {
    ShowWindow(hwnd_, SW_HIDE);
    // The remembered control may have been destroyed meanwhile; the owner then takes the focus.
    SetFocus(back_ && IsWindow(back_) ? back_ : owner_);
}

LRESULT CALLBACK FindBox::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* box = reinterpret_cast<FindBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The default handling of WM_CLOSE would destroy the window, and Open could not show it again.
    if (box && message == WM_CLOSE) {
        box->Close();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Enter and F3 find, Esc closes; their characters type nothing.
LRESULT CALLBACK FindBox::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR data) {
    auto* box = reinterpret_cast<FindBox*>(data);
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_F3)) {
        box->FindNext();
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        box->Close();
        return 0;
    }
    // TranslateMessage still posts these characters after the key was handled, and a single-line
    // edit box would beep at them.
    if (message == WM_CHAR && (wParam == 13 || wParam == 27)) return 0;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace kovrin::win
