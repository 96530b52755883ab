// kovrin-batch's own options, read with getopt_long's rules: every argument that begins with
// "-" is an option, wherever it stands (long "--name", "--name=VALUE" or "--name VALUE";
// short "-h", "-V", "-q", which may be bundled as "-qV"); a lone "--" ends them, so that the
// arguments after it are all taken as console arguments, "-" ones included.  The other
// arguments are the console's, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovrin::batch {

// How progress is shown on standard error.
enum class ProgressMode {
    Auto,   // a line redrawn in place, only when standard error is a terminal
    Plain,  // one line for every 5 % of a file, terminal or not (CI logs)
    None,
};

struct Options {
    // --port=DEVICE (repeatable) and --ports=LIST, in order, each once: opened whatever a COM
    // argument says; more than one runs the queue on every port at once.
    std::vector<std::string> ports;
    std::optional<std::string> timeout;          // --timeout=MS
    int baud = 0;                                // --baud=N, 0: the speed argument's (or 38400)
    bool rtscts = false;                         // --rtscts
    bool readBack = false;                       // --readback
    std::optional<std::string> readRequest;      // --read-request=FORMAT (%A, %N checked)
    std::optional<int> readMax;                  // --read-max=N, 1..200
    std::optional<std::string> waitPort;         // --wait-port=SECONDS, 0..86400
    std::string log;                             // --log=FILE
    std::string pubkey;                          // --pubkey=FILE: checks --verify's NAME.minisig
    std::string signKey;                         // --sign-key=FILE: signs --log (NAME.minisig)
    std::string keygen;                          // --keygen=DIR: a new key pair there
    std::optional<std::string> operatorName;     // --operator=NAME
    std::string json;                            // --json=FILE ("-": standard output)
    std::string verify;                          // --verify=FILE
    std::string trace;                           // --trace=FILE: the telegram trace
    bool quiet = false;                          // -q, --quiet: no run-log lines, no progress
    ProgressMode progress = ProgressMode::Auto;  // --progress=auto|plain|none
    bool help = false;                           // -h, --help
    bool version = false;                        // -V, --version
    bool listPorts = false;                      // --list-ports
    std::vector<std::string> arguments;          // the console's arguments, in order
    // asRequest[i]: arguments[i] came from --request TEXT, a text queued as a command line
    // as it stands (no option, port or file, whatever it looks like).  As long as arguments.
    std::vector<bool> asRequest;
    bool check = false;  // --check: describe the queued files, open no port
    // --scan[=all|SPEEDS]: the live list instead of the queue; the speeds to scan (empty:
    // the port's speed).
    std::optional<std::vector<int>> scan;
    std::vector<std::uint8_t> stations;  // --stations=LIST: the queue once for each
    std::optional<std::uint32_t> base;   // --base=ADDR: the load address of .bin arguments
};

struct ParseResult {
    Options options;
    // Not empty: a usage error, one line ("unknown option --prot; did you mean --port?").
    std::string error;
};

// argv[0] is the program.  No argument at all is a usage error: there is nothing to do.
// An unknown long option names the option within two edits of it, when there is one.
ParseResult ParseOptions(int argc, char** argv);

// The --help text.
extern const std::string kUsage;

}  // namespace kovrin::batch
