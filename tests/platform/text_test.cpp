/*
 * Checks how text becomes lines, how lines pass through files, and how numbers and hex fields are
 * read and written. SplitLines is pinned by literal tables and then serves as the reference for
 * LineScanner, which gets the same text in pieces. The file tests share one fixture that gives
 * each a directory of its own; they write raw bytes, read them back through LoadLines or LineFile,
 * and compare failures by the exact message. Messages and line texts are in code page 1250, while
 * this source is UTF-8, so expected Czech texts are converted before the comparison.
 */
#include "platform/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/filename.h"
#include "platform/linefile.h"

namespace kovrin {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

struct SplitCase {
    std::string_view text;
    Lines lines;
};

TEST(SplitLines, BreaksAndEnds) {
    using namespace std::string_view_literals;
    // The sv suffix keeps what follows an embedded NUL. Without it the view would end at the first
    // NUL, and "\0a" would be just another empty text.
    const SplitCase cases[] = {
        {""sv, {}},
        {"a"sv, {"a"}},
        {"a\r\n"sv, {"a"}},                        // a final break adds no line
        {"a\rb\nc\r\nd"sv, {"a", "b", "c", "d"}},  // CR, LF, CR LF; last line without break
        {"a\n\rb"sv, {"a", "", "b"}},              // LF CR is two breaks
        {"a\r\rb"sv, {"a", "", "b"}},
        {"\r\n\r\n"sv, {"", ""}},
        {" a \t\r\n  "sv, {" a \t", "  "}},  // nothing trimmed
        {"a\nb\0c\nd"sv, {"a", "b"}},        // NUL ends the text
        {"\0a"sv, {}},
        {"\xFF\x80\r\n"sv, {"\xFF\x80"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << testing::PrintToString(std::string(c.text));
}

// A streamed text gives the same lines wherever its pieces are cut, a CR LF split between
// two reads included.
TEST(LineScanner, PiecesGiveTheSameLinesAsTheWholeText) {
    using namespace std::string_view_literals;
    // The first text in pieces of two arrives as "a\r", "\nb", "\n\r", "c\r": the first CR LF is
    // split between reads and must still be one break, while LF CR within a single read must stay
    // two.
    const std::string_view texts[] = {"a\r\nb\n\rc\r"sv, "\r\n\r\nxy\n"sv, "ab\0cd\r\n"sv, "\n\n"sv,
                                      "abc"sv};
    for (std::string_view text : texts) {
        // Starts at one, since an empty piece means the end of the text; the last size hands the
        // whole text over in one read.
        for (std::size_t piece = 1; piece <= text.size(); ++piece) {
            std::size_t at = 0;
            // At the end of the text substr(size, piece) is valid and gives an empty view, which
            // tells the scanner that nothing more comes. The lambda holds references, so text and
            // at must outlive the scanner.
            LineScanner scanner([&]() -> std::string_view {
                const std::string_view next = text.substr(at, piece);
                at += next.size();
                return next;
            });
            Lines lines;
            std::string line;
            while (scanner.Next(line)) lines.push_back(line);
            EXPECT_EQ(lines, SplitLines(text))
                << testing::PrintToString(std::string(text)) << " in pieces of " << piece;
        }
    }
}

// Fixture for tests that need real files. The aliases LoadSave and LineFileTest are this same
// class and only give the suites their names.
class TempDir : public testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time apart, the test's name
        // keeps the tests of one run apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("kovrin_text_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

using LoadSave = TempDir;

TEST_F(LoadSave, SaveEndsEveryLineWithCrLfAndLoadReadsItBack) {
    Lines lines = {"S2 record", "", " spaced ", "\x8A\xE8"};
    SaveLines(Path("log.txt"), lines);
    // Binary mode, so that a Windows run compares the CR LF pairs really stored; text mode would
    // turn them into LF.
    std::ifstream in(Path("log.txt"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "S2 record\r\n\r\n spaced \r\n\x8A\xE8\r\n");
    EXPECT_EQ(LoadLines(Path("log.txt")), lines);

    // One line over four: were the old file not truncated, its tail would show up as further
    // lines.
    SaveLines(Path("log.txt"), {"x"});  // overwrites
    EXPECT_EQ(LoadLines(Path("log.txt")), Lines{"x"});
}

TEST_F(LoadSave, LoadKeepsMixedBreaksAndStopsAtNul) {
    {
        std::ofstream out(Path("in.cmd"), std::ios::binary);
        static constexpr char kText[] = "one\ntwo\r\n\n\rthree\0four\n";
        // sizeof counts the embedded NUL and the literal's own terminator; minus one writes
        // everything but the terminator, "four" included. A strlen here would end the file at
        // "three" and leave the stop at NUL untested.
        out.write(kText, sizeof kText - 1);
    }
    // CR LF ends "two"; the LF and the CR after it are a break each and give the two empty lines.
    EXPECT_EQ(LoadLines(Path("in.cmd")), (Lines{"one", "two", "", "", "three"}));
}

TEST_F(LoadSave, FailuresNameTheFile) {
    // Returns a text that no expected message equals when the call succeeds, so a missing
    // exception fails the comparison. Exceptions of other types pass through and fail the test.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("no failure");
    };
    std::string missing = Path("missing.s24");
    EXPECT_EQ(message([&] { LoadLines(missing); }), "Cannot open file " + missing);
    // A folder must give the same message as a missing file, even where the system lets it be
    // opened and only the read fails.
    std::string dir = dir_.string();
    EXPECT_EQ(message([&] { LoadLines(dir); }), "Cannot open file " + dir);
    // The parent folders do not exist: SaveLines reports that and does not create them.
    std::string noDir = Path("no/such/dir.txt");
    EXPECT_EQ(message([&] { SaveLines(noDir, {"a"}); }), "Cannot create file " + noDir);
    EXPECT_EQ(message([&] { SaveLines(dir, {"a"}); }), "Cannot create file " + dir);
}

// Names are the system's: any letter opens, on Windows through UTF-16; texts spell them in
// code page 1250, "?" for the letters it lacks; a script's code-page-1250 name opens too.
TEST_F(LoadSave, NamesOfAnyScriptOpenAndTextsSpellThemInCodePage1250) {
    const std::string dir = FileNameOf(dir_);
    for (const char* name : {"образ.cmd", "εικόνα.s24", "dílčí.cmd"}) {
        const std::string file = dir + "/" + name;
        SaveLines(file, {"I000000"});
        EXPECT_EQ(LoadLines(file), Lines{"I000000"}) << name;
        // Asks the file system itself: a name misspelt the same way by SaveLines and LoadLines
        // would still read back correctly.
        EXPECT_TRUE(std::filesystem::is_regular_file(NativeFileName(file))) << name;
    }
    // Opens the dílčí.cmd left by the loop above, this time by a name wholly in code page 1250, as
    // a script would hold it.
    EXPECT_EQ(LoadLines(FileNameFromText(FileNameText(dir) + std::string(CP1250("/dílčí.cmd")))),
              Lines{"I000000"});
    try {
        LoadLines(dir + "/chybí-нет.s24");
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        // The code page has í, so it stays; each of the three Cyrillic letters becomes one "?".
        EXPECT_EQ(e.Message(),
                  "Cannot open file " + FileNameText(dir) + std::string(CP1250("/chybí-???.s24")));
    }
}

using LineFileTest = TempDir;

std::string Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no failure";
}

// What the counting pass finds: the lines before a fault are counted, the fault names its
// zero-based line; a byte-order mark is no part of the first line.
TEST_F(LineFileTest, CountingPassFindsFaultsAndSkipsTheByteOrderMark) {
    // count is the number of lines before the fault, or of all lines without one. fault is written
    // in UTF-8 and converted when compared; lines is looked at only where faultLine is empty.
    struct Case {
        std::string text;
        std::size_t count;
        std::optional<std::size_t> faultLine;
        std::string fault;
        Lines lines;
    };
    // One byte over the limit. The last case holds a line of exactly kMaxLineLength, without a
    // final break, which must pass.
    const std::string longLine(kMaxLineLength + 1, 'X');
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBFone\r\ntwo\r\n", 2, {}, "", {"one", "two"}},
        {"\xEF\xBB\xBF", 0, {}, "", {}},
        // After a byte-order mark the lines are UTF-8, handed out in code page 1250; what
        // the code page lacks becomes '?'.  Without it the bytes pass as they are.
        {"\xEF\xBB\xBF#dílčí ř.cmd\r\nŽ€→\r\n",
         2,
         {},
         "",
         {std::string(CP1250("#dílčí ř.cmd")), std::string(CP1250("Ž€")) + "?"}},
        {"#d\xEDl\xE8\xED\r\n", 1, {}, "", {"#d\xEDl\xE8\xED"}},
        {"one\r\ntwo\r\nth\0ree\r\n"s, 2, 2, "Nulový bajt v souboru", {}},
        {"one\r\n\0"s, 1, 1, "Nulový bajt v souboru", {}},
        {"one\r\n" + longLine + "\r\nthree\r\n", 1, 1, "Řádek delší než 1 MiB", {}},
        {"one\r\n" + std::string(kMaxLineLength, 'Y'),
         2,
         {},
         "",
         {"one", std::string(kMaxLineLength, 'Y')}},
    };
    for (const Case& c : cases) {
        // Cut to 20 bytes, since some cases hold a line of the greatest length.
        SCOPED_TRACE(c.text.substr(0, 20));
        {
            std::ofstream out(Path("f.txt"), std::ios::binary);
            out << c.text;
        }
        LineFile file(Path("f.txt"));
        EXPECT_EQ(file.Count(), c.count);
        // ASSERT, not EXPECT: the lines below dereference Fault().
        ASSERT_EQ(file.Fault().has_value(), c.faultLine.has_value());
        if (c.faultLine) {
            EXPECT_EQ(file.Fault()->line, *c.faultLine);
            EXPECT_EQ(file.Fault()->message, Utf8ToCp1250(c.fault));
            continue;
        }
        Lines got;
        std::string line;
        while (file.Next(line)) got.push_back(line);
        EXPECT_EQ(got, c.lines);
    }
}

// A regular file that changes between the counting pass and the lines handed out: every
// kind of change is seen, before a line of the changed block is used.
TEST_F(LineFileTest, AChangedFileFailsInsteadOfGivingOtherLines) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "S2 line " + std::to_string(100000 + i) + "\r\n";
    const std::string other = [&] {
        std::string t = text;
        t[t.size() / 2] = 'x';
        return t;
    }();
    const std::vector<std::pair<const char*, std::string>> changes = {
        {"truncated on a line boundary", text.substr(0, text.find("\r\n", text.size() / 2) + 2)},
        {"rewritten, same size", other},
        {"grown", text + "S2 extra\r\n"},
    };
    for (const auto& [what, changed] : changes) {
        SCOPED_TRACE(what);
        // The temporary stream closes at the end of the statement, so the text is written out
        // before LineFile opens the file. The second write below does the same with the changed
        // text, after construction and before the first Next.
        std::ofstream(Path("f.txt"), std::ios::binary) << text;
        LineFile file(Path("f.txt"));
        std::ofstream(Path("f.txt"), std::ios::binary) << changed;
        std::string line;
        std::size_t n = 0;
        const std::string message = Failure([&] {
            while (n < file.Count() && file.Next(line)) {
                // A failed ASSERT leaves only the lambda; Failure then returns "no failure" and
                // the check of the message fails too.
                ASSERT_EQ(line, "S2 line " + std::to_string(100000 + n));
                ++n;
            }
            // The loop stops at the counted lines, so it never asks for the line added to the
            // grown file; this call covers what lies behind them.
            file.CheckRest();
        });
        EXPECT_EQ(message, Utf8ToCp1250("Soubor se během práce změnil"));
    }
}

// A folder opens and fails on the first read: the descriptor must not stay behind.
TEST_F(LineFileTest, AFileThatCannotBeReadLeaksNoDescriptor) {
#ifdef _WIN32
    GTEST_SKIP() << "counts the descriptors in /proc/self/fd";
#endif
    auto openDescriptors = [] {
        // The iterator's own descriptor may be counted too, but equally in both counts, so the
        // comparison holds.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = openDescriptors();
    // The constructor throws, so the destructor of LineFile does not run and the descriptor must
    // be released on the way out. A leak of one per try would raise the count by 100.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Failure([&] { LineFile file(dir_.string()); }),
                  "Cannot open file " + dir_.string());
    EXPECT_EQ(openDescriptors(), before);
}

TEST(StrToIntDef, AcceptsOnly32BitIntegers) {
    // No case has 777 as its real value, so getting it back means the text was refused.
    constexpr std::int32_t kDefault = 777;
    struct Case {
        std::string_view text;
        std::int32_t expected;
    };
    // Decimal must fit the signed range, while hex after "$" or "0x" may fill all 32 bits and is
    // taken as a bit pattern: $FFFFFFFF gives -1, and $100000000 needs a 33rd bit and is refused.
    const Case cases[] = {
        {"38400", 38400},
        {"-5", -5},
        {"+7", 7},
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", kDefault},
        {"-2147483649", kDefault},
        {"", kDefault},
        {"12 ", kDefault},
        {" 12", kDefault},
        {"-", kDefault},
        {"1e3", kDefault},
        {"12a", kDefault},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X10", 16},
        {"$FFFFFFFF", -1},
        {"$100000000", kDefault},
        {"0x", kDefault},
        {"99999999999999999999", kDefault},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, kDefault), c.expected) << c.text;
    EXPECT_EQ(StrToIntDef("abc", 290), 290);
    EXPECT_FALSE(ParseInt32("2147483648").has_value());
    EXPECT_EQ(ParseInt32("-1"), -1);
}

