// The message pane's scroll-back: where the view stands as lines arrive and the operator
// scrolls, what it reads of the log, and searching.
#include "console/logview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/formtexts.h"
#include "platform/cp1250.h"

namespace kovrin {
namespace {

// A run log of `size` lines made on demand ("line 17"), or of the given lines, counting
// what is read of it.
struct FakeLog {
    explicit FakeLog(int count = 0) : size(count) {}
    int size = 0;
    std::vector<std::string> lines;
    std::function<std::string(int)> make = [](int i) { return "line " + std::to_string(i); };
    int reads = 0;
    int linesRead = 0;
    int largestRead = 0;

    std::string Line(int i) const { return lines.empty() ? make(i) : lines[std::size_t(i)]; }
    int Size() const { return lines.empty() ? size : int(lines.size()); }
    LineSource Source() {
        return [this](int first, int count) {
            ++reads;
            largestRead = std::max(largestRead, count);
            std::vector<std::string> out;
            for (int i = first; i < std::min(first + count, Size()); ++i) out.push_back(Line(i));
            linesRead += int(out.size());
            return out;
        };
    }
    void Feed(LogView& view, int from = 0) const {
        for (int i = from; i < Size(); ++i) view.Append(Line(i));
    }
    void ForgetReads() { reads = linesRead = largestRead = 0; }
};

std::vector<std::string> ShownLines(const LogView& view) {
    const auto& shown = view.Shown();
    return {shown.begin(), shown.end()};
}

std::vector<std::string> Expected(const FakeLog& log, int first, int count) {
    std::vector<std::string> out;
    for (int i = first; i < first + count; ++i) out.push_back(log.Line(i));
    return out;
}

using M = LogView::Move;

// 100 log lines and the input row in a pane of 10 rows: the tail shows lines 91..99 and
// the input row, position 91 of 0..91.
TEST(LogView, ScrollingFollowsTheTailAndStaysWhenScrolledBack) {
    const struct {
        const char* name;
        std::function<void(LogView&)> act;
        int first;
        bool following;
    } cases[] = {
        {"new lines at the tail", [](LogView&) {}, 91, true},
        {"line up lets go of the tail", [](LogView& v) { v.Scroll(M::LineUp); }, 90, false},
        {"line down back to the tail follows again",
         [](LogView& v) {
             v.Scroll(M::LineUp);
             v.Scroll(M::LineDown);
         },
         91, true},
        {"line down at the tail", [](LogView& v) { v.Scroll(M::LineDown); }, 91, true},
        {"new lines while following",
         [](LogView& v) {
             for (int i = 0; i < 5; ++i) v.Append("more");
         },
         96, true},
        {"new lines while scrolled back",
         [](LogView& v) {
             v.Scroll(M::LineUp);
             for (int i = 0; i < 5; ++i) v.Append("more");
         },
         90, false},
        {"scrolled back, then line down does not reach the grown tail",
         [](LogView& v) {
             v.Scroll(M::LineUp);
             for (int i = 0; i < 5; ++i) v.Append("more");
             v.Scroll(M::LineDown);
         },
         91, false},
        {"page up keeps a row of the last page", [](LogView& v) { v.Scroll(M::PageUp); }, 82,
         false},
        {"page up stops at the log's start",
         [](LogView& v) {
             for (int i = 0; i < 20; ++i) v.Scroll(M::PageUp);
         },
         0, false},
        {"page down stops at the tail and follows",
         [](LogView& v) {
             v.SetScrollPosition(88);
             v.Scroll(M::PageDown);
         },
         91, true},
        {"Ctrl+Home", [](LogView& v) { v.Scroll(M::Start); }, 0, false},
        {"Ctrl+Home, page down",
         [](LogView& v) {
             v.Scroll(M::Start);
             v.Scroll(M::PageDown);
         },
         9, false},
        {"Ctrl+End follows again",
         [](LogView& v) {
             v.Scroll(M::Start);
             v.Scroll(M::Tail);
         },
         91, true},
        {"scroll bar", [](LogView& v) { v.SetScrollPosition(40); }, 40, false},
        {"scroll bar past its ends",
         [](LogView& v) {
             v.SetScrollPosition(-5);
             v.SetScrollPosition(1000);
         },
         91, true},
        {"taller pane while following", [](LogView& v) { v.SetHeight(20); }, 81, true},
        {"lower pane while following", [](LogView& v) { v.SetHeight(4); }, 97, true},
        {"taller pane while scrolled back keeps the first line",
         [](LogView& v) {
             v.SetScrollPosition(40);
             v.SetHeight(20);
         },
         40, false},
        {"taller pane that reaches the tail follows",
         [](LogView& v) {
             v.SetScrollPosition(85);
             v.SetHeight(20);
         },
         81, true},
        {"a zero-row pane is one row",
         [](LogView& v) {
             v.SetHeight(0);
             v.Scroll(M::PageUp);
         },
         99, false},
        {"typing returns to the tail",
         [](LogView& v) {
             v.Scroll(M::Start);
             v.SetInput("W7003FC");
         },
         91, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLog log(100);
        LogView view(log.Source(), 10);
        log.Feed(view);
        c.act(view);
        EXPECT_EQ(view.First(), c.first);
        EXPECT_EQ(view.Following(), c.following);
        EXPECT_EQ(view.InputShown(), c.following);
    }
}

TEST(LogView, ShortAndEmptyLogsAlwaysShowTheInputRow) {
    FakeLog log(3);
    LogView view(log.Source(), 10);
    EXPECT_TRUE(view.Shown().empty());
    EXPECT_TRUE(view.Following());
    EXPECT_EQ(view.ScrollMax(), 0);
    log.Feed(view);
    for (M move : {M::LineUp, M::PageUp, M::Start, M::PageDown}) {
        view.Scroll(move);
        EXPECT_EQ(view.First(), 0);
        EXPECT_TRUE(view.Following());
    }
    EXPECT_EQ(ShownLines(view), Expected(log, 0, 3));
}

// What is shown matches the log wherever the view stands, and the view reads only the rows
// it did not hold: nothing while it follows, one line per line scrolled, a page per page.
TEST(LogView, ShowsTheLinesOfItsPositionReadingOnlyWhatItLacks) {
    FakeLog log(20000);
    LogView view(log.Source(), 25);
    log.Feed(view);
    EXPECT_EQ(ShownLines(view), Expected(log, 19976, 24));  // and the input row
    EXPECT_EQ(log.reads, 0);

    view.Scroll(M::LineUp);
    EXPECT_EQ(ShownLines(view), Expected(log, 19975, 25));
    EXPECT_EQ(log.linesRead, 1);

    log.ForgetReads();
    view.Scroll(M::PageUp);
    EXPECT_EQ(ShownLines(view), Expected(log, 19951, 25));
    EXPECT_EQ(log.linesRead, 24);

    // Scrolled back, new lines are not read; far away, only the page is.
    log.ForgetReads();
    log.size = 20100;
    log.Feed(view, 20000);
    view.SetScrollPosition(5000);
    EXPECT_EQ(ShownLines(view), Expected(log, 5000, 25));
    EXPECT_EQ(log.linesRead, 25);
    EXPECT_EQ(view.ScrollMax(), 20101 - 25);

    log.ForgetReads();
    view.SetHeight(30);
    EXPECT_EQ(ShownLines(view), Expected(log, 5000, 30));
    EXPECT_EQ(log.linesRead, 5);

    // Back at the tail, following again without reads for new lines.
    view.Scroll(M::Tail);
    EXPECT_EQ(ShownLines(view), Expected(log, 20071, 29));
    log.ForgetReads();
    log.size = 20200;
    log.Feed(view, 20100);
    EXPECT_EQ(ShownLines(view), Expected(log, 20171, 29));
    EXPECT_EQ(log.reads, 0);
}

TEST(LogView, SetLogCountOpensOverALogThatHasLines) {
    FakeLog log(500);
    LogView view(log.Source(), 10);
    view.SetLogCount(500);
    EXPECT_EQ(view.First(), 491);
    EXPECT_EQ(ShownLines(view), Expected(log, 491, 9));
    // A count ahead of what the source gives: what it gives is shown.
    view.SetLogCount(505);
    EXPECT_EQ(ShownLines(view), Expected(log, 496, 4));
}

FakeLog Messages() {
    FakeLog log;
    for (std::string_view line : {
             CP1250("*** Spuštěno: 2.1.2027 7:40:00 ***"),  // 0
             CP1250("Odesílá se příkaz: W7003FC<060705"),   // 1
             CP1250("Odpověď: *OK"),                        // 2
             CP1250("ODPOVĚĎ bez hvězdičky"),               // 3
             CP1250("Šum na lince"),                        // 4
             CP1250("žluťoučký kůň úpěl ďábelské ódy"),     // 5
             CP1250("ok ok"),                               // 6
         })
        log.lines.emplace_back(line);
    return log;
}

TEST(LogView, FindGoesOnFromTheMatchAndWrapsOnce) {
    FakeLog log = Messages();
    LogView view(log.Source(), 3);
    log.Feed(view);
    view.Scroll(M::Start);
    const struct {
        std::string_view text;
        std::optional<LogMatch> found;
    } steps[] = {
        {CP1250("odpověď"), LogMatch{2, 0, 7}},
        {CP1250("odpověď"), LogMatch{3, 0, 7}},  // next, in capitals
        {CP1250("odpověď"), LogMatch{2, 0, 7}},  // once around
        {"ok", LogMatch{2, 10, 2}},              // after the match, in its line
        {"ok", LogMatch{6, 0, 2}},
        {"ok", LogMatch{6, 3, 2}},
        {"ok", LogMatch{2, 10, 2}},
        {CP1250("ŠUM NA"), LogMatch{4, 0, 6}},
        {CP1250("ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY"), LogMatch{5, 0, 31}},
        {"nic takoveho", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Cp1250ToUtf8(step.text));
        EXPECT_EQ(view.Find(step.text), step.found);
        EXPECT_EQ(view.CurrentMatch(), step.found);
        // The match is in view.
        if (step.found) {
            EXPECT_GE(step.found->line, view.First());
            EXPECT_LT(step.found->line, view.First() + view.Height());
        }
    }
}

TEST(LogView, FindStartsAtTheFirstLineShownOnceTheMatchIsOutOfView) {
    FakeLog log = Messages();
    LogView view(log.Source(), 3);
    log.Feed(view);
    view.Scroll(M::Start);
    ASSERT_EQ(view.Find("Odp"), (LogMatch{2, 0, 3}));
    view.Scroll(M::Tail);                              // lines 5, 6 and the input row
    EXPECT_EQ(view.Find("Odp"), (LogMatch{2, 0, 3}));  // not 3: from line 5, once around
    EXPECT_EQ(view.First(), 1);
    EXPECT_FALSE(view.Following());
    // A pane of one row at the tail shows only the input row: from the log's start.
    view.SetHeight(1);
    view.ToTail();
    EXPECT_EQ(view.Find("ok"), (LogMatch{2, 10, 2}));
}

TEST(LogView, FoldCaseCoversTheCzechLettersOfTheCodePage) {
    EXPECT_EQ(FoldCase(CP1250("ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ")), CP1250("áčďéěíňóřšťúůýž"));
    EXPECT_EQ(FoldCase(CP1250("ĽĹÔÄŔ ŁĄŻŚŹ")), CP1250("ľĺôäŕ łążśź"));
    // Not letters, or no capital of their own: as they are.
    EXPECT_EQ(FoldCase(CP1250("×ß÷0@[`{ – €")), CP1250("×ß÷0@[`{ – €"));
}

// A long log is searched a chunk at a time, each line read once.
TEST(LogView, FindReadsALongLogInChunks) {
    constexpr int kLines = 250000;
    FakeLog log(kLines);
    log.make = [](int i) {
        return i == 180123 ? std::string("Odpověď: NEEDLE") : "line " + std::to_string(i);
    };
    LogView view(log.Source(), 40);
    log.Feed(view);

    const std::optional<LogMatch> found = view.Find("needle");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->line, 180123);
    EXPECT_LE(log.largestRead, LogView::kFindChunk);
    EXPECT_LT(log.linesRead, 180124 + 40 + LogView::kFindChunk);
    EXPECT_EQ(view.Shown().at(std::size_t(180123 - view.First())), log.Line(180123));

    log.ForgetReads();
    EXPECT_EQ(view.Find("haystack"), std::nullopt);
    EXPECT_EQ(log.linesRead, kLines + 1);  // the start line twice: after the match, then before
    EXPECT_LE(log.largestRead, LogView::kFindChunk);
    EXPECT_GE(log.reads, kLines / LogView::kFindChunk);
}

TEST(LogView, Texts) {
    EXPECT_EQ(NotFoundText("abc"), std::string(txt::kNotFound) + "abc");
    EXPECT_EQ(SavedText("C:\\protokol.txt"), std::string(txt::kLogSaved) + "C:\\protokol.txt");
    EXPECT_EQ(Cp1250ToUtf8(SavedText("a.txt")), "Protokol uložen: a.txt");
    EXPECT_EQ(Cp1250ToUtf8(NotFoundText("x")), "Nenalezeno: x");
}

}  // namespace
}  // namespace kovrin
