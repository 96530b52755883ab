// The port settings as one text, e.g. "38400Bd,none,290ms,RTSout": speed, parity name,
// read time-out and handshake mode, as the port object holds them.  Shared by the worker's
// "- Start: " line and the console's header.
#pragma once

#include <string>

namespace kovrin {

class Tucom;

// Parity name: "none" when parity checking is off whatever the mode says; otherwise by the
// mode: "none", "odd", "even", "mark", "space", or "???" for any other value.
std::string ParityName(bool parityCheck, int parityMode);

// Reads lineSettings (BaudRate, fParity, Parity, fOutxCtsFlow) and
// timeouts.ReadTotalTimeoutConstant of the port.  Call it while the settings cannot change
// (the window changes them only while the worker is idle).
std::string ComSettingsText(const Tucom& port);

}  // namespace kovrin
