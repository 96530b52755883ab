#include "console/livelist.h"

#include <utility>

#include "platform/exception.h"

namespace kovrin {

LiveList::LiveList(Tucom& port, ScanSettings settings) {
    settings.answered = [this](const ScanAnswer& answer) {
        std::lock_guard lock(foundMutex_);
        found_.push_back(answer);
    };
    thread_ = std::thread([this, &port, settings] {
        try {
            report_ = ScanBus(port, settings, stop_);
        } catch (const Exception&) {
            // A channel that cannot be opened or a full queue: the port is not usable,
            // and the report says no station answered.
            report_.stopped = true;
        }
        done_.store(true);
    });
}

LiveList::~LiveList() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

ScanReport LiveList::Take() {
    if (thread_.joinable()) thread_.join();
    return std::move(report_);
}

}  // namespace kovrin

namespace kovrin {

std::vector<ScanAnswer> LiveList::TakeFound() {
    std::lock_guard lock(foundMutex_);
    return std::exchange(found_, {});
}

}  // namespace kovrin
