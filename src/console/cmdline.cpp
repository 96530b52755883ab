#include "console/cmdline.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

namespace kovrin {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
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

// Speed options by item; item 8 is spelled 56700 although the item reads 57600.
constexpr std::array<std::string_view, 9> kSpeedOptions = {
    "b2400", "b4800", "b7200", "b9600", "b14400", "b19200", "b28800", "b38400", "b56700"};
constexpr std::array<std::string_view, 4> kComOptions = {"COM1", "COM2", "COM3", "COM4"};
constexpr std::array<std::string_view, 2> kIrqOptions = {"i4", "i3"};     // COM1, COM2
constexpr std::array<std::string_view, 2> kIoOptions = {"p3f8", "p2f8"};  // COM1, COM2
constexpr std::array<std::string_view, 3> kParityOptions = {"m0", "m1", "m2"};

void SetPortItem(Settings& s, int item) {
    s.port = std::string(kPortItems[static_cast<std::size_t>(item)]);
}

// A changed box runs the handler; the same text again does nothing.
void SetBox(std::string& box, std::string_view text, const std::function<void()>& changed) {
    if (box == text) return;
    box = std::string(text);
    if (changed) changed();
}

// Applies an option; false when the argument is none.
bool ApplyOption(std::string_view arg, Settings& s, const std::function<void()>& changed) {
    int i = -1;
    switch (std::toupper(static_cast<unsigned char>(arg[0]))) {
        case 'B':
            if ((i = Match(arg, kSpeedOptions)) < 0) return false;
            s.speedItem = i;
            return true;
        case 'C':
            if ((i = Match(arg, kComOptions)) < 0) return false;
            SetPortItem(s, i);
            return true;
        case 'D':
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

void ApplyArgument(std::string_view arg, Settings& settings, std::vector<std::string>& pending,
                   const std::function<void()>& changed) {
    if (arg.find('.') == std::string_view::npos && !arg.empty() &&
        ApplyOption(arg, settings, changed))
        return;
    pending.emplace_back(arg);
}

}  // namespace kovrin
