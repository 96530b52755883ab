#include "winwindow/form.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "console/argcheck.h"
#include "console/diagnosis.h"
#include "console/formtexts.h"
#include "console/messages.h"
#include "console/remembered.h"
#include "console/status.h"
#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/ports.h"
#include "platform/win32_text.h"
#include "winwindow/inputbox.h"

// After the core's headers, as in form.h.
// clang-format off
#include <commctrl.h>
#include <commdlg.h>
#include <uxtheme.h>
// clang-format on

namespace kovrin::win {

namespace {

constexpr wchar_t kClassName[] = L"KovrinForm";
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kTimer2 = 2;
constexpr UINT kTimer2Ms = 200;
constexpr int kPaneLines = 8;  // the pane holds at most this many copied lines
constexpr int kSilver = 0xC0C0C0;
// Posted by ScanFinished: the stations' menu opens after the display has returned.
constexpr UINT kShowStations = WM_APP + 1;
// Not WS_CLIPCHILDREN: the group box and the frame are drawn over the form's background.
constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
// Where the form opens, at 96 DPI.
constexpr POINT kFormPosition = {188, 111};

std::wstring W(std::string_view cp1250) {
    return Cp1250ToWide(cp1250);
}

std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

bool IsKomunikace(const FormControl& entry) {
    return entry.group == kKomunikace || entry.id == kKomunikace;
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

// A file name's folder (without the last separator), or empty for a bare name.
std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

WinForm::WinForm(HINSTANCE instance) : instance_(instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));             // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    hwnd_ = CreateWindowExW(kExStyle, kClassName, W(txt::kFormCaption).c_str(), kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, instance, this);
    if (!hwnd_) throw Exception("CreateWindowEx failed");
    dpi_ = GetDpiForWindow(hwnd_);
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    CreateControls();
    MakeFonts();
    Layout();
    const int x = MulDiv(kFormPosition.x, int(dpi_), 96);
    const int y = MulDiv(kFormPosition.y, int(dpi_), 96);
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FillLists();
    saveName_ = W(txt::kSaveName);

    core_ = std::make_unique<Console>(*this);
    ShowSettings();
    ShowTraceHint();
    timer1Interval_ = 1;
    SetTimer(hwnd_, kTimer1, timer1Interval_, nullptr);
    SetTimer(hwnd_, kTimer2, kTimer2Ms, nullptr);
}

WinForm::~WinForm() {
    FormDestroy();
    if (hwnd_) DestroyWindow(hwnd_);
    for (HFONT f : {formFont_, paneFont_, rxeFont_, markFont_})
        if (f) DeleteObject(f);
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
}

// --- Building the form ----------------------------------------------------------------

void WinForm::CreateControls() {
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
                // Drawn by the form (DrawPanel): a disabled static greys its caption, and
                // the indicators stand in the settings group, which a job disables.
                style |= SS_OWNERDRAW | SS_NOTIFY;
                ex = WS_EX_DLGMODALFRAME;
                colours_[entry.id] = entry.kind == Kind::Mark ? kYellow : kGrey;
                break;
            case Kind::Pane:
                cls = WC_EDITW;
                style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_TABSTOP;
                ex = WS_EX_CLIENTEDGE;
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
        HWND control = CreateWindowExW(ex, cls, W(entry.caption).c_str(), style, 0, 0, 0, 0, hwnd_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)),
                                       instance_, nullptr);
        controls_[entry.id] = control;
        if (!entry.hint.empty()) SetHint(entry.id, W(entry.hint));
    }
    SetWindowSubclass(Control(kHlaseni), PaneProc, 0, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(Control(kProgressBar), ProgressProc, 0, reinterpret_cast<DWORD_PTR>(this));
    // The pane is rewritten line by line for as long as the program runs.
    SendMessageW(Control(kHlaseni), EM_SETLIMITTEXT, 0, 0);
    SendMessageW(Control(kProgressBar), PBM_SETRANGE32, 0, 100);
}

// The form's font is the system's message font at the window's DPI; the pane and the
// marks use the form's fixed pixel sizes, scaled likewise.
void WinForm::MakeFonts() {
    for (HFONT* f : {&formFont_, &paneFont_, &rxeFont_, &markFont_})
        if (*f) DeleteObject(*f), *f = nullptr;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_))
        formFont_ = CreateFontIndirectW(&metrics.lfMessageFont);
    if (!formFont_) formFont_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    paneFont_ = MakeFont(L"Courier New", 12, false, dpi_);
    rxeFont_ = MakeFont(L"Courier New", 21, true, dpi_);
    markFont_ = MakeFont(L"Courier New", 27, true, dpi_);
    units_ = MeasureDialogUnits(hwnd_, formFont_);
}

