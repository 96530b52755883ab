// Why a record line is bad: one reason for each way the parser refuses a line, and none
// for a line it takes.
#include "protocol/recordfault.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exception.h"
#include "protocol/srecord.h"

namespace kovrin {
namespace {

// Whether the parser for this kind of line accepts it: S2 lines go through the full data parser,
// all others through the general check. Only an Exception counts as a refusal.
bool ParserTakes(const std::string& line) {
    try {
        if (line.starts_with("S2"))
            ParseS2Record(line);
        else
            CheckSRecord(line);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

TEST(RecordFault, NamesWhatTheParserRefuses) {
    struct Row {
        const char* line;
        const char* reason;  // "" for a good line
    };
    // Lengths follow from the count: 0x07 gives 4 + 2 x 7 = 18 characters. Columns count from 1. A
    // bad digit is named before a wrong length, as in the row with X at column 3, which is also
    // one character short. The literal with \xE9 is split because a hex escape would otherwise
    // swallow the 9 after it.
    const Row rows[] = {
        {"S20701230511223369", ""},
        {"S207fffffd010203f7", ""},
        {"S205FFFFFFAB52", ""},
        {"S804000400F7", ""},
        {"S0060000653265FD", ""},
        {"S2070123051122336A", "checksum 0x6A, the record's bytes sum to 0x96 (0x69 expected)"},
        {"S2070123051", "11 characters, too short for an S2 record (at least 12)"},
        {"S2070123051122336", "count 0x07 gives 18 characters, the line has 17"},
        {"S208012305112233690", "count 0x08 gives 20 characters, the line has 19"},
        {"S207012G0511223369", "'G' at column 8 is no hexadecimal digit"},
        {"S2X70123051122336", "'X' at column 3 is no hexadecimal digit"},
        {"S20701230511 23369", "' ' at column 13 is no hexadecimal digit"},
        {"S207012305112233\xE9"
         "9",
         "byte 0xE9 at column 17 is no hexadecimal digit"},
        {"S206FFFFFF0102F9",
         "data from 0xFFFFFF to 0x1000000 run past 0xFFFFFF, the last address a block reaches"},
        {"S10200FD", "count 0x02 leaves no room for the record's address"},
        {"S804000400FZ", "'Z' at column 12 is no hexadecimal digit"},
        {"S804000400F8", "checksum 0xF8, the record's bytes sum to 0x08 (0xF7 expected)"},
        {"X2070123051122", "not an S-record (S0 to S9)"},
        {"S", "not an S-record (S0 to S9)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(RecordFault(r.line), r.reason);
        // Keeps explanation and parser in step: a reason exactly when the parser refuses the line.
        EXPECT_EQ(ParserTakes(r.line), std::string(r.reason).empty());
    }
}

}  // namespace
}  // namespace kovrin
