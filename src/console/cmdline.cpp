/*
 * Turns command-line arguments into changes to Settings and entries in the Queue. ApplyArgument
 * tries an argument as a port first, then, if it has no dot, as an option, and queues what is
 * left. Options are written to the settings straight away, so a later one overrides an earlier
 * one, and the changed handler, run for a new station or source text, sees just the settings
 * applied so far. ParseWindowOptions is a separate pass that takes out the window programs' own
 * options and collects the other arguments in order.
 */
#include "console/cmdline.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <optional>

#include "platform/netdevice.h"
#include "platform/ports.h"

namespace kovrin {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts keep tolower defined for bytes above 127, which are negative where char is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Index of the option that equals arg, or -1.
template <std::size_t N>
int Match(std::string_view arg, const std::array<std::string_view, N>& options) {
    for (std::size_t i = 0; i < N; ++i)
        if (SameIgnoringCase(arg, options[i])) return static_cast<int>(i);
    return -1;
}

// Speed options and the item each selects.  Item 8 reads 57600 and is spelled b56700 as
// well as b57600.
struct SpeedOption {
    std::string_view text;
    int item;
};
constexpr std::array<SpeedOption, 18> kSpeedOptions = {{{"b2400", 0},
                                                        {"b4800", 1},
                                                        {"b7200", 2},
                                                        {"b9600", 3},
                                                        {"b14400", 4},
                                                        {"b19200", 5},
                                                        {"b28800", 6},
                                                        {"b38400", 7},
                                                        {"b56700", 8},
                                                        {"b57600", 8},
                                                        {"b115200", 9},
                                                        {"b187500", 10},
                                                        {"b230400", 11},
                                                        {"b460800", 12},
                                                        {"b500000", 13},
                                                        {"b921600", 14},
                                                        {"b1000000", 15},
                                                        {"b1500000", 16}}};

// The speed item an option selects, or -1.
int SpeedItem(std::string_view arg) {
    for (const SpeedOption& o : kSpeedOptions)
        if (SameIgnoringCase(arg, o.text)) return o.item;
    return -1;
}
// The position in this array and the next is the index SetPortItem uses in kPortItems, so their
// order must stay in step with it.
constexpr std::array<std::string_view, 2> kIrqOptions = {"i4", "i3"};     // COM1, COM2
constexpr std::array<std::string_view, 2> kIoOptions = {"p3f8", "p2f8"};  // COM1, COM2
constexpr std::array<std::string_view, 3> kParityOptions = {"m0", "m1", "m2"};

void SetPortItem(Settings& s, int item) {
    s.port = std::string(kPortItems[static_cast<std::size_t>(item)]);
}

// A changed box runs the handler; the same text again does nothing.
void SetBox(std::string& box, std::string_view text, const std::function<void()>& changed) {
    if (box == text) return;
    // Stored before the handler runs, so that the handler works with the new text; if it throws,
    // the box keeps that text.
    box = std::string(text);
    if (changed) changed();
}

// Applies an option; false when the argument is none.
bool ApplyOption(std::string_view arg, Settings& s, const std::function<void()>& changed) {
    int i = -1;
    // Reads arg[0], so arg must not be empty; ApplyArgument checks that. The first letter settles
    // the row: "b1234" matches no speed and returns false, and the caller then queues it.
    switch (std::toupper(static_cast<unsigned char>(arg[0]))) {
        case 'B':
            if ((i = SpeedItem(arg)) < 0) return false;
            s.speedItem = i;
            return true;
        case 'C':
            if (const std::optional<unsigned> n = ComPortNumber(arg)) {
                s.port = "COM" + std::to_string(*n);
                return true;
            }
            return false;
        case 'D':
            // Any text after the letter is accepted, here and for S: "D5" sets "5", "D" alone
            // empties the box and "Data" sets "ata". A request beginning with either letter
            // reaches the queue only with a dot in it or marked in asRequest.
            SetBox(s.station, arg.substr(1), changed);
            return true;
        case 'I':
            if ((i = Match(arg, kIrqOptions)) < 0) return false;
            SetPortItem(s, i);
            return true;
        case 'M':
            if ((i = Match(arg, kParityOptions)) < 0) return false;
            s.parityItem = i;
            return true;
        case 'P':
            if ((i = Match(arg, kIoOptions)) < 0) return false;
            SetPortItem(s, i);
            return true;
        case 'S':
            SetBox(s.source, arg.substr(1), changed);
            return true;
        default:
            return false;
    }
}

}  // namespace

bool IsPortArgument(std::string_view arg) {
    return arg.starts_with("/dev/") || arg.starts_with("\\\\.\\") || ParseNetPortName(arg) ||
           NamesCharacterDevice(arg);
}

void ApplyArgument(std::string_view arg, Settings& settings, Queue& pending,
                   const std::function<void()>& changed) {
    // Must come before the dot test: "\\.\COM12" or a remote port whose host name has dots would
    // otherwise be queued.
    if (IsPortArgument(arg)) {
        settings.port = std::string(arg);
        return;
    }
    // The dot keeps file names from being read as options: "s7.bin" is queued, while "s7" sets the
    // source address.
    if (arg.find('.') == std::string_view::npos && !arg.empty() &&
        ApplyOption(arg, settings, changed))
        return;
    pending.push_back(ClassifyArgument(arg));
}

void ApplyArguments(const std::vector<std::string>& args, const std::vector<bool>& asRequest,
                    Settings& settings, Queue& pending, const std::function<void()>& changed) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // asRequest may be shorter than args, even empty; arguments past its end are treated as
        // ordinary ones.
        if (i < asRequest.size() && asRequest[i])
            pending.push_back(QueueEntry::Request(args[i]));
        else
            ApplyArgument(args[i], settings, pending, changed);
    }
}

WindowOptions ParseWindowOptions(const std::vector<std::string>& args) {
    WindowOptions o;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options) {
            o.arguments.push_back(arg);
        } else if (arg == "--") {
            // Only the first "--" is dropped; a second one is passed on as an argument.
            options = false;
        } else if (arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--port" || arg.starts_with("--port=")) {
            std::string device;
            if (arg == "--port") {
                // The next argument is the device whatever it looks like, so "--port --help"
                // selects "--help" and shows no help. With nothing after it the device stays empty
                // and ends in the error below, as "--port=" does.
                if (i + 1 < args.size()) device = args[++i];
            } else {
                device = arg.substr(7);
            }
            if (device.empty()) {
                o.error = "--port needs a device";
                return o;
            }
            o.port = device;
        } else {
            o.arguments.push_back(arg);
        }
    }
    return o;
}

}  // namespace kovrin
