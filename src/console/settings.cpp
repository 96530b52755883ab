#include "console/settings.h"

#include <span>

#include "link/ucom.h"
#include "platform/text.h"

namespace kovrin {

namespace {

std::string_view ItemText(std::span<const std::string_view> items, int item) {
    if (item < 0 || static_cast<std::size_t>(item) >= items.size()) return {};
    return items[static_cast<std::size_t>(item)];
}

}  // namespace

PortParams ReadSettings(const Settings& s) {
    // Read in the handler's order: parity, time-out, handshake, speed, port; then the
    // station and source addresses.
    PortParams p;
    p.parity = s.parityItem;  // as read: FormCreate selects an item before any handler run
    p.timeoutMs = StrToIntDef(s.timeout, 290);
    p.handshake = s.rtscts;
    p.speed = StrToIntDef(ItemText(kSpeedItems, s.speedItem), 38400);
    p.name = s.portOverride.empty() ? s.port : s.portOverride;
    p.station = StrToIntDef(s.station, 1);
    p.source = StrToIntDef(s.source, 100);
    return p;
}

void ApplySettings(Tucom& port, const Settings& settings) {
    port.zavrikanal(1);
    port.zavri();
    PortParams p = ReadSettings(settings);
    port.otevri(p.name, p.speed, p.handshake, p.timeoutMs, p.parity);
    port.otevrikanal(1, p.source, p.station);
}

}  // namespace kovrin
