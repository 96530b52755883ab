// What a console without escape sequences gets in their place.
#include "platform/terminal.h"

#include <gtest/gtest.h>

namespace kovrin {
namespace {

TEST(SplitEscapes, KeepsTheEraseLineAndDropsEveryOtherSequence) {
    using K = TerminalPiece::Kind;
    const TerminalPiece erase{K::EraseLine, {}};
    const auto text = [](std::string_view t) { return TerminalPiece{K::Text, t}; };
    struct Case {
        std::string_view in;
        std::vector<TerminalPiece> out;
    };
    const Case cases[] = {
        {"", {}},
        {"plain 42 %", {text("plain 42 %")}},
        // The progress line's redraw, as kovrin-batch writes it.
        {"\r\x1B[K42 %  13766/32770 lines", {text("\r"), erase, text("42 %  13766/32770 lines")}},
        {"\r\x1B[K", {text("\r"), erase}},
        {"a\x1B[0Kb", {text("a"), erase, text("b")}},
        {"a\x1B[2Kb", {text("a"), text("b")}},    // the whole line: not ours, dropped
        {"\x1B[1;31mred\x1B[0m", {text("red")}},  // colours dropped
        {"a\x1B[?25lb", {text("a"), text("b")}},  // private parameters
        {"a\x1B"
         "7b",
         {text("a"), text("b")}},  // ESC and one byte
        {"a\x1B[", {text("a")}},   // cut off
        {"a\x1B", {text("a")}},
        {"čš\x1B[K", {text("čš"), erase}},  // UTF-8 passes whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(SplitEscapes(c.in), c.out);
    }
}

}  // namespace
}  // namespace kovrin
