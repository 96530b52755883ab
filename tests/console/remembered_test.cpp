// What a window keeps between starts: stored texts back into settings, and the pace of
// the indicator timer.
#include "console/remembered.h"

#include <gtest/gtest.h>

#include <chrono>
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
    s.readBack = true;
    s.portWait = "120";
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
    EXPECT_TRUE(back->readBack);
    EXPECT_EQ(back->portWait, "120");
}

// The wait for a failed port, like the read-back switch, is kept on its own; a stored text
// that is no number of seconds up to a day waits not at all.
TEST(Remembered, TheWaitForAFailedPortComesBackChecked) {
    Store store;
    EXPECT_EQ(RestorePortWait(From(store)), "0");
    store.emplace(StorePortWait("30"));
    EXPECT_EQ(RestorePortWait(From(store)), "30");
    for (const char* wrong : {"", "-1", "86401", "1e3", "30 ", "x"}) {
        store.insert_or_assign(std::string(kKeyPortWait), wrong);
        EXPECT_EQ(RestorePortWait(From(store)), "0") << wrong;
        Settings s;
        s.portWait = wrong;
        EXPECT_EQ(PortWait(s), std::chrono::seconds(0)) << wrong;
    }
    Settings s;
    s.portWait = "86400";
    EXPECT_EQ(PortWait(s), std::chrono::hours(24));
}

// The read-back switch is written on its own when it changes, so it comes back also when
// no port was ever opened.
TEST(Remembered, ReadBackComesBackWithOrWithoutAPort) {
    Store store;
    EXPECT_FALSE(RestoreReadBack(From(store)));
    store.emplace(StoreReadBack(true));
    EXPECT_TRUE(RestoreReadBack(From(store)));
    EXPECT_FALSE(RestoreSettings(From(store)));
    store.emplace("port/name", "COM2");
    EXPECT_TRUE(RestoreSettings(From(store))->readBack);
    store.insert_or_assign(std::string(kKeyReadBack), StoreReadBack(false).second);
    EXPECT_FALSE(RestoreSettings(From(store))->readBack);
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
        EXPECT_FALSE(s->readBack);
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
