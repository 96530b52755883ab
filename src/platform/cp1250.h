// Code page 1250 <-> UTF-8.
//
// Core strings are code-page-1250 bytes.  Sources are written in UTF-8, so the
// Czech texts are turned into code-page-1250 bytes at compile time with CP1250("...").
// Conversion at run time happens only at the edges: the window and the terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kovrin {

// Unicode code point of each byte 0x80..0xFF; 0 marks the five unassigned bytes.
inline constexpr std::array<char16_t, 128> kCp1250High = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// Code-page-1250 byte for a code point, or -1 when the code page has none.
constexpr int Cp1250FromCodePoint(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kCp1250High.size(); ++i)
        if (kCp1250High[i] != 0 && kCp1250High[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

// Run-time conversions.  Bytes without a character (the five holes) become U+FFFD;
// characters without a byte become '?'; malformed UTF-8 becomes '?' per bad byte.
std::string Cp1250ToUtf8(std::string_view cp1250);
std::string Utf8ToCp1250(std::string_view utf8);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char text[N];
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

// Decodes the UTF-8 literal and maps it to code page 1250; a character the code page
// lacks fails the compilation (the throw is not a constant expression).
template <std::size_t N>
constexpr std::size_t ConvertLiteral(const Utf8Literal<N>& in, char* out) {
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        auto b = static_cast<unsigned char>(in.text[i]);
        char32_t cp;
        int extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else {
            cp = b & 0x07;
            extra = 3;
        }
        ++i;
        for (int k = 0; k < extra; ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(in.text[i]) & 0x3F);
        int byte = Cp1250FromCodePoint(cp);
        if (byte < 0) throw "character not in code page 1250";
        if (out) out[o] = static_cast<char>(byte);
        ++o;
    }
    return o;
}

template <Utf8Literal L>
struct Cp1250Literal {
    static constexpr std::size_t size = ConvertLiteral(L, nullptr);
    static constexpr std::array<char, size + 1> bytes = [] {
        std::array<char, size + 1> a{};
        ConvertLiteral(L, a.data());
        return a;
    }();
};

}  // namespace detail

}  // namespace kovrin

// A UTF-8 source literal as a std::string_view of code-page-1250 bytes (NUL-terminated storage).
#define CP1250(s)                                                                        \
    (std::string_view(                                                                   \
        ::kovrin::detail::Cp1250Literal<::kovrin::detail::Utf8Literal(s)>::bytes.data(), \
        ::kovrin::detail::Cp1250Literal<::kovrin::detail::Utf8Literal(s)>::size))
