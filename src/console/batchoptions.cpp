/*
 * Turns the command line of kovrin-batch into an Options value or one error text, and holds the
 * usage text. ParseOptions walks the arguments once from left to right and hands each option to a
 * helper by its shape: scan, valued, flag or short. The helpers write straight into the Options;
 * those that can refuse a value return a text that is empty on success, and the first error ends
 * the walk. Conflicts between options are judged after the walk, so their order on the command
 * line does not matter. Plain arguments and --request texts share one list, with a parallel list
 * telling them apart.
 */
#include "console/batchoptions.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "console/argcheck.h"
#include "console/arghelp.h"
#include "console/settings.h"
#include "engine/readback.h"
#include "protocol/addresslist.h"
#include "protocol/rawimage.h"

namespace kovrin::batch {

// Built at start-up around kArgumentHelp, which is initialised first because its header is
// included above. Limits such as 1..200 for --read-max are written out here as words, so a changed
// check needs a changed line.
const std::string kUsage =
    std::string(
        "Usage: kovrin-batch [OPTION...] ARGUMENT...\n"
        "Loads memory images and command scripts into a station over a serial line and works\n"
        "off the queue as the kovrin window does; run-log lines go to standard output (on a\n"
        "terminal without the blocks accepted at their first attempt, which the progress\n"
        "line counts), a summary of the run to standard error.\n"
        "\n"
        "Arguments (the window's command-line language, case ignored):\n") +
    std::string(kovrin::kArgumentHelp) +
    "An argument that begins with '-' is an option; after '--' every argument is one of\n"
    "the above, so '-- -x' sends the command line -x.\n"
    "\n"
    "Options (a value follows '=' or comes as the next argument):\n"
    "  --port DEVICE      open this device (e.g. /dev/ttyUSB0, or a device server's port\n"
    "                     rfc2217://HOST:PORT or socket://HOST:PORT), whatever COMn says;\n"
    "                     given more than once, the queue runs on every port at once, each\n"
    "                     run-log line prefixed with the port's short name (ttyUSB0: )\n"
    "  --ports LIST       the same for a comma-separated list of devices\n"
    "  --baud N           any speed the driver takes, whatever a b<speed> argument says\n"
    "  --timeout MS       read time-out in milliseconds (default 290)\n"
    "  --rtscts           CTS/RTS handshake instead of RTS keyed around each transmission\n"
    "  --readback         after the download, read every block back from the station and\n"
    "                     compare it byte for byte; a difference fails the job\n"
    "  --read-request FORMAT\n"
    "                     the station's read command: %A the address (6 hex digits), %N\n"
    "                     the count, %% a percent sign (default R%A,%N)\n"
    "  --read-max N       the most bytes one read request asks for, 1..200 (default 100)\n"
    "  --wait-port SECONDS\n"
    "                     when the port fails during a job (the adapter unplugged, a\n"
    "                     remote port's connection dropped), wait up to SECONDS for the\n"
    "                     same port name to come back, open it again with the same\n"
    "                     settings and go on from the block being sent (default 0: fail)\n"
    "  --log FILE         save the run log with its signature line when the run ends (the\n"
    "                     old file is replaced only by one written whole)\n"
    "  --json FILE        write the run's events (start, jobs, progress, end) to FILE as\n"
    "                     JSON Lines ('-': standard output; the run log then goes to\n"
    "                     standard error); see docs/json.md\n"
    "  --verify FILE      check a saved run log's signature line, print what the log tells\n"
    "                     (version, port, addresses, operator, computer, UTC offset, each\n"
    "                     file's size, SHA-256 and data, each job's end) and exit\n"
    "  --pubkey FILE      with --verify: also check the detached signature FILE.minisig\n"
    "                     with this public key (minisign's format)\n"
    "  --sign-key FILE    with --log: also write the detached signature LOG.minisig with\n"
    "                     this secret key (minisign's format; default $KOVRIN_SIGN_KEY);\n"
    "                     an encrypted key's password comes from $KOVRIN_SIGN_PASSWORD or\n"
    "                     is asked for at the terminal without echo\n"
    "  --keygen DIR       make a key pair DIR/kovrin.key (readable by its owner only) and\n"
    "                     DIR/kovrin.pub and exit; the password ($KOVRIN_SIGN_PASSWORD, or\n"
    "                     asked twice at the terminal; empty: none) encrypts the secret key\n"
    "  --operator NAME    the operator the log and its signature name (default: the login)\n"
    "  --trace FILE       write every telegram in and out, dropped bytes, line errors and\n"
    "                     the worker's waits and repeats, timed and decoded, to FILE ('-':\n"
    "                     standard error)\n"
    "  --list-ports       list the serial ports (stable name, device, driver, latency,\n"
    "                     description) and exit; exit 1 when there is none\n"
    "  --scan[=SPEEDS]    the live list: ask every address 0..126 for its status and list\n"
    "                     the stations that answer; SPEEDS (all, or e.g. 57600,19200)\n"
    "                     scans at each speed, fastest first; exit 1 when none answers\n"
    "  --request TEXT     queue TEXT as a command line as it stands, whatever it looks\n"
    "                     like (an option, a port, a file name); repeatable, in order\n"
    "                     with the arguments\n"
    "  --check            open no port: read every queued file as a download would and\n"
    "                     print its kind, data bytes, address ranges, blocks, SHA-256,\n"
    "                     the time it takes on a clean line at the chosen speed, and its\n"
    "                     first bad line; exit 1 when a file would not load\n"
    "  --base ADDR        load every .bin argument without @ADDR from ADDR (e.g. 0x010000)\n"
    "  --stations LIST    run the queue once for each station of LIST (e.g. 3,5,10-12) as\n"
    "                     if D<n> were given, then print a table; with --log, %a in the\n"
    "                     file name stands for the station's address, %p for the\n"
    "                     port's short name (needed with more than one port); %a and %p\n"
    "                     in a queued file's name choose a file per station or port\n"
    "  --progress WHEN    progress of a file on standard error: auto (a line redrawn in\n"
    "                     place when standard error is a terminal, the default), plain\n"
    "                     (one line for every 5 %, for logs), none\n"
    "  -q, --quiet        print no run-log lines and no progress; a failed job's failure\n"
    "                     and the summary of a run that failed still go to standard error\n"
    "  -h, --help         show this text and exit\n"
    "  -V, --version      show the version and exit\n"
    "  --                 end of options\n"
    "\n"
    "Before a port is opened, arguments that are surely mistakes are usage errors: a b<n>\n"
    "that is no listed speed, an m<n> other than m0 m1 m2, a D or S whose address is no\n"
    "number in 0..255, a command line within two edits of a *.s24 or *.cmd file's name in\n"
    "its folder (a forgotten dot), a file that cannot be read.\n"
    "What the checks prove:\n"
    "  '=== Dokončeno' says that every line of the job was sent and every request and block\n"
    "  was answered as expected; without reading the station's memory back it does not\n"
    "  prove that the memory holds the image, only that the station said it took it.\n"
    "  The '*Sign.' line is a checksum anyone can recompute: it finds accidental edits, not\n"
    "  two lines swapped, a line's last character changed, or a log made up and signed\n"
    "  again.  The detached signature LOG.minisig (Ed25519, checked by kovrin-batch\n"
    "  --verify --pubkey or by 'minisign -Vm LOG -p kovrin.pub') fails after any change to\n"
    "  any byte, and only the secret key's holder can make one.\n"
    "\n"
    "Exit status: 0 every queued entry done; 1 a job failed, was stopped (SIGINT, SIGTERM)\n"
    "or an entry was rejected, or --verify found a bad signature (with --pubkey: either\n"
    "one); 2 a usage error, a key that could not be read or a port that could not be\n"
    "opened.\n";

namespace {

bool IsDecimal(std::string_view text) {
    // Nine digits at most keep std::stoi within a 32-bit int: 999999999 fits, while a ten-digit
    // number might not and would throw. Signs and blanks are refused too, but 0 passes, so callers
    // that need a positive number test for it themselves.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Long options that take no value.
bool ApplyFlag(std::string_view name, Options& o) {
    if (name == "rtscts")
        o.rtscts = true;
    else if (name == "readback")
        o.readBack = true;
    else if (name == "quiet")
        o.quiet = true;
    else if (name == "help")
        o.help = true;
    else if (name == "version")
        o.version = true;
    else if (name == "list-ports")
        o.listPorts = true;
    else if (name == "check")
        o.check = true;
    else
        return false;
    // True means that the name is known and its flag is set. ParseOptions also uses this answer to
    // tell a flag wrongly given a value from an unknown option.
    return true;
}

// --scan, --scan=all, --scan=57600,19200; returns a usage error text or "".
std::string ApplyScan(std::optional<std::string_view> value, Options& o) {
    std::vector<int> speeds;
    // An absent value compares unequal to "all", so a bare --scan passes both branches and leaves
    // the list empty.
    if (value == "all") {
        for (std::string_view item : kovrin::kSpeedItems)
            speeds.push_back(std::stoi(std::string(item)));
    } else if (value) {
        // Each turn takes the text up to the next comma, or the whole rest when there is none.
        // With "57600,19200" the first turn takes 5 of 11 characters and removes 6 with the comma;
        // the second takes all 5 that are left and stops.
        for (std::string_view rest = *value;;) {
            const std::string_view speed = rest.substr(0, rest.find(','));
            // IsDecimal must run before stoi, which throws on text without a number. It also
            // refuses the empty item left by "57600," or "57600,,19200".
            if (!IsDecimal(speed) || std::stoi(std::string(speed)) <= 0)
                return "--scan takes all or speeds in bit/s such as 57600,19200";
            speeds.push_back(std::stoi(std::string(speed)));
            if (speed.size() == rest.size()) break;
            rest.remove_prefix(speed.size() + 1);
        }
    }
    // Stored only when the whole list was good. Even an empty list makes o.scan present, and that
    // presence is what ParseOptions later tests; a repeated --scan replaces the earlier list.
    o.scan = speeds;
    return {};
}

// This list and the branches of ApplyValued must agree. A name only here would swallow its value
// and do nothing, and a branch only there would not be reached from ParseOptions.
bool TakesValue(std::string_view name) {
    return name == "port" || name == "ports" || name == "json" || name == "baud" ||
           name == "timeout" || name == "log" || name == "verify" || name == "trace" ||
           name == "progress" || name == "stations" || name == "read-request" ||
           name == "read-max" || name == "request" || name == "base" || name == "wait-port" ||
           name == "pubkey" || name == "sign-key" || name == "keygen" || name == "operator";
}

// "unknown option --prot; did you mean --port?"
std::string UnknownOption(std::string_view option) {
    // Used only for suggestions, so a new option must be added here as well to be offered. The
    // order matters for ties, since Closest keeps the first of equally near names.
    static const std::vector<std::string_view> kNames = {
        "port",     "baud",      "timeout",  "rtscts",   "log",     "verify",     "trace",
        "scan",     "stations",  "progress", "request",  "check",   "readback",   "read-request",
        "read-max", "base",      "quiet",    "help",     "version", "list-ports", "ports",
        "json",     "wait-port", "pubkey",   "sign-key", "keygen",  "operator"};
    std::string text = "unknown option " + std::string(option);
    // The caller passes an option that begins with "--" and has its value cut off, so dropping two
    // characters leaves the bare name. "prot" is two substitutions from "port", just near enough
    // to be suggested.
    const std::string_view near = kovrin::Closest(option.substr(2), kNames);
    if (!near.empty()) text += "; did you mean --" + std::string(near) + "?";
    return text;
}

// A port given again is the same port: it runs once.
void AddPort(const std::string& device, Options& o) {
    // Names are compared as exact text, and the order in which they were first given is kept.
    if (std::find(o.ports.begin(), o.ports.end(), device) == o.ports.end())
        o.ports.push_back(device);
}

// Applies a long option that takes a value; returns a usage error text or "".
std::string ApplyValued(std::string_view name, const std::string& value, Options& o) {
    // Branches end with an error text or fall through to the empty string at the end. A repeated
    // option replaces its earlier value, except for ports and requests, which add up.
    if (name == "port") {
        if (value.empty()) return "--port needs a device";
        AddPort(value, o);
    } else if (name == "ports") {
        // The same walk over commas as in ApplyScan. The empty check refuses an empty value,
        // "a,,b" and a trailing comma; the devices before the gap are already added then, but the
        // error ends the parse.
        for (std::string_view rest = value;;) {
            const std::string_view device = rest.substr(0, rest.find(','));
            if (device.empty()) return "--ports needs devices separated by commas";
            AddPort(std::string(device), o);
            if (device.size() == rest.size()) break;
            rest.remove_prefix(device.size() + 1);
        }
    } else if (name == "json") {
        if (value.empty()) return "--json needs a file name (or - for standard output)";
        o.json = value;
    } else if (name == "baud") {
        // The order of the two tests keeps stoi from seeing text it would throw on. A speed of 0
        // is refused here, and the upper end is left to the driver.
        if (!IsDecimal(value) || std::stoi(value) <= 0) return "--baud needs a speed in bit/s";
        o.baud = std::stoi(value);
    } else if (name == "timeout") {
        // Only the form is checked, so 0 passes; the number is handed on as text and not converted
        // here.
        if (!IsDecimal(value)) return "--timeout needs a number of milliseconds";
        o.timeout = value;
    } else if (name == "log") {
        if (value.empty()) return "--log needs a file name";
        o.log = value;
    } else if (name == "trace") {
        if (value.empty()) return "--trace needs a file name";
        o.trace = value;
    } else if (name == "verify") {
        if (value.empty()) return "--verify needs a file name";
        o.verify = value;
    } else if (name == "read-request") {
        // CheckFormat answers with the reason, or with an empty text when the format will do. The
        // reason is set into the middle of the message, before the value that was given.
        if (const std::string wrong = kovrin::readback::CheckFormat(value); !wrong.empty())
            return "--read-request " + wrong + ", not '" + value + "'";
        o.readRequest = value;
    } else if (name == "read-max") {
        // The value is known to be decimal before it is converted. The bound comes from
        // kMaxReadMax while the message spells out 200, so the two must be changed together.
        if (!IsDecimal(value) || std::stoi(value) < 1 ||
            std::stoi(value) > kovrin::readback::kMaxReadMax)
            return "--read-max needs a number of bytes from 1 to 200";
        o.readMax = std::stoi(value);
    } else if (name == "wait-port") {
        if (!kovrin::IsPortWait(value)) return "--wait-port needs a number of seconds, 0..86400";
        o.waitPort = value;
    } else if (name == "pubkey" || name == "sign-key" || name == "keygen") {
        // These three share one check and one message; the nested choice below picks the field to
        // store into, with keygen as the last case.
        if (value.empty()) return "--" + std::string(name) + " needs a file name";
        (name == "pubkey" ? o.pubkey : name == "sign-key" ? o.signKey : o.keygen) = value;
    } else if (name == "operator") {
        if (value.empty()) return "--operator needs a name";
        o.operatorName = value;
    } else if (name == "stations") {
        // The parsed list replaces that of an earlier --stations, so two lists given separately
        // are not merged.
        const auto list = kovrin::ParseAddressList(value);
        if (!list) return "--stations needs addresses 0..126 such as 3,5,10-12";
        o.stations = *list;
    } else if (name == "request") {
        // Both lists grow together, so asRequest[i] describes arguments[i]. The text is not
        // examined, and even an empty one is queued as given.
        o.arguments.push_back(value);
        o.asRequest.push_back(true);
    } else if (name == "base") {
        o.base = kovrin::ParseImageAddress(value);
        if (!o.base) return "--base needs a load address 0x000000..0xFFFFFF such as 0x010000";
    } else if (name == "progress") {
        // The three words are matched exactly, so "Plain" is refused.
        if (value == "auto")
            o.progress = ProgressMode::Auto;
        else if (value == "plain")
            o.progress = ProgressMode::Plain;
        else if (value == "none")
            o.progress = ProgressMode::None;
        else
            return "--progress takes auto, plain or none, not '" + value + "'";
    }
    return {};
}

// Applies the short options of one "-xyz" argument; returns a usage error text or "".
std::string ApplyShort(std::string_view letters, Options& o) {
    // Letters are applied from left to right and none takes a value: "-qV" sets quiet and version,
    // while "-qx" stops at x with an error.
    for (char c : letters) {
        switch (c) {
            case 'h':
                o.help = true;
                break;
            case 'V':
                o.version = true;
                break;
            case 'q':
                o.quiet = true;
                break;
            default:
                return "unknown option -" + std::string(1, c);
        }
    }
    return {};
}

}  // namespace

// For the arguments "--ports=a,b -q fw.s24" the result holds the ports a and b, quiet set, one
// argument "fw.s24" with asRequest false, and an empty error. Callers must look at error first,
// because the options may be only partly filled when it is set.
ParseResult ParseOptions(int argc, char** argv) {
    ParseResult r;
    if (argc <= 1) {
        r.error = "nothing to do";
        return r;
    }
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The empty test guards arg[0] and makes '' an ordinary argument. Once "--" has been seen,
        // this branch takes all that follows, even another "--".
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            r.options.arguments.emplace_back(arg);
            // One entry for each plain argument keeps the two lists in step with those that
            // --request adds.
            r.options.asRequest.push_back(false);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg.starts_with("--")) {
            const std::size_t eq = arg.find('=');
            // Without '=' the length is npos and the name runs to the end. For "--baud=9600" eq is
            // 6, so 4 characters are taken and the name is "baud".
            const std::string_view name = arg.substr(2, eq == std::string_view::npos ? eq : eq - 2);
            // Handled before the valued options so that the next argument is left alone: in
            // "--scan fw.s24" the file stays an argument of its own.
            if (name == "scan") {  // its value, optional, only after '='
                r.error = ApplyScan(
                    eq == std::string_view::npos ? std::nullopt : std::optional(arg.substr(eq + 1)),
                    r.options);
            } else if (TakesValue(name)) {
                std::string value;
                if (eq != std::string_view::npos) {
                    // "--log=" gives an empty value and not a missing one, and ApplyValued decides
                    // whether that will do.
                    value = std::string(arg.substr(eq + 1));
                } else if (i + 1 < argc) {
                    // Advancing i keeps the loop from reading the value again as an argument. It
                    // is taken whatever it looks like, so "--log --quiet" names a file "--quiet"
                    // and sets no flag.
                    value = argv[++i];
                } else {
                    r.error = "--" + std::string(name) + " needs a value";
                    return r;
                }
                r.error = ApplyValued(name, value, r.options);
            } else if (eq == std::string_view::npos && ApplyFlag(name, r.options)) {
                // ApplyFlag has already done the work and leaves no error to look at.
                continue;
            } else if (eq != std::string_view::npos && ApplyFlag(name, r.options)) {
                // "--quiet=1" ends here: the call to ApplyFlag shows that the name is known, so
                // the complaint is about the value and not about an unknown option.
                r.error = "--" + std::string(name) + " takes no value";
            } else {
                // Cutting at '=' keeps the value out of the message and out of the search for a
                // similar name; without '=' the whole argument is passed.
                r.error = UnknownOption(arg.substr(0, eq));
            }
        } else if (arg == "-") {
            // Needs its own case, because ApplyShort would get no letters and report no error.
            r.error = "unknown option -";
        } else {
            r.error = ApplyShort(arg.substr(1), r.options);
        }
        // Later arguments are not read after the first error, so one message is reported at a
        // time.
        if (!r.error.empty()) return r;
    }
    // The checks below read finished options and write only r.error, so reading through a const
    // reference to the same result is enough.
    const Options& o = r.options;
    // One chain, so only the first conflict found is reported. o.scan counts as given even with an
    // empty speed list. The %a rule starts at two stations and the %p rules at two ports, since a
    // single run can use a fixed file name; a trace to "-" needs no %p because it goes to standard
    // error.
    if (o.scan && !o.stations.empty())
        r.error = "--scan and --stations do not go together";
    else if (o.check && (o.scan || !o.stations.empty()))
        r.error = "--check opens no port: it goes with neither --scan nor --stations";
    else if (!o.pubkey.empty() && o.verify.empty())
        r.error = "--pubkey checks the signature of --verify's log";
    else if (!o.signKey.empty() && o.log.empty())
        r.error = "--sign-key signs the run log: give --log";
    else if (o.stations.size() > 1 && !o.log.empty() && o.log.find("%a") == std::string::npos)
        r.error = "--log needs %a in its name (the station's address) with --stations";
    else if (o.ports.size() > 1 && !o.log.empty() && o.log.find("%p") == std::string::npos)
        r.error = "--log needs %p in its name (the port's short name) with more than one port";
    else if (o.ports.size() > 1 && !o.trace.empty() && o.trace != "-" &&
             o.trace.find("%p") == std::string::npos)
        r.error = "--trace needs %p in its name (the port's short name) with more than one port";
    else if (o.ports.size() > 1 && o.scan)
        r.error = "--scan takes one port";
    else if (!o.json.empty() && (o.scan || o.check))
        r.error = "--json records a run of the queue: it goes with neither --scan nor --check";
    // An empty error here means that each option was accepted and no pair clashed. The plain
    // arguments themselves have not been judged.
    return r;
}

}  // namespace kovrin::batch
