#include "winwindow/pane.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/win32_text.h"

namespace kovrin::win {

namespace {

constexpr wchar_t kClassName[] = L"KovrinPane";
constexpr COLORREF kSilver = RGB(0xC0, 0xC0, 0xC0);
constexpr int kMargin = 3;     // pixels between the frame and the text
constexpr int kWheelRows = 3;  // rows a wheel notch scrolls
constexpr UINT kMatchColour = RGB(0xFF, 0xFF, 0x00);

void Register(HINSTANCE instance, WNDPROC proc) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32513));  // IDC_IBEAM
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    registered = true;
}

}  // namespace

Pane::Pane(HWND parent, HINSTANCE instance, int id, LineSource source, Typed typed,
           std::function<bool()> idle)
    : view_(std::move(source)), typed_(std::move(typed)), idle_(std::move(idle)) {
    Register(instance, Proc);
    hwnd_ = CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"",
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL, 0, 0,
                            0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            instance, this);
    Refresh();
}

Pane::~Pane() {
    if (IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

void Pane::SetFont(HFONT font) {
    font_ = font;
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc, &metrics)) {
        rowHeight_ = metrics.tmHeight;
        charWidth_ = metrics.tmAveCharWidth;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    Resized();
}

void Pane::Append(std::string_view line) {
    view_.Append(line);
    Refresh();
}

void Pane::SetInput(std::wstring text) {
    input_ = std::move(text);
    view_.SetInput(WideToCp1250(input_));
}

void Pane::AddRow(std::string_view line) {
    view_.AddRow(line);
    Refresh();
}

void Pane::Ready() {
    view_.AddRow({});
    view_.ToTail();
    Refresh();
}

bool Pane::Find(std::string_view text) {
    const bool found = view_.Find(text).has_value();
    Refresh();
    return found;
}

void Pane::Refresh() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = view_.RowCount() - 1;
    info.nPage = UINT(view_.Height());
    info.nPos = view_.First();
    SetScrollInfo(hwnd_, SB_VERT, &info, TRUE);
    InvalidateRect(hwnd_, nullptr, FALSE);
    PlaceCaret();
}

void Pane::Resized() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    view_.SetHeight((client.bottom - client.top - 2 * kMargin) / RowHeight());
    Refresh();
}

void Pane::Scroll(LogView::Move move) {
    view_.Scroll(move);
    Refresh();
}

// The caret stands in the input row while it is shown, else it is hidden.
void Pane::PlaceCaret() {
    if (!focused_) return;
    const int inputRow = int(view_.Shown().size());
    if (!view_.InputShown()) {
        SetCaretPos(-100, -100);
        return;
    }
    caret_ = std::min(caret_, input_.size());
    RECT client{};
    GetClientRect(hwnd_, &client);
    int x = kMargin;
    if (caret_ > 0) {
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old = SelectObject(dc, font_);
        const std::wstring before = input_.substr(0, caret_);
        SIZE size{};
        GetTextExtentPoint32W(dc, before.c_str(), int(before.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        x += size.cx;
    }
    SetCaretPos(std::min(x, int(client.right) - 2), kMargin + inputRow * RowHeight());
}

std::wstring Pane::ShownText() const {
    std::wstring text;
    for (const std::string& line : view_.Shown()) text += Cp1250ToWide(line) + L"\r\n";
    if (view_.InputShown()) text += input_;
    return text;
}

void Pane::Paint() {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(hwnd_, &ps);
    RECT client{};
    GetClientRect(hwnd_, &client);
    // Drawn off screen first, so that a busy log does not flicker.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH background = CreateSolidBrush(kSilver);
    FillRect(dc, &client, background);
    DeleteObject(background);
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const auto& shown = view_.Shown();
    const auto& match = view_.CurrentMatch();
    int y = kMargin;
    for (std::size_t i = 0; i < shown.size(); ++i, y += RowHeight()) {
        const std::string& line = shown[i];
        const int row = view_.First() + int(i);
        if (match && view_.Row(match->line) == row) {
            // The match's characters on the marker's yellow.
            const std::wstring before =
                Cp1250ToWide(std::string_view(line).substr(0, match->column));
            const std::wstring found =
                Cp1250ToWide(std::string_view(line).substr(match->column, match->length));
            SIZE a{}, b{};
            GetTextExtentPoint32W(dc, before.c_str(), int(before.size()), &a);
            GetTextExtentPoint32W(dc, found.c_str(), int(found.size()), &b);
            RECT mark = {kMargin + a.cx, y, kMargin + a.cx + b.cx, y + RowHeight()};
            HBRUSH brush = CreateSolidBrush(kMatchColour);
            FillRect(dc, &mark, brush);
            DeleteObject(brush);
        }
        const std::wstring text = Cp1250ToWide(line);
        TextOutW(dc, kMargin, y, text.c_str(), int(text.size()));
    }
    if (view_.InputShown()) TextOutW(dc, kMargin, y, input_.c_str(), int(input_.size()));
    SelectObject(dc, oldFont);
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(hwnd_, &ps);
}

// Scrolling and the input row's caret; true when the key was taken.
bool Pane::KeyDown(WPARAM key) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
        case VK_PRIOR:
            Scroll(LogView::Move::PageUp);
            return true;
        case VK_NEXT:
            Scroll(LogView::Move::PageDown);
            return true;
        case VK_UP:
            Scroll(LogView::Move::LineUp);
            return true;
        case VK_DOWN:
            Scroll(LogView::Move::LineDown);
            return true;
        case VK_HOME:
        case VK_END:
            if (ctrl) {
                Scroll(key == VK_HOME ? LogView::Move::Start : LogView::Move::Tail);
                return true;
            }
            view_.ToTail();
            caret_ = key == VK_HOME ? 0 : input_.size();
            Refresh();
            return true;
        case VK_LEFT:
        case VK_RIGHT:
            view_.ToTail();
            if (key == VK_LEFT && caret_ > 0) --caret_;
            if (key == VK_RIGHT && caret_ < input_.size()) ++caret_;
            Refresh();
            return true;
        case VK_DELETE:
            if (!readOnly_ && caret_ < input_.size()) {
                std::wstring input = input_;
                input.erase(caret_, 1);
                SetInput(std::move(input));
            }
            Refresh();
            return true;
        case 'V':
            if (!ctrl) return false;
            if (!readOnly_ && OpenClipboard(hwnd_)) {
                std::wstring text;
                if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                        text = chars;
                        GlobalUnlock(data);
                    }
                }
                CloseClipboard();
                Insert(text.substr(0, text.find_first_of(L"\r\n")));
            }
            return true;
        default:
            return false;
    }
}

