// The port enumerator on a fake sysfs and /dev tree, laid out as Linux lays them out: a
// USB adapter behind usb-serial, a USB modem (cdc_acm), a UART behind the serial core's
// port and controller devices (Linux 6.5 and later), legacy 8250 ports with and without a
// UART, a virtual console, and a tty whose node is missing.
#include "platform/ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kovrin {
namespace {

namespace fs = std::filesystem;

class PortsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // USB serial adapter: device 1-2, interface 1-2:1.0, usb-serial port ttyUSB0.
        const fs::path usb = Dir("sys/devices/pci0000:00/0000:00:14.0/usb1");
        Attrs(usb / "1-2", {{"idVendor", "0403"},
                            {"idProduct", "6001"},
                            {"manufacturer", "FTDI"},
                            {"product", "FT232R USB UART"},
                            {"serial", "A50285BI\n"}});
        const fs::path ftdi = Dir(usb / "1-2/1-2:1.0/ttyUSB0");
        Bus(ftdi, "usb-serial", "ftdi_sio");
        Attrs(ftdi, {{"latency_timer", "16"}});
        Tty("ttyUSB0", ftdi);
        // A second adapter port whose node has not been made.
        const fs::path ftdi2 = Dir(usb / "1-2/1-2:1.1/ttyUSB1");
        Bus(ftdi2, "usb-serial", "ftdi_sio");
        Tty("ttyUSB1", ftdi2);

        // USB modem: the tty's device is the interface itself; no product or serial text.
        Attrs(usb / "1-3",
              {{"idVendor", "2341"}, {"idProduct", "0043"}, {"manufacturer", "Arduino"}});
        const fs::path acm = Dir(usb / "1-3/1-3:1.0");
        Bus(acm, "usb", "cdc_acm");
        Tty("ttyACM0", acm);

        // A UART found by PNP, with the serial core's port and controller in between.
        const fs::path pnp = Dir("sys/devices/pnp0/00:04");
        Bus(pnp, "pnp", "serial");
        Bus(Dir(pnp / "00:04:0"), "serial-base", "ctrl");
        Bus(Dir(pnp / "00:04:0/00:04:0.0"), "serial-base", "port");
        Tty("ttyS0", pnp / "00:04:0/00:04:0.0", "4");

        // Legacy 8250 ports: ttyS1 with no UART behind it, ttyS2 and ttyS10 with one.
        const fs::path legacy = Dir("sys/devices/platform/serial8250");
        Bus(legacy, "platform", "serial8250");
        Tty("ttyS1", legacy, "0");
        Tty("ttyS2", legacy, "1");
        Tty("ttyS10", legacy, "4");

        // A virtual console: no device link.
        Dir("sys/devices/virtual/tty/tty0");
        fs::create_directory_symlink(root_.path() / "sys/devices/virtual/tty/tty0",
                                     root_.path() / "sys/class/tty/tty0");

        Dir("dev/serial/by-id");
        for (const char* node : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "ttyS10", "tty0"})
            test::WriteFile(root_ / ("dev/" + std::string(node)), "");
        fs::create_symlink(
            "../../ttyUSB0",
            root_.path() / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        fs::create_symlink("../../ttyACM0",
                           root_.path() / "dev/serial/by-id/usb-Arduino_0043-if00");
    }

    std::vector<PortInfo> List() { return ListPorts(root_ / "sys", root_ / "dev"); }
    std::string Dev(const std::string& name) { return root_ / ("dev/" + name); }

    fs::path Dir(const fs::path& relative) {
        const fs::path dir = relative.is_absolute() ? relative : root_.path() / relative;
        fs::create_directories(dir);
        return dir;
    }
    void Attrs(const fs::path& dir, std::vector<std::pair<std::string, std::string>> attrs) {
        Dir(dir);
        for (const auto& [name, value] : attrs)
            test::WriteFile((dir / name).string(), value + "\n");
    }
    // The device's bus and driver links, as sysfs has them.
    void Bus(const fs::path& device, const std::string& bus, const std::string& driver) {
        const fs::path busDir = Dir("sys/bus/" + bus);
        Dir(busDir / "drivers" / driver);
        fs::create_directory_symlink(busDir, device / "subsystem");
        fs::create_directory_symlink(busDir / "drivers" / driver, device / "driver");
    }
    // <device>/tty/<name> with its `device` link (and `type` for a serial-core port), and
    // the class link to it.
    void Tty(const std::string& name, const fs::path& device, const std::string& type = {}) {
        const fs::path dir = Dir(device / "tty" / name);
        fs::create_directory_symlink("../..", dir / "device");
        if (!type.empty()) test::WriteFile((dir / "type").string(), type + "\n");
        Dir("sys/class/tty");
        fs::create_directory_symlink(dir, root_.path() / "sys/class/tty" / name);
    }

    test::TempDir root_;
};

