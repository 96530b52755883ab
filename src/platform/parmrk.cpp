#include "parmrk.h"

namespace kovrin {

std::size_t ParmrkDecoder::Decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                  DWORD& errors) {
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = in[i];
        switch (state_) {
            case State::Data:
                if (b == 0xFF)
                    state_ = State::Mark;
                else
                    out[o++] = b;
                break;
            case State::Mark:
                if (b == 0xFF) {
                    out[o++] = 0xFF;
                    state_ = State::Data;
                } else if (b == 0x00) {
                    state_ = State::MarkZero;
                } else {
                    // The line discipline doubles every data FF, so a lone FF never comes;
                    // keep the byte after it and stay at one output byte per input byte.
                    out[o++] = b;
                    state_ = State::Data;
                }
                break;
            case State::MarkZero:
                if (b == 0x00) {
                    errors |= CE_BREAK;
                } else {
                    errors |= parityChecked_ ? CE_RXPARITY : CE_FRAME;
                    out[o++] = b;
                }
                state_ = State::Data;
                break;
        }
    }
    return o;
}

}  // namespace kovrin
