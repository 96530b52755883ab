/*
 * Opens the console by name, so redirected standard streams do not matter, reads one UTF-16 unit
 * at a time with echo off, and restores the saved mode before converting the line to UTF-8.
 */
#include "password.h"
#include "win32_text.h"

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace kovrin {

std::optional<std::string> ReadPassword(std::string_view prompt) {
    const HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return std::nullopt;
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (!::GetConsoleMode(in, &mode)) {
        ::CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
        return std::nullopt;
    }
    DWORD written = 0;
    // Without an output handle the prompt is skipped, but the line is still read.
    if (out != INVALID_HANDLE_VALUE) {
        const std::wstring wide = Utf8ToWide(prompt);
        ::WriteConsoleW(out, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
    ::SetConsoleMode(in, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    std::wstring line;
    bool good = false;
    for (;;) {
        wchar_t c = 0;
        DWORD got = 0;
        // Only a line feed sets good, so a failed or empty read gives nullopt even after some
        // characters.
        if (!::ReadConsoleW(in, &c, 1, &got, nullptr) || got == 0) break;
        if (c == L'\r') continue;
        if (c == L'\n') {
            good = true;
            break;
        }
        line += c;
    }
    ::SetConsoleMode(in, mode);
    if (out != INVALID_HANDLE_VALUE) {
        ::WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
        ::CloseHandle(out);
    }
    ::CloseHandle(in);
    std::string text = WideToUtf8(line);
    // A plain memset could be optimized away here, since line is not read again; SecureZeroMemory
    // is not.
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    if (!good) return std::nullopt;
    return text;
}

}  // namespace kovrin
