#include "station/fdline.h"

#include <atomic>
#include <utility>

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

// Reads only while the pair's slave is set to baud: bytes that arrive while it is set to
// another speed are dropped and counted, as a station on a real line would see only
// garbage.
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
