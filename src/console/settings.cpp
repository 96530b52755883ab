#include "console/settings.h"

#include <span>
#include <string>

#include "console/messages.h"
#include "link/ucom.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace kovrin {

namespace {

std::string_view ItemText(std::span<const std::string_view> items, int item) {
    if (item < 0 || static_cast<std::size_t>(item) >= items.size()) return {};
    return items[static_cast<std::size_t>(item)];
}

// The channel keeps only an address's low byte: 300 would reach station 44.  Such a value
// is refused like a port that cannot be opened, rather than sent to another station.
void CheckAddress(std::int32_t value, std::string_view message, const std::string& text) {
    if (value < 0 || value > 255) throw Exception(std::string(message) + text);
}

}  // namespace

readback::Setting ReadBackSetting(const Settings& s) {
    return {s.readBack, s.readRequest, s.readMax};
}

bool IsPortWait(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n <= kMaxPortWait;
}

std::chrono::seconds PortWait(const Settings& settings) {
    if (!IsPortWait(settings.portWait)) return std::chrono::seconds{0};
    return std::chrono::seconds{std::stoi(settings.portWait)};
}

PortParams ReadSettings(const Settings& s) {
    // Read in the handler's order: parity, time-out, handshake, speed, port; then the
    // station and source addresses.
    PortParams p;
    p.parity = s.parityItem;  // as read: StartUp selects an item before any handler run
    p.timeoutMs = StrToIntDef(s.timeout, 290);
    p.handshake = s.rtscts;
    p.speed = s.speedOverride > 0 ? s.speedOverride
                                  : StrToIntDef(ItemText(kSpeedItems, s.speedItem), 38400);
    p.name = s.portOverride.empty() ? s.port : s.portOverride;
    p.station = StrToIntDef(s.station, 1);
    p.source = StrToIntDef(s.source, 100);
    return p;
}

void ApplySettings(Tucom& port, const Settings& settings) {
    port.zavrikanal(1);
    port.zavri();
    PortParams p = ReadSettings(settings);
    CheckAddress(p.station, msg::kStationOutOfRange, settings.station);
    CheckAddress(p.source, msg::kSourceOutOfRange, settings.source);
    port.otevri(p.name, p.speed, p.handshake, p.timeoutMs, p.parity);
    port.otevrikanal(1, p.source, p.station);
}

}  // namespace kovrin
