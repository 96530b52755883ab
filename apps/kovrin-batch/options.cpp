/*
 * Turns the program's argument vector into a ParseResult. ParseOptions walks argv once, left to
 * right: words beginning with "--" go to ApplyOption, which fills in Options or returns an error
 * text, and the rest are copied in order to arguments. The first error ends the walk. Nothing is
 * opened or printed here, so acting on help, version or an error is left to the caller, which also
 * has kUsage to show.
 */
#include "options.h"

#include <cctype>
#include <string>
#include <string_view>

namespace kovrin::batch {

const char* const kUsage =
    "Usage: kovrin-batch [OPTION...] [ARGUMENT...]\n"
    "Loads memory images and command scripts into a station over a serial line and works\n"
    "off the queue as the kovrin window does; run-log lines go to standard output.\n"
    "\n"
    "Arguments (the window's command-line language, case ignored):\n"
    "  NAME.EXT           a file to load (*.s24 image, *.cmd script): any argument with '.'\n"
    "  COM1..COM4         port (COMn opens $KOVRIN_COMn, or /dev/ttyS<n-1>)\n"
    "  b2400..b1500000    speed: 2400 4800 7200 9600 14400 19200 28800 38400 57600\n"
    "                     115200 187500 230400 460800 500000 921600 1000000 1500000;\n"
    "                     b56700 also selects 57600\n"
    "  m0 m1 m2           parity none, odd, even\n"
    "  D<n>  S<n>         station address (default 127), source address (default 100)\n"
    "  i4 i3 p3f8 p2f8    COM1, COM2, COM1, COM2\n"
    "  anything else      a command line sent as a job of its own ('' is an empty job)\n"
    "\n"
    "Options:\n"
    "  --port=DEVICE      open this device (e.g. /dev/ttyUSB0), whatever COMn says\n"
    "  --baud=N           any speed the driver takes, whatever a b<speed> argument says\n"
    "  --timeout=MS       read time-out in milliseconds (default 290)\n"
    "  --rtscts           CTS/RTS handshake instead of RTS keyed around each transmission\n"
    "  --log=FILE         save the run log with its signature line when the run ends\n"
    "  --verify=FILE      check a saved run log's signature and exit\n"
    "  --trace=FILE       write every telegram in and out, dropped bytes and line errors,\n"
    "                     timed and decoded, to FILE\n"
    "  --list-ports       list the serial ports (stable name, device, driver, description)\n"
    "                     and exit\n"
    "  --quiet            print no run-log lines and no progress\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "  --                 end of options\n"
    "\n"
    "Exit status: 0 every queued entry done; 1 a job failed, was stopped (SIGINT, SIGTERM)\n"
    "or an entry was rejected, or --verify found a bad signature; 2 a usage error or a\n"
    "port that could not be opened.\n";

namespace {

// At most nine digits keep the value at 999999999 or below, which fits a 32-bit int, so std::stoi
// cannot throw on a text that passed. "9600" passes; "", "+9600", "-1" and "96 00" do not.
bool IsDecimal(std::string_view text) {
    if (text.empty() || text.size() > 9) return false;
    // The cast is needed because char may be signed and isdigit is undefined for negative values
    // other than EOF, which bytes above 127 would give.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Takes "--name=value" into value; false when arg is not that option.
bool Valued(std::string_view arg, std::string_view name, std::string& value) {
    // The character after the name must be '=', so "--portable=x" is not taken for --port, and a
    // bare "--port" is too short to match. "--port=" does match and gives an empty value, which
    // the caller has to judge.
    if (arg.size() <= name.size() || arg.substr(0, name.size()) != name || arg[name.size()] != '=')
        return false;
    value = std::string(arg.substr(name.size() + 1));
    return true;
}

// Applies one option; returns a usage error text or "".
std::string ApplyOption(std::string_view arg, Options& o) {
    // Scratch space for the Valued tests below. An option given twice overwrites its earlier
    // value: "--baud=9600 --baud=19200" leaves 19200. Flags are compared whole, so "--quiet=1"
    // ends as an unknown option.
    std::string value;
    if (arg == "--rtscts")
        o.rtscts = true;
    else if (arg == "--quiet")
        o.quiet = true;
    else if (arg == "--help")
        o.help = true;
    else if (arg == "--version")
        o.version = true;
    else if (arg == "--list-ports")
        o.listPorts = true;
    else if (Valued(arg, "--port", value)) {
        // An empty port in Options means the option was not given, so an empty value cannot be
        // stored as a choice.
        if (value.empty()) return "--port needs a device";
        o.port = value;
    } else if (Valued(arg, "--baud", value)) {
        // IsDecimal has to come first: std::stoi throws on text without a number. Zero is refused
        // because a baud of 0 stands for "not set".
        if (!IsDecimal(value) || std::stoi(value) <= 0) return "--baud needs a speed in bit/s";
        o.baud = std::stoi(value);
    } else if (Valued(arg, "--timeout", value)) {
        // Zero is accepted here, and the digits are kept as text, so "0290" stays "0290".
        if (!IsDecimal(value)) return "--timeout needs a number of milliseconds";
        o.timeout = value;
    } else if (Valued(arg, "--log", value)) {
        if (value.empty()) return "--log needs a file name";
        o.log = value;
    } else if (Valued(arg, "--trace", value)) {
        if (value.empty()) return "--trace needs a file name";
        o.trace = value;
    } else if (Valued(arg, "--verify", value)) {
        if (value.empty()) return "--verify needs a file name";
        o.verify = value;
    } else {
        return "unknown option " + std::string(arg);
    }
    return {};
}

}  // namespace

ParseResult ParseOptions(int argc, char** argv) {
    ParseResult r;
    bool optionsEnded = false;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Only the first "--" is consumed. In "-- -- --quiet" the second "--" and "--quiet" both
        // become console arguments.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--trace" && i + 1 < argc) {
            // Joins the two-word form "--trace FILE" into "--trace=FILE" and steps past the file
            // name. The next word is taken whatever it looks like. A "--trace" at the very end has
            // no next word and falls to the branch below, which rejects it.
            r.error = ApplyOption("--trace=" + std::string(argv[++i]), r.options);
            // The options read before the error stay in the result, so the caller must look at
            // error first.
            if (!r.error.empty()) return r;
        } else if (!optionsEnded && arg.substr(0, 2) == "--") {
            r.error = ApplyOption(arg, r.options);
            if (!r.error.empty()) return r;
        } else {
            // Words with a single dash and empty words also land here; substr(0, 2) is valid on
            // texts shorter than two characters.
            r.options.arguments.emplace_back(arg);
        }
    }
    return r;
}

}  // namespace kovrin::batch
