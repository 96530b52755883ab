#include "console/livelist.h"

#include "platform/exception.h"

namespace kovrin {

LiveList::LiveList(Tucom& port, const ScanSettings& settings)
    : thread_([this, &port, settings] {
          try {
              report_ = ScanBus(port, settings, stop_);
          } catch (const Exception&) {
              // A channel that cannot be opened or a full queue: the port is not usable,
              // and the report says no station answered.
              report_.stopped = true;
          }
          done_.store(true);
      }) {}

LiveList::~LiveList() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

ScanReport LiveList::Take() {
    if (thread_.joinable()) thread_.join();
    return std::move(report_);
}

}  // namespace kovrin
