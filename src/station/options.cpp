/*
 * Turns the command-line arguments into a ProgramOptions and builds the help text. ParseOptions
 * walks the arguments in order: bare switches set their flag at once, while --name=value goes to
 * Apply, which picks the option by name, checks the value through the small helpers above it and
 * stores it in the options or in the nested ServerOptions and its fault settings. The first
 * argument that fails a check throws UsageError, so a caller gets either a complete set of options
 * or none.
 */
#include "station/options.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "protocol/addresslist.h"
#include "station/fdline.h"

namespace kovrin::station {

namespace {

// Nothing ties this text to the branches of Apply and ParseOptions, so an option added or changed
// there has to be edited here by hand as well.
const char* const kOtherOptions =
    "  --dump=FILE     write the memory as S2 records to FILE at exit\n"
    "  --expect=FILE   at exit, compare the memory with the S2 data of FILE (exit 1 if not equal)\n"
    "  --baud=B        pace both directions at 10 bits per character at B bit/s; on a\n"
    "                  pseudo-terminal take nothing sent while the loader's side is set to\n"
    "                  another speed\n"
    "  --latency=MS    hold the replies as a USB adapter with an MS ms latency timer would:\n"
    "                  passed on when the timer runs out or 62 bytes are waiting\n"
    "  --stats=FILE    at exit, write the loader's turnaround (end of a reply on the wire to\n"
    "                  the next request: median, 99th percentile) and the station's own\n"
    "                  lateness to FILE; the closing lines on standard error give them too\n"
    "  --drop=P        lose a reply with probability P (0..1)\n"
    "  --noise=P       send 1 to 3 stray bytes before a reply with probability P\n"
    "  --corrupt=P     flip one bit of a reply with probability P\n"
    "  --delay=MS[,P]  reply MS milliseconds late (with probability P, default 1)\n"
    "  --lose=P        lose a request on the line with probability P: not carried out, not\n"
    "                  answered\n"
    "  --stall=MS,P    with probability P a request makes the station stop answering for MS\n"
    "                  milliseconds; requests wait in the line meanwhile\n"
    "  --dup=P[,MIN-MAX]  send a reply a second time with probability P, MIN to MAX\n"
    "                  milliseconds after the first (default 0-20)\n"
    "  --burst=P       send 20 to 200 random bytes (any value) before a reply with\n"
    "                  probability P\n"
    "  --forget=P      answer a good block as usual but do not write it, with probability P\n"
    "  --reboot-at=N   after the N-th request, clear the memory and take nothing for 2 s\n"
    "                  (once)\n"
    "  --echo          send every byte read straight back, as an RS-485 adapter that hears\n"
    "                  its own transmitter\n"
    "  --other-master=MS  another master on the bus: after MS ms without traffic it asks\n"
    "                  station 2 for its status, from address 1\n"
    "  --reply-text=TEXT  answer every good block with TEXT instead of \"*\" and the\n"
    "                  block's first address in six hexadecimal digits\n"
    "  --seed=N        seed of the fault generator (default 1)\n"
    "  --idle=S        exit after S seconds without traffic\n"
    "  --quiet         do not log requests and replies to standard error\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

}  // namespace

std::string Usage() {
    // The first literal is made a std::string because kLineIntro is a plain pointer, and two
    // pointers cannot be joined with +.
    return std::string("usage: kovrin-station [options]\n") + kLineIntro +
           "  --addr=N        own station address, 0..255 (default 127; DA 127 is always taken)\n"
           "  --addr=LIST     a bus: one station for each address of LIST (e.g. 3,5,10-12), each\n"
           "                  with its own memory; every one answers the status request, none a\n"
           "                  broadcast; --dump and --expect take %a for the address\n"
           "  --dead=LIST     stations on the bus that never answer\n" +
           kLineOptions + kOtherOptions;
}

namespace {

// Converts the whole text or throws. std::from_chars ignores the locale and skips no leading
// blanks or plus sign, and for an unsigned T it refuses a minus sign too.
template <typename T>
T Number(const std::string& name, const std::string& text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: for "12x" from_chars succeeds with 12 but stops
    // at the x. A number too large for T comes back with ec set, so it is refused rather than
    // wrapped.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
        throw UsageError("kovrin-station: bad value for --" + name + ": '" + text + "'");
    return value;
}

double Probability(const std::string& name, const std::string& text) {
    const double p = Number<double>(name, text);
    // from_chars accepts "nan" for a double, and every comparison with NaN is false. Negating the
    // in-range test refuses it, where p < 0 || p > 1 would let it through.
    if (!(p >= 0 && p <= 1))
        throw UsageError("kovrin-station: --" + name + " must lie between 0 and 1");
    return p;
}

// MS[,P]: "250" means 250 ms on every reply, "250,0.1" the same delay with probability 0.1. "250,"
// is refused, because the empty text after the comma is no number.
void Delay(const std::string& text, FaultSettings& faults) {
    const auto comma = text.find(',');
    // Without a comma find gives npos, and substr(0, npos) is the whole text, so one call serves
    // both forms.
    faults.delayMs = Number<int>("delay", text.substr(0, comma));
    if (faults.delayMs < 0) throw UsageError("kovrin-station: --delay must not be negative");
    faults.delayChance =
        comma == std::string::npos ? 1.0 : Probability("delay", text.substr(comma + 1));
}

// MS,P: both parts are required, as there is no default probability here, unlike --delay.
// "500,0.1" sets 500 ms and 0.1.
void Stall(const std::string& text, FaultSettings& faults) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) throw UsageError("kovrin-station: --stall needs MS,P");
    faults.stallMs = Number<int>("stall", text.substr(0, comma));
    if (faults.stallMs < 0) throw UsageError("kovrin-station: --stall must not be negative");
    faults.stallChance = Probability("stall", text.substr(comma + 1));
}

