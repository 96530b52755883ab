#include "hostfacts.h"

#include <cstdlib>

namespace kovrin {

std::string UtcOffsetText(int minutes) {
    const int magnitude = std::abs(minutes);
    std::string text = minutes < 0 ? "-" : "+";
    const int hours = magnitude / 60, rest = magnitude % 60;
    text += static_cast<char>('0' + hours / 10 % 10);
    text += static_cast<char>('0' + hours % 10);
    text += ':';
    text += static_cast<char>('0' + rest / 10);
    text += static_cast<char>('0' + rest % 10);
    return text;
}

}  // namespace kovrin
