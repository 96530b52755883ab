// The real port object talking to the simulated station, in process: over the in-memory
// line or over a pseudo-terminal that the station creates.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/ucom.h"
#include "protocol/block.h"
#include "station/fdline.h"
#include "station/server.h"
#include "station/station.h"
#include "support/fresh_line.h"
#include "support/wait.h"
#include "testing/loopend.h"
#include "testing/loopline.h"

namespace kovrin::station::test {

using namespace std::chrono_literals;
inline constexpr auto kPatience = 10s;
using kovrin::test::Eventually;
inline constexpr int kSource = 100;
// The loader's default port settings.  At slow paced speeds the time-out must cover the
// wire time of a reply's body, which the receiver reads in one block.
inline constexpr int kSpeed = 38400;
inline constexpr int kTimeoutMs = 290;

// 47 F5, the text and its line feed.
inline Bytes TextPayload(std::string_view text) {
    const std::string bytes = "\x47\xF5" + std::string(text) + "\n";
    return Bytes(bytes.begin(), bytes.end());
}

// 47 F5 and the block the loader's encoder makes of the given window bytes.
inline Bytes BlockPayload(std::uint32_t base,
                          const std::vector<std::pair<unsigned, std::uint8_t>>& bytes) {
    std::uint8_t data[kWindowSize];
    std::uint8_t map[16] = {};
    std::fill(std::begin(data), std::end(data), 0xFF);
    for (auto [i, v] : bytes) {
        data[i] = v;
        map[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
    }
    Bytes p(2 + kMaxBlock);
    p[0] = kFcRequest;
    p[1] = kService;
    p.resize(2 + EncodeBlock(base, data, map, p.data() + 2).size);
    return p;
}

enum class LineKind { Loop, Pty };

inline std::string LineName(const testing::TestParamInfo<LineKind>& info) {
    return info.param == LineKind::Loop ? "Loop" : "Pty";
}

class StationLine : public testing::TestWithParam<LineKind> {
  protected:
    void TearDown() override {
        port.reset();
        server.reset();
        pty.reset();
        line.reset();
    }

    // Starts the station and opens the port object's channel 1 (source 100, station 127).
    void Start(ServerOptions options = {}) {
        std::unique_ptr<Transport> transport;
        std::string name;
        if (GetParam() == LineKind::Loop) {
            line = LoopLine::Create(kovrin::test::FreshLineName("station-test"));
            transport = std::make_unique<LoopTransport>(line);
            name = line->Name();
        } else {
            pty = std::make_unique<Pty>();
            transport = pty->TakeMaster();
            name = pty->SlavePath();
        }
        server = std::make_unique<Server>(std::move(transport), options);
        server->Start();
        port = std::make_unique<Tucom>();
        port->otevri(name, kSpeed, false, kTimeoutMs, 0);
        port->otevrikanal(1, kSource, 127);
        portName = name;
    }

    void Send(const Bytes& payload, int channel = 1) {
        port->odesli(channel, payload.data(), static_cast<int>(payload.size()));
    }

    // The next reply on the channel within polls x 10 ms: the payload, {0xE5} for the short
    // acknowledgement, nullopt for nothing.
    std::optional<Bytes> Receive(int polls = 500, int channel = 1) {
        std::uint8_t out[256];
        int count = polls;
        port->prijmi(channel, out, count);
        if (count == 0) return std::nullopt;
        if (count < 0) return Bytes{0xE5};
        return Bytes(out, out + count);
    }

    // Sends a text request and returns the reply text ("<none>" or "<not text>" otherwise).
    std::string Ask(std::string_view text, int channel = 1) {
        Send(TextPayload(text), channel);
        return Shown(Receive(500, channel));
    }

    std::string AskBlock(const Bytes& payload) {
        Send(payload);
        return Shown(Receive());
    }

    static std::string Shown(const std::optional<Bytes>& reply) {
        if (!reply) return "<none>";
        const auto text = ReplyText(*reply);
        return text ? *text : "<not text>";
    }

    std::shared_ptr<LoopLine> line;
    std::unique_ptr<Pty> pty;
    std::unique_ptr<Server> server;
    std::unique_ptr<Tucom> port;
    std::string portName;
};

}  // namespace kovrin::station::test
