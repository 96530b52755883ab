#include "platform/cp1250.h"

#include <gtest/gtest.h>

namespace kovrin {
namespace {

TEST(Cp1250, CzechTextsRoundTripAndAgreeWithTheMacro) {
    EXPECT_EQ(Utf8ToCp1250("Zahlcení přijímače"), CP1250("Zahlcení přijímače"));
    EXPECT_EQ(Utf8ToCp1250("Číslo kanálu mimo rozsah."), CP1250("Číslo kanálu mimo rozsah."));
    EXPECT_EQ(Utf8ToCp1250("Příliš žluťoučký kůň úpěl ďábelské ódy"),
              CP1250("Příliš žluťoučký kůň úpěl ďábelské ódy"));
    for (std::string_view text :
         {"Zahlcení přijímače", "Číslo kanálu mimo rozsah.",
          "Příliš žluťoučký kůň úpěl ďábelské ódy", "PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY"}) {
        EXPECT_EQ(Cp1250ToUtf8(Utf8ToCp1250(text)), text);
    }
    // Known bytes: č = E8, ř = F8, í = ED, Č = C8, ů = F9, ť = 9D, ď = EF.
    EXPECT_EQ(CP1250("čříČůťď"), "\xE8\xF8\xED\xC8\xF9\x9D\xEF");
}

TEST(Cp1250, EveryAssignedByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        bool hole = b >= 0x80 && kCp1250High[b - 0x80] == 0;
        if (hole) {
            EXPECT_EQ(Cp1250ToUtf8(one), "\uFFFD") << b;
        } else {
            EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(one)), one) << b;
        }
    }
    EXPECT_EQ(Cp1250ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp1250, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1250("ñ€→😀"), "?\x80??");           // ñ and → and the emoji lack a byte
    EXPECT_EQ(Utf8ToCp1250("a\x80z"), "a?z");             // stray continuation byte
    EXPECT_EQ(Utf8ToCp1250("a\xC3"), "a?");               // cut short at the end
    EXPECT_EQ(Utf8ToCp1250("\xE2\x82z"), "??z");          // cut short before a letter
    EXPECT_EQ(Utf8ToCp1250("\xC0\xAF"), "??");            // overlong "/"
    EXPECT_EQ(Utf8ToCp1250("\xED\xA0\x80"), "???");       // surrogate
    EXPECT_EQ(Utf8ToCp1250("\xF4\x90\x80\x80"), "????");  // beyond U+10FFFF
}

}  // namespace
}  // namespace kovrin
