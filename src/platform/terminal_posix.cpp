/*
 * Implements the terminal functions with POSIX calls and C stdio; nothing is cached here, so each
 * query asks the system or environment again.
 */
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

namespace kovrin {

std::vector<std::string> TerminalArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

// Depends on the program having called setlocale; until then the "C" locale's character set is
// reported.
bool TerminalIsCp1250() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset &&
           (strcasecmp(codeset, "CP1250") == 0 || strcasecmp(codeset, "WINDOWS-1250") == 0);
}

namespace {

int Descriptor(Stream stream) {
    return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool IsTerminal(Stream stream) {
    return isatty(Descriptor(stream)) == 1;
}

std::optional<int> TerminalColumns(Stream stream) {
    winsize size{};
    // A width of 0 means the terminal does not know its size, so it counts as no answer.
    if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return size.ws_col;
}

bool TerminalTakesEscapes(Stream stream) {
    const char* term = std::getenv("TERM");
    return IsTerminal(stream) && term && *term && std::strcmp(term, "dumb") != 0;
}

bool WriteTerminal(Stream stream, std::string_view text) {
    std::FILE* file = stream == Stream::Out ? stdout : stderr;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fflush stands first so that it runs even after a short write; a full disk may show only
    // here, when buffered bytes really go out.
    return std::fflush(file) == 0 && written;
}

std::filesystem::path TerminalPath(std::string_view argument) {
    return std::filesystem::path(argument);
}

}  // namespace kovrin
