// Telnet with the Com Port Control option (RFC 2217), as the client of a remote serial port
// speaks it: a pure codec, bytes in, bytes and events out, no socket.
//
// On the connection, data and commands share one byte stream:
//   IAC IAC                       one data byte 0xFF (every 0xFF of the data is doubled,
//                                 both ways)
//   IAC WILL|WONT|DO|DONT opt     option negotiation: the sender offers (WILL) or refuses
//                                 (WONT) to use an option itself, asks (DO) or forbids
//                                 (DONT) the other side to use it
//   IAC SB opt ... IAC SE         subnegotiation; 0xFF inside it is doubled as well
//   IAC <other>                   NOP, GA and the like: no meaning for a serial line
// The client says WILL COM-PORT-OPTION, the server DO; each com port command the client sends
// (IAC SB 44 <command> <value> IAC SE) is answered by the server with the command's code plus
// 100 and the value it really set, which may differ from the value asked for.  BINARY both
// ways keeps the server from translating CR and NUL; SUPPRESS-GO-AHEAD both ways is what every
// server of this kind expects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovrin::telnet {

inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                              kSb = 250, kSe = 240;

// Options.
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kComPort = 44;

// Com port commands, client to server; the server's answer carries the code + kAnswer.
inline constexpr std::uint8_t kSignature = 0, kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3,
                              kSetStopSize = 4, kSetControl = 5, kNotifyLineState = 6,
                              kNotifyModemState = 7, kFlowControlSuspend = 8,
                              kFlowControlResume = 9, kSetLineStateMask = 10,
                              kSetModemStateMask = 11, kPurgeData = 12;
inline constexpr std::uint8_t kAnswer = 100;

// SET-PARITY values (0 asks for the current one).
inline constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4,
                              kParitySpace = 5;
// SET-STOPSIZE values.
inline constexpr std::uint8_t kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3;
// SET-CONTROL values used here.
inline constexpr std::uint8_t kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3, kDtrOn = 8,
                              kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;
// NOTIFY-LINESTATE bits: the receiver's faults.
inline constexpr std::uint8_t kLineOverrun = 0x02, kLineParity = 0x04, kLineFraming = 0x08,
                              kLineBreak = 0x10;
inline constexpr std::uint8_t kLineFaults = kLineOverrun | kLineParity | kLineFraming | kLineBreak;

// Appends data with each 0xFF doubled.
void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);
// How many bytes of the data an escaped prefix of `sent` bytes holds whole.
std::size_t DataBytesSent(std::span<const std::uint8_t> data, std::size_t sent);

// IAC verb option.
std::array<std::uint8_t, 3> Negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value IAC SE, the value escaped.
std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, std::span<const std::uint8_t> value);
// SET-BAUDRATE: four bytes, network order.
std::vector<std::uint8_t> SetBaudRate(std::uint32_t baud);
// A command with a one-byte value.
std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, std::uint8_t value);

// What the stream held besides data.
struct Event {
    enum class Kind { Negotiation, Subnegotiation, Command };
    Kind kind = Kind::Command;
    std::uint8_t verb = 0;            // WILL/WONT/DO/DONT, or the command byte (NOP, ...)
    std::uint8_t option = 0;          // the option negotiated, or the subnegotiation's option
    std::vector<std::uint8_t> value;  // a subnegotiation's bytes after the option, unescaped
};

// Splits the received stream into data and events.  A command may be cut anywhere between
// two receives: the decoder keeps its state.  A subnegotiation longer than kMaxSub keeps
// only its first kMaxSub bytes.
class Decoder {
  public:
    static constexpr std::size_t kMaxSub = 64;
    void Feed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data,
              std::vector<Event>& events);

  private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
};

// The client's side of the option negotiation (a simple form of RFC 1143's rules, so that
// no two sides ever answer each other in a loop): it wants BINARY, SUPPRESS-GO-AHEAD and
// COM-PORT-OPTION for itself and BINARY and SUPPRESS-GO-AHEAD from the server, and refuses
// everything else.
class Options {
  public:
    explicit Options(bool comPort) : comPort_(comPort) {}
    // The requests that open the session.
    std::vector<std::uint8_t> Start();
    // The answer to one negotiation from the server (may be empty).
    std::vector<std::uint8_t> Answer(std::uint8_t verb, std::uint8_t option);
    // The server agreed to COM-PORT-OPTION (DO), or refused it (DONT).
    bool ComPortAgreed() const { return local_[kComPort] == State::Yes; }
    bool ComPortRefused() const { return comPortRefused_; }

  private:
    enum class State : std::uint8_t { No, Asked, Yes };
    bool WantLocal(std::uint8_t option) const;
    bool WantRemote(std::uint8_t option) const;

    bool comPort_;
    bool comPortRefused_ = false;
    std::array<State, 256> local_{};   // options we use
    std::array<State, 256> remote_{};  // options the server uses
};

}  // namespace kovrin::telnet
