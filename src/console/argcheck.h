// Arguments that are surely mistakes, found before anything is opened: a speed, parity or
// address option that names nothing, a command line that is a file name with a slip of
// the finger, a file that cannot be read.  kovrin-batch refuses them (a usage error); the
// windows keep the command line's rules and show the findings in their pane.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// Which front end a finding is worded for: each names the way round it offers.
enum class Front { Batch, Window };

// The finding for one argument of the command-line language (cmdline.h, code page 1250),
// e.g. "b11520: no such speed (2400 4800 … 1500000; --baud N takes any)"; empty when the
// argument is no sure mistake.  Findings:
//   b<digits> that is no listed speed; m<digits> other than m0 m1 m2;
//   D<text>, S<text> whose text is no number (ParseInt32) or one outside 0..255;
//   a command line that, case ignored, is at most two edits (Levenshtein) from the name
//     of a file with an extension Kovrin loads (kLoadedExtensions) in its folder, or in
//     the current folder when it names none;
//   a file (an argument with '.') that cannot be read: missing, a folder, no permission,
//     with the system's reason ("nosuch.s24: No such file or directory").  A named pipe or
//     a device is not opened here: its bytes belong to the job.
std::string FindArgumentMistake(std::string_view arg, Front front);

// The findings for arguments in order; arguments whose asRequest entry is true (kovrin-
// batch's --request) are texts to send and never findings.
std::vector<std::string> FindArgumentMistakes(const std::vector<std::string>& args, Front front,
                                              const std::vector<bool>& asRequest = {});

// The extensions of the files Kovrin loads, lower case.
inline constexpr std::string_view kLoadedExtensions[] = {".s24", ".cmd", ".hex", ".ihx", ".bin"};

// The file a file argument reads: the argument, without the "@ADDR" of a raw binary
// ("fw.bin@0x010000").
std::string_view FileOfArgument(std::string_view arg);

// Edits (insertions, deletions, substitutions) between a and b, ASCII case ignored; the
// count stops growing past limit (limit + 1 is returned for anything farther).
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit);

// The name among candidates closest to name within two edits, the first one of the least
// distance; empty when none is that close.
std::string_view Closest(std::string_view name, const std::vector<std::string_view>& candidates);

}  // namespace kovrin
