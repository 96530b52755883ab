// Names for the cases of a parameterised test: gtest allows letters, digits and '_' only,
// and ctest's names must not change from one build to the next, so a case is named by
// words and never by its bytes.
#pragma once

#include <string>
#include <string_view>

namespace kovrin::test {

// The case's description as one name: letters and digits kept, each run of anything else
// one '_', none at either end ("SD2 LE 3, FC only" -> "SD2_LE_3_FC_only").
inline std::string ParamName(std::string_view what) {
    std::string name;
    bool gap = false;
    for (const char c : what) {
        const bool word =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!word) {
            gap = !name.empty();
            continue;
        }
        if (gap) name += '_';
        gap = false;
        name += c;
    }
    return name;
}

}  // namespace kovrin::test