// P[,MIN-MAX]
void Dup(const std::string& text, FaultSettings& faults) {
    const auto comma = text.find(',');
    faults.dup = Probability("dup", text.substr(0, comma));
    // P alone leaves the range as it stands in the fault settings.
    if (comma == std::string::npos) return;
    const std::string range = text.substr(comma + 1);
    // The first dash splits the range, so "5-30" gives 5 and 30. A minus sign on MIN is taken for
    // the separator and leaves an empty MIN, which Number refuses; one on MAX, as in "5--3",
    // parses as -3 and is caught by the check for negative values.
    const auto dash = range.find('-');
    if (dash == std::string::npos) throw UsageError("kovrin-station: --dup needs P,MIN-MAX");
    faults.dupMinMs = Number<int>("dup", range.substr(0, dash));
    faults.dupMaxMs = Number<int>("dup", range.substr(dash + 1));
    if (faults.dupMinMs < 0 || faults.dupMaxMs < 0)
        throw UsageError("kovrin-station: --dup must not be negative");
    // Equal bounds pass, so "0.5,10-10" asks for a fixed 10 ms.
    if (faults.dupMinMs > faults.dupMaxMs)
        throw UsageError("kovrin-station: --dup needs MIN no greater than MAX");
}

// ParseAddressList reports a bad list by an empty optional; here that becomes a UsageError naming
// the option, since both --addr and --dead come through here.
std::vector<std::uint8_t> AddressList(const std::string& name, const std::string& text) {
    const auto list = ParseAddressList(text);
    if (!list)
        throw UsageError("kovrin-station: --" + name + " needs addresses 0..126 such as 3,5,10-12");
    return *list;
}

// Refuses only an empty value, as ProgramOptions uses the empty string for an option that was not
// given. Whether the path can be opened is not checked here.
std::string Path(const std::string& name, const std::string& text) {
    if (text.empty()) throw UsageError("kovrin-station: --" + name + " needs a path");
    return text;
}