TEST_F(PortsTest, ListsRealSerialPortsInNameOrderWithWhatSysfsTells) {
    struct Row {
        std::string device, byId, vendorProduct, maker, product, serial, driver, description;
        std::optional<int> latencyTimerMs;
        std::string comName;
    };
    const std::vector<Row> expected = {
        {"ttyACM0", "usb-Arduino_0043-if00", "2341:0043", "Arduino", "", "", "cdc_acm",
         "Arduino 2341:0043", std::nullopt, ""},
        {"ttyS0", "", "", "", "", "", "serial", "16550A UART", std::nullopt, "COM1"},
        {"ttyS2", "", "", "", "", "", "serial8250", "8250 UART", std::nullopt, "COM3"},
        {"ttyS10", "", "", "", "", "", "serial8250", "16550A UART", std::nullopt, "COM11"},
        {"ttyUSB0", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "0403:6001", "FTDI",
         "FT232R USB UART", "A50285BI", "ftdi_sio",
         "FTDI FT232R USB UART 0403:6001 serial A50285BI", 16, ""},
    };
    const std::vector<PortInfo> ports = List();
    ASSERT_EQ(ports.size(), expected.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const Row& row = expected[i];
        const PortInfo& port = ports[i];
        SCOPED_TRACE(row.device);
        EXPECT_EQ(port.device, Dev(row.device));
        EXPECT_EQ(port.byId, row.byId.empty() ? "" : Dev("serial/by-id/" + row.byId));
        EXPECT_EQ(port.vendorProduct, row.vendorProduct);
        EXPECT_EQ(port.maker, row.maker);
        EXPECT_EQ(port.product, row.product);
        EXPECT_EQ(port.serial, row.serial);
        EXPECT_EQ(port.driver, row.driver);
        EXPECT_EQ(port.description, row.description);
        EXPECT_EQ(port.latencyTimerMs, row.latencyTimerMs);
        EXPECT_EQ(port.comName, row.comName);
    }
}

// COMn opens $KOVRIN_COMn when set, else ttyS<n-1>: the list names each port by the first
// COM name that reaches it, through links too.
TEST_F(PortsTest, ComNamesFollowTheVariablesAndTtyS) {
    setenv("KOVRIN_COM1", Dev("serial/by-id/usb-Arduino_0043-if00").c_str(), 1);
    setenv("KOVRIN_COM200", Dev("ttyS0").c_str(), 1);
    const std::vector<PortInfo> ports = List();
    unsetenv("KOVRIN_COM1");
    unsetenv("KOVRIN_COM200");
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].comName, "COM1");    // ttyACM0, by its variable
    EXPECT_EQ(ports[1].comName, "COM200");  // ttyS0: COM1 goes elsewhere now
    EXPECT_EQ(ports[2].comName, "COM3");

    setenv("KOVRIN_COM7", "/dev/pts/9", 1);
    EXPECT_EQ(PortDeviceOf("com7"), "/dev/pts/9");
    EXPECT_EQ(PortDeviceOf("\\\\.\\COM7"), "/dev/pts/9");
    unsetenv("KOVRIN_COM7");
    EXPECT_EQ(PortDeviceOf("COM7"), "/dev/ttyS6");
    EXPECT_EQ(PortDeviceOf("COM256"), "/dev/ttyS255");
    EXPECT_EQ(PortDeviceOf("COM257"), "COM257");
    EXPECT_EQ(PortDeviceOf("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST_F(PortsTest, APortPluggedInLaterIsFoundOnTheNextCall) {
    ASSERT_EQ(List().size(), 5u);
    test::WriteFile(Dev("ttyUSB1"), "");
    const auto ports = List();
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(ports.back().device, Dev("ttyUSB1"));
    EXPECT_EQ(ports.back().byId, "");
    EXPECT_EQ(ports.back().vendorProduct, "0403:6001");
}

TEST_F(PortsTest, UnreadableOrUnknownUartTypesAreLeftOut) {
    for (const char* type : {"", "x4", "0\n"}) {
        test::WriteFile(root_ / "sys/class/tty/ttyS10/type", type);
        const auto ports = List();
        EXPECT_EQ(ports.size(), 4u) << "type '" << type << "'";
    }
}

TEST(DescribePort, KnownFieldsTwoBlanksApartLeavingOutTheShownName) {
    PortInfo usb;
    usb.byId = "/dev/serial/by-id/usb-FTDI-if00";
    usb.device = "/dev/ttyUSB0";
    usb.driver = "ftdi_sio";
    usb.description = "FTDI FT232R USB UART 0403:6001";
    usb.maker = "FTDI";  // not part of the line: the description carries it
    PortInfo bare;
    bare.device = "COM3";
    const struct {
        const PortInfo& port;
        std::string shown;
        std::string line;
    } cases[] = {
        {usb, "",
         "/dev/serial/by-id/usb-FTDI-if00  /dev/ttyUSB0  ftdi_sio  FTDI FT232R USB UART 0403:6001"},
        {usb, usb.byId, "/dev/ttyUSB0  ftdi_sio  FTDI FT232R USB UART 0403:6001"},
        {usb, usb.device,
         "/dev/serial/by-id/usb-FTDI-if00  ftdi_sio  FTDI FT232R USB UART 0403:6001"},
        {bare, "", "COM3"},
        {bare, "COM3", ""},
        {PortInfo{}, "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DescribePort(c.port, c.shown), c.line) << c.shown;
}

TEST(PortsNoTree, MissingDirectoriesGiveAnEmptyList) {
    EXPECT_TRUE(ListPorts("/nonexistent-sys", "/nonexistent-dev").empty());
}

}  // namespace
}  // namespace kovrin
