// The queue's files looked at before the port is opened, so that what is surely a mistake
// costs no connection: a raw binary without its load address (or with one that does not
// fit below 0xFFFFFF), and a file that is neither an image nor text.
//
// Files are told apart by engine/filekind.h.  Scripts (*.cmd), S-record images (*.s24)
// and Intel HEX images (*.hex, *.ihx) keep the rules their jobs apply; so does a file of
// another name whose first line that is not empty is an Intel HEX record.  Any other file
// is a script only when it is text: no NUL byte, no control character but TAB, LF, VT, FF,
// CR and ESC, no byte that code page 1250 leaves without a character (0x81, 0x83, 0x88,
// 0x90, 0x98), and after a UTF-8 byte-order mark well-formed UTF-8.  Only regular files
// are read: a named pipe or a terminal gives its bytes once, to the job; a file that
// cannot be read is left to its job too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovrin {

// arguments: the console's arguments in code page 1250, as StartUp takes them; the queue
// is what they leave after the options, up to an "@" entry (where the dispatcher drops
// the rest).  The first finding, in code page 1250 and naming its entry ("fw.bin: ..."),
// or empty when there is none.
std::string FirstInputProblem(const std::vector<std::string>& arguments);

// Every argument that queues a raw binary without "@ADDR" given base as its load address.
std::vector<std::string> WithBaseAddress(std::vector<std::string> arguments, std::uint32_t base);

}  // namespace kovrin
