// Windows has no pseudo-terminals: a program that plays the far end of a line serves a COM
// port instead (the far end of a null-modem cable or of a virtual port pair).
#include "exception.h"
#include "ptypair.h"

namespace kovrin {

PtyPair::PtyPair() {
    throw Exception("Windows has no pseudo-terminals: serve a COM port with --device=COMn");
}

PtyPair::~PtyPair() = default;

std::unique_ptr<RawLine> PtyPair::TakeMaster() {
    return nullptr;
}

std::uint32_t PtyPair::SlaveSpeed() const {
    return 0;
}

}  // namespace kovrin
