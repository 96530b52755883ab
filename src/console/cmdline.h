// The command-line language of the console: options for port, speed, parity, station and
// source address; file names and command lines to queue.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/queue.h"
#include "console/settings.h"

namespace kovrin {

// Applies one argument to the settings or appends it to the queue:
//   a port argument (below)         the port, as given
//   contains "."                    queued whole (a file name; beginning with "@": rejected)
//   b2400 .. b38400, b56700         speed item 0..7; b56700 and b57600 select item 8, "57600"
//   b115200 .. b1500000             the items above 57600, each by its speed
//   COM1 .. COM256                  that port (written "COMn"; COM05 is no option)
//   D<text>, S<text>                station / source address text
//   i4, i3, p3f8, p2f8              port COM1, COM2, COM1, COM2
//   m0, m1, m2                      parity none, odd, even
//   anything else, "" included      queued whole (a request; beginning with "@": rejected)
// The first character picks the row, option texts compare with the whole argument, case
// ignored.  When a D or S argument changes its box's text, changed() runs at once (the
// settings handler); what it throws passes through.
void ApplyArgument(std::string_view arg, Settings& settings, Queue& pending,
                   const std::function<void()>& changed);
// The arguments in order, as StartUp applies them: those whose asRequest entry is true
// (kovrin-batch's --request) are queued as requests as they stand, the others go through
// ApplyArgument.  What changed() throws passes through, with the entries before it queued.
void ApplyArguments(const std::vector<std::string>& args, const std::vector<bool>& asRequest,
                    Settings& settings, Queue& pending, const std::function<void()>& changed);

// A port argument: one that begins with "/dev/" or "\\.\" (on every system, so that such a
// name is never sent to the station as text), a remote port (rfc2217://HOST:PORT,
// socket://HOST:PORT), or one that names a character device.
bool IsPortArgument(std::string_view arg);

// The window programs' own options, taken before their arguments: "--port DEVICE" or
// "--port=DEVICE" (the port, selected after the arguments so that it wins over them, as
// kovrin-batch's --port does), "--help", "--version"; "--" ends the options, so that
// "-- --help" queues the command line --help.  Every other argument passes through, in
// order.
struct WindowOptions {
    std::string port;
    bool help = false;
    bool version = false;
    std::vector<std::string> arguments;
    std::string error;  // a usage error ("--port needs a device"); the rest is then not read
};
WindowOptions ParseWindowOptions(const std::vector<std::string>& args);

}  // namespace kovrin