TEST(HexField, ReadsHexDigitsOrFailsWithThePrefixedField) {
    struct Case {
        std::string_view field;
        std::uint32_t value;
    };
    // The value sets the limit, not the number of digits: twelve digits worth 1 pass, while the
    // nine of "100000000" below exceed 32 bits and fail.
    const Case good[] = {
        {"00", 0},          {"0A", 10}, {"ff", 255}, {"012305", 0x12305}, {"FFFFFFFF", 0xFFFFFFFF},
        {"000000000001", 1}};
    for (const auto& c : good) EXPECT_EQ(HexField(c.field), c.value) << c.field;

    const std::string_view bad[] = {"0123G5", "", " 1", "1 ", "-1", "0x12", "$12", "100000000"};
    for (auto field : bad) {
        try {
            HexField(field);
            ADD_FAILURE() << "accepted " << field;
        } catch (const Exception& e) {
            // The field comes without a prefix and the message adds one, so the refused "0x12" is
            // reported as '0x0x12'.
            EXPECT_EQ(e.Message(), "'0x" + std::string(field) + "' is not a valid integer value");
        }
    }
}

TEST(Hex, UpperCaseWithLeadingZeros) {
    // The width is a minimum: 0x12305 has five digits, so one zero is put in front.
    EXPECT_EQ(Hex(0x12305, 6), "012305");
    EXPECT_EQ(Hex(0xE5, 2), "E5");
    EXPECT_EQ(Hex(0, 2), "00");
    EXPECT_EQ(Hex(0xABCDEF12, 8), "ABCDEF12");
    EXPECT_EQ(Hex(0x1234, 2), "1234");  // never cut
}

}  // namespace
}  // namespace kovrin
