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

struct Console {
    bool console = false;  // the handle is a console
    bool escapes = false;  // and it takes escape sequences
};

// Whether the handle is a console, with the escape sequences switched on where it has them
// (consoles since Windows 10).  The mode is read back: a console may refuse the switch
// without failing.
Console ConsoleOf(::HANDLE h) {
    ::DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return {};
    if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
        (!::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
         !::GetConsoleMode(h, &mode)))
        return {true, false};
    return {true, (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0};
}

bool WriteConsoleText(::HANDLE h, std::string_view utf8) {
    const std::wstring wide = Utf8ToWide(utf8);
    ::DWORD written = 0;
    return wide.empty() ||
           ::WriteConsoleW(h, wide.data(), static_cast<::DWORD>(wide.size()), &written, nullptr);
}

// Blanks the cursor's line from the cursor to its end; the cursor stays.
bool EraseToLineEnd(::HANDLE h) {
    ::CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(h, &info)) return false;
    const ::DWORD count = static_cast<::DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    ::DWORD done = 0;
    return ::FillConsoleOutputCharacterW(h, L' ', count, info.dwCursorPosition, &done) &&
           ::FillConsoleOutputAttribute(h, info.wAttributes, count, info.dwCursorPosition, &done);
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
    return ConsoleOf(StdHandle(stream)).console;
}

std::optional<int> TerminalColumns(Stream stream) {
    const ::HANDLE h = StdHandle(stream);
    ::CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!ConsoleOf(h).console || !::GetConsoleScreenBufferInfo(h, &info)) return std::nullopt;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns <= 0) return std::nullopt;
    return columns;
}

bool TerminalTakesEscapes(Stream stream) {
    return ConsoleOf(StdHandle(stream)).escapes;
}

bool WriteTerminal(Stream stream, std::string_view text) {
    std::FILE* file = stream == Stream::Out ? stdout : stderr;
    const ::HANDLE h = StdHandle(stream);
    const Console console = ConsoleOf(h);
    if (console.console) {
        std::fflush(file);  // anything written through the C library goes first
        if (console.escapes) return WriteConsoleText(h, text);
        bool ok = true;
        for (const TerminalPiece& piece : SplitEscapes(text)) {
            ok = (piece.kind == TerminalPiece::Kind::Text ? WriteConsoleText(h, piece.text)
                                                          : EraseToLineEnd(h)) &&
                 ok;
        }
        return ok;
    }
    const bool done = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fflush(file) == 0 && done;
}

std::filesystem::path TerminalPath(std::string_view argument) {
    return std::filesystem::path(Utf8ToWide(argument));
}

}  // namespace kovrin
