// The telnet codec of the remote ports: the bytes it puts on the connection, what it makes
// of a stream cut anywhere, and the answers of its option negotiation.
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/netdevice.h"

namespace kovrin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

TEST(Telnet, CommandsAndDataOnTheWire) {
    // Known answers: RFC 2217's framing, 0xFF doubled in data and in a command's value.
    EXPECT_EQ(SetBaudRate(19200), (Bytes{255, 250, 44, 1, 0, 0, 0x4B, 0x00, 255, 240}));
    EXPECT_EQ(SetBaudRate(0xFF00FF), (Bytes{255, 250, 44, 1, 0, 255, 255, 0, 255, 255, 255, 240}));
    EXPECT_EQ(ComPortCommand(kSetParity, kParityEven), (Bytes{255, 250, 44, 3, 3, 255, 240}));
    Bytes out;
    const Bytes data = {0x10, 0xFF, 0x16, 0xFF, 0xFF};
    AppendEscaped(out, data);
    EXPECT_EQ(out, (Bytes{0x10, 0xFF, 0xFF, 0x16, 0xFF, 0xFF, 0xFF, 0xFF}));
    // A send cut short counts only the data bytes that went whole.
    EXPECT_EQ(DataBytesSent(data, 0), 0u);
    EXPECT_EQ(DataBytesSent(data, 2), 1u);
    EXPECT_EQ(DataBytesSent(data, 3), 2u);  // 0xFF's second half went: the byte is whole
    EXPECT_EQ(DataBytesSent(data, 4), 3u);
    EXPECT_EQ(DataBytesSent(data, 8), 5u);
}

TEST(Telnet, DecodesAStreamCutAnywhere) {
    // Data with a doubled 0xFF, a negotiation, a NOP, a subnegotiation whose value holds
    // 0xFF, a server's speed answer, and a broken subnegotiation that is dropped.
    const Bytes stream = {0x68, 255, 255, 0x16, 255, 251, 3,   255, 241, 0x01, 255, 250,
                          44,   106, 255, 255,  255, 240, 255, 250, 44,  101,  0,   0,
                          75,   0,   255, 240,  255, 250, 44,  7,   255, 1,    0x42};
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Decoder decoder;
        Bytes data;
        std::vector<Event> events;
        decoder.Feed(std::span(stream).first(cut), data, events);
        decoder.Feed(std::span(stream).subspan(cut), data, events);
        EXPECT_EQ(data, (Bytes{0x68, 0xFF, 0x16, 0x01, 0x42})) << "cut at " << cut;
        ASSERT_EQ(events.size(), 4u) << "cut at " << cut;
        EXPECT_EQ(events[0].kind, Event::Kind::Negotiation);
        EXPECT_EQ(events[0].verb, kWill);
        EXPECT_EQ(events[0].option, kSuppressGoAhead);
        EXPECT_EQ(events[1].kind, Event::Kind::Command);
        EXPECT_EQ(events[1].verb, 241);
        EXPECT_EQ(events[2].kind, Event::Kind::Subnegotiation);
        EXPECT_EQ(events[2].option, kComPort);
        EXPECT_EQ(events[2].value, (Bytes{106, 0xFF}));
        EXPECT_EQ(events[3].value, (Bytes{101, 0, 0, 75, 0}));
    }
}

TEST(Telnet, NegotiatesWithoutLoops) {
    Options options(/*comPort=*/true);
    EXPECT_EQ(options.Start(),
              (Bytes{255, kWill, kComPort, 255, kWill, kBinary, 255, kWill, kSuppressGoAhead, 255,
                     kDo, kBinary, 255, kDo, kSuppressGoAhead}));
    struct Row {
        std::uint8_t verb, option;
        Bytes answer;
    };
    const Row rows[] = {
        {kDo, kComPort, {}},                      // agrees to our offer: nothing more to say
        {kDo, kComPort, {}},                      // said again: still nothing
        {kWill, kEcho, {255, kDont, kEcho}},      // echo is refused
        {kDont, kEcho, {}},                       // a refusal of what we never used needs none
        {kWill, kBinary, {}},                     // the answer to our DO
        {kWont, kBinary, {255, kDont, kBinary}},  // withdrawn: acknowledged once
        {kWont, kBinary, {}},
        {kWill, kBinary, {255, kDo, kBinary}},  // offered anew: taken
        {kDo, 24, {255, kWont, 24}},            // terminal type: refused
    };
    for (const Row& row : rows)
        EXPECT_EQ(options.Answer(row.verb, row.option), row.answer)
            << int(row.verb) << " " << int(row.option);
    EXPECT_TRUE(options.ComPortAgreed());
    EXPECT_FALSE(options.ComPortRefused());
    EXPECT_EQ(options.Answer(kDont, kComPort), (Bytes{255, kWont, kComPort}));
    EXPECT_TRUE(options.ComPortRefused());
    // A raw client offers nothing of the com port.
    Options raw(false);
    EXPECT_EQ(raw.Answer(kDo, kComPort), (Bytes{255, kWont, kComPort}));
}

TEST(NetPortName, Parts) {
    struct Row {
        const char* name;
        std::optional<NetPortName> parts;
    };
    const Row rows[] = {
        {"rfc2217://127.0.0.1:4001", NetPortName{true, "127.0.0.1", "4001"}},
        {"RFC2217://cabinet-7.local:23", NetPortName{true, "cabinet-7.local", "23"}},
        {"socket://[::1]:7000", NetPortName{false, "::1", "7000"}},
        {"socket://host:065535", std::nullopt},  // six digits
        {"socket://host:65536", std::nullopt},
        {"socket://host:0", std::nullopt},
        {"socket://host:", std::nullopt},
        {"socket://:4000", std::nullopt},
        {"socket://host", std::nullopt},
        {"socket://::1:4000", std::nullopt},  // IPv6 without brackets
        {"socket://[::1]4000", std::nullopt},
        {"rfc2217://host:4000/x", std::nullopt},
        {"rfc2217://host:4000?logging", std::nullopt},
        {"telnet://host:23", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto parts = ParseNetPortName(row.name);
        ASSERT_EQ(parts.has_value(), row.parts.has_value()) << row.name;
        if (!parts) continue;
        EXPECT_EQ(parts->rfc2217, row.parts->rfc2217) << row.name;
        EXPECT_EQ(parts->host, row.parts->host) << row.name;
        EXPECT_EQ(parts->port, row.parts->port) << row.name;
    }
}

}  // namespace
}  // namespace kovrin
