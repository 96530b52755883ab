#include <cstdio>

#include "platform/terminal.h"
#include "platform/win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace kovrin {

namespace {

::HANDLE StdHandle(Stream stream) {
    return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console, with the ANSI cursor controls switched on where the console takes them
// (consoles since Windows 10); escapes tells whether they are on.
bool IsConsole(::HANDLE h, bool* escapes = nullptr) {
    ::DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return false;
    bool on = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!on) on = ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != FALSE;
    if (escapes) *escapes = on;
    return true;
}

}  // namespace

std::vector<std::string> TerminalArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(WideToUtf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

bool TerminalIsCp1250() {
    return false;
}

bool IsTerminal(Stream stream) {
    return IsConsole(StdHandle(stream));
}

std::optional<int> TerminalColumns(Stream stream) {
    const ::HANDLE h = StdHandle(stream);
    ::CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!IsConsole(h) || !::GetConsoleScreenBufferInfo(h, &info)) return std::nullopt;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns <= 0) return std::nullopt;
    return columns;
}

bool TerminalTakesEscapes(Stream stream) {
    bool escapes = false;
    return IsConsole(StdHandle(stream), &escapes) && escapes;
}

bool WriteTerminal(Stream stream, std::string_view text) {
    std::FILE* file = stream == Stream::Out ? stdout : stderr;
    const ::HANDLE h = StdHandle(stream);
    if (IsConsole(h)) {
        std::fflush(file);  // anything written through the C library goes first
        const std::wstring wide = Utf8ToWide(text);
        ::DWORD written = 0;
        return ::WriteConsoleW(h, wide.data(), static_cast<::DWORD>(wide.size()), &written,
                               nullptr) != FALSE;
    }
    const bool done = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fflush(file) == 0 && done;
}

}  // namespace kovrin