// The name arrives without its dashes and the value without the equals sign.
void Apply(ProgramOptions& o, const std::string& name, const std::string& value) {
    auto& s = o.server;
    // A comma or dash anywhere makes the value a list, so "3,5" and "10-12" fill the bus, while
    // "127" goes on to the single-address branch. This test must come before that branch, which
    // matches on the name alone.
    if (name == "addr" && value.find_first_of(",-") != std::string::npos) {
        s.bus = AddressList(name, value);
        s.address = s.bus.front();
    } else if (name == "addr") {
        // Read as an int, not as a byte, so that 300 reaches the range check and gets its message.
        // The narrowing cast below is exact only because of that check.
        const int a = Number<int>(name, value);
        if (a < 0 || a > 255) throw UsageError("kovrin-station: --addr must lie in 0..255");
        s.address = static_cast<std::uint8_t>(a);
    } else if (name == "dead") {
        s.dead = AddressList(name, value);
    } else if (name == "baud") {
        s.baud = Number<int>(name, value);
        // Pacer takes 0 as no pacing, so a zero given by hand is refused instead of silently
        // switching the pacing off.
        if (s.baud <= 0) throw UsageError("kovrin-station: --baud must be positive");
    } else if (name == "latency") {
        const int ms = Number<int>(name, value);
        if (ms < 0 || ms > 255) throw UsageError("kovrin-station: --latency must lie in 0..255");
        s.latency = std::chrono::milliseconds(ms);
    } else if (name == "device") {
        o.device = Path(name, value);
    } else if (name == "link") {
        o.link = Path(name, value);
    } else if (name == "dump") {
        o.dump = Path(name, value);
    } else if (name == "stats") {
        o.stats = Path(name, value);
    } else if (name == "expect") {
        o.expect = Path(name, value);
    } else if (name == "drop") {
        s.faults.drop = Probability(name, value);
    } else if (name == "noise") {
        s.faults.noise = Probability(name, value);
    } else if (name == "corrupt") {
        s.faults.corrupt = Probability(name, value);
    } else if (name == "delay") {
        Delay(value, s.faults);
    } else if (name == "lose") {
        s.faults.lose = Probability(name, value);
    } else if (name == "stall") {
        Stall(value, s.faults);
    } else if (name == "dup") {
        Dup(value, s.faults);
    } else if (name == "burst") {
        s.faults.burst = Probability(name, value);
    } else if (name == "forget") {
        s.faults.forget = Probability(name, value);
    } else if (name == "reboot-at") {
        s.faults.rebootAt = Number<std::uint64_t>(name, value);
        if (s.faults.rebootAt == 0)
            throw UsageError("kovrin-station: --reboot-at must be positive");
    } else if (name == "reply-text") {
        if (value.empty()) throw UsageError("kovrin-station: --reply-text needs a text");
        s.blockReply = value;
    } else if (name == "other-master") {
        const int ms = Number<int>(name, value);
        if (ms <= 0) throw UsageError("kovrin-station: --other-master must be positive");
        s.otherMaster = std::chrono::milliseconds(ms);
    } else if (name == "seed") {
        s.faults.seed = Number<std::uint32_t>(name, value);
    } else if (name == "idle") {
        o.idleSeconds = Number<double>(name, value);
        // Zero is refused because idleSeconds uses it for no idle exit. The negated comparison
        // catches NaN, and isfinite catches "inf", which from_chars also accepts.
        if (!(o.idleSeconds > 0) || !std::isfinite(o.idleSeconds))
            throw UsageError("kovrin-station: --idle must be positive");
    } else {
        // Switches written with a value end here too: "--quiet=1" does not match the bare switch
        // in ParseOptions and has no branch above.
        throw UsageError("kovrin-station: unknown option --" + name);
    }
}

}  // namespace

// Help and version only set flags and do not stop the loop, so a bad argument after --help still
// throws.
ProgramOptions ParseOptions(const std::vector<std::string>& args) {
    ProgramOptions o;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version" || arg == "-V") {
            o.version = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--echo") {
            o.server.echo = true;
        } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            // Splits at the first equals sign, so a value may contain more of them:
            // "--link=/tmp/a=b" gives the name link and the value /tmp/a=b.
            const auto eq = arg.find('=');
            Apply(o, arg.substr(2, eq - 2), arg.substr(eq + 1));
        } else {
            throw UsageError("kovrin-station: unexpected argument '" + arg + "'");
        }
    }
    return o;
}

}  // namespace kovrin::station
