// A port that cannot be opened: the port object's own text stays "Nelze vybrat port.", and
// the failure's detail names the device and the system's reason.
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/messages.h"
#include "link/ucom.h"
#include "platform/cp1250.h"
#include "platform/exception.h"
#include "platform/openfailure.h"
#include "support/temp_dir.h"

namespace kovrin {
namespace {

struct Opened {
    std::string message;
    std::string detail;
};

Opened OpenFails(Tucom& port, const std::string& name) {
    try {
        port.otevri(name, 38400, false, 100, 0);
    } catch (const Exception& e) {
        return {e.Message(), e.Detail()};
    }
    ADD_FAILURE() << name << " opened";
    return {};
}

TEST(OpenFailure, TheDetailNamesTheDeviceAndTheSystemsReason) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kovrin-open-failure-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "plain.txt") << "text\n";
    int master = -1, slave = -1;
    char ptyName[256] = {};
    ASSERT_EQ(openpty(&master, &slave, ptyName, nullptr, nullptr), 0);
    Tucom holder;  // another program holds the pseudo-terminal
    holder.otevri(ptyName, 38400, false, 100, 0);

    const std::string missing = (dir / "ttyUSB7").string();
    setenv("KOVRIN_COM4", missing.c_str(), 1);
    const struct {
        std::string name;
        std::string detail;
    } cases[] = {
        {missing, missing + ": No such file or directory"},
        {"COM4", missing + ": No such file or directory"},  // the device a COM name stands for
        {(dir / "plain.txt").string(), (dir / "plain.txt").string() + ": not a serial device"},
        {dir.string(), dir.string() + ": not a serial device"},
        {"/dev/null", "/dev/null: not a serial device"},
        {ptyName, std::string(ptyName) + ": Device or resource busy (held by another program)"},
        {"ttyUSB0", "ttyUSB0: not a port name (COMn or a device path beginning with /)"},
    };
    for (const auto& c : cases) {
        Tucom port;
        const Opened got = OpenFails(port, c.name);
        EXPECT_EQ(got.message, msg::kCannotSelectPort) << c.name;
        EXPECT_EQ(got.detail, c.detail) << c.name;
        EXPECT_FALSE(port.IsOpen()) << c.name;
    }

    // The reason is taken once: a later failure without a reason of its own does not
    // inherit the previous one.
    Tucom port;
    OpenFails(port, missing);
    EXPECT_EQ(OpenFails(port, "nonsense").detail,
              "nonsense: not a port name (COMn or a device path beginning with /)");

    holder.zavri();
    close(slave);
    close(master);
    unsetenv("KOVRIN_COM4");
    std::filesystem::remove_all(dir);
}

// The reasons that a test cannot provoke as root, or only by chance.
TEST(OpenFailure, SystemCodesAreSortedWithTheirHints) {
    const struct {
        int code;
        OpenFailureKind kind;
        std::string reason;
    } cases[] = {
        {EACCES, OpenFailureKind::NoAccess, "Permission denied"},  // no such device: no hint
        {EBUSY, OpenFailureKind::Busy, "Device or resource busy (held by another program)"},
        {EWOULDBLOCK, OpenFailureKind::Busy, "Device or resource busy (held by another program)"},
        {ENODEV, OpenFailureKind::NoDevice, "No such device"},
        {ENXIO, OpenFailureKind::NoDevice, "No such device or address"},
        {ENOTTY, OpenFailureKind::NotSerial, "not a serial device"},
        {EIO, OpenFailureKind::Other, "Input/output error"},
    };
    for (const auto& c : cases) {
        const OpenFailure f = OpenFailureFromSystem("/dev/ttyUSB7", c.code);
        EXPECT_EQ(f.kind, c.kind) << c.code;
        EXPECT_EQ(DescribeOpenFailure(f), "/dev/ttyUSB7: " + c.reason) << c.code;
    }
    // The texts are code page 1250, as the core's: a device name is kept as it is.
    const std::string device(CP1250("/dev/ttyŽ"));
    EXPECT_EQ(DescribeOpenFailure(OpenFailureFromSystem(device, ENOENT)),
              device + ": No such file or directory");
}

// The hint to join the device's group comes only when that would open it: the group may
// read and write the device, it is not root's group, and the user is not in it yet.
TEST(OpenFailure, GroupHintOnlyForAGroupTheUserIsNotIn) {
    std::vector<gid_t> mine(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    getgroups(static_cast<int>(mine.size()), mine.data());
    mine.push_back(getegid());
    const group* other = nullptr;
    setgrent();
    while (const group* g = getgrent()) {
        if (g->gr_gid != 0 && std::find(mine.begin(), mine.end(), g->gr_gid) == mine.end()) {
            other = g;
            break;
        }
    }
    if (!other) GTEST_SKIP() << "no group that this user is not in";
    const gid_t otherId = other->gr_gid;
    const std::string otherName = other->gr_name;
    endgrent();

    test::TempDir dir;
    const std::string device = dir / "device";
    std::ofstream(device).put('x');
    const std::string hint = " (the device belongs to the group " + otherName +
                             ", which you are not in: sudo usermod -aG " + otherName +
                             " $USER, then log in again)";
    const struct {
        gid_t group;
        mode_t mode;
        bool hinted;
    } cases[] = {
        {otherId, 0660, true},     // the usual adapter of a user not in its group
        {otherId, 0600, false},    // the group may not use it: joining would not help
        {getegid(), 0660, false},  // already in the group: something else refuses
        {0, 0660, false},          // root's group: no advice to join it
    };
    for (const auto& c : cases) {
        if (chown(device.c_str(), static_cast<uid_t>(-1), c.group) != 0 ||
            chmod(device.c_str(), c.mode) != 0)
            GTEST_SKIP() << "cannot change the test file's group";
        EXPECT_EQ(GroupAccessHint(device), c.hinted ? hint : "") << c.group << " " << c.mode;
        EXPECT_EQ(OpenFailureFromSystem(device, EACCES).reason,
                  "Permission denied" + std::string(c.hinted ? hint : ""));
    }
}

}  // namespace
}  // namespace kovrin
