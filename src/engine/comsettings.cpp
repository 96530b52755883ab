/*
 * Joins values read from the port's DCB and time-outs into one text, without changing the port;
 * the parity part depends on both the check flag and the mode.
 */
#include "engine/comsettings.h"

#include "engine/messages.h"
#include "link/ucom.h"

namespace kovrin {

std::string ParityName(bool parityCheck, int parityMode) {
    // The flag outranks the mode: mode 2 with checking off gives "none", not "even".
    if (!parityCheck) return "none";
    switch (parityMode) {
        case 0:
            return "none";
        case 1:
            return "odd";
        case 2:
            return "even";
        case 3:
            return "mark";
        case 4:
            return "space";
        default:
            return "???";
    }
}

std::string ComSettingsText(const Tucom& port) {
    const DCB& dcb = port.lineSettings();
    std::string text = std::to_string(dcb.BaudRate);
    text += msg::kBaud;
    text += ParityName(dcb.fParity, dcb.Parity);
    text += ',';
    text += std::to_string(port.timeouts().ReadTotalTimeoutConstant);
    text += msg::kMs;
    // Only the CTS output flow flag decides the handshake text.
    text += dcb.fOutxCtsFlow ? msg::kCtsFlow : msg::kRtsOut;
    return text;
}

}  // namespace kovrin
