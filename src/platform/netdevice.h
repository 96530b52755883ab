// A serial port on a device server, reached over TCP: what a handle of the serial port
// service points to for the names
//   rfc2217://HOST:PORT   telnet with the Com Port Control option (telnet.h): the line
//                         settings are the server's to apply, and its answers are checked
//   socket://HOST:PORT    raw bytes; the settings stay here (the server's port keeps its
//                         own), as with a converter that has none to set
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]); PORT a number.
//
// Mapping of the calls:
//   open        a TCP connection within kConnectLimit; for RFC 2217, the telnet options
//               offered at once (WILL COM-PORT-OPTION, BINARY and SUPPRESS-GO-AHEAD both
//               ways).  A refused or timed-out connection notes the system's reason
//               (openfailure.h).
//   SetState    RFC 2217: waits for the server's DO COM-PORT-OPTION, then sends
//               SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE, SET-CONTROL (flow
//               control: hardware for the CTS/RTS handshake, none otherwise; DTR; RTS on
//               for RTS_CONTROL_ENABLE, off otherwise: the device server's own RS-485
//               direction control keys a transmitter, a telegram's RTS cannot be timed over
//               a network) and SET-LINESTATE-MASK (the receiver's faults), and waits for the
//               answers, at most kAnswerLimit.  The call fails when the server refuses the
//               option, does not answer, sets other data bits, parity, stop bits or flow
//               control than asked, or sets no speed; a speed it rounds is taken, and
//               GetState tells it, as a driver's rounding is.  The modem-line answers are
//               noted when they come, never waited for nor checked (a server whose port has
//               no such lines, a pseudo-terminal, may not answer them).  Raw: the record is kept,
//               nothing is sent.
//   Read/Write  against a steady_clock deadline (multiplier * n + constant; all zero means
//               no limit), as on a local device; a write returns once the bytes are with
//               the system's socket.  RFC 2217: 0xFF doubled on the way out and undoubled
//               on the way in; commands from the server are handled between the data.
//   ClearError  the faults that the server's NOTIFY-LINESTATE reported (overrun, parity,
//               framing, break); cbInQue the data bytes received and not yet read.
//   Cancel      the socket's cancel: from then on reads and writes fail at once.
//   failures    a connection closed by the server, reset or timed out fails every read and
//               write from then on, with its reason for TakeFailure; so does a refused
//               SetState.
//   delay       ExtraDelay: the network's round trip as the connection's set-up measured it
//               (SYN to SYN-ACK), twice over for the jitter of a loaded network, and the time
//               a device server gathers received bytes before it sends them on (20
//               characters at the line's settings, at least 1 ms).  The time the
//               settings' answers took is only noted: it holds the server's own work on its
//               device (ser2net on a pseudo-terminal takes some 40 ms), which no reply waits
//               for.
//
// Thread safety: one reader and one writer may run at once; ClearError, GetState, Cancel,
// TakeFailure, Note and ExtraDelay from any thread.  SetState reads the connection itself
// (it takes the reader's lock), so it runs before the reader starts, as the port object
// calls it.  The destructor must not race any other call.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/portdevice.h"

namespace kovrin {

inline constexpr std::chrono::milliseconds kConnectLimit{5000};
inline constexpr std::chrono::milliseconds kAnswerLimit{3000};

// The parts of a remote port name.
struct NetPortName {
    bool rfc2217 = false;
    std::string host;
    std::string port;
};
// nullopt when the name is no remote port name (another prefix, no host, no port number in
// 1..65535, anything after the port).
std::optional<NetPortName> ParseNetPortName(std::string_view name);

// The opener for both prefixes (devices.h); nullptr, with the reason noted, when the
// connection cannot be made.
std::unique_ptr<PortDevice> OpenNetDevice(const std::string& name);

// Registers "rfc2217://" and "socket://"; RegisterSystemDevices calls it.
void RegisterNetworkDevices();

}  // namespace kovrin
