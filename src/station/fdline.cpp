#include "station/fdline.h"

#include <atomic>
#include <utility>
#include <vector>

#include "platform/rawline.h"

namespace kovrin::station {

namespace {

class LineTransport : public Transport {
  public:
    explicit LineTransport(std::unique_ptr<RawLine> line) : line_(std::move(line)) {}

    std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override {
        return line_->Read(out, timeout);
    }
    void Write(std::span<const std::uint8_t> bytes) override { line_->Write(bytes); }

  private:
    std::unique_ptr<RawLine> line_;
};

// The bytes that a receiver at `heard` bit/s reads from characters sent back to back at
// `sent` bit/s (10 bits each: start, 8 data bits from the lowest, stop): it waits for the
// line to fall, samples each bit in the middle of its own bit time and looks for the next
// start after its stop bit, as a UART does.  A framing error gives the byte all the same.
std::vector<std::uint8_t> AsHeardAt(std::span<const std::uint8_t> bytes, double sent,
                                    double heard) {
    const double sentBit = 1.0 / sent;
    const double heardBit = 1.0 / heard;
    const double end = static_cast<double>(bytes.size()) * 10 * sentBit;
    auto level = [&](double t) {
        if (t < 0 || t >= end) return 1;
        const auto character = static_cast<std::size_t>(t / (10 * sentBit));
        const int bit =
            static_cast<int>((t - static_cast<double>(character) * 10 * sentBit) / sentBit);
        if (bit == 0) return 0;
        if (bit == 9) return 1;
        return (bytes[character] >> (bit - 1)) & 1;
    };
    std::vector<std::uint8_t> out;
    for (double t = 0; t < end;) {
        if (level(t) == 1) {
            t += heardBit / 16;
            continue;
        }
        std::uint8_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<std::uint8_t>(level(t + (1.5 + i) * heardBit) << i);
        out.push_back(value);
        t += 9.5 * heardBit;
    }
    return out;
}

// Reads only while the pair's slave is set to baud: bytes that arrive while it is set to
// another speed are dropped and counted, as a station on a real line would see only
// garbage.  What the station sends meanwhile reaches the loader as its UART would read it
// at its own speed (AsHeardAt).
class SpeedGatedTransport final : public LineTransport {
  public:
    SpeedGatedTransport(std::unique_ptr<RawLine> line, const PtyPair& pair, std::uint32_t baud)
        : LineTransport(std::move(line)), pair_(pair), baud_(baud) {}

    std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override {
        const std::size_t n = LineTransport::Read(out, timeout);
        if (n > 0 && pair_.SlaveSpeed() != baud_) {
            wrongSpeed_ += n;
            return 0;
        }
        return n;
    }
    void Write(std::span<const std::uint8_t> bytes) override {
        const std::uint32_t heard = pair_.SlaveSpeed();
        if (heard == baud_ || heard == 0) return LineTransport::Write(bytes);
        const std::vector<std::uint8_t> garbled = AsHeardAt(bytes, baud_, heard);
        if (!garbled.empty()) LineTransport::Write(garbled);
    }
    std::uint64_t WrongSpeedBytes() const override { return wrongSpeed_.load(); }

  private:
    const PtyPair& pair_;
    const std::uint32_t baud_;
    std::atomic<std::uint64_t> wrongSpeed_{0};
};

}  // namespace

std::unique_ptr<Transport> Pty::TakeMaster(std::uint32_t baud) {
    if (baud > 0) return std::make_unique<SpeedGatedTransport>(pair_.TakeMaster(), pair_, baud);
    return std::make_unique<LineTransport>(pair_.TakeMaster());
}

std::unique_ptr<Transport> OpenDevice(const std::string& path, std::optional<int> baud) {
    return std::make_unique<LineTransport>(OpenRawLine(path, baud));
}

}  // namespace kovrin::station
