#include "winwindow/inputbox.h"

#include <vector>

namespace kovrin {

namespace {

constexpr WORD kPromptId = 100;
constexpr WORD kEditId = 101;

struct Box {
    const std::wstring* initial;
    bool hidden;
    std::wstring text;
};

// The template's words: a DLGTEMPLATE, its menu, class, title and font, then each item
// DWORD-aligned with its class atom, text and no creation data.
class Template {
  public:
    void Word(WORD w) { words_.push_back(w); }
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const std::wstring& text) {
        for (wchar_t c : text) Word(static_cast<WORD>(c));
        Word(0);
    }
    void Align() {
        if (words_.size() % 2 != 0) Word(0);
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const std::wstring& text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(id);
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);
    }
    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    std::vector<WORD> words_;
};

INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const Box* box = reinterpret_cast<const Box*>(lParam);
            const HWND edit = GetDlgItem(dialog, kEditId);
            SetWindowTextW(edit, box->initial->c_str());
            SendMessageW(edit, EM_SETSEL, 0, -1);
            SetFocus(edit);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam);
            if (id != IDOK && id != IDCANCEL) break;
            Box* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
            const HWND edit = GetDlgItem(dialog, kEditId);
            if (id == IDOK) {
                std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                text.resize(static_cast<std::size_t>(
                    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
                box->text = std::move(text);
            }
            if (box->hidden) SetWindowTextW(edit, L"");
            EndDialog(dialog, id);
            return TRUE;
        }
        default:
            break;
    }
    return FALSE;
}

}  // namespace

std::optional<std::wstring> AskLine(HWND owner, const std::wstring& title,
                                    const std::wstring& prompt, const std::wstring& initial,
                                    bool hidden) {
    Template t;
    t.Dword(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.Dword(0);
    t.Word(4);  // items
    t.Word(0);
    t.Word(0);
    t.Word(230);
    t.Word(66);
    t.Word(0);  // no menu
    t.Word(0);  // the standard class
    t.Text(title);
    t.Word(8);
    t.Text(L"MS Shell Dlg");
    t.Item(SS_LEFT, 7, 7, 216, 18, kPromptId, 0x0082, prompt);
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | (hidden ? ES_PASSWORD : 0), 7, 27, 216, 12,
           kEditId, 0x0081, L"");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 119, 46, 50, 14, IDOK, 0x0080, L"OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 173, 46, 50, 14, IDCANCEL, 0x0080, L"Storno");
    Box box{&initial, hidden, {}};
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Data(), owner,
                                                   BoxProc, reinterpret_cast<LPARAM>(&box));
    if (result != IDOK) {
        SecureZeroMemory(box.text.data(), box.text.size() * sizeof(wchar_t));
        return std::nullopt;
    }
    return box.text;
}

}  // namespace kovrin