void WinForm::Layout() {
    for (const FormControl& entry : FormControls()) {
        HFONT font = formFont_;
        if (entry.id == kHlaseni) font = paneFont_;
        if (entry.id == kComRxE) font = rxeFont_;
        if (entry.id == kVarovani) font = markFont_;
        SendMessageW(Control(entry.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    const SIZE frame = MinimumFrame();
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceControls();
}

// The reference form's outer size: the window's minimum.
SIZE WinForm::MinimumFrame() const {
    RECT frame = {0, 0, units_.X(kClientDlu.cx), units_.Y(kClientDlu.cy)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi_);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The controls for the client area's present size: what it has beyond the reference
// form goes to the pane (layout.h).
void WinForm::PlaceControls() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const Extent extra = {client.right - units_.X(kClientDlu.cx),
                          client.bottom - units_.Y(kClientDlu.cy)};
    for (const FormControl& entry : FormControls()) {
        PixelRect r = PlaceControl(entry, units_, extra);
        // A drop-down list's height includes its open list.
        if (entry.kind == Kind::List) r.bottom = r.top + units_.Y(110);
        SetWindowPos(Control(entry.id), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void WinForm::FillLists() {
    for (auto [id, items] : {std::pair{kComRychlost, std::vector<std::string_view>(
                                                         kSpeedItems.begin(), kSpeedItems.end())},
                             std::pair{kComParita, std::vector<std::string_view>(
                                                       kParityItems.begin(), kParityItems.end())}})
        for (std::string_view item : items)
            SendMessageW(Control(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item).c_str()));
    RefreshPorts();
}

// COMport's items: the ports found on this machine (console/porttable.h's PortItems).  Read
// afresh each time the list opens, so an adapter plugged in after start-up appears; the
// selected text stays (as an item of its own when that port is gone).
void WinForm::RefreshPorts() {
    HWND list = Control(kComPort);
    const std::wstring selected = TextOf(list);
    const bool wasFilling = filling_;
    filling_ = true;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const auto add = [&](const std::wstring& item) {
        if (SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1),
                         reinterpret_cast<LPARAM>(item.c_str())) == CB_ERR)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    };
    try {
        portItems_ = PortItems(ListPorts());
    } catch (const std::exception&) {
        portItems_.clear();  // no list of the system's ports: the chosen one remains
    }
    for (const PortItem& item : portItems_) add(Utf8ToWide(item.name));
    if (!selected.empty()) {
        add(selected);
        SendMessageW(list, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(selected.c_str()));
    }
    filling_ = wasFilling;
}

void WinForm::Show(ControlId id, bool visible) {
    HWND control = Control(id);
    if ((IsWindowVisible(control) != FALSE) == visible) return;
    // A control that loses the focus by hiding hands it to the message pane or Stop.
    const bool hadFocus = !visible && GetFocus() == control;
    ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
    if (hadFocus) SetFocus(busy_ ? Control(kStop) : Control(kHlaseni));
}

void WinForm::SetHint(ControlId id, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(Control(id));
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

HBRUSH WinForm::Brush(int bgr) {
    auto found = brushes_.find(bgr);
    if (found != brushes_.end()) return found->second;
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(bgr));
    brushes_[bgr] = brush;
    return brush;
}

template <typename F>
void WinForm::Guard(F&& handler) {
    if (!core_) return;
    try {
        handler();
    } catch (const Exception& e) {
        ShowMessage(W(e.FullText()), true);
    } catch (const std::exception& e) {
        ShowMessage(Utf8ToWide(e.what()), true);
    }
}

void WinForm::ShowMessage(const std::wstring& text, bool error) {
    MessageBoxW(hwnd_, text.c_str(), W(txt::kMessageTitle).c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

// --- Settings -------------------------------------------------------------------------

void WinForm::ShowSettings() {
    const Settings& s = core_->settings;
    filling_ = true;
    HWND port = Control(kComPort);
    const std::wstring name = W(s.port);
    if (!name.empty() && SendMessageW(port, CB_FINDSTRINGEXACT, WPARAM(-1),
                                      reinterpret_cast<LPARAM>(name.c_str())) == CB_ERR)
        SendMessageW(port, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    const LRESULT item = name.empty() ? CB_ERR
                                      : SendMessageW(port, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                     reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageW(port, CB_SETCURSEL, item == CB_ERR ? WPARAM(-1) : WPARAM(item), 0);
    SendMessageW(Control(kComRychlost), CB_SETCURSEL, WPARAM(s.speedItem), 0);
    SendMessageW(Control(kComParita), CB_SETCURSEL, WPARAM(s.parityItem), 0);
    SetWindowTextW(Control(kComTimeout), W(s.timeout).c_str());
    SendMessageW(Control(kComRts), BM_SETCHECK, s.rtscts ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTextW(Control(kComAdrStanice), W(s.station).c_str());
    SetWindowTextW(Control(kComZdrojAdr), W(s.source).c_str());
    SendMessageW(Control(kComOverit), BM_SETCHECK, s.readBack ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTextW(Control(kComCekat), W(s.portWait).c_str());
    filling_ = false;
}

void WinForm::ReadSettings() {
    Settings& s = core_->settings;
    s.port = WideToCp1250(TextOf(Control(kComPort)));
    s.speedItem = int(SendMessageW(Control(kComRychlost), CB_GETCURSEL, 0, 0));
    s.parityItem = int(SendMessageW(Control(kComParita), CB_GETCURSEL, 0, 0));
    s.timeout = WideToCp1250(TextOf(Control(kComTimeout)));
    s.rtscts = SendMessageW(Control(kComRts), BM_GETCHECK, 0, 0) == BST_CHECKED;
    s.station = WideToCp1250(TextOf(Control(kComAdrStanice)));
    s.source = WideToCp1250(TextOf(Control(kComZdrojAdr)));
    s.readBack = SendMessageW(Control(kComOverit), BM_GETCHECK, 0, 0) == BST_CHECKED;
    s.portWait = WideToCp1250(TextOf(Control(kComCekat)));
}

void WinForm::COMportChange() {
    Guard([this] {
        ReadSettings();
        try {
            core_->ReopenPort();
        } catch (const Exception&) {
            ShowPortState();
            throw;
        }
        ShowPortState();
        // Kept in memory only: FormDestroy writes them once.
        openedSettings_ = core_->settings;
    });
}

// The port box and the line under it: the chosen port whole with what the system tells
// of it, or, while the port is closed by a failure, in red why it could not be opened
// (the failure also first in the box's tool tip).
void WinForm::ShowPortState() {
    const std::string failure = core_->PortFailure();
    const std::wstring port = TextOf(Control(kComPort));
    // Described from the list's last filling, not enumerated again on every change (a
    // keystroke in an address box is one): a port not found then shows its name alone.
    std::string description;
    if (failure.empty()) {
        const std::string name = WideToUtf8(port);
        for (const PortItem& item : portItems_)
            if (item.name == name) {
                description = item.description;
                break;
            }
    }
    const std::wstring line = W(PortLineText(WideToCp1250(port), Utf8ToCp1250(description), failure,
                                             core_->SlowAdapterMs()));
    SetWindowTextW(Control(kComZarizeni), line.c_str());
    SetHint(kComZarizeni, line);
    InvalidateRect(Control(kComZarizeni), nullptr, TRUE);
    const std::wstring wideFailure = W(failure);
    if (wideFailure == portFailure_ && !wideFailure.empty()) return;
    portFailure_ = wideFailure;
    SetHint(kComPort, wideFailure.empty() ? port : wideFailure + L"\r\n\r\n" + port);
    InvalidateRect(Control(kComPort), nullptr, TRUE);
}

void WinForm::RestoreSettings() {
    const LogSettings logSettings =
        RestoreLogSettings([this](std::string_view key) { return ini_.Read(key); });
    core_->operatorName = logSettings.operatorName;
    core_->SetSignKeyFile(logSettings.signKeyFile);
    const auto lookup = [this](std::string_view key) { return ini_.Read(key); };
    core_->startSettings = kovrin::RestoreSettings(lookup);
    // Kept on its own: it comes back also when no port was ever opened.
    core_->settings.readBack = RestoreReadBack(lookup);
    core_->settings.portWait = RestorePortWait(lookup);
    if (!core_->startSettings) return;
    const std::optional<std::string> last = ini_.Read(kKeyLastFile);
    if (last && !last->empty()) {
        core_->RememberFile(*last);
        keptFile_ = *last;
        openDirectory_ = FolderOf(W(*last));
        Show(kOpakovat, true);
    }
}

// The settings the operator's change last opened, kept at the end of the run: a port that
// fails is not kept, nor are settings the command line gave.
void WinForm::RememberSettings() {
    if (!openedSettings_) return;
    for (const auto& [key, value] : StoreSettings(*openedSettings_)) ini_.Write(key, value);
    openedSettings_.reset();
}

void WinForm::KeepRememberedFile() {
    if (!core_) return;
    const std::string& name = core_->RememberedFile();
    if (name.empty() || name == keptFile_) return;
    keptFile_ = name;
    ini_.Write(kKeyLastFile, name);
}

void WinForm::EnableSettings(bool enabled) {
    for (const FormControl& entry : FormControls())
        if (IsKomunikace(entry)) EnableWindow(Control(entry.id), enabled);
}

// --- Start-up and the message loop ------------------------------------------------------

void WinForm::FormCreate(const std::vector<std::string>& args, const std::string& port) {
    if (core_) RestoreSettings();
    if (core_) core_->startPort = port;
    Guard([&] {
        try {
            core_->StartUp(args);
        } catch (const Exception&) {
            ShowSettings();
            ShowPortState();
            throw;
        }
    });
    if (core_) {
        ShowSettings();
        ShowPortState();
    }
    // The command line keeps its rules; what is surely a mistake in it is said in the pane.
    for (const std::string& finding : FindArgumentMistakes(args, Front::Window))
        AddPaneLine(W(finding));
    SetFocus(Control(kHlaseni));
}

int WinForm::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The dialog manager moves the focus with Tab and turns Esc into IDCANCEL.
        if (hwnd_ && IsDialogMessageW(hwnd_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// --- Window procedure -----------------------------------------------------------------

LRESULT CALLBACK WinForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<WinForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form || !form->hwnd_) return DefWindowProcW(hwnd, message, wParam, lParam);
    return form->Handle(message, wParam, lParam);
}

LRESULT WinForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) == Control(kProtokol)) {
                ProtokolMenu();
                return 0;
            }
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType != ODT_STATIC) break;
            DrawPanel(*item);
            return TRUE;
        }
        case WM_TIMER:
            if (wParam == kTimer1) Timer1Timer();
            if (wParam == kTimer2) Timer2Timer();
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            HWND control = reinterpret_cast<HWND>(lParam);
            HDC dc = reinterpret_cast<HDC>(wParam);
            const int id = GetDlgCtrlID(control);
            if ((id == kComPort || id == kComZarizeni) && !portFailure_.empty())
                SetTextColor(dc, RGB(255, 0, 0));
            if (id == kStav && statusKind_ == StatusKind::Failed) {
                SetBkColor(dc, RGB(255, 0, 0));
                SetTextColor(dc, RGB(255, 255, 255));
                return reinterpret_cast<LRESULT>(Brush(RGB(255, 0, 0)));
            }
            if (id == kStav && statusKind_ == StatusKind::Done) SetTextColor(dc, RGB(0, 0x80, 0));
            if (id == kHlaseni) {  // silver, also when read-only
                SetBkColor(dc, kSilver);
                return reinterpret_cast<LRESULT>(Brush(kSilver));
            }
            auto colour = colours_.find(id);
            if (colour != colours_.end()) {
                SetBkColor(dc, static_cast<COLORREF>(colour->second));
                SetTextColor(dc, 0);
                return reinterpret_cast<LRESULT>(Brush(colour->second));
            }
            if (message != WM_CTLCOLORSTATIC) return DefWindowProcW(hwnd_, message, wParam, lParam);
            // Labels, check boxes and disabled boxes on the form's face colour.
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case kShowStations:
            ShowStations();
            return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED && !controls_.empty()) PlaceControls();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            const SIZE frame = MinimumFrame();
            info->ptMinTrackSize = {frame.cx, frame.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam);
            MakeFonts();
            Layout();
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            FormDestroy();
            DestroyWindow(hwnd_);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The session ends once this returns: stop the job and keep what closing keeps.
            if (wParam) FormDestroy();
            return 0;
        case WM_DESTROY:
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void WinForm::Command(int id, int code) {
    if (!core_) return;
    switch (id) {
        case kComPort:
            if (code == CBN_DROPDOWN) RefreshPorts();
            if (code == CBN_SELCHANGE) COMportChange();
            return;
        case kComRychlost:
        case kComParita:
            if (code == CBN_SELCHANGE) COMportChange();
            return;
        case kComTimeout:
        case kComAdrStanice:
        case kComZdrojAdr:
            if (code == EN_CHANGE && !filling_) COMportChange();
            return;
        case kComRts:
            if (code == BN_CLICKED) COMportChange();
            return;
        case kComZaznam:
            if (code == BN_CLICKED) COMZaznamClick();
            return;
        case kComOverit:
            if (code == BN_CLICKED) COMOveritClick();
            return;
        case kComCekat:
            if (code == EN_CHANGE && !filling_) COMcekatChange();
            return;
        case kComRxE:
            if (code == STN_CLICKED) COMRxEClick();
            return;
        case kVarovani:
            if (code == STN_CLICKED) VarovaniClick();
            return;
        case kSoubor:
            if (code == BN_CLICKED) SouborClick();
            return;
        case kOpakovat:
            if (code == BN_CLICKED) OpakovatClick();
            return;
        case kStop:
            if (code == BN_CLICKED) StopClick();
            return;
        case kProtokol:
            if (code == BN_CLICKED) ProtokolClick();
            return;
        case kComHledat:
            if (code == BN_CLICKED) Guard([this] { core_->StartScan(); });
            return;
        case IDCANCEL:  // Esc outside the pane: FormKeyPress
            StopClick();
            return;
        default:
            return;
    }
}

// --- Handlers -------------------------------------------------------------------------

void WinForm::Timer1Timer() {
    if (!core_) return;
    const ConsoleStatus status = core_->Status();
    for (auto [id, colour] : {std::pair{kComTxD, status.txColour}, {kComRxD, status.rxColour}}) {
        if (colours_[id] == colour) continue;  // repaint only a colour that changed
        colours_[id] = colour;
        InvalidateRect(Control(id), nullptr, TRUE);
    }
    const bool active = busy_ || status.txColour != kGrey || status.rxColour != kGrey;
    const UINT interval =
        UINT(pace_.Next(active, status.readTimeoutMs, std::chrono::steady_clock::now()));
    if (interval != timer1Interval_) {
        timer1Interval_ = interval;
        SetTimer(hwnd_, kTimer1, interval, nullptr);
    }
}

void WinForm::Timer2Timer() {
    Guard([this] { core_->Tick(); });
}

void WinForm::COMRxEClick() {
    core_->ClearLineError();
    Show(kComRxE, false);
}

void WinForm::VarovaniClick() {
    core_->ClearWarning();
    Show(kVarovani, false);
    SetHint(kVarovani, {});
}

void WinForm::StopClick() {
    if (core_) core_->Stop();
}

void WinForm::SouborClick() {
    Guard([this] {
        core_->ForgetFile();
        std::wstring name;
        if (!OpenDialog(name) || !core_) return;
        core_->LoadFile(WideToCp1250(name));
        KeepRememberedFile();
    });
}

void WinForm::OpakovatClick() {
    Guard([this] { core_->Repeat(); });
}

void WinForm::ProtokolClick() {
    Guard([this] {
        switch (core_->CheckSave()) {
            case Console::SaveCheck::Busy:
                return;
            case Console::SaveCheck::Empty:
                ShowMessage(W(msg::kNothingToSave), false);
                return;
            case Console::SaveCheck::Ready:
                break;
        }
        std::wstring name;
        if (!SaveDialog(name) || !core_) return;
        saveName_ = name;  // the next save's suggestion, and where a trace would go
        ShowTraceHint();
        core_->SaveLog(WideToCp1250(name));
    });
}

void WinForm::COMOveritClick() {
    const bool on = SendMessageW(Control(kComOverit), BM_GETCHECK, 0, 0) == BST_CHECKED;
    core_->settings.readBack = on;
    if (openedSettings_) openedSettings_->readBack = on;
    const auto [key, value] = StoreReadBack(on);
    ini_.Write(key, value);
}

void WinForm::COMcekatChange() {
    const std::string seconds = WideToCp1250(TextOf(Control(kComCekat)));
    core_->settings.portWait = seconds;
    if (openedSettings_) openedSettings_->portWait = seconds;
    if (!IsPortWait(seconds)) return;
    const auto [key, value] = StorePortWait(seconds);
    ini_.Write(key, value);
}

void WinForm::KeepLogSettings() {
    if (!core_) return;
    for (const auto& [key, value] :
         StoreLogSettings(LogSettings{core_->operatorName, core_->SignKeyFile()}))
        ini_.Write(key, value);
}

void WinForm::ProtokolMenu() {
    if (!core_) return;
    enum : UINT { kWho = 1, kKey, kNone };
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const std::wstring keyFile = W(core_->SignKeyFile());
    AppendMenuW(menu, MF_STRING, kWho, (W(txt::kMenuOperator) + W(core_->OperatorShown())).c_str());
    AppendMenuW(menu, MF_STRING, kKey,
                (W(txt::kMenuSignKey) + (keyFile.empty() ? L"" : L" (" + keyFile + L")")).c_str());
    AppendMenuW(menu, MF_STRING | (keyFile.empty() ? MF_GRAYED : 0), kNone,
                W(txt::kMenuNoSignKey).c_str());
    RECT button{};
    GetWindowRect(Control(kProtokol), &button);
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                            button.left, button.bottom, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    if (!core_) return;
    if (chosen == kWho) {
        const std::optional<std::wstring> name = AskLine(
            hwnd_, W(txt::kOperatorTitle), W(txt::kOperatorPrompt), W(core_->operatorName), false);
        if (!name || !core_) return;
        core_->SetOperator(WideToCp1250(*name));
    } else if (chosen == kKey) {
        std::wstring name;
        if (!ChooseFile(W(txt::kKeyFiles), W(txt::kKeyPatterns), W(txt::kSignKeyTitle), nullptr,
                        name) ||
            !core_)
            return;
        core_->SetSignKeyFile(WideToCp1250(name));
    } else if (chosen == kNone) {
        core_->SetSignKeyFile({});
    } else {
        return;
    }
    KeepLogSettings();
}

std::optional<std::string> WinForm::AskPassword(std::string_view keyFile) {
    std::optional<std::wstring> password =
        AskLine(hwnd_, W(txt::kPasswordTitle), W(txt::kPasswordPrompt) + W(keyFile), L"", true);
    if (!password) return std::nullopt;
    std::string text = WideToUtf8(*password);
    SecureZeroMemory(password->data(), password->size() * sizeof(wchar_t));
    return text;
}

void WinForm::COMZaznamClick() {
    const bool on = SendMessageW(Control(kComZaznam), BM_GETCHECK, 0, 0) == BST_CHECKED;
    const std::wstring name = TraceFileName();
    Guard([&] { core_->SetTrace(on ? WideToCp1250(name) : std::string(), true); });
    if (!core_) return;
    SendMessageW(Control(kComZaznam), BM_SETCHECK, core_->trace() ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowTraceHint();
}

// "kovrin-trace.txt" in the folder where the run log was last saved (at first the working
// folder).
std::wstring WinForm::TraceFileName() const {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(saveName_.c_str(), MAX_PATH, full, nullptr);
    const std::wstring folder = n > 0 && n < MAX_PATH ? FolderOf(full) : std::wstring(L".");
    return folder + L"\\" + W(txt::kTraceName);
}

void WinForm::ShowTraceHint() {
    const std::wstring file =
        core_ && core_->trace() ? W(core_->trace()->fileName()) : TraceFileName();
    SetHint(kComZaznam, W(txt::kZaznamHint) + file);
}

// Keeps the settings the operator opened, stops the timers and frees the core: a running
// job is stopped and the worker waited for.  Runs once.
void WinForm::FormDestroy() {
    if (!core_) return;
    RememberSettings();
    KillTimer(hwnd_, kTimer1);
    KillTimer(hwnd_, kTimer2);
    core_.reset();
}

// --- File dialogs ---------------------------------------------------------------------

bool WinForm::OpenDialog(std::wstring& name) {
    if (!ChooseFile(W(txt::kLoaderFiles), W(txt::kLoaderPatterns), W(txt::kOpenTitle),
                    openDirectory_.empty() ? nullptr : openDirectory_.c_str(), name))
        return false;
    openDirectory_ = FolderOf(name);
    return true;
}

bool WinForm::ChooseFile(const std::wstring& files, const std::wstring& patterns,
                         const std::wstring& title, const wchar_t* folder, std::wstring& name) {
    std::wstring filter =
        files + L'\0' + patterns + L'\0' + W(txt::kAllFiles) + L'\0' + W(txt::kAllPatterns) + L'\0';
    std::wstring buffer(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(buffer.size());
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = title.c_str();
    ofn.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn)) return false;
    name = buffer.c_str();
    return true;
}

bool WinForm::SaveDialog(std::wstring& name) {
    const std::wstring title = W(txt::kSaveTitle);
    std::wstring buffer(32768, L'\0');
    std::copy_n(saveName_.begin(), std::min(saveName_.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(buffer.size());
    ofn.lpstrTitle = title.c_str();
    // A save overwrites the file without asking.
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&ofn)) return false;
    name = buffer.c_str();
    return true;
}

// --- Control states -------------------------------------------------------------------

void WinForm::ApplyBusy(bool readOnlyPane) {
    busy_ = true;
    // A job starts: the first telegram must already flash TxD.
    if (timer1Interval_ != 1) {
        timer1Interval_ = 1;
        pace_.Next(true, 0, std::chrono::steady_clock::now());
        SetTimer(hwnd_, kTimer1, 1, nullptr);
    }
    if (readOnlyPane) SendMessageW(Control(kHlaseni), EM_SETREADONLY, TRUE, 0);
    EnableSettings(false);
    Show(kSoubor, false);
    Show(kOpakovat, false);
    Show(kProtokol, false);
    Show(kStop, true);
}

void WinForm::ApplyIdleAfterJob(bool fileRemembered) {
    busy_ = false;
    EnableSettings(true);
    Show(kStop, false);
    Show(kSoubor, true);
    Show(kProtokol, true);
    if (fileRemembered) Show(kOpakovat, true);
    SendMessageW(Control(kHlaseni), EM_SETREADONLY, FALSE, 0);
    SetFocus(Control(kHlaseni));
    AddPaneLine({});  // the empty line where the operator types the next command
}

void WinForm::ApplyIdleAfterRejected() {
    busy_ = false;
    EnableSettings(true);
    Show(kStop, false);
    Show(kSoubor, true);
    Show(kOpakovat, true);
    Show(kProtokol, true);
}

void WinForm::HideOpakovat() {
    Show(kOpakovat, false);
}

// --- Display half of Timer2 -----------------------------------------------------------

void WinForm::ShowLineErrorMark() {
    Show(kComRxE, true);
}

void WinForm::SetTxdVisible(bool jobRunning) {
    Show(kComTxD, jobRunning);
}

void WinForm::SetWarningVisible(bool warning) {
    Show(kVarovani, warning);
}

void WinForm::ScanFinished(const std::vector<ScanReport>& reports) {
    stations_.clear();
    for (const ScanReport& report : reports)
        for (const ScanAnswer& answer : report.answers)
            stations_.emplace_back(answer.address, ScanLine(answer));
    if (!stations_.empty()) PostMessageW(hwnd_, kShowStations, 0, 0);
}

// The stations found, in a menu under the live-list button: the one chosen becomes the
// station address (which reopens the port as typing it would).
void WinForm::ShowStations() {
    if (stations_.empty()) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (std::size_t i = 0; i < stations_.size(); ++i)
        AppendMenuW(menu, MF_STRING, UINT_PTR(i + 1), W(stations_[i].second).c_str());
    RECT button{};
    GetWindowRect(Control(kComHledat), &button);
    const int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                          button.left, button.bottom, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    if (chosen <= 0 || std::size_t(chosen) > stations_.size()) return;
    SetWindowTextW(Control(kComAdrStanice), std::to_wstring(stations_[chosen - 1].first).c_str());
}

void WinForm::JobStarted(std::string_view fileName) {
    jobFile_ = std::string(fileName);
    lastProgress_ = {};
    SetBarFailed(false);
    ShowStatus(StatusFileName(fileName), jobFile_, StatusKind::Plain);
}

// A failed job: the bar and the status line turn red, with the failure's first line, or
// for a station that did not answer, the diagnosis (the whole failure and the diagnosis in
// the tool tips of the line and of the warning mark).  A good one says so, with what a
// file job moved.
void WinForm::JobEnded(const JobEnd& end) {
    if (end.failed) {
        const FailedStatus status = JobFailedStatus(end.failure, end.diagnosis);
        SetHint(kVarovani, W(status.tip));
        SetBarFailed(true);
        ShowStatus(status.text, status.tip, StatusKind::Failed);
        return;
    }
    ShowStatus(JobDoneText(jobFile_, end), jobFile_, StatusKind::Done);
}

void WinForm::ShowStatus(const std::string& text, const std::string& tip, StatusKind kind) {
    SetHint(kStav, W(tip));
    HWND line = Control(kStav);
    const std::wstring wide = W(text);
    if (wide == TextOf(line) && kind == statusKind_) return;
    statusKind_ = kind;
    SetWindowTextW(line, wide.c_str());
    InvalidateRect(line, nullptr, TRUE);
}

// A themed bar draws its fill from the theme and ignores the bar colour: a failed bar is
// drawn unthemed, in red, and gets its theme back when the next job starts.
void WinForm::SetBarFailed(bool failed) {
    if (failed == barFailed_) return;
    barFailed_ = failed;
    HWND bar = Control(kProgressBar);
    if (failed) SetWindowTheme(bar, L"", L"");
    SendMessageW(bar, PBM_SETBARCOLOR, 0, failed ? LPARAM(RGB(255, 0, 0)) : LPARAM(CLR_DEFAULT));
    if (!failed) SetWindowTheme(bar, nullptr, nullptr);
    InvalidateRect(bar, nullptr, TRUE);
}

// An indicator or a mark: its colour, a raised edge, and its caption in black, also while
// the group it stands in is disabled.
void WinForm::DrawPanel(const DRAWITEMSTRUCT& item) {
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
}

void WinForm::SetProgress(int maximum, int position) {
    HWND bar = Control(kProgressBar);
    const int max = std::max(maximum, 1);
    const int pos = std::clamp(position, 0, max);
    if (SendMessageW(bar, PBM_GETRANGE, FALSE, 0) != max) SendMessageW(bar, PBM_SETRANGE32, 0, max);
    if (SendMessageW(bar, PBM_GETPOS, 0, 0) != pos) SendMessageW(bar, PBM_SETPOS, WPARAM(pos), 0);
}

// The per cent on the bar; the file's name, per cent, data rate and time left on the
// status line while a file job runs.
void WinForm::SetJobProgress(const JobProgress& progress) {
    const std::wstring text = W(ProgressBarText(progress));
    if (text != progressText_) {
        progressText_ = text;
        InvalidateRect(Control(kProgressBar), nullptr, TRUE);
    }
    if (!progress.fileJob || !progress.running) return;
    lastProgress_ = progress;
    ShowStatus(JobStatusText(progress, jobFile_), jobFile_, StatusKind::Plain);
}

// The pane's lines end with a line break, as lines added to a multi-line box do: after
// each added line the caret waits at the start of an empty last line, which is not a line
// of its own.  A line added after text that has no break yet (a line the operator typed)
// gets the break in front of it instead.
std::wstring WinForm::PaneText() const {
    return TextOf(Control(kHlaseni));
}

void WinForm::SetPaneText(const std::wstring& text) {
    HWND pane = Control(kHlaseni);
    SetWindowTextW(pane, text.c_str());
    SendMessageW(pane, EM_SETSEL, text.size(), text.size());
    SendMessageW(pane, EM_SCROLLCARET, 0, 0);
}

void WinForm::AddPaneLine(const std::wstring& line) {
    std::wstring text = PaneText();
    const auto lastBreak = text.rfind(L"\r\n");
    const bool atLineStart =
        text.empty() || (lastBreak != std::wstring::npos && lastBreak + 2 == text.size());
    text += atLineStart ? line + L"\r\n" : L"\r\n" + line;
    SetPaneText(text);
}

void WinForm::AppendLogLine(std::string_view line) {
    std::wstring text = PaneText();
    const auto count = [&] {
        int n = 0;
        for (auto p = text.find(L"\r\n"); p != std::wstring::npos; p = text.find(L"\r\n", p + 2))
            ++n;
        const auto last = text.rfind(L"\r\n");
        const bool openLine = last == std::wstring::npos ? !text.empty() : last + 2 < text.size();
        return n + (openLine ? 1 : 0);
    };
    while (count() > kPaneLines - 1) {
        const auto first = text.find(L"\r\n");
        text.erase(0, first == std::wstring::npos ? text.size() : first + 2);
    }
    SetPaneText(text);
    AddPaneLine(W(line));
}

// --- The pane's keys and the progress bar's text ----------------------------------------

LRESULT CALLBACK WinForm::PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR data) {
    auto* form = reinterpret_cast<WinForm*>(data);
    LRESULT result = 0;
    if (form->PaneMessage(message, wParam, result)) return result;
    if (message == WM_GETDLGCODE) {
        // Tab moves the focus as in any dialog; Enter and Esc stay with the pane.
        LRESULT code = DefSubclassProc(hwnd, message, wParam, lParam);
        code &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// HlaseniKeyPress: true when the message is swallowed.
bool WinForm::PaneMessage(UINT message, WPARAM wParam, LRESULT& result) {
    result = 0;
    if (!core_) return false;
    switch (message) {
        case WM_KEYDOWN:
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case WM_UNDO:
        case EM_UNDO:
            // The pane cannot be edited during a job (keys that type a character come
            // as WM_CHAR below, Esc among them).
            return core_->JobRunning() && wParam != VK_TAB;
        case WM_CHAR:
            break;
        default:
            return false;
    }
    const int key = int(wParam);
    const std::wstring text = PaneText();
    DWORD caret = 0;
    SendMessageW(Control(kHlaseni), EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
    const std::size_t at = std::min<std::size_t>(caret, text.size());
    const auto lineStart = at == 0 ? std::wstring::npos : text.rfind(L"\r\n", at - 1);
    const std::size_t begin = lineStart == std::wstring::npos ? 0 : lineStart + 2;
    const std::size_t end = std::min(text.find(L"\r\n", begin), text.size());
    const std::string caretLine = WideToCp1250(text.substr(begin, end - begin));
    bool swallowed = true;
    try {
        swallowed = core_->KeyInPane(key, caretLine);
        KeepRememberedFile();
    } catch (const Exception& e) {
        ShowMessage(W(e.FullText()), true);
    } catch (const std::exception& e) {
        ShowMessage(Utf8ToWide(e.what()), true);
    }
    // Esc types nothing; when the pane does not take it, the form's Esc does (Stop).
    if (key == 27 && !swallowed) StopClick();
    return swallowed || key == 27;
}

LRESULT CALLBACK WinForm::ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR data) {
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    auto* form = reinterpret_cast<WinForm*>(data);
    if (message == WM_PAINT && !form->progressText_.empty()) {
        HDC dc = GetDC(hwnd);
        RECT r;
        GetClientRect(hwnd, &r);
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, form->formFont_);
        DrawTextW(dc, form->progressText_.c_str(), int(form->progressText_.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    return result;
}

}  // namespace kovrin::win