void Pane::Insert(const std::wstring& text) {
    std::wstring input = input_;
    caret_ = std::min(caret_, input.size());
    input.insert(caret_, text);
    caret_ += text.size();
    SetInput(std::move(input));
    Refresh();
}

void Pane::Char(wchar_t c) {
    const int key = int(c);
    const bool enter = key == 13 || key == 10;
    const bool idle = idle_ && idle_();
    const bool swallowed = typed_ && typed_(key, view_.Input(), WideToUtf8(input_));
    if (enter && idle) {
        // The line ran, or it was empty and only breaks: either way it stays in the pane,
        // the run log's lines after it.
        view_.TakeInput();
        input_.clear();
        caret_ = 0;
        Refresh();
        return;
    }
    if (swallowed || readOnly_ || enter || key == 27) return;
    if (key == 8) {
        view_.ToTail();
        if (caret_ > 0 && caret_ <= input_.size()) {
            std::wstring input = input_;
            input.erase(--caret_, 1);
            SetInput(std::move(input));
        }
        Refresh();
        return;
    }
    if (key < 32) return;  // other control characters type nothing
    Insert(std::wstring(1, c));
}

LRESULT CALLBACK Pane::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Pane*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* pane = reinterpret_cast<Pane*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!pane) return DefWindowProcW(hwnd, message, wParam, lParam);
    return pane->Handle(message, wParam, lParam);
}

LRESULT Pane::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            Resized();
            return 0;
        case WM_SETFONT:
            SetFont(reinterpret_cast<HFONT>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_GETTEXTLENGTH:
            return LRESULT(ShownText().size());
        case WM_GETTEXT: {
            const std::wstring text = ShownText();
            auto* buffer = reinterpret_cast<wchar_t*>(lParam);
            if (!buffer || wParam == 0) return 0;
            const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
            std::copy_n(text.begin(), n, buffer);
            buffer[n] = L'\0';
            return LRESULT(n);
        }
        case WM_GETDLGCODE: {
            // Characters and arrows stay with the pane, and so do Enter and Esc; Tab moves
            // the focus as in any dialog.
            LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
            const MSG* msg = reinterpret_cast<const MSG*>(lParam);
            if (msg && msg->message == WM_KEYDOWN &&
                (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
                code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_SETFOCUS:
            focused_ = true;
            CreateCaret(hwnd_, nullptr, std::max(1, charWidth_ / 4), RowHeight());
            PlaceCaret();
            ShowCaret(hwnd_);
            return 0;
        case WM_KILLFOCUS:
            focused_ = false;
            DestroyCaret();
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd_);
            return 0;
        case WM_KEYDOWN:
            if (KeyDown(wParam)) return 0;
            break;
        case WM_CHAR:
            Char(static_cast<wchar_t>(wParam));
            return 0;
        case WM_MOUSEWHEEL: {
            wheel_ += GET_WHEEL_DELTA_WPARAM(wParam);
            const int notches = wheel_ / WHEEL_DELTA;
            wheel_ -= notches * WHEEL_DELTA;
            for (int i = 0; i < std::abs(notches) * kWheelRows; ++i)
                view_.Scroll(notches > 0 ? LogView::Move::LineUp : LogView::Move::LineDown);
            Refresh();
            return 0;
        }
        case WM_VSCROLL: {
            switch (LOWORD(wParam)) {
                case SB_LINEUP:
                    view_.Scroll(LogView::Move::LineUp);
                    break;
                case SB_LINEDOWN:
                    view_.Scroll(LogView::Move::LineDown);
                    break;
                case SB_PAGEUP:
                    view_.Scroll(LogView::Move::PageUp);
                    break;
                case SB_PAGEDOWN:
                    view_.Scroll(LogView::Move::PageDown);
                    break;
                case SB_TOP:
                    view_.Scroll(LogView::Move::Start);
                    break;
                case SB_BOTTOM:
                    view_.Scroll(LogView::Move::Tail);
                    break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: {
                    SCROLLINFO info{};
                    info.cbSize = sizeof info;
                    info.fMask = SIF_TRACKPOS;
                    GetScrollInfo(hwnd_, SB_VERT, &info);
                    view_.SetScrollPosition(info.nTrackPos);
                    break;
                }
                default:
                    break;
            }
            Refresh();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace kovrin::win
