#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>

#include "platform/terminal.h"

namespace kovrin {

std::vector<std::string> TerminalArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool TerminalIsCp1250() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset &&
           (strcasecmp(codeset, "CP1250") == 0 || strcasecmp(codeset, "WINDOWS-1250") == 0);
}

bool IsTerminal(Stream stream) {
    return isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool WriteTerminal(Stream stream, std::string_view text) {
    std::FILE* file = stream == Stream::Out ? stdout : stderr;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fflush(file) == 0 && written;
}

std::filesystem::path TerminalPath(std::string_view argument) {
    return std::filesystem::path(argument);
}

}  // namespace kovrin
