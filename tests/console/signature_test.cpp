// The signature value, saving a signed log and verifying it.
#include "console/signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/protokol.h"
#include "platform/exception.h"
#include "support/temp_dir.h"

namespace kovrin {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The sum is taken as unsigned, so a negative sum enters modulo 2^32 and the XOR works on its
// plain bit pattern; the result is then read as signed, as Signature returns it.
std::int32_t Masked(std::uint32_t sum) {
    return static_cast<std::int32_t>(sum ^ kSignatureMask);
}

// The character at position p of line j, both from zero, adds (p - j) ^ the character before it,
// with 0 before the first. The last character of a line is therefore never read. No lines, or a
// lone "A", sum to 0 and leave just the mask.
TEST(Signature, KnownAnswers) {
    EXPECT_EQ(Signature({}), 1265596018);  // the mask itself: fixed for good
    EXPECT_EQ(Signature({"A"}), 1265596018);
    // "ab": 0 + (1 ^ 'a');  "": nothing;  "xyz": (-2 ^ 0) + (-1 ^ 'x') + (0 ^ 'y').
    EXPECT_EQ(Signature({"ab", "", "xyz"}), Masked(96 - 2 - 121 + 121));
}

// With one character per line only the term (0 - j) ^ 0 = -j is left, so the four lines give 0 - 1
// - 2 - 3 = -6, whatever the characters are.
TEST(Signature, OneCharacterLinesContributeMinusTheirIndex) {
    EXPECT_EQ(Signature({"A", "B"}), Masked(static_cast<std::uint32_t>(-1)));
    EXPECT_EQ(Signature({"A", "B", "C", "D"}), Masked(static_cast<std::uint32_t>(-1 - 2 - 3)));
    EXPECT_EQ(Signature({"x", "y", "z"}), Signature({"\x9A", "\x01", "!"}));
}

TEST(Signature, OnlyTheLastCharacterOfALineIsFree) {
    std::vector<std::string> log = {"*** Spuštěno ***", "COM: 38400Bd,none,290ms,RTSout", "end"};
    const std::int32_t original = Signature(log);
    auto last = log;
    last[1].back() = 'X';
    EXPECT_EQ(Signature(last), original);
    // Flipping the lowest bit of one character changes just the term of the position after it, and
    // by exactly 1, so the sum must differ. The bound pos + 1 leaves out the last character, which
    // has no such term.
    for (std::size_t line = 0; line < log.size(); ++line) {
        for (std::size_t pos = 0; pos + 1 < log[line].size(); ++pos) {
            auto edited = log;
            edited[line][pos] ^= 0x01;
            EXPECT_NE(Signature(edited), original) << "line " << line << " position " << pos;
        }
    }
}

TEST(Signature, HighBytesEnterSigned) {
    // 0x9A enters as -102: (1 ^ -102) = -101, where an unsigned byte would give 155.
    EXPECT_EQ(Signature({"\x9A"
                         "x"}),
              Masked(static_cast<std::uint32_t>(-101)));
}

// The expected sum is built in 64 bits by the same rule and cut to 32 bits only at the end. Three
// lines of 70000 characters come to about 7.35 thousand million, past 2^32; the check on the sum
// makes sure that the case really wraps.
TEST(Signature, WrapsAroundModulo32Bits) {
    std::vector<std::string> log(3, std::string(70000, '\x7F'));
    std::int64_t sum = 0;
    for (std::int64_t j = 0; j < 3; ++j)
        for (std::int64_t p = 0; p < 70000; ++p) sum += (p - j) ^ (p == 0 ? 0 : 0x7F);
    EXPECT_GT(sum, std::int64_t{1} << 32);
    EXPECT_EQ(Signature(log), Masked(static_cast<std::uint32_t>(sum)));
}

TEST(Signature, Line) {
    EXPECT_EQ(SignatureLine(0), "*Sign.0");
    EXPECT_EQ(SignatureLine(-123), "*Sign.-123");
    EXPECT_EQ(SignatureLine(2147483647), "*Sign.2147483647");
    // The least 32-bit value is written as a difference because 2147483648 by itself does not fit
    // a 32-bit int.
    EXPECT_EQ(SignatureLine(-2147483647 - 1), "*Sign.-2147483648");
}

void Fill(RunLog& log, const std::vector<std::string>& lines) {
    for (const auto& l : lines) log.Add(l);
}

TEST(SaveSigned, WritesLinesAndSignatureWithCrLfAndLeavesTheLog) {
    TempDir dir;
    RunLog log;
    Fill(log, {"first", "druh\xE1", ""});
    SaveSigned(log, dir / "a.txt");
    // The signature covers the log's lines but not its own line, which goes to the file only. The
    // empty last line adds nothing to the sum, yet it is still written as a bare CR LF.
    std::string sign = SignatureLine(Signature({"first", "druh\xE1", ""}));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "first\r\ndruh\xE1\r\n\r\n" + sign + "\r\n");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"first", "druh\xE1", ""}));
}

