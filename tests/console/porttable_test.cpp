// kovrin-batch's port list: a header and aligned columns.
#include "console/porttable.h"

#include <gtest/gtest.h>

namespace kovrin {
namespace {

TEST(PortTable, AHeaderAlignedColumnsAndADashForWhatIsNotKnown) {
    PortInfo usb;
    usb.device = "/dev/ttyUSB0";
    usb.byId = "/dev/serial/by-id/usb-Maker_RS485_A1-if00-port0";
    usb.driver = "ftdi_sio";
    usb.description = "Maker RS485 0403:6001 serial A1";
    usb.latencyTimerMs = 16;
    PortInfo uart;
    // No byId and no latency are set here, so those two cells come out as "-".
    uart.device = "/dev/ttyS0";
    uart.driver = "serial";
    uart.description = "16550A UART";
    // A column is as wide as its longest cell, header included, plus two spaces: the 47-character
    // by-id path puts DEVICE at column 49, while LATENCY is wider than "16 ms" and sets its own
    // width. The last column gets no padding.
    EXPECT_EQ(FormatPortTable({usb, uart}),
              "NAME                                             DEVICE        DRIVER    LATENCY  "
              "DESCRIPTION\n"
              "/dev/serial/by-id/usb-Maker_RS485_A1-if00-port0  /dev/ttyUSB0  ftdi_sio  16 ms    "
              "Maker RS485 0403:6001 serial A1\n"
              "-                                                /dev/ttyS0    serial    -        "
              "16550A UART\n");
    // Without ports even the header is left out.
    EXPECT_EQ(FormatPortTable({}), "");
}

TEST(PortItems, ComNamesFirstByNumberEachNamedAsItOpens) {
    PortInfo usb;  // no COM name: its stable name
    usb.device = "/dev/ttyUSB0";
    usb.byId = "/dev/serial/by-id/usb-Maker_RS485_A1-if00-port0";
    usb.description = "Maker RS485";
    PortInfo acm;  // neither: its device
    acm.device = "/dev/ttyACM0";
    PortInfo com11;
    com11.device = "/dev/ttyS10";
    com11.comName = "COM11";
    PortInfo com2;
    com2.device = "/dev/ttyS1";
    com2.comName = "COM2";
    const std::vector<PortItem> items = PortItems({usb, com11, acm, com2});
    std::vector<std::string> names;
    for (const PortItem& item : items) names.push_back(item.name);
    // COM2 comes before COM11 because the numbers are compared; as text, "COM11" would sort first.
    // Ordering the rest by device would put ttyACM0 ahead of ttyUSB0.
    EXPECT_EQ(names, (std::vector<std::string>{"COM2", "COM11", usb.byId, "/dev/ttyACM0"}));
    // Index 2 is the usb port after sorting, described under the name it was given.
    EXPECT_EQ(items[2].description, DescribePort(usb, usb.byId));
    EXPECT_TRUE(PortItems({}).empty());
}

}  // namespace
}  // namespace kovrin
