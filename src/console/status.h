// The texts of a window's status line under the pane, in code page 1250, so that every
// front end words a job's course the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/progress.h"

namespace kovrin {

struct JobEnd;  // console.h

// How many characters of a failure's first line the status line shows.
inline constexpr std::size_t kFailureShown = 120;

// The last part of a path ("a/b\\c.s19" -> "c.s19"): what the status line names a file by.
std::string StatusFileName(std::string_view path);

// A running file job: "c.s19 – 42 % – 10.3 kB/s – zbývá 0:17"; the per cent, the rate and
// the time left each only once known; while a request or block is sent again, " – opakuje
// se" in place of the time left, which the repeat makes meaningless.
std::string JobStatusText(const JobProgress& progress, std::string_view file,
                          bool repeating = false);

// A good job's end: "Hotovo", with the file and the data bytes a file job moved, and the
// line's troubles that the job reported, each only when there were any
// ("Hotovo: c.s19 – 2048 B – šum 12×, nerozpoznaná odezva 4×, chyba linky 1×").
std::string JobDoneText(std::string_view file, const JobEnd& end);

// A failed job's headline: "Přerušeno: " and the failure's first line (FailureForPeople's
// where it names a line of a file, the file by the last part of its name), trimmed, cut to
// kFailureShown characters with an ellipsis.
std::string JobFailedText(std::string_view failure);

// A failure that names a line of a file ("Soubor:img.s24 řádek:3 :Vadný řádek: S2..."; the
// run log's text, which counts lines from 0) as the front ends say it, the line counted
// from 1 as people count and the run log's number beside it: "img.s24 line 4 (řádek:3): "
// and, for a bad record, why it is bad (protocol/recordfault.h: "checksum 0x3C, the
// record's bytes sum to 0x3D (0xC2 expected)"), else the failure's own reason.  The
// record is taken from the failure, or read from the file again where the failure quotes
// it cut short.  shortName: the file by the last part of its name.  Empty for a failure
// that names no line of a file.
std::string FailureForPeople(std::string_view failure, bool shortName = false);

// The line under the port box: the chosen port whole with what the system tells of it
// ("COM3 – FTDI USB Serial"), and the latency timer of a slow USB adapter (Console::
// SlowAdapterMs: " – adaptér zdrží příjem až o 16 ms, nastavte 1 ms"); or, while the port is
// closed by a failure, the failure on one line.
std::string PortLineText(std::string_view port, std::string_view description,
                         std::string_view failure, std::optional<int> slowAdapterMs = {});

}  // namespace kovrin
