// The console's command-line language (ApplyArgument) and kovrin-batch's own options.
//
// Input: arguments separated by NUL bytes (at most 32).  Each argument is applied to the
// settings and the queue, and the result must be what the argument table gives: a file
// name or command line queued whole with the settings untouched, or exactly one setting
// changed with nothing queued, and the settings handler run exactly when an address box
// changes its text.  The same arguments then go through kovrin-batch's option parser,
// which must keep the non-option arguments in order.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "console/batchoptions.h"
#include "console/cmdline.h"
#include "fuzz_model.h"
#include "platform/netdevice.h"
#include "platform/ports.h"

namespace {

using namespace kovrin;
using kovrin::fuzz::Expect;

bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

template <std::size_t N>
int Find(std::string_view arg, const std::array<std::string_view, N>& options) {
    for (std::size_t i = 0; i < N; ++i)
        if (Same(arg, options[i])) return static_cast<int>(i);
    return -1;
}

// "COMn" in any case, n from 1 to 256 without leading zeros; -1 for anything else.
int ComNumber(std::string_view arg) {
    if (arg.size() < 4 || arg.size() > 6) return -1;
    for (std::size_t k = 0; k < 3; ++k)
        if (std::toupper(static_cast<unsigned char>(arg[k])) != "COM"[k]) return -1;
    const std::string_view digits = arg.substr(3);
    if (digits[0] == '0') return -1;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n <= 256 ? n : -1;
}

// The argument table: what the settings and the queue must be after one argument.
void Apply(std::string_view arg, Settings& s, std::vector<std::string>& pending, int& changes) {
    // The window's speed list in order; 57600 is spelled both b56700 and b57600.
    static constexpr std::array<std::string_view, 18> kSpeeds = {
        "b2400",   "b4800",   "b7200",   "b9600",   "b14400",   "b19200",
        "b28800",  "b38400",  "b56700",  "b57600",  "b115200",  "b187500",
        "b230400", "b460800", "b500000", "b921600", "b1000000", "b1500000"};
    static constexpr std::array<std::string_view, 4> kPortAliases = {"i4", "i3", "p3f8", "p2f8"};
    static constexpr std::array<std::string_view, 3> kParities = {"m0", "m1", "m2"};
    static constexpr std::array<std::string_view, 4> kPorts = {"COM1", "COM2", "COM1", "COM2"};
    auto queue = [&] { pending.emplace_back(arg); };
    // A device name is the port, dots and all: one under /dev/ or \\.\, a device server's
    // address (rfc2217://, socket://), or any other name of a character device (the file
    // system's answer, which the model takes as it is).
    if (arg.starts_with("/dev/") || arg.starts_with("\\\\.\\") || ParseNetPortName(arg) ||
        NamesCharacterDevice(arg)) {
        s.port = std::string(arg);
        return;
    }
    if (arg.empty() || arg.find('.') != std::string_view::npos) return queue();
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
    int i = -1;
    auto box = [&](std::string& text) {
        if (text == arg.substr(1)) return;
        text = std::string(arg.substr(1));
        ++changes;
    };
    switch (first) {
        case 'B':
            if ((i = Find(arg, kSpeeds)) < 0) return queue();
            s.speedItem = i < 9 ? i : i - 1;
            return;
        case 'C':
            if ((i = ComNumber(arg)) < 0) return queue();
            s.port = "COM" + std::to_string(i);
            return;
        case 'I':
        case 'P':
            if ((i = Find(arg, kPortAliases)) < 0 || (first == 'I') != (i < 2)) return queue();
            s.port = std::string(kPorts[static_cast<std::size_t>(i)]);
            return;
        case 'M':
            if ((i = Find(arg, kParities)) < 0) return queue();
            s.parityItem = i;
            return;
        case 'D':
            return box(s.station);
        case 'S':
            return box(s.source);
        default:
            return queue();
    }
}

bool operator==(const Settings& a, const Settings& b) {
    return a.port == b.port && a.speedItem == b.speedItem && a.parityItem == b.parityItem &&
           a.timeout == b.timeout && a.rtscts == b.rtscts && a.station == b.station &&
           a.source == b.source && a.portOverride == b.portOverride;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 32; ++i) {
        if (data[i] == 0) {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (args.size() < 32) args.push_back(current);

    Settings settings, want;
    settings.port = want.port = "COM1";
    settings.speedItem = want.speedItem = 7;
    settings.parityItem = want.parityItem = 0;
    Queue pending;
    std::vector<std::string> wantPending;
    int changes = 0, wantChanges = 0;
    for (const std::string& arg : args) {
        ApplyArgument(arg, settings, pending, [&] { ++changes; });
        Apply(arg, want, wantPending, wantChanges);
        Expect(settings == want, "settings after an argument", "argument: " + arg);
        Expect(EntryTexts(pending) == wantPending, "queue after an argument", "argument: " + arg);
        Expect(changes == wantChanges, "settings handler runs on a changed address box",
               "argument: " + arg);
    }

    // kovrin-batch: an argument that begins with "-" is an option, wherever it stands; a
    // valued long option without "=" takes the next argument as its value; a lone "--" ends
    // the options.  --request's value is a console argument of its own, marked as a
    // request, in order with the others.
    std::vector<char*> argv = {const_cast<char*>("kovrin-batch")};
    for (std::string& a : args) argv.push_back(a.data());
    const auto parsed = batch::ParseOptions(static_cast<int>(argv.size()), argv.data());
    if (parsed.error.empty()) {
        static constexpr std::array<std::string_view, 19> kValued = {
            "--port",     "--baud",     "--timeout",  "--log",     "--verify",
            "--trace",    "--progress", "--stations", "--request", "--read-request",
            "--read-max", "--base",     "--ports",    "--json",    "--wait-port",
            "--pubkey",   "--sign-key", "--keygen",   "--operator"};
        std::vector<std::string> rest;
        std::vector<bool> requests;
        bool ended = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (ended || a.empty() || a[0] != '-') {
                rest.push_back(a);
                requests.push_back(false);
            } else if (a == "--") {
                ended = true;
            } else if (a.starts_with("--request=")) {
                rest.push_back(a.substr(10));
                requests.push_back(true);
            } else if (std::find(kValued.begin(), kValued.end(), a) != kValued.end()) {
                ++i;  // its value
                if (a == "--request") {
                    rest.push_back(args[i]);
                    requests.push_back(true);
                }
            }
        }
        Expect(parsed.options.arguments == rest, "kovrin-batch keeps the console arguments");
        Expect(parsed.options.asRequest == requests, "kovrin-batch marks --request's texts");
    }
    return 0;
}
