// Unescaping of the byte stream a tty delivers with PARMRK set (IGNPAR and ISTRIP off).
//
// The line discipline marks line faults in-band:
//   FF FF      a data byte FF
//   FF 00 X    byte X arrived with a parity or framing error (the tty cannot say which)
//   FF 00 00   a break
// An escape may be split across reads, so the decoder keeps its state between calls.
//
// A faulty byte X is kept: the data stays as received, like a port without error-character
// replacement, and the latched flag makes the reader fail anyway.  A break carries no data
// and is dropped.  "FF 00 00" is both a break and a zero byte with a framing error; it is
// reported as a break.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commport.h"

namespace kovrin {

class ParmrkDecoder {
  public:
    // Which flag a marked byte latches: CE_RXPARITY while parity is checked (the likelier
    // cause), CE_FRAME otherwise.
    void SetParityChecked(bool on) { parityChecked_ = on; }

    // Decodes n raw bytes into out, which has room for n bytes (the output is never longer
    // than the input); returns the number of data bytes and ORs CE_* flags into errors.
    std::size_t Decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, DWORD& errors);

    void Reset() { state_ = State::Data; }

  private:
    enum class State { Data, Mark, MarkZero };  // after nothing, FF, FF 00
    State state_ = State::Data;
    bool parityChecked_ = false;
};

}  // namespace kovrin
