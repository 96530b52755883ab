// The core's headers before the system's: the serial port's own names (platform/
// commport.h) are macros in <windows.h>.
#include <algorithm>

#include "link/ucom.h"
#include "platform/win32_text.h"

// clang-format off
#include "winwindow/controls.h"
#include <commctrl.h>
// clang-format on

namespace kovrin::win {

namespace {

std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

HFONT MakeFont(const wchar_t* face, int pixels96, bool bold, UINT dpi) {
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(pixels96, int(dpi), 96);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

// The base units of a font as the system's dialogs compute them.
DialogUnits MeasureDialogUnits(HWND window, HFONT font) {
    DialogUnits units;
    HDC dc = GetDC(window);
    if (!dc) return units;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    SIZE size{};
    static constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (GetTextMetricsW(dc, &metrics) && GetTextExtentPoint32W(dc, kAlphabet, 52, &size)) {
        units.baseX = (size.cx / 26 + 1) / 2;  // the average width, rounded
        units.baseY = metrics.tmHeight;
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return units;
}

}  // namespace

Controls::Controls(HWND window, HINSTANCE instance, HWND pane) : window_(window) {
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    for (const FormControl& entry : FormControls()) {
        const wchar_t* cls = WC_STATICW;
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (entry.visible ? WS_VISIBLE : 0);
        DWORD ex = 0;
        switch (entry.kind) {
            case Kind::Group:
                cls = WC_BUTTONW;
                style |= BS_GROUPBOX;
                break;
            case Kind::Frame:
                style |= SS_ETCHEDFRAME;
                break;
            case Kind::Label:
                // Without SS_NOTIFY a static control lets the mouse through to the form, and
                // the tool tips of the status line and the port line would never show.
                style |= SS_LEFT | SS_NOTIFY | SS_NOPREFIX;
                break;
            case Kind::List:
                cls = WC_COMBOBOXW;
                style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
                break;
            case Kind::Edit:
                cls = WC_EDITW;
                style |= ES_AUTOHSCROLL | WS_TABSTOP;
                ex = WS_EX_CLIENTEDGE;
                break;
            case Kind::Check:
                cls = WC_BUTTONW;
                style |= BS_AUTOCHECKBOX | BS_LEFTTEXT | WS_TABSTOP;
                break;
            case Kind::Panel:
            case Kind::Mark:
                // Drawn here (Draw): a disabled static greys its caption, and
                // the indicators stand in the settings group, which a job disables.
                style |= SS_OWNERDRAW | SS_NOTIFY;
                ex = WS_EX_DLGMODALFRAME;
                colours_[entry.id] = entry.kind == Kind::Mark ? kYellow : kGrey;
                break;
            case Kind::Pane:
                break;
            case Kind::Button:
                cls = WC_BUTTONW;
                style |= BS_PUSHBUTTON | WS_TABSTOP;
                break;
            case Kind::Progress:
                cls = PROGRESS_CLASSW;
                style |= PBS_SMOOTH;
                break;
        }
        if (entry.kind == Kind::Pane) {
            controls_[entry.id] = pane;
            continue;
        }
        HWND control = CreateWindowExW(
            ex, cls, Cp1250ToWide(entry.caption).c_str(), style, 0, 0, 0, 0, window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)), instance, nullptr);
        controls_[entry.id] = control;
        if (!entry.hint.empty()) SetHint(entry.id, Cp1250ToWide(entry.hint));
    }
    SetWindowSubclass(controls_.at(kProgressBar), ProgressProc, 0,
                      reinterpret_cast<DWORD_PTR>(this));
    SendMessageW(controls_.at(kProgressBar), PBM_SETRANGE32, 0, 1);
}

Controls::~Controls() {
    for (HFONT f : {formFont_, boldFont_, paneFont_, rxeFont_, markFont_})
        if (f) DeleteObject(f);
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
}

// The form's font is the system's message font at the window's DPI; the pane and the
// marks use the form's fixed pixel sizes, scaled likewise.
void Controls::SetDpi(UINT dpi, DWORD style, DWORD exStyle) {
    dpi_ = dpi;
    for (HFONT* f : {&formFont_, &boldFont_, &paneFont_, &rxeFont_, &markFont_})
        if (*f) DeleteObject(*f), *f = nullptr;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_))
        formFont_ = CreateFontIndirectW(&metrics.lfMessageFont);
    if (!formFont_) formFont_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW bold{};
    GetObjectW(formFont_, sizeof bold, &bold);
    bold.lfWeight = FW_BOLD;
    boldFont_ = CreateFontIndirectW(&bold);
    paneFont_ = MakeFont(L"Courier New", 12, false, dpi_);
    rxeFont_ = MakeFont(L"Courier New", 21, true, dpi_);
    markFont_ = MakeFont(L"Courier New", 27, true, dpi_);
    units_ = MeasureDialogUnits(window_, formFont_);
    for (const FormControl& entry : FormControls()) {
        HFONT font = formFont_;
        if (entry.id == kHlaseni) font = paneFont_;
        if (entry.id == kComRxE) font = rxeFont_;
        if (entry.id == kVarovani) font = markFont_;
        SendMessageW(controls_.at(entry.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    const SIZE frame = MinimumFrame(style, exStyle);
    SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Place();
}

// The reference form's outer size: the window's minimum.
SIZE Controls::MinimumFrame(DWORD style, DWORD exStyle) const {
    RECT frame = {0, 0, units_.X(kClientDlu.cx), units_.Y(kClientDlu.cy)};
    AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi_);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The controls for the client area's present size: what it has beyond the reference
// form goes to the pane (layout.h).
void Controls::Place() {
    RECT client{};
    GetClientRect(window_, &client);
    const Extent extra = {client.right - units_.X(kClientDlu.cx),
                          client.bottom - units_.Y(kClientDlu.cy)};
    for (const FormControl& entry : FormControls()) {
        PixelRect r = PlaceControl(entry, units_, extra);
        // A drop-down list's height includes its open list.
        if (entry.kind == Kind::List) r.bottom = r.top + units_.Y(110);
        SetWindowPos(controls_.at(entry.id), nullptr, r.left, r.top, r.right - r.left,
                     r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(window_, nullptr, TRUE);
}

void Controls::Show(ControlId id, bool visible, HWND focusTo) {
    HWND control = controls_.at(id);
    if ((IsWindowVisible(control) != FALSE) == visible) return;
    const bool hadFocus = !visible && GetFocus() == control;
    ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
    if (hadFocus) SetFocus(focusTo);
}

void Controls::SetHint(ControlId id, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(controls_.at(id));
    std::wstring copy = text;
    tool.lpszText = copy.data();
    if (text.empty()) {
        SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    TTTOOLINFOW known = tool;
    known.lpszText = nullptr;
    const bool added =
        SendMessageW(tooltip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&known));
    SendMessageW(tooltip_, added ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
}

HBRUSH Controls::Brush(int bgr) {
    auto found = brushes_.find(bgr);
    if (found != brushes_.end()) return found->second;
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(bgr));
    brushes_[bgr] = brush;
    return brush;
}

void Controls::SetColour(ControlId id, int bgr) {
    if (colours_[id] == bgr) return;  // repaint only a colour that changed
    colours_[id] = bgr;
    InvalidateRect(controls_.at(id), nullptr, TRUE);
}

void Controls::SetStatus(const std::wstring& text, bool bold) {
    HWND line = controls_.at(kStav);
    SendMessageW(line, WM_SETFONT, reinterpret_cast<WPARAM>(bold ? boldFont_ : formFont_), FALSE);
    SetWindowTextW(line, text.c_str());
    InvalidateRect(line, nullptr, TRUE);
}

void Controls::SetBar(int maximum, int position, const std::wstring& text, bool failed) {
    HWND bar = controls_.at(kProgressBar);
    maximum = std::max(maximum, 1);
    position = std::clamp(position, 0, maximum);
    const bool repaint = text != barText_ || failed != barFailed_;
    if (maximum != barMaximum_) SendMessageW(bar, PBM_SETRANGE32, 0, maximum);
    if (position != barPosition_ || maximum != barMaximum_)
        SendMessageW(bar, PBM_SETPOS, WPARAM(position), 0);
    barMaximum_ = maximum;
    barPosition_ = position;
    barText_ = text;
    barFailed_ = failed;
    if (repaint) InvalidateRect(bar, nullptr, TRUE);
}

// An indicator or a mark: its colour, a raised edge, and its caption in black, also while
// the group it stands in is disabled.
bool Controls::Draw(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_STATIC) return false;
    const auto colour = colours_.find(int(item.CtlID));
    const int bgr = colour == colours_.end() ? kGrey : colour->second;
    RECT r = item.rcItem;
    FillRect(item.hDC, &r, Brush(bgr));
    const std::wstring caption = TextOf(item.hwndItem);
    HGDIOBJ old = SelectObject(
        item.hDC, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    DrawTextW(item.hDC, caption.c_str(), int(caption.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, old);
    return true;
}

// The per cent on the bar.  A failed bar is drawn here whole, in red: a themed bar takes
// its fill's colour from the theme, whatever colour it is given.
LRESULT CALLBACK Controls::ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
    return reinterpret_cast<Controls*>(data)->PaintBar(hwnd, message, wParam, lParam);
}

LRESULT Controls::PaintBar(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool failed = barFailed_;
    if (failed && message == WM_ERASEBKGND) return 1;
    LRESULT result = 0;
    PAINTSTRUCT ps{};
    HDC dc = nullptr;
    RECT r{};
    GetClientRect(hwnd, &r);
    if (message == WM_PAINT && failed) {
        dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        const int maximum = std::max(barMaximum_, 1);
        const int position = std::clamp(barPosition_, 0, maximum);
        RECT fill = r;
        fill.right = r.left + MulDiv(r.right - r.left, position, maximum);
        FillRect(dc, &fill, Brush(RGB(255, 0, 0)));
    } else {
        result = DefSubclassProc(hwnd, message, wParam, lParam);
        if (message != WM_PAINT || barText_.empty()) return result;
        dc = GetDC(hwnd);
    }
    if (!barText_.empty()) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, formFont_);
        DrawTextW(dc, barText_.c_str(), int(barText_.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    if (message == WM_PAINT && failed)
        EndPaint(hwnd, &ps);
    else
        ReleaseDC(hwnd, dc);
    return result;
}

}  // namespace kovrin::win
