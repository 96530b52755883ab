// The command queue's entries, each told what it is once, where it enters the queue: an
// argument of the command line, a typed line, a reset macro's lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

struct QueueEntry {
    enum class Kind {
        File,      // a file to load (an argument holding ".")
        Request,   // a command line sent as it stands (a macro's lines, --request, the rest)
        Rejected,  // an argument beginning with "@": logged as an unknown command, not run
    };
    Kind kind = Kind::Request;
    std::string text;  // code page 1250: the file name, the line, or the argument refused

    static QueueEntry File(std::string_view name) { return {Kind::File, std::string(name)}; }
    static QueueEntry Request(std::string_view line) { return {Kind::Request, std::string(line)}; }
    static QueueEntry Rejected(std::string_view arg) { return {Kind::Rejected, std::string(arg)}; }
    bool IsFile() const { return kind == Kind::File; }
    friend bool operator==(const QueueEntry&, const QueueEntry&) = default;
};

using Queue = std::vector<QueueEntry>;

// A queued argument that is no option and no port: rejected when it begins with "@", a file
// when it holds ".", a request otherwise ("" included).
QueueEntry ClassifyArgument(std::string_view arg);

// The entries a typed reset macro line stands for ("reset", "reset wd", "reset pl2"), or
// none when the line is no macro.
const std::vector<QueueEntry>* MacroEntries(std::string_view line);

// The texts of the entries, in order (the --json record's run-start lists them).
std::vector<std::string> EntryTexts(const Queue& queue);

}  // namespace kovrin
