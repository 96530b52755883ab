// What a window keeps between starts: stored texts back into settings, and the pace of
// the indicator timer.
#include "console/remembered.h"

#include <gtest/gtest.h>

#include <map>

#include "console/pace.h"
#include "console/progress.h"
#include "platform/cp1250.h"

namespace kovrin {
namespace {

using Store = std::map<std::string, std::string, std::less<>>;

RememberedLookup From(const Store& store) {
    return [&store](std::string_view key) -> std::optional<std::string> {
        auto found = store.find(key);
        if (found == store.end()) return std::nullopt;
        return found->second;
    };
}

TEST(Remembered, NothingKeptYetStartsFromTheDefaults) {
    const Store empty;
    EXPECT_FALSE(RestoreSettings(From(empty)));
    // Other keys without a port: still nothing kept.
    const Store noPort = {{"port/speed", "3"}};
    EXPECT_FALSE(RestoreSettings(From(noPort)));
}

TEST(Remembered, TheOperatorAndTheSigningKeyComeBackAndNoPasswordIsKept) {
    Store store;
    EXPECT_EQ(RestoreLogSettings(From(store)).signKeyFile, "");
    for (const auto& [key, value] :
         StoreLogSettings(LogSettings{std::string(CP1250("Jan Novák")), "C:\\keys\\kovrin.key"}))
        store.emplace(key, value);
    EXPECT_EQ(store.size(), 2u);
    const LogSettings back = RestoreLogSettings(From(store));
    EXPECT_EQ(back.operatorName, CP1250("Jan Novák"));
    EXPECT_EQ(back.signKeyFile, "C:\\keys\\kovrin.key");
}

TEST(Remembered, StoredSettingsComeBackWhole) {
    Settings s;
    s.port = "COM7";
    s.speedItem = 9;
    s.parityItem = 2;
    s.timeout = "500";
    s.rtscts = true;
    s.station = "5";
    s.source = CP1250("zdroj č");  // a box keeps whatever text the operator left in it
    Store store;
    for (const auto& [key, value] : StoreSettings(s)) store.emplace(key, value);
    const std::optional<Settings> back = RestoreSettings(From(store));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->port, s.port);
    EXPECT_EQ(back->speedItem, 9);
    EXPECT_EQ(back->parityItem, 2);
    EXPECT_EQ(back->timeout, "500");
    EXPECT_TRUE(back->rtscts);
    EXPECT_EQ(back->station, "5");
    EXPECT_EQ(back->source, s.source);
}

TEST(Remembered, ValuesOutsideTheListsGiveTheDefaults) {
    const struct {
        const char* speed;
        const char* parity;
        int speedItem;
        int parityItem;
    } cases[] = {
        {"0", "1", 0, 1},           {"16", "2", 16, 2},  // the last items
        {"17", "3", 7, 0},                               // one past the end
        {"-1", "-1", 7, 0},                              // nothing selected is not kept as such
        {"7x", "", 7, 0},                                // not a number
        {"", " 1", 7, 0},                                // empty, a blank in front
        {"99999999999", "1", 7, 1},                      // too large for an int
    };
    for (const auto& c : cases) {
        const Store store = {{"port/name", ""}, {"port/speed", c.speed}, {"port/parity", c.parity}};
        const std::optional<Settings> s = RestoreSettings(From(store));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->port, "COM1") << "an empty port is COM1";
        EXPECT_EQ(s->speedItem, c.speedItem) << c.speed;
        EXPECT_EQ(s->parityItem, c.parityItem) << c.parity;
        // Boxes not stored keep their defaults.
        EXPECT_EQ(s->timeout, "290");
        EXPECT_EQ(s->station, "127");
        EXPECT_EQ(s->source, "100");
        EXPECT_FALSE(s->rtscts);
    }
}

TEST(IndicatorPace, FastWhileActiveAndForALingerAfterwards) {
    using namespace std::chrono_literals;
    IndicatorPace pace;
    const std::chrono::steady_clock::time_point t0{std::chrono::hours(1)};
    EXPECT_EQ(pace.Next(true, 290, t0), 1);
    EXPECT_EQ(pace.Next(false, 290, t0 + IndicatorPace::kLinger), 1);
    // Quiet: as slow as the read time-out allows, at most the quiet maximum.
    const auto later = t0 + IndicatorPace::kLinger + 1ms;
    EXPECT_EQ(pace.Next(false, 290, later), IndicatorPace::kQuietMaxMs);
    EXPECT_EQ(pace.Next(false, 20, later), 20);                         // RxD may be lit only 20 ms
    EXPECT_EQ(pace.Next(false, 0, later), IndicatorPace::kQuietMaxMs);  // waits without limit
    EXPECT_EQ(pace.Next(false, -5, later), 1);
    EXPECT_EQ(pace.Next(true, 290, later), 1);  // activity again
}

TEST(ProgressBarText, PerCentOfAFileJob) {
    JobProgress p;
    EXPECT_EQ(ProgressBarText(p), "");  // no file job yet
    p.fileJob = true;
    EXPECT_EQ(ProgressBarText(p), "");  // the file's lines not counted yet
    p.jobLines = 200;
    p.percent = 42;
    p.running = true;
    EXPECT_EQ(ProgressBarText(p), "42 %");
    p.secondsLeft = 16.2;
    EXPECT_EQ(ProgressBarText(p), "42 %");  // the time left is the status line's
    p.running = false;
    p.percent = 100;
    EXPECT_EQ(ProgressBarText(p), "100 %");
}

}  // namespace
}  // namespace kovrin
