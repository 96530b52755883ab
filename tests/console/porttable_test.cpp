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
    uart.device = "/dev/ttyS0";
    uart.driver = "serial";
    uart.description = "16550A UART";
    EXPECT_EQ(FormatPortTable({usb, uart}),
              "NAME                                             DEVICE        DRIVER    LATENCY  "
              "DESCRIPTION\n"
              "/dev/serial/by-id/usb-Maker_RS485_A1-if00-port0  /dev/ttyUSB0  ftdi_sio  16 ms    "
              "Maker RS485 0403:6001 serial A1\n"
              "-                                                /dev/ttyS0    serial    -        "
              "16550A UART\n");
    EXPECT_EQ(FormatPortTable({}), "");
}

}  // namespace
}  // namespace kovrin
