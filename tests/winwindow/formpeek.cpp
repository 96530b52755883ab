// formpeek.exe: what a control of another program's window shows, for the window's tests
// under Wine (scripts/test-windows-window), read as any program may read it:
//
//   formpeek TITLE [ID]
//
// TITLE: the top-level window's caption, or class:NAME for the window of that class (a popup
// menu's is #32768); ID: the control's identifier (none or 0: the window
// itself).  Prints, in UTF-8:
//   text: the control's text, a line of it on each line
//   rect: left top right bottom, on the screen, in pixels
//   visible: 1 when it is shown (its window too), else 0
// Exit 1 when the window or the control is not there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string text(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), n, nullptr,
                        nullptr);
    return text;
}

std::wstring Wide(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(std::size_t(n > 0 ? n - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: formpeek TITLE [ID]\n", stderr);
        return 2;
    }
    const std::wstring name = Wide(argv[1]);
    const std::wstring classPrefix = L"class:";
    HWND window = name.rfind(classPrefix, 0) == 0
                      ? FindWindowW(name.substr(classPrefix.size()).c_str(), nullptr)
                      : FindWindowW(nullptr, name.c_str());
    if (!window) return 1;
    const int id = argc > 2 ? std::atoi(argv[2]) : 0;
    HWND control = id == 0 ? window : GetDlgItem(window, id);
    if (!control) return 1;

    static wchar_t buffer[65536] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, WPARAM(std::size(buffer)),
                        reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &got);
    // A text of several lines (the message pane's rows) prints one "text: " line for each.
    std::wstring text(buffer, std::size_t(got));
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(L"\r\n", at);
        std::printf("text: %s\n", Utf8(text.substr(at, end - at)).c_str());
        if (end == std::wstring::npos) break;
        at = end + 2;
    }
    RECT r{};
    GetWindowRect(control, &r);
    std::printf("rect: %ld %ld %ld %ld\n", long(r.left), long(r.top), long(r.right),
                long(r.bottom));
    std::printf("visible: %d\n", IsWindowVisible(control) ? 1 : 0);
    return 0;
}
