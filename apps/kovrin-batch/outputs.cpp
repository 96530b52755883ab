/*
 * Decides before a run whether its output files can be written without hurting its input or each
 * other, and closes the trace after it. LogNames expands the log pattern into the list that the
 * name and room checks work on, so it comes first. The checks share one convention: true means go
 * on, false means a problem was already reported through the view. They stop at the first problem,
 * so the user sees one message at a time.
 */
#include "outputs.h"

#include <map>

#include "console/porttable.h"
#include "link/trace.h"
#include "platform/exception.h"
#include "platform/fileid.h"
#include "platform/freespace.h"
#include "platform/outputfile.h"
#include "protocol/addresslist.h"

namespace kovrin::batch {

namespace {

// Why the queue reads a file: "main.cmd includes it", "queued as ./i.s24".
std::string ReadBecause(const QueuedFile& file, const std::string& spelt) {
    std::string why = file.includedBy.empty() ? "queued" : file.includedBy + " includes it";
    if (file.name != spelt) why += " as " + file.name;
    return why;
}

// Reports the first file of the queue that name reaches; false when there is one.
bool NotRead(const char* option, const std::string& name, const QueueAhead& queue,
             TerminalView& view) {
    for (const QueuedFile& file : queue.files) {
        // SameFile is asked instead of comparing the texts, because the same file may be spelt in
        // two ways. With --log=i.s24 and a queued ./i.s24 the message reads "--log=i.s24: is read
        // by the queue (queued as ./i.s24); choose another name".
        if (!SameFile(name, file.name)) continue;
        view.Error(std::string(option) + "=" + name + ": is read by the queue (" +
                   ReadBecause(file, name) + "); choose another name");
        return false;
    }
    return true;
}

}  // namespace

// Ports are the outer loop and stations the inner one: two ports with stations 1 and 2 give four
// names, both stations of the first port leading. Equal names are not merged, so CheckLogRoom
// counts such a log once per entry.
std::vector<std::string> LogNames(const Options& o, const std::string& cp1250Log,
                                  const std::vector<std::string>& shortNames) {
    if (cp1250Log.empty()) return {};
    std::vector<std::string> names;
    for (const std::string& port : shortNames) {
        const std::string log = ForPort(cp1250Log, port);
        // With stations, the port's name is only the pattern for the station names and is not
        // itself listed.
        if (o.stations.empty()) names.push_back(log);
        for (std::uint8_t station : o.stations) names.push_back(ForStation(log, station));
    }
    return names;
}

bool CheckOutputNames(const std::vector<std::string>& logNames, const std::string& cp1250Trace,
                      const QueueAhead& queue, TerminalView& view) {
    // An empty name and the standard-error mark are not files, so both trace comparisons below are
    // skipped for them.
    const bool trace = !cp1250Trace.empty() && cp1250Trace != TelegramTrace::kStandardError;
    for (const std::string& log : logNames)
        if (!NotRead("--log", log, queue, view)) return false;
    if (trace && !NotRead("--trace", cp1250Trace, queue, view)) return false;
    for (const std::string& log : logNames) {
        if (trace && SameFile(log, cp1250Trace)) {
            view.Error("--log and --trace name the same file: " + log);
            return false;
        }
    }
    return true;
}

bool CheckRecordName(const std::string& cp1250Record, const std::vector<std::string>& logNames,
                     const std::vector<std::string>& traceNames, const QueueAhead& queue,
                     TerminalView& view) {
    if (cp1250Record.empty()) return true;
    if (!NotRead("--json", cp1250Record, queue, view)) return false;
    // Returns true when there is a clash, the opposite sense of the surrounding functions, hence
    // the negations in the return below. There && stops after a clash with a log, so a second
    // message for the traces is not added.
    const auto clash = [&](const char* option, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (!SameFile(cp1250Record, name)) continue;
            view.Error(std::string("--json and ") + option + " name the same file: " + name);
            return true;
        }
        return false;
    };
    return !clash("--log", logNames) && !clash("--trace", traceNames);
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

bool CheckLogRoom(const std::vector<std::string>& logNames, std::uint64_t logBytes,
                  TerminalView& view) {
    // Each log is written whole beside the old one before it replaces it: a folder needs
    // room for all the logs saved in it, old ones not counted as freed.
    std::map<std::string, std::uint64_t> needed;
    for (const std::string& log : logNames) {
        const std::optional<FolderRoom> room = RoomBeside(log);
        if (!room) continue;
        // The sum grows per folder, from 0 at its first log. With 1500000 bytes free and two logs
        // of 1000000 in one folder, the first passes, and the second raises the need to 2000000
        // and fails.
        const std::uint64_t need = needed[room->folder] += logBytes;
        const std::string at = "--log=" + log + ": no room for the run log";
        // The limit applies to a single file, so it is compared with one log's size and not with
        // the folder's sum.
        if (room->fileSizeLimit && *room->fileSizeLimit < logBytes) {
            view.Error(at + ": files may hold at most " + std::to_string(*room->fileSizeLimit) +
                       " bytes (the file-size limit, ulimit -f), at least " +
                       std::to_string(logBytes) + " bytes needed");
            return false;
        }
        if (room->freeBytes < need) {
            view.Error(at + " in " + room->folder + ": " + std::to_string(room->freeBytes) +
                       " bytes free, at least " + std::to_string(need) + " bytes needed");
            return false;
        }
    }
    return true;
}

// The returned text lacks the "--trace: " that the terminal message gets.
std::string FinishTrace(Console& console, TerminalView& view) {
    std::string failure = console.FinishTrace();
    if (!failure.empty()) view.Error("--trace: " + failure);
    return failure;
}

}  // namespace kovrin::batch
