#include "engine/memorywindow.h"

#include <cstring>

namespace kovrin {

void MemoryWindow::Open(std::int32_t base) {
    // A failed flush leaves the pending window as it was and drops this byte.
    Flush();
    std::memset(data_, 0xFF, sizeof data_);
    std::memset(present_, 0, sizeof present_);
    base_ = base;
    pending_ = true;
}

void MemoryWindow::Flush() {
    if (!pending_) return;
    send_(View{static_cast<std::uint32_t>(base_), data_, present_});
    pending_ = false;
}

}  // namespace kovrin