// A signature line left behind in the log by the first save would be signed and written by the
// second, and the files would differ.
TEST(SaveSigned, TwoSavesWriteIdenticalFiles) {
    TempDir dir;
    RunLog log;
    Fill(log, {"one", "two"});
    SaveSigned(log, dir / "a.txt");
    SaveSigned(log, dir / "b.txt");
    EXPECT_EQ(ReadFile(dir / "a.txt"), ReadFile(dir / "b.txt"));
}

TEST(SaveSigned, AFailedSaveLeavesTheLogAsItWas) {
    TempDir dir;
    RunLog log;
    Fill(log, {"one", "two"});
    std::string bad = dir / "missing/dir/x.txt";
    try {
        SaveSigned(log, bad);
        FAIL() << "saving into a missing directory must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + bad);
    }
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"one", "two"}));
    // A save after the failed one must match that of a log that never failed, which shows that the
    // failure left nothing behind that enters the file.
    SaveSigned(log, dir / "a.txt");
    RunLog fresh;
    Fill(fresh, {"one", "two"});
    SaveSigned(fresh, dir / "b.txt");
    EXPECT_EQ(ReadFile(dir / "a.txt"), ReadFile(dir / "b.txt"));
}

TEST(VerifySigned, AcceptsSavedFilesAndRejectsEditedOnes) {
    TempDir dir;
    // Lines may hold a lone CR or LF (a station's reply text): only CR LF ends a line.
    RunLog log;
    Fill(log, {"*** Spu\x9At\xECno ***", "Odpov\xEC\xEF: a\nb", "c\rd", "", "end"});
    const std::string good = dir / "good.txt";
    SaveSigned(log, good);
    EXPECT_EQ(VerifySigned(good), Verdict::Good);
    const std::string saved = ReadFile(good);

    struct Edit {
        const char* name;
        std::string bytes;
        Verdict verdict;
    };
    std::string lastCharChanged = saved;
    // The search finds the end of the first line, since its opening "***" is followed by a blank;
    // + 2 is the last asterisk.
    lastCharChanged[saved.find("***\r\n") + 2] = '#';  // a line's last character never counts
    std::string edited = saved;
    edited[saved.find("Spu") + 1] = 'P';
    std::string noCrLf = saved.substr(0, saved.size() - 2);
    // The signature line is cut off with its CR LF, and the body keeps the CR LF of its last line,
    // so the two can be joined again in altered forms.
    std::string sign = saved.substr(saved.rfind("*Sign."));
    std::string body = saved.substr(0, saved.rfind("*Sign."));
    // A line put in front moves every later line's index by one and so changes the sum. The
    // signature has to match as text too: a 0 before the number, a letter after it or a missing CR
    // at the end is refused.
    const Edit edits[] = {
        {"last_character", lastCharChanged, Verdict::Good},
        {"edited", edited, Verdict::Bad},
        {"line_added", "x\r\n" + saved, Verdict::Bad},
        {"no_final_crlf", noCrLf, Verdict::Bad},
        {"lf_only", body + sign.substr(0, sign.size() - 2) + "\n", Verdict::Bad},
        {"garbled_signature", body + "*Sign.12a\r\n", Verdict::Bad},
        {"leading_zero", body + "*Sign.0" + sign.substr(6), Verdict::Bad},
        {"no_signature", body, Verdict::Bad},
        {"empty", "", Verdict::Bad},
    };
    for (const Edit& e : edits) {
        WriteFile(dir / e.name, e.bytes);
        EXPECT_EQ(VerifySigned(dir / e.name), e.verdict) << e.name;
    }
}

// A file that cannot be read is an exception, not a verdict; an empty file, by contrast, is read
// and judged Bad.
TEST(VerifySigned, MissingFileFails) {
    TempDir dir;
    EXPECT_THROW(VerifySigned(dir / "none.txt"), Exception);
}

}  // namespace
}  // namespace kovrin
