// The process's text terminal: its arguments, standard output and standard error.
//
// The terminal's character set is UTF-8, or code page 1250 itself where a POSIX locale says
// so; the core's code-page-1250 texts are converted at this edge by the program.
//
// POSIX (terminal_posix.cpp): the arguments as given; the locale's character set
// (nl_langinfo, after setlocale); streams written as bytes.
// Windows (terminal_win32.cpp): the arguments from GetCommandLineW as UTF-8, whatever the
// ANSI code page; a console is written through WriteConsoleW, so that Czech shows right in
// any console code page, and redirected output gets the UTF-8 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

enum class Stream { Out, Err };

// The program's arguments, the program's own name first, in the terminal's character set.
std::vector<std::string> TerminalArguments(int argc, char** argv);

// True when the terminal takes code-page-1250 bytes as they are; otherwise it takes UTF-8.
bool TerminalIsCp1250();

// Whether the stream goes to an interactive terminal (a console window on Windows).
bool IsTerminal(Stream stream);

// The terminal's width in columns, when the stream goes to a terminal that tells it.  Asked
// afresh on every call, so a window made narrower is seen at the next line drawn.
std::optional<int> TerminalColumns(Stream stream);

// Whether the stream's terminal takes the cursor controls "\r" and "ESC [ K" (erase to the
// end of the line).  POSIX: a terminal whose TERM is set and not "dumb"; Windows: a console
// that accepted virtual-terminal processing.  Where it does not, a line drawn in place is
// erased with "\r", blanks and "\r".
bool TerminalTakesEscapes(Stream stream);

// Writes text in the terminal's character set (ANSI cursor controls included) and flushes;
// false when the text could not be written (a closed pipe, a full disk).
bool WriteTerminal(Stream stream, std::string_view text);

}  // namespace kovrin
