// The process's text terminal: its arguments, standard output and standard error.
//
// The terminal's character set is UTF-8, or code page 1250 itself where a POSIX locale says
// so; the core's code-page-1250 texts are converted at this edge by the program.
//
// POSIX (terminal_posix.cpp): the arguments as given; the locale's character set
// (nl_langinfo, after setlocale); streams written as bytes.
// Windows (terminal_win32.cpp): the arguments from GetCommandLineW as UTF-8, whatever the
// ANSI code page; a console is written through WriteConsoleW, so that Czech shows right in
// any console code page, and redirected output gets the UTF-8 bytes.  A console that takes
// no escape sequences (older than Windows 10, or with them switched off) gets none: the
// erase to the end of the line is done through the console's own calls, any other control
// sequence is left out.
#pragma once

#include <filesystem>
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

// The file that an argument names, for opening: the bytes as they are on POSIX systems,
// the UTF-8 argument as UTF-16 on Windows (so "--expect=přehled.s24" opens přehled.s24
// whatever the ANSI code page).
std::filesystem::path TerminalPath(std::string_view argument);

// Text for a console without escape sequences, in pieces: plain text, and the erase to the
// end of the line (ESC [ K, or ESC [ 0 K).  Any other control sequence (ESC [, parameter
// and intermediate bytes, a final byte; or ESC and one byte) is dropped, so is a sequence
// cut off at the end.
struct TerminalPiece {
    enum class Kind { Text, EraseLine };
    Kind kind;
    std::string_view text;  // Text only
    bool operator==(const TerminalPiece&) const = default;
};
std::vector<TerminalPiece> SplitEscapes(std::string_view text);

}  // namespace kovrin
