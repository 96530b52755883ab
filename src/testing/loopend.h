// The station on the far end of the in-memory line (testing/loopline.h), for running it
// inside a test process next to the real port object.
#pragma once

#include <memory>
#include <vector>

#include "station/transport.h"
#include "testing/loopline.h"

namespace kovrin::station {

class LoopTransport : public Transport {
  public:
    explicit LoopTransport(std::shared_ptr<LoopLine> line);

    std::size_t Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) override;
    void Write(std::span<const std::uint8_t> bytes) override;

  private:
    std::shared_ptr<LoopLine> line_;
    std::vector<std::uint8_t> pending_;  // received from the line, not yet handed out
};

}  // namespace kovrin::station
