// A fresh port object on a fresh in-memory line for each test; the test holds the far end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/ucom.h"
#include "link_test_util.h"
#include "support/fresh_line.h"
#include "testing/loopline.h"

namespace kovrin::test {

class LoopFixture : public testing::Test {
  protected:
    void Open(int timeoutMs = 100, bool handshake = false, int parity = 0) {
        com->otevri(line->Name(), 19200, handshake, timeoutMs, parity);
    }

    // Far end: the bytes that the port object wrote, waiting up to count bytes.
    Bytes Wire(std::size_t count) { return line->ReceiveExactly(count, kPatience); }

    std::shared_ptr<LoopLine> line = LoopLine::Create(FreshLineName("link-test"));
    std::unique_ptr<Tucom> com = std::make_unique<Tucom>();  // closed before the line goes
};

}  // namespace kovrin::test
