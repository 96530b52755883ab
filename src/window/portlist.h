// The items of the port list: "COM1".."COM4" (the serial layer maps them to devices), then
// the serial devices found on this machine.
#pragma once

#include <QStringList>

namespace kovrin {

// "COM1".."COM4", then /dev/serial/by-id/*, /dev/ttyUSB*, /dev/ttyACM* as found, each
// group sorted.
QStringList PortItems();

}  // namespace kovrin
