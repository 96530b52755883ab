// The command-line table and the defaults of the settings handler.
#include "console/cmdline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/argcheck.h"
#include "console/settings.h"
#include "platform/cp1250.h"
#include "support/temp_dir.h"

namespace kovrin {
namespace {

// What a row's arguments leave behind. An argument ends up either in `settings`, as an option, or
// in `pending`, as an entry to run; `handlerRuns` counts the calls ApplyArgument makes to its
// callback.
struct Applied {
    Settings settings;
    std::vector<std::string> pending;
    int handlerRuns = 0;
};

// Applies the arguments to the settings StartUp starts from (COM1, 38400, none).
Applied Apply(const std::vector<std::string>& args, Settings start = {}) {
    Applied a;
    a.settings = start;
    if (a.settings.port.empty()) a.settings.port = "COM1";
    if (a.settings.speedItem < 0) a.settings.speedItem = kDefaultSpeedItem;
    if (a.settings.parityItem < 0) a.settings.parityItem = 0;
    Queue queue;
    for (const auto& arg : args) ApplyArgument(arg, a.settings, queue, [&] { ++a.handlerRuns; });
    a.pending = EntryTexts(queue);
    return a;
}

// One row: the arguments, then the whole state expected after them. A row spells out the untouched
// defaults too, so an argument that changes a setting it should leave alone fails the row.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string port;
    // Compared as text and not as an index, so the rows do not depend on the order of the speed
    // list.
    std::string speed;  // the selected item's text
    int parity;
    std::string station;
    std::string source;
    std::vector<std::string> pending;
    // Of the options in the table, D and S with a new text run the handler; port, speed and parity
    // options change their item without a run. "mixed" has three of those plus D5 and S20, which
    // gives 2.
    int handlerRuns;
};

class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, SelectsAndQueues) {
    const Case& c = GetParam();
    Applied a = Apply(c.args);
    EXPECT_EQ(a.settings.port, c.port);
    // The cast needs an item that is not negative. Apply sees to that by replacing a negative
    // start item with the default one.
    EXPECT_EQ(kSpeedItems[static_cast<std::size_t>(a.settings.speedItem)], c.speed);
    EXPECT_EQ(a.settings.parityItem, c.parity);
    EXPECT_EQ(a.settings.station, c.station);
    EXPECT_EQ(a.settings.source, c.source);
    EXPECT_EQ(a.pending, c.pending);
    EXPECT_EQ(a.handlerRuns, c.handlerRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(
        Case{"none", {}, "COM1", "38400", 0, "127", "100", {}, 0},
        Case{"mixed",
             {"COM2", "b9600", "m2", "D5", "S20", "demo.s24", "I000000"},
             "COM2",
             "9600",
             2,
             "5",
             "20",
             {"demo.s24", "I000000"},
             2},
        // I3 selects COM2 after com3: later arguments override earlier ones.
        Case{"case_ignored", {"com3", "B19200", "I3"}, "COM2", "19200", 0, "127", "100", {}, 0},
        Case{"near_misses_queued",
             {"b1200", "i5", "m3", "p378"},
             "COM1",
             "38400",
             0,
             "127",
             "100",
             {"b1200", "i5", "m3", "p378"},
             0},
        Case{"b56700_is_57600", {"b56700"}, "COM1", "57600", 0, "127", "100", {}, 0},
        Case{"b57600_too", {"B57600"}, "COM1", "57600", 0, "127", "100", {}, 0},
        Case{"fieldbus_speeds",
             {"b187500", "m2", "b1500000"},
             "COM1",
             "1500000",
             2,
             "127",
             "100",
             {},
             0},
        // Only the listed speeds are options; b2000000 and b1500 are command lines.
        Case{"unlisted_speeds_queued",
             {"b2000000", "b1500", "b115200x"},
             "COM1",
             "38400",
             0,
             "127",
             "100",
             {"b2000000", "b1500", "b115200x"},
             0},
        Case{"dot_wins", {"p3f8.cmd"}, "COM1", "38400", 0, "127", "100", {"p3f8.cmd"}, 0},
        Case{"ports", {"p2f8", "i4"}, "COM1", "38400", 0, "127", "100", {}, 0},
        Case{"p2f8", {"P2F8"}, "COM2", "38400", 0, "127", "100", {}, 0},
        Case{"parity", {"M1"}, "COM1", "38400", 1, "127", "100", {}, 0},
        Case{"d_alone_empties", {"D"}, "COM1", "38400", 0, "", "100", {}, 1},
        Case{"s_any_text", {"Sabc"}, "COM1", "38400", 0, "127", "abc", {}, 1},
        Case{"same_text_no_run", {"D127", "s100"}, "COM1", "38400", 0, "127", "100", {}, 0},
        Case{"d_twice", {"D5", "D5", "d6"}, "COM1", "38400", 0, "6", "100", {}, 2},
        Case{"empty_and_others_queued",
             {"", "x", "@abc", "reset"},
             "COM1",
             "38400",
             0,
             "127",
             "100",
             {"", "x", "@abc", "reset"},
             0},
        Case{"d_with_dot_is_file", {"D1.5"}, "COM1", "38400", 0, "127", "100", {"D1.5"}, 0},
        // Every COMn up to 256 is a port, written upper case; other spellings are commands.
        Case{"com5", {"COM5"}, "COM5", "38400", 0, "127", "100", {}, 0},
        Case{"com256_any_case", {"com256"}, "COM256", "38400", 0, "127", "100", {}, 0},
        Case{"com_near_misses_queued",
             {"COM0", "COM257", "COM05", "COM", "COM1x"},
             "COM1",
             "38400",
             0,
             "127",
             "100",
             {"COM0", "COM257", "COM05", "COM", "COM1x"},
             0},
        // A device path is the port, however it is spelled: dots and letters of options do
        // not make it a file or a command line.  The last port argument wins.
        Case{"dev_path", {"/dev/ttyUSB0"}, "/dev/ttyUSB0", "38400", 0, "127", "100", {}, 0},
        Case{"dev_path_with_dots",
             {"COM3", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", "x.s24"},
             "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
             "38400",
             0,
             "127",
             "100",
             {"x.s24"},
             0},
        Case{"device_then_com", {"/dev/ttyACM0", "com7"}, "COM7", "38400", 0, "127", "100", {}, 0},
        // A device server's port is a port, its dots and digits notwithstanding; a name that
        // is not quite one stays a file name.
        Case{"remote_ports",
             {"rfc2217://10.0.0.7:4001", "x.s24", "socket://cabinet.local:7000",
              "rfc2217://host:port.s24"},
             "socket://cabinet.local:7000",
             "38400",
             0,
             "127",
             "100",
             {"x.s24", "rfc2217://host:port.s24"},
             0},
        Case{
            "win32_device_name", {"\\\\.\\COM12"}, "\\\\.\\COM12", "38400", 0, "127", "100", {}, 0},
        // Only the beginning counts: these are a command line and a file.
        Case{"dev_inside_queued",
             {"W/dev/x", "dev/ttyS0.s24"},
             "COM1",
             "38400",
             0,
             "127",
             "100",
             {"W/dev/x", "dev/ttyS0.s24"},
             0}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// A name of a character device is the port wherever it lies; a plain file or directory
// named alike is what it always was.
// Each queued argument is told what it is as it enters the queue; --request entries are
// requests whatever they hold.
TEST(CommandLineQueue, EntriesAreClassifiedWhereTheyEnter) {
    using K = QueueEntry::Kind;
    const struct {
        std::string arg;
        bool asRequest;
        K kind;
    } cases[] = {
        {"demo.s24", false, K::File}, {"I000000", false, K::Request},   {"", false, K::Request},
        {"@x", false, K::Rejected},   {"@fw.s24", false, K::Rejected},  {"@x", true, K::Request},
        {"a.s24", true, K::Request},  {"~G:FF0000", false, K::Request},
    };
    for (const auto& c : cases) {
        Settings s;
        Queue queue;
        ApplyArguments({c.arg}, {c.asRequest}, s, queue, {});
        ASSERT_EQ(queue.size(), 1u) << c.arg;
        EXPECT_EQ(queue[0], (QueueEntry{c.kind, c.arg})) << c.arg << " " << c.asRequest;
    }
    ASSERT_NE(MacroEntries("reset pl2"), nullptr);
    EXPECT_EQ(*MacroEntries("reset pl2"),
              (Queue{QueueEntry::Request("rpl2"), QueueEntry::Request("!ok"),
                     QueueEntry::Request("I000000")}));
    EXPECT_EQ(MacroEntries("reset pl3"), nullptr);
}

TEST(CommandLinePorts, ACharacterDeviceIsThePort) {
    test::TempDir dir;
    std::error_code ec;
    std::filesystem::create_symlink("/dev/null", dir.path() / "line", ec);
    if (ec || !std::filesystem::is_character_file(dir.path() / "line"))
        GTEST_SKIP() << "no character device to link to here";
    test::WriteFile(dir / "plain", "I000000\n");
    Applied a = Apply({dir / "line", dir / "plain"});
    EXPECT_EQ(a.settings.port, dir / "line");
    EXPECT_EQ(a.pending, std::vector<std::string>{dir / "plain"});
}

// The window programs' options: --port in both spellings wins over the arguments' ports,
// "--" ends the options, and everything else passes through in order.
TEST(WindowOptions, PortHelpVersionAndTheEndOfOptions) {
    struct Row {
        std::vector<std::string> args;
        std::string port;
        bool help, version;
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Row> rows = {
        {{"COM2", "--port", "/dev/ttyUSB0", "a.s24"},
         "/dev/ttyUSB0",
         false,
         false,
         {"COM2", "a.s24"},
         ""},
        {{"--port=COM7", "--port=/dev/ttyACM0"}, "/dev/ttyACM0", false, false, {}, ""},
        {{"x", "--help", "--version"}, "", true, true, {"x"}, ""},
        {{"--", "--help", "--port", "y"}, "", false, false, {"--help", "--port", "y"}, ""},
        {{"-platform", "--portx"}, "", false, false, {"-platform", "--portx"}, ""},
        {{"--port"}, "", false, false, {}, "--port needs a device"},
        {{"--port=", "a.s24"}, "", false, false, {}, "--port needs a device"},
    };
    for (const Row& row : rows) {
        const WindowOptions o = ParseWindowOptions(row.args);
        SCOPED_TRACE(testing::PrintToString(row.args));
        EXPECT_EQ(o.port, row.port);
        EXPECT_EQ(o.help, row.help);
        EXPECT_EQ(o.version, row.version);
        EXPECT_EQ(o.arguments, row.arguments);
        EXPECT_EQ(o.error, row.error);
    }
}

// Every item of the speed list is reached by "b" and its text, and gives that speed.
TEST(CommandLineSpeeds, EveryListedSpeedHasItsOption) {
    // Walks the list itself, so a speed added there without a matching option fails here without a
    // new row.
    for (std::size_t item = 0; item < kSpeedItems.size(); ++item) {
        const std::string text(kSpeedItems[item]);
        Applied a = Apply({"b" + text});
        EXPECT_EQ(a.settings.speedItem, static_cast<int>(item)) << text;
        EXPECT_TRUE(a.pending.empty()) << text;
        // Checks the second half of the way as well: the item the option selected must turn back
        // into the number its text shows.
        EXPECT_EQ(ReadSettings(a.settings).speed, std::stoi(text)) << text;
    }
}

// kovrin-batch's --baud=N wins over the list's item.
TEST(CommandLineSpeeds, SpeedOverrideWinsOverTheItem) {
    Applied a = Apply({"b9600"});
    // Set after the option has selected 9600, so both sources hold a speed and the test shows
    // which one ReadSettings takes.
    a.settings.speedOverride = 250000;
    EXPECT_EQ(ReadSettings(a.settings).speed, 250000);
}

// Settings as the window's fields would hold them, and the parameters ReadSettings must make of
// them.
struct DefaultCase {
    const char* name;
    Settings settings;
    PortParams expected;
};

// Named rows: the test list shows the row's name, not the row's bytes.
void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}
// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// namespace as Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SettingsDefaults : public testing::TestWithParam<DefaultCase> {};

// A text that is not wholly an integer falls back to its field's own default: 290 for the
// time-out, 1 for the station, 100 for the source. The station's fallback of 1 differs from the
// 127 that untouched settings hold.
TEST_P(SettingsDefaults, TextsThatAreNoIntegersGiveTheDefaults) {
    const DefaultCase& c = GetParam();
    PortParams p = ReadSettings(c.settings);
    EXPECT_EQ(p.name, c.expected.name);
    EXPECT_EQ(p.speed, c.expected.speed);
    EXPECT_EQ(p.handshake, c.expected.handshake);
    EXPECT_EQ(p.timeoutMs, c.expected.timeoutMs);
    EXPECT_EQ(p.parity, c.expected.parity);
    EXPECT_EQ(p.station, c.expected.station);
    EXPECT_EQ(p.source, c.expected.source);
}

// Builds settings from the three text fields. Item 7 of the speed list is 38400 and item 8 is
// 57600, as the rows below show.
Settings Make(std::string timeout, std::string station, std::string source, int speed = 7) {
    Settings s;
    s.port = "COM1";
    s.speedItem = speed;
    s.parityItem = 0;
    s.timeout = std::move(timeout);
    s.station = std::move(station);
    s.source = std::move(source);
    return s;
}

// The expected values stand in the order name, speed, handshake, time-out, parity, station,
// source. 2147483648 is one more than a signed 32-bit integer holds and gives the default, while
// -1 and 300 are integers and pass through without a range check. "$10" and "0x7F" are read as
// hexadecimal, 16 and 127. Speed item -1, nothing selected, gives 38400.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsDefaults,
    testing::Values(
        DefaultCase{
            "construction", Make("290", "127", "100"), {"COM1", 38400, false, 290, 0, 127, 100}},
        DefaultCase{
            "trailing_blank", Make("12 ", "5", "20"), {"COM1", 38400, false, 290, 0, 5, 20}},
        DefaultCase{"empty_texts", Make("", "", ""), {"COM1", 38400, false, 290, 0, 1, 100}},
        DefaultCase{"letters", Make("x", "abc", "abc"), {"COM1", 38400, false, 290, 0, 1, 100}},
        DefaultCase{"over_32_bits",
                    Make("2147483648", "-1", "300"),
                    {"COM1", 38400, false, 290, 0, -1, 300}},
        DefaultCase{
            "hex_accepted", Make("$10", "0x7F", "100"), {"COM1", 38400, false, 16, 0, 127, 100}},
        DefaultCase{"no_speed_item",
                    Make("290", "127", "100", -1),
                    {"COM1", 38400, false, 290, 0, 127, 100}},
        DefaultCase{
            "speed_57600", Make("290", "127", "100", 8), {"COM1", 57600, false, 290, 0, 127, 100}}),
    [](const testing::TestParamInfo<DefaultCase>& p) { return std::string(p.param.name); });

// Both port fields are filled, so the name shows that the override wins over the selected COM3.
TEST(SettingsDefaults, PortOverrideAndHandshake) {
    Settings s = Make("100", "1", "2");
    s.port = "COM3";
    s.portOverride = "/dev/pts/9";
    s.rtscts = true;
    s.parityItem = 2;
    PortParams p = ReadSettings(s);
    EXPECT_EQ(p.name, "/dev/pts/9");
    EXPECT_TRUE(p.handshake);
    EXPECT_EQ(p.parity, 2);
}

// Arguments that are surely mistakes, as the windows word them (kovrin-batch's words are
// tested through the program).  Everything the table gives a meaning stays quiet.
TEST(ArgumentMistakes, FoundAsTheWindowSaysThem) {
    test::TempDir dir;
    test::WriteFile(dir / "img256.s24", "");
    test::WriteFile(dir / "boot.cmd", "");
    test::WriteFile(dir / "img256.txt", "");  // no file Kovrin loads
    std::filesystem::create_directory(dir / "folder.s24");
    const std::string speeds = Utf8ToCp1250("2400 4800 … 1500000");
    const struct {
        std::string arg;
        std::string finding;
    } cases[] = {
        {"b9600", ""},
        {"B56700", ""},
        {"b11520", "b11520: no such speed (" + speeds + "); sent as a command line"},
        {"B0", "B0: no such speed (" + speeds + "); sent as a command line"},
        {"bx", ""},  // a command line like any other
        {"m2", ""},
        {"m3", "m3: no such parity (m0 none, m1 odd, m2 even); sent as a command line"},
        {"M10", "M10: no such parity (m0 none, m1 odd, m2 even); sent as a command line"},
        {"D0", ""},
        {"d255", ""},
        {"D$1F", ""},
        {"D256", "D256: station address 256 is beyond 0 to 255"},
        {"S-1", "S-1: source address -1 is beyond 0 to 255"},
        {"Dabc", "Dabc: station address is no number (0 to 255)"},
        {"S", "S: source address is no number (0 to 255)"},
        {"COM3", ""},
        {"/dev/ttyUSB0", ""},
        {"I000000", ""},
        {"", ""},
        {dir / "img256s24", dir / "img256s24: no such file; did you mean " +
                                dir / "img256.s24? (sent as a command line)"},
        {dir / "IMG256_S24", dir / "IMG256_S24: no such file; did you mean " +
                                 dir / "img256.s24? (sent as a command line)"},
        {dir / "bootcmd",
         dir / "bootcmd: no such file; did you mean " + dir / "boot.cmd? (sent as a command line)"},
        {dir / "img25s2", ""},    // three edits away
        {dir / "img256txt", ""},  // a file Kovrin does not load
        {dir / "img256.s24", ""},
        {dir / "img256.txt", ""},  // a file that can be read, whatever its kind
        {dir / "nosuch.s24", dir / "nosuch.s24: No such file or directory"},
        {dir / "folder.s24", dir / "folder.s24: Is a directory"},
        {dir / "nosuch.bin@0x010000", dir / "nosuch.bin: No such file or directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindArgumentMistake(c.arg, Front::Window), c.finding) << c.arg;

    // A text kovrin-batch's --request queues is never a finding.
    EXPECT_EQ(FindArgumentMistakes({"b11520", "m3", "D5"}, Front::Window, {false, true}),
              std::vector<std::string>{cases[2].finding});
}

}  // namespace
}  // namespace kovrin
