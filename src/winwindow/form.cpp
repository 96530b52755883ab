/*
 * Builds the main window and stands between it and the model. Window messages pass through
 * WindowProc, Handle and Command to FormModel, and the model works back through Render,
 * ShowSettings, ReadSettings and the dialog methods. Render compares the new FormState with
 * shown_, the copy that the colour messages also read, while filling_ marks edits made by the
 * program so they are not taken for the operator's. Construction runs window, pane, controls,
 * model, find box, timers. FormCreate then starts the model and Run pumps messages until
 * WM_DESTROY, where hwnd_ becomes null.
 */
#include "winwindow/form.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "console/formtexts.h"
#include "console/logview.h"
#include "console/settings.h"
#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/win32_text.h"
#include "winwindow/dialogs.h"
#include "winwindow/inputbox.h"

// After the core's headers, as in form.h.
// clang-format off
#include <commctrl.h>
// clang-format on

namespace kovrin::win {

namespace {

constexpr wchar_t kClassName[] = L"KovrinForm";
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kTimer2 = 2;
constexpr UINT kTimer2Ms = 200;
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

// Room is made for the terminating null and then trimmed to the count really copied. For a combo
// box this is the text in the box itself, not the items of its list.
std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

// True for the group box itself as well as for the controls inside it, so Render enables or
// disables the frame together with its contents.
bool IsKomunikace(const FormControl& entry) {
    return entry.group == kKomunikace || entry.id == kKomunikace;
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

    // Passing this lets WM_NCCREATE store the object in the window. The messages sent during
    // creation still get default handling, because hwnd_ is assigned only when this call returns.
    hwnd_ = CreateWindowExW(kExStyle, kClassName, W(txt::kFormCaption).c_str(), kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, instance, this);
    if (!hwnd_) throw Exception("CreateWindowEx failed");
    const UINT dpi = GetDpiForWindow(hwnd_);
    // The pane is built before the model and may call back after the model has shut down, so each
    // callback tests model_ and Alive() first. Without a live model it gets no log lines, and key
    // presses count as not handled.
    pane_ = std::make_unique<Pane>(
        hwnd_, instance_, kHlaseni,
        [this](int first, int count) {
            return model_ && model_->Alive() ? model_->core().LogLines(first, count)
                                             : std::vector<std::string>();
        },
        [this](int key, std::string_view line, std::string_view systemLine) {
            return model_ && model_->HlaseniKeyPress(key, line, systemLine);
        },
        [this] { return model_ && model_->Alive() && model_->state().settingsEnabled; });
    controls_ = std::make_unique<Controls>(hwnd_, instance_, pane_->hwnd());
    controls_->SetDpi(dpi, kStyle, kExStyle);
    // Scales the 96 DPI position to the window's monitor: at 120 DPI, 188 and 111 become 235 and
    // 139.
    const int x = MulDiv(kFormPosition.x, int(dpi), 96);
    const int y = MulDiv(kFormPosition.y, int(dpi), 96);
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The model is handed this object as its view, and the view's methods use pane_ and controls_
    // without testing them. Both must therefore exist before the model does.
    model_ = std::make_unique<FormModel>(*this, &store_);
    FillLists();
    // Comes after SetDpi because the box measures itself with the form's font as it is built.
    find_ = std::make_unique<FindBox>(hwnd_, instance_, controls_->FormFont(), W(txt::kFindTitle),
                                      [this](const std::wstring& text) { return Find(text); });
    // Has to hold the interval the timer really runs at, since Render restarts the timer only when
    // the model asks for a different one.
    timer1Interval_ = 1;
    SetTimer(hwnd_, kTimer1, timer1Interval_, nullptr);
    SetTimer(hwnd_, kTimer2, kTimer2Ms, nullptr);
}

// The model goes first, while the window and its controls still exist. The controls object
// outlives the window because messages sent during DestroyWindow can still reach Handle, which
// uses it. After an ordinary close hwnd_ is already null, so the window is not destroyed twice.
WinForm::~WinForm() {
    if (model_) model_->FormDestroy();
    model_.reset();
    find_.reset();
    if (hwnd_) DestroyWindow(hwnd_);
    controls_.reset();
    pane_.reset();
}

// --- Building the form ----------------------------------------------------------------

void WinForm::FillLists() {
    // The items go in in table order. ShowSettings and ReadSettings exchange speed and parity as
    // list indexes, so reordering either table changes what a given number selects.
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
    // Must be read before CB_RESETCONTENT, which drops the selection along with the items.
    const std::wstring selected = TextOf(list);
    // Saved and put back rather than simply cleared, so a caller that is itself filling the form
    // keeps its mark.
    const bool wasFilling = filling_;
    filling_ = true;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // Adds an item only when no equal one is present; the search ignores case and, with -1, covers
    // the whole list. This keeps the selected port from appearing twice when it is also among
    // those found.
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

// --- Start-up and the message loop ------------------------------------------------------

void WinForm::FormCreate(const std::vector<std::string>& args, const std::string& port) {
    if (!model_) return;
    model_->FormCreate(args, port);
    SetFocus(Control(kHlaseni));
}

// Each message is offered in turn to the form's shortcuts, the find box and the dialog manager
// before ordinary dispatch, and whoever takes it ends its journey. The loop stops on WM_QUIT,
// which gives 0, and on an error, which gives -1. hwnd_ is tested because it turns null while
// messages may still be waiting.
int WinForm::Run() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (FormShortcut(msg)) continue;
        // The find box takes its own keys (its edit box's subclass).
        if (find_ && find_->IsOpen() && IsChild(find_->hwnd(), msg.hwnd)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        // The dialog manager moves the focus with Tab and turns Esc into IDCANCEL.
        if (hwnd_ && IsDialogMessageW(hwnd_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// Ctrl+F opens the find box over the pane; F3 finds the next match of its text.
bool WinForm::FormShortcut(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || !find_ || !hwnd_) return false;
    // The find box is a popup owned by the form, not a child of it, so its controls need a test of
    // their own.
    const bool inForm =
        msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd) || IsChild(find_->hwnd(), msg.hwnd);
    if (!inForm) return false;
    // The key code is 'F' whatever the letter case, and a negative key state means Ctrl is down.
    // Returning true keeps the message from TranslateMessage, so no control character is typed
    // into the focused control.
    if (msg.wParam == 'F' && GetKeyState(VK_CONTROL) < 0) {
        RECT pane{};
        GetWindowRect(Control(kHlaseni), &pane);
        RECT box{};
        GetWindowRect(find_->hwnd(), &box);
        // Puts the box in the pane's upper right corner, clear of the scroll bar. With the pane's
        // right edge at 900, a box 300 wide and a scroll bar of 17, the left edge is 900 - 300 -
        // 17 - 4 = 579.
        find_->Open({pane.right - (box.right - box.left) - GetSystemMetrics(SM_CXVSCROLL) - 4,
                     pane.top + 4});
        return true;
    }
    // Works with the box hidden too, using the text left in it. As this runs before dispatch, F3
    // typed inside the box is also handled here and does not get as far as EditProc.
    if (msg.wParam == VK_F3) {
        find_->FindNext();
        return true;
    }
    return false;
}

// The find box's search: the answer when nothing was found, empty when the match is shown.
std::wstring WinForm::Find(const std::wstring& text) {
    // The pane is searched in code page 1250, so the text is converted once and the same form is
    // used for the answer.
    const std::string wanted = WideToCp1250(text);
    if (pane_->Find(wanted)) return {};
    return W(NotFoundText(wanted));
}

// --- Window procedure -----------------------------------------------------------------

LRESULT CALLBACK WinForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<WinForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Covers both ends of the window's life: messages before the constructor has stored hwnd_, and
    // those after WM_DESTROY has cleared it, such as WM_NCDESTROY.
    if (!form || !form->hwnd_) return DefWindowProcW(hwnd, message, wParam, lParam);
    return form->Handle(message, wParam, lParam);
}

LRESULT WinForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_CONTEXTMENU:
            // wParam is the window that was right-clicked; other controls fall through to the
            // default handling.
            if (reinterpret_cast<HWND>(wParam) == Control(kProtokol)) {
                ProtokolMenu();
                return 0;
            }
            break;
        case WM_DRAWITEM:
            if (controls_->Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_TIMER:
            if (wParam == kTimer1 && model_) model_->Timer1Timer();
            if (wParam == kTimer2 && model_) model_->Timer2Timer();
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            // These messages set the text colours on the control's DC and return the brush for its
            // background. They read shown_, so a colour change appears only when the control is
            // repainted.
            HWND control = reinterpret_cast<HWND>(lParam);
            HDC dc = reinterpret_cast<HDC>(wParam);
            const int id = GetDlgCtrlID(control);
            if ((id == kComPort || id == kComZarizeni) && !shown_.portFailure.empty())
                SetTextColor(dc, RGB(255, 0, 0));
            if (id == kStav && shown_.statusKind == StatusKind::Failed) {
                SetBkColor(dc, RGB(255, 0, 0));
                SetTextColor(dc, RGB(255, 255, 255));
                // The brush fills the area around the text and has to match SetBkColor, or the
                // text would stand on a patch of another colour.
                return reinterpret_cast<LRESULT>(controls_->Brush(RGB(255, 0, 0)));
            }
            if (id == kStav && shown_.statusKind == StatusKind::Done)
                SetTextColor(dc, RGB(0, 0x80, 0));
            if (message != WM_CTLCOLORSTATIC) return DefWindowProcW(hwnd_, message, wParam, lParam);
            // Labels, check boxes and disabled boxes on the form's face colour.
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case kShowStations:
            ShowStations();
            return 0;
        case WM_SIZE:
            // A minimised window has no useful client area to lay the controls out in. controls_
            // is still null for messages that arrive while the constructor is building the pane.
            if (wParam != SIZE_MINIMIZED && controls_) controls_->Place();
            return 0;
        case WM_GETMINMAXINFO: {
            if (!controls_) break;
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            const SIZE frame = controls_->MinimumFrame(kStyle, kExStyle);
            info->ptMinTrackSize = {frame.cx, frame.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // The new DPI and fonts must be in place before SetWindowPos, whose WM_SIZE leads to
            // Place(). The find box is a separate window and is given the new font explicitly.
            controls_->SetDpi(HIWORD(wParam), kStyle, kExStyle);
            if (find_) find_->SetFont(controls_->FormFont());
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // The model is shut down before the window, so its controls can still be read and
            // updated while it finishes.
            FormDestroy();
            DestroyWindow(hwnd_);
            return 0;
        case WM_QUERYENDSESSION:
            // Agrees to the end of the session without stopping anything yet, because another
            // program may still refuse. The work is done at WM_ENDSESSION, and only when wParam
            // says the session really ends.
            return TRUE;
        case WM_ENDSESSION:
            // The session ends once this returns: stop the job and keep what closing keeps.
            if (wParam) FormDestroy();
            return 0;
        case WM_DESTROY:
            // Cleared here so that Run, WindowProc and the destructor stop using a dead handle.
            // The quit message then ends the loop in Run.
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void WinForm::Command(int id, int code) {
    // Controls can still send notifications after FormDestroy has shut the model down and before
    // the window is gone.
    if (!model_ || !model_->Alive()) return;
    switch (id) {
        case kComPort:
            if (code == CBN_DROPDOWN) RefreshPorts();
            if (code == CBN_SELCHANGE) {
                model_->COMportChange();
                ShowPortLine();
            }
            return;
        case kComRychlost:
        case kComParita:
            if (code == CBN_SELCHANGE) model_->COMportChange();
            return;
        case kComTimeout:
        case kComAdrStanice:
        case kComZdrojAdr:
            // Setting an edit box's text from the program sends EN_CHANGE just as typing does;
            // filling_ tells the two apart. ShowStations leaves it unset on purpose, so its
            // address counts as typed.
            if (code == EN_CHANGE && !filling_) model_->COMportChange();
            return;
        case kComRts:
            if (code == BN_CLICKED) model_->COMportChange();
            return;
        case kComZaznam:
            if (code == BN_CLICKED) {
                model_->COMZaznamClick(
                    SendMessageW(Control(kComZaznam), BM_GETCHECK, 0, 0) == BST_CHECKED,
                    AbsoluteName(model_->TraceFileName()));
                // The switch shows whether a trace really runs, changed or not.
                SendMessageW(Control(kComZaznam), BM_SETCHECK,
                             model_->state().traceOn ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            return;
        case kComOverit:
            if (code == BN_CLICKED)
                model_->COMOveritClick(SendMessageW(Control(kComOverit), BM_GETCHECK, 0, 0) ==
                                       BST_CHECKED);
            return;
        case kComCekat:
            if (code == EN_CHANGE && !filling_)
                model_->COMcekatChange(WideToCp1250(TextOf(Control(kComCekat))));
            return;
        case kComRxE:
            if (code == STN_CLICKED) model_->COMRxEClick();
            return;
        case kVarovani:
            if (code == STN_CLICKED) model_->VarovaniClick();
            return;
        case kSoubor:
            if (code == BN_CLICKED) model_->SouborClick();
            return;
        case kOpakovat:
            if (code == BN_CLICKED) model_->OpakovatClick();
            return;
        case kStop:
            if (code == BN_CLICKED) model_->StopClick();
            return;
        case kProtokol:
            if (code == BN_CLICKED) model_->ProtokolClick();
            return;
        case kComHledat:
            if (code == BN_CLICKED) model_->COMhledatClick();
            return;
        // The dialog manager reports Esc as this command, and it is passed on as character 27, the
        // same code the key would type.
        case IDCANCEL:  // Esc outside the pane
            model_->FormKeyPress(27);
            return;
        default:
            return;
    }
}

// Keeps the settings the operator opened, stops the timers and frees the core: a running
// job is stopped and the worker waited for.
void WinForm::FormDestroy() {
    // Both WM_CLOSE and WM_ENDSESSION lead here, and a call made once the model is no longer alive
    // does nothing.
    if (!model_ || !model_->Alive()) return;
    KillTimer(hwnd_, kTimer1);
    KillTimer(hwnd_, kTimer2);
    model_->FormDestroy();
}

// --- Drawing the model's state ----------------------------------------------------------

void WinForm::Render(const FormState& state) {
    // The first call draws everything, because the controls' initial look need not agree with the
    // default values in shown_.
    const bool all = !rendered_;
    const FormState was = shown_;
    // Stored before any control is touched: repainting and ShowPortLine read shown_ and must find
    // the new state there, while was keeps the old one for the comparisons below.
    shown_ = state;
    rendered_ = true;
    if (all || state.settingsEnabled != was.settingsEnabled)
        for (const FormControl& entry : FormControls())
            if (IsKomunikace(entry)) EnableWindow(Control(entry.id), state.settingsEnabled);
    // A control that loses the focus by hiding hands it to the message pane or Stop.
    HWND focusTo = state.stopVisible ? Control(kStop) : Control(kHlaseni);
    for (auto [id, visible] : {std::pair{kSoubor, state.souborVisible},
                               {kOpakovat, state.opakovatVisible},
                               {kProtokol, state.protokolVisible},
                               {kStop, state.stopVisible},
                               {kComTxD, state.txdVisible},
                               {kComRxE, state.lineErrorVisible},
                               {kVarovani, state.warningVisible}})
        controls_->Show(id, visible, focusTo);
    // The pane's mode, the two colours and the bar are handed over on every call; no comparison
    // with the earlier state is made for them here.
    pane_->SetReadOnly(state.paneReadOnly);
    controls_->SetColour(kComTxD, state.txdColour);
    controls_->SetColour(kComRxD, state.rxdColour);
    if (all || state.warningTip != was.warningTip)
        controls_->SetHint(kVarovani, W(state.warningTip));
    if (all || state.statusText != was.statusText || state.statusKind != was.statusKind)
        controls_->SetStatus(W(state.statusText), state.statusKind != StatusKind::Plain);
    if (all || state.statusTip != was.statusTip) controls_->SetHint(kStav, W(state.statusTip));
    controls_->SetBar(state.barMaximum, state.barPosition, W(state.barText), state.barFailed);
    if (all || state.traceOn != was.traceOn)
        SendMessageW(Control(kComZaznam), BM_SETCHECK, state.traceOn ? BST_CHECKED : BST_UNCHECKED,
                     0);
    if (all || state.traceHint != was.traceHint) controls_->SetHint(kComZaznam, W(state.traceHint));
    if (all || state.portFailure != was.portFailure) ShowPortLine();

    // SetTimer with an id in use starts the wait again. Were it called on each Render, a timer of
    // 1000 ms would not fire as long as states arrived every 200 ms.
    if (UINT(state.timer1Ms) != timer1Interval_) {
        timer1Interval_ = UINT(state.timer1Ms);
        SetTimer(hwnd_, kTimer1, timer1Interval_, nullptr);
    }
}

// --- Settings -------------------------------------------------------------------------

void WinForm::ShowSettings(const Settings& s) {
    // Without this mark the first SetWindowTextW would report a change to the model while later
    // boxes still held their old values.
    filling_ = true;
    HWND port = Control(kComPort);
    const std::wstring name = W(s.port);
    // A port saved earlier may be absent from this machine. It is added to the list so that it can
    // be selected and ReadSettings returns it unchanged.
    if (!name.empty() && SendMessageW(port, CB_FINDSTRINGEXACT, WPARAM(-1),
                                      reinterpret_cast<LPARAM>(name.c_str())) == CB_ERR)
        SendMessageW(port, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    const LRESULT item = name.empty() ? CB_ERR
                                      : SendMessageW(port, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                     reinterpret_cast<LPARAM>(name.c_str()));
    // An index of -1 clears the selection, which is what an empty port name leads to.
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
    // Runs last because it takes the port's name from the box filled above.
    ShowPortLine();
}

void WinForm::ReadSettings(Settings& s) {
    s.port = WideToCp1250(TextOf(Control(kComPort)));
    // CB_GETCURSEL gives -1 when nothing is selected, and that value is stored as it is, here and
    // for the parity.
    s.speedItem = int(SendMessageW(Control(kComRychlost), CB_GETCURSEL, 0, 0));
    s.parityItem = int(SendMessageW(Control(kComParita), CB_GETCURSEL, 0, 0));
    s.timeout = WideToCp1250(TextOf(Control(kComTimeout)));
    s.rtscts = SendMessageW(Control(kComRts), BM_GETCHECK, 0, 0) == BST_CHECKED;
    s.station = WideToCp1250(TextOf(Control(kComAdrStanice)));
    s.source = WideToCp1250(TextOf(Control(kComZdrojAdr)));
    s.readBack = SendMessageW(Control(kComOverit), BM_GETCHECK, 0, 0) == BST_CHECKED;
    s.portWait = WideToCp1250(TextOf(Control(kComCekat)));
}

// The port box and the line under it: the chosen port with what the system tells of it,
// or, while the port is closed by a failure, in red why (the failure also first in the
// box's tool tip).  Described from the list's last filling, not enumerated again on every
// change.
void WinForm::ShowPortLine() {
    // model_ is still null while FormModel's constructor runs, so a Render made from there would
    // pass through here without a port line.
    if (!model_) return;
    const std::wstring port = TextOf(Control(kComPort));
    std::string description;
    // Three encodings meet here: the window's text is UTF-16, the port items are UTF-8 and the
    // model takes code page 1250. The name is compared in UTF-8, and a port not in the list keeps
    // an empty description.
    const std::string name = WideToUtf8(port);
    for (const PortItem& item : portItems_)
        if (item.name == name) {
            description = item.description;
            break;
        }
    const std::wstring line = W(model_->PortLine(WideToCp1250(port), Utf8ToCp1250(description)));
    SetWindowTextW(Control(kComZarizeni), line.c_str());
    controls_->SetHint(kComZarizeni, line);
    // Repainted even when the text is the same, since the red of a failure is chosen in the colour
    // message and not by setting the text.
    InvalidateRect(Control(kComZarizeni), nullptr, TRUE);
    const std::wstring failure = W(shown_.portFailure);
    // For port COM3 with a failure the tip holds the failure, a blank line and then COM3; without
    // one it is just COM3.
    controls_->SetHint(kComPort, failure.empty() ? port : failure + L"\r\n\r\n" + port);
    InvalidateRect(Control(kComPort), nullptr, TRUE);
}

// --- The pane ---------------------------------------------------------------------------

void WinForm::AppendPaneLine(std::string_view line, bool logLine) {
    if (logLine)
        pane_->Append(line);
    else
        pane_->AddRow(line);
}

void WinForm::PaneReady() {
    pane_->Ready();
    SetFocus(Control(kHlaseni));
}

// --- Dialogs and menus ------------------------------------------------------------------

void WinForm::ShowMessage(std::string_view text, bool error) {
    // The message box runs its own message loop, so timer ticks still reach the model while it is
    // open, but the shortcuts handled in Run do not work.
    MessageBoxW(hwnd_, W(text).c_str(), W(txt::kMessageTitle).c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::optional<std::string> WinForm::ChooseFileToLoad(const std::string& folder) {
    const std::optional<std::wstring> name =
        AskFileToOpen(hwnd_, W(txt::kOpenTitle), W(txt::kLoaderFiles), W(txt::kLoaderPatterns),
                      Utf8ToWide(folder));
    if (!name) return std::nullopt;
    return WideToUtf8(*name);  // file names in the system's form (platform/filename.h)
}

std::optional<std::string> WinForm::ChooseSaveName(const std::string& suggested) {
    const std::optional<std::wstring> name =
        AskFileToSave(hwnd_, W(txt::kSaveTitle), Utf8ToWide(suggested));
    if (!name) return std::nullopt;
    return WideToUtf8(*name);
}

std::optional<std::string> WinForm::AskPassword(std::string_view keyFile) {
    std::optional<std::wstring> password = AskLine(
        hwnd_, W(txt::kPasswordTitle), W(txt::kPasswordPrompt) + Utf8ToWide(keyFile), L"", true);
    if (!password) return std::nullopt;
    std::string text = WideToUtf8(*password);
    // The wide copy is overwritten before its memory is freed. SecureZeroMemory is used because a
    // compiler may drop a plain memset on a buffer that is not read again. The UTF-8 copy goes to
    // the caller.
    SecureZeroMemory(password->data(), password->size() * sizeof(wchar_t));
    return text;
}

std::string WinForm::AbsoluteName(const std::string& name) const {
    const std::wstring wide = Utf8ToWide(name);
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    // The call returns 0 on failure and the needed size, terminator included, when the buffer is
    // too short. A path of 259 characters returns 259 and fits; one of 260 returns 261, and the
    // name is then given back unchanged.
    return n > 0 && n < MAX_PATH ? WideToUtf8(full) : name;
}

void WinForm::OfferStations(const std::vector<StationOffer>& stations) {
    // Copied because the menu is opened by a later message, when the caller's list may be gone. An
    // empty offer replaces the old list and opens nothing.
    stations_ = stations;
    if (!stations_.empty()) PostMessageW(hwnd_, kShowStations, 0, 0);
}

// The stations found, in a menu under the live-list button: the one chosen becomes the
// station address (which reopens the port as typing it would).
void WinForm::ShowStations() {
    if (stations_.empty()) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Ids start at 1 because 0 means no choice: the third station, i = 2, gets id 3 and is read
    // back as stations_[3 - 1].
    for (std::size_t i = 0; i < stations_.size(); ++i)
        AppendMenuW(menu, MF_STRING, UINT_PTR(i + 1), W(stations_[i].line).c_str());
    const int chosen = int(PopupUnder(hwnd_, Control(kComHledat), menu));
    // The upper bound is checked against the list as it is now, since the menu's own loop handles
    // messages and a new offer may have replaced the list while it was open.
    if (chosen <= 0 || std::size_t(chosen) > stations_.size()) return;
    // The resulting EN_CHANGE reaches Command with filling_ unset, and that is what tells the
    // model of the new address.
    SetWindowTextW(Control(kComAdrStanice), std::to_wstring(stations_[chosen - 1].address).c_str());
}

// The Protokol button's context menu: the operator, the signing key, and the JSON record
// beside each saved log.
void WinForm::ProtokolMenu() {
    if (!model_ || !model_->Alive()) return;
    enum : UINT { kWho = 1, kKey, kNoKey, kRecord };
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Used only up to the point where the menu opens. Afterwards the core is fetched again, and
    // only once the model is known to be alive.
    Console& core = model_->core();
    const std::wstring keyFile = Utf8ToWide(core.SignKeyFile());
    AppendMenuW(menu, MF_STRING, kWho, (W(txt::kMenuOperator) + W(core.OperatorShown())).c_str());
    // The file name follows in brackets when a key is set, so key.pem is shown as " (key.pem)";
    // with no key the item is the plain text. The next item, which removes the key, is greyed in
    // that case.
    AppendMenuW(menu, MF_STRING, kKey,
                (W(txt::kMenuSignKey) + (keyFile.empty() ? L"" : L" (" + keyFile + L")")).c_str());
    AppendMenuW(menu, MF_STRING | (keyFile.empty() ? MF_GRAYED : 0), kNoKey,
                W(txt::kMenuNoSignKey).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (model_->RecordBesideLog() ? MF_CHECKED : 0), kRecord,
                W(txt::kMenuRecord).c_str());
    const UINT chosen = PopupUnder(hwnd_, Control(kProtokol), menu);
    // Closing the form or ending the session is possible while the menu is open, and either shuts
    // the model down. The model object itself stays until the destructor, so asking it is valid.
    if (!model_->Alive()) return;
    if (chosen == kWho) {
        const std::optional<std::wstring> name =
            AskLine(hwnd_, W(txt::kOperatorTitle), W(txt::kOperatorPrompt),
                    W(model_->core().operatorName), false);
        // Cancelling leaves the operator as it was, while an empty answer is passed on as an empty
        // name. Alive() is asked again because the input box may have been open for a long time.
        if (name && model_->Alive()) model_->SetOperator(WideToCp1250(*name));
    } else if (chosen == kKey) {
        const std::optional<std::wstring> name = AskFileToOpen(
            hwnd_, W(txt::kSignKeyTitle), W(txt::kKeyFiles), W(txt::kKeyPatterns), L"");
        if (name) model_->SetSignKeyFile(WideToUtf8(*name));
    } else if (chosen == kNoKey) {
        // An empty name stands for no signing key, the same test that greys this item when the
        // menu is built.
        model_->SetSignKeyFile({});
    } else if (chosen == kRecord) {
        // Reads the setting afresh and inverts it, so the check mark changes the next time the
        // menu is built.
        model_->SetRecordBesideLog(!model_->RecordBesideLog());
    }
}

}  // namespace kovrin::win
