// A password typed at the terminal without echo.
//
// POSIX (password_posix.cpp): the controlling terminal (/dev/tty), echo off for the line
// and restored afterwards (also after Ctrl+C: the terminal is put back before the stop
// is seen).  Windows (password_win32.cpp): the console's input (CONIN$) with its echo
// switched off, the prompt on the console's output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kovrin {

// Shows prompt (UTF-8) and reads one line, its break removed, in the terminal's character
// set.  None when there is no terminal to ask (a service, CI) or reading failed.  The
// caller wipes what it got when done.
std::optional<std::string> ReadPassword(std::string_view prompt);

}  // namespace kovrin
