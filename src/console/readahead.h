// What a queue will read, found before it runs: the files its entries name and, through
// their "#name" include lines, every file those include, opened by the same names and
// read by the same line rules as the worker will (a name relative to the current folder,
// a UTF-8 file with a byte-order mark converted, "#" lines taking characters 2..201).
// kovrin-batch uses it so that no file it writes (the run log, the trace) is one the run
// reads, and to know how large the run log will grow.
//
// Only regular files are read ahead: a named pipe or a terminal gives its bytes once, and
// they belong to the job.  A file that cannot be read ahead (missing, unreadable, a fault
// of its own) is not followed; its job will report it.  Each file is read once, however
// often it is queued or included, so an include cycle ends at the file it started from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovrin {

struct QueuedFile {
    std::string name;        // the system's name (platform/filename.h), as the worker opens it
    std::string includedBy;  // the file whose "#" line names it; empty: a queue entry
};

struct QueueAhead {
    std::vector<QueuedFile> files;  // each file once, in the order first reached
    // The least the saved run log of a clean run holds, in bytes: see ReadQueueAhead.
    std::uint64_t logBytes = 0;
};

// arguments: the console's arguments in code page 1250, as StartUp takes them (the queue
// is what they leave after the options; an "@" entry ends it, as the dispatcher drops the
// rest there).  An argument whose asRequest entry is true is a command line as it stands
// (kovrin-batch's --request).
//
// The log's size is counted from the lines a clean run logs, each at its shortest: the
// header, every job's start and end lines, two lines per request ("Odesílá se příkaz: "
// with the line, "Odpověď: " with a reply taken as empty; one for a "~" request) and two
// per block (about 30 and 17 bytes: "Odesílá se s-blok 0x" with six digits, "Odezva: "
// with the shortest accepted reply), a block for each 128-byte window an image's bytes
// enter afresh, as the worker's memory window does (S2 and Intel HEX records, a raw
// binary's bytes from its load address; filekind.h tells the files apart).  Repeats, noise
// and late replies add lines that cannot be known ahead, and a file included more than
// once is counted once: the figure is a floor, so that a log folder said to be too small
// surely is.  Counting
// stops at the first line that would fail its job (a bad record, a file that cannot be
// read), since the queue ends there.
QueueAhead ReadQueueAhead(const std::vector<std::string>& arguments,
                          const std::vector<bool>& asRequest = {});

}  // namespace kovrin
