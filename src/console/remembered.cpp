/*
 * Converts settings to key and text pairs and back, putting defaults in place of stored texts that
 * cannot be used. Restoring asks the caller's lookup for one key at a time and storing only
 * returns pairs, so where they are kept is the caller's affair. The port settings hang on the port
 * key, while the other groups can be restored without it.
 */
#include "console/remembered.h"

#include <charconv>

namespace kovrin {

namespace {

// The item a stored text names, or the default when it is no item of a list of `count`.
int Item(const std::optional<std::string>& text, int count, int fallback) {
    if (!text) return fallback;
    int item = -1;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, item);
    // The whole text must be the number: "3x" stops short of the end and an empty text is an
    // error, so both give the fallback, as does an item equal to count.
    if (ec != std::errc() || ptr != end || item < 0 || item >= count) return fallback;
    return item;
}

}  // namespace

std::optional<Settings> RestoreSettings(const RememberedLookup& lookup) {
    const std::optional<std::string> port = lookup(kKeyPort);
    // Without the port key none of the other keys is looked up.
    if (!port) return std::nullopt;
    Settings s;
    s.port = port->empty() ? std::string(kPortItems[0]) : *port;
    s.speedItem = Item(lookup(kKeySpeed), int(kSpeedItems.size()), kDefaultSpeedItem);
    s.parityItem = Item(lookup(kKeyParity), int(kParityItems.size()), 0);
    // A missing key keeps the default from Settings, but a stored empty text replaces it.
    if (auto t = lookup(kKeyTimeout)) s.timeout = *t;
    if (auto r = lookup(kKeyRtsCts)) s.rtscts = *r == "true" || *r == "1";
    if (auto t = lookup(kKeyStation)) s.station = *t;
    if (auto t = lookup(kKeySource)) s.source = *t;
    s.readBack = RestoreReadBack(lookup);
    s.portWait = RestorePortWait(lookup);
    return s;
}

std::vector<std::pair<std::string_view, std::string>> StoreSettings(const Settings& s) {
    // The lists' item numbers are stored, not the speed or parity itself, so reordering
    // kSpeedItems or kParityItems would change what an already stored number selects.
    return {{kKeyPort, s.port},
            {kKeySpeed, std::to_string(s.speedItem)},
            {kKeyParity, std::to_string(s.parityItem)},
            {kKeyTimeout, s.timeout},
            {kKeyRtsCts, s.rtscts ? "true" : "false"},
            {kKeyStation, s.station},
            {kKeySource, s.source},
            StoreReadBack(s.readBack),
            StorePortWait(s.portWait)};
}

bool RestoreReadBack(const RememberedLookup& lookup) {
    const auto r = lookup(kKeyReadBack);
    return r && (*r == "true" || *r == "1");
}

std::pair<std::string_view, std::string> StoreReadBack(bool on) {
    return {kKeyReadBack, on ? "true" : "false"};
}

std::string RestorePortWait(const RememberedLookup& lookup) {
    const auto w = lookup(kKeyPortWait);
    // IsPortWait takes one to five digits up to kMaxPortWait, so "", "-1" and "1.5" all come back
    // as "0".
    return w && IsPortWait(*w) ? *w : std::string("0");
}

std::pair<std::string_view, std::string> StorePortWait(const std::string& seconds) {
    // Checked on the way out too, so a half-typed wait is stored as "0".
    return {kKeyPortWait, IsPortWait(seconds) ? seconds : std::string("0")};
}

bool RestoreRecordBesideLog(const RememberedLookup& lookup) {
    const auto r = lookup(kKeyRecordBesideLog);
    return r && (*r == "true" || *r == "1");
}

std::pair<std::string_view, std::string> StoreRecordBesideLog(bool on) {
    return {kKeyRecordBesideLog, on ? "true" : "false"};
}

LogSettings RestoreLogSettings(const RememberedLookup& lookup) {
    LogSettings s;
    if (auto t = lookup(kKeyOperator)) s.operatorName = *t;
    if (auto t = lookup(kKeySignKey)) s.signKeyFile = *t;
    return s;
}

std::vector<std::pair<std::string_view, std::string>> StoreLogSettings(const LogSettings& s) {
    return {{kKeyOperator, s.operatorName}, {kKeySignKey, s.signKeyFile}};
}

}  // namespace kovrin
