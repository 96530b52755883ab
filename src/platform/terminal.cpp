#include "platform/terminal.h"

namespace kovrin {

std::vector<TerminalPiece> SplitEscapes(std::string_view text) {
    constexpr char kEsc = '\x1B';
    std::vector<TerminalPiece> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t esc = text.find(kEsc, i);
        if (esc != i) {
            const std::size_t end = esc == std::string_view::npos ? text.size() : esc;
            pieces.push_back({TerminalPiece::Kind::Text, text.substr(i, end - i)});
            i = end;
            continue;
        }
        if (i + 1 >= text.size()) break;  // a lone ESC at the end
        if (text[i + 1] != '[') {
            i += 2;  // ESC and one byte
            continue;
        }
        // CSI: parameter bytes 0x30..0x3F, intermediate bytes 0x20..0x2F, a final byte
        // 0x40..0x7E.
        std::size_t j = i + 2;
        while (j < text.size() && text[j] >= 0x30 && text[j] <= 0x3F) ++j;
        const std::string_view parameters = text.substr(i + 2, j - (i + 2));
        while (j < text.size() && text[j] >= 0x20 && text[j] <= 0x2F) ++j;
        if (j >= text.size()) break;  // cut off
        if (text[j] == 'K' && (parameters.empty() || parameters == "0"))
            pieces.push_back({TerminalPiece::Kind::EraseLine, {}});
        i = j + 1;
    }
    return pieces;
}

}  // namespace kovrin
