// The port settings as the window's controls hold them, and the settings handler.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/readback.h"

namespace kovrin {

class Tucom;

// Items of the drop-down lists, in item order.
inline constexpr std::array<std::string_view, 4> kPortItems = {"COM1", "COM2", "COM3", "COM4"};
// Up to 57600 the serial port's speeds, then the fieldbus speeds that RS-485 adapters reach.
inline constexpr std::array<std::string_view, 17> kSpeedItems = {
    "2400",   "4800",   "7200",   "9600",   "14400",  "19200",  "28800",   "38400",  "57600",
    "115200", "187500", "230400", "460800", "500000", "921600", "1000000", "1500000"};
inline constexpr std::array<std::string_view, 3> kParityItems = {"none", "odd", "even"};

inline constexpr int kDefaultSpeedItem = 7;  // "38400"

// What each settings control shows.  Drop-down lists hold their selected item (-1: none);
// the port list holds its text, because the window offers device paths after COM1..COM4.
struct Settings {
    std::string port;             // COMport
    int speedItem = -1;           // COMrychlost
    int parityItem = -1;          // COMparita
    std::string timeout = "290";  // COMtimeout, milliseconds
    bool rtscts = false;          // COMRTS: CTS/RTS handshake instead of RTS toggled
    std::string station = "127";  // COMadrstanice
    std::string source = "100";   // COMzdrojadr
    // Opened instead of `port` when not empty: Console::startPort while the start-up
    // applies the arguments, or a line a test opens whatever the settings say.
    std::string portOverride;
    // The runner's --baud=N: this speed instead of the list's item when above 0.
    std::int32_t speedOverride = 0;
    // Not port settings, but kept with them: read every block back after the download
    // (the check box Ověřit, kovrin-batch --readback), the read request's format
    // (--read-request) and the most bytes one request reads (--read-max).  The console
    // hands them to the worker before each job; changing them reopens nothing.
    bool readBack = false;
    std::string readRequest = std::string(readback::kDefaultFormat);
    int readMax = readback::kDefaultReadMax;
    // How long a job waits for its port to come back after the device failed, in seconds
    // (the box Čekat na port, kovrin-batch --wait-port): the text as the box holds it.  Also
    // handed to the worker before each job without reopening anything.
    std::string portWait = "0";
};

// The most seconds a job waits for its port.
inline constexpr int kMaxPortWait = 86400;

// The worker's wait for a failed port (ThDo::SetPortWait): the box's seconds, 0 for a text
// that is not a whole number from 0 to kMaxPortWait.
std::chrono::seconds PortWait(const Settings& settings);
// Whether the text is such a number (the option parser and the windows check with it).
bool IsPortWait(std::string_view text);

// The worker's read-back setting for these settings.
readback::Setting ReadBackSetting(const Settings& settings);

// The values the settings handler passes on.  Texts that are not 32-bit integers give the
// defaults 38400 baud, 290 ms, station 1, source 100; nothing is range-checked here.
struct PortParams {
    std::string name;
    std::int32_t speed = 0;
    bool handshake = false;
    std::int32_t timeoutMs = 0;
    std::int32_t parity = 0;
    std::int32_t station = 0;
    std::int32_t source = 0;
};

PortParams ReadSettings(const Settings& settings);

// The settings handler (the window's COMportChange): zavrikanal(1), zavri, otevri(name,
// speed, handshake, time-out, parity), otevrikanal(1, source, station).  A failing otevri throws
// before channel 1 is opened, so the port and channel 1 stay closed.  So does a station or source
// address outside 0..255 ("Adresa stanice mimo rozsah 0–255: " or "Zdrojová adresa mimo
// rozsah 0–255: " with the box's text), checked before otevri: the channel would keep only
// its low byte and talk to another station.
void ApplySettings(Tucom& port, const Settings& settings);

}  // namespace kovrin
