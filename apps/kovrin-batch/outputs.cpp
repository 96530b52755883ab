#include "outputs.h"

#include <filesystem>
#include <system_error>

#include "link/trace.h"
#include "platform/exception.h"
#include "platform/outputfile.h"
#include "platform/text.h"

namespace kovrin::batch {

namespace {

namespace fs = std::filesystem;

// Whether two names (the terminal's character set) stand for one file: the same file when
// both exist (links and other spellings included), otherwise the same place.
bool SameFile(const std::string& a, const std::string& b, TerminalView& view) {
    const fs::path pa = NativeFileName(view.FromTerminal(a));
    const fs::path pb = NativeFileName(view.FromTerminal(b));
    std::error_code ec;
    if (fs::exists(pa, ec) && fs::exists(pb, ec)) return fs::equivalent(pa, pb, ec);
    const fs::path ca = fs::weakly_canonical(pa, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(pb, ec);
    return !ec && ca == cb;
}

bool IsExistingFile(const std::string& name, TerminalView& view) {
    std::error_code ec;
    return fs::is_regular_file(NativeFileName(view.FromTerminal(name)), ec);
}

}  // namespace

bool CheckOutputNames(const Options& o, TerminalView& view) {
    const bool trace = !o.trace.empty() && o.trace != TelegramTrace::kStandardError;
    struct Output {
        const char* option;
        const std::string& name;
        bool on;
    };
    for (const Output& out :
         {Output{"--log", o.log, !o.log.empty()}, Output{"--trace", o.trace, trace}}) {
        if (!out.on) continue;
        for (const std::string& arg : o.arguments) {
            if (IsExistingFile(arg, view) && SameFile(out.name, arg, view)) {
                view.Error(std::string(out.option) + "=" + view.FromTerminal(out.name) +
                           " names an input file of the run");
                return false;
            }
        }
    }
    if (!o.log.empty() && trace && SameFile(o.log, o.trace, view)) {
        view.Error("--log and --trace name the same file: " + view.FromTerminal(o.log));
        return false;
    }
    return true;
}

bool CheckLogFile(const std::string& cp1250Name, TerminalView& view) {
    try {
        // Made and removed again: the old log, if any, is not touched.
        ReplacementFile::Create(cp1250Name);
    } catch (const Exception& e) {
        // As the system says it: "log.txt: No such file or directory".
        view.Error(e.Detail().empty() ? e.Message() : cp1250Name + ": " + e.Detail());
        return false;
    }
    return true;
}

std::string FinishTrace(Console& console, TerminalView& view) {
    std::string failure = console.FinishTrace();
    if (!failure.empty()) view.Error("--trace: " + failure);
    return failure;
}

}  // namespace kovrin::batch
