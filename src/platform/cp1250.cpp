#include "cp1250.h"

namespace kovrin {

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {  // the code page reaches no further than the basic plane
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one well-formed UTF-8 sequence at the start of s; returns its length, or 0 when
// the first byte does not begin one (stray continuation, overlong form, surrogate, beyond
// U+10FFFF, cut short).
std::size_t DecodeUtf8(std::string_view s, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[0]);
    std::size_t len;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b & 0x07;
    } else {
        return 0;
    }
    if (s.size() < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string Cp1250ToUtf8(std::string_view cp1250) {
    std::string out;
    out.reserve(cp1250.size() * 2);
    for (char ch : cp1250) {
        auto b = static_cast<unsigned char>(ch);
        char32_t cp = b < 0x80 ? b : kCp1250High[b - 0x80];
        AppendUtf8(out, cp != 0 || b == 0 ? cp : U'\uFFFD');
    }
    return out;
}

std::string Utf8ToCp1250(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t cp = 0;
        std::size_t len = DecodeUtf8(utf8, cp);
        if (len == 0) {
            out += '?';
            utf8.remove_prefix(1);
            continue;
        }
        int byte = Cp1250FromCodePoint(cp);
        out += byte < 0 ? '?' : static_cast<char>(byte);
        utf8.remove_prefix(len);
    }
    return out;
}

}  // namespace kovrin
