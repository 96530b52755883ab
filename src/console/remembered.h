// The port settings and the last file that a window keeps between starts, as pairs of a
// key and a text.  Each front end stores the pairs its own way (the Qt window with
// QSettings, the Win32 window in an INI file under %APPDATA%); what is kept and how a
// stored value is read back lives here, so both windows agree.
//
// Keys are "group/name"; texts are code-page-1250 bytes like every core text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/settings.h"

namespace kovrin {

inline constexpr std::string_view kKeyPort = "port/name";
inline constexpr std::string_view kKeySpeed = "port/speed";    // the speed list's item
inline constexpr std::string_view kKeyParity = "port/parity";  // the parity list's item
inline constexpr std::string_view kKeyTimeout = "port/timeout";
inline constexpr std::string_view kKeyRtsCts = "port/rtscts";  // "true" or "false"
inline constexpr std::string_view kKeyStation = "port/station";
inline constexpr std::string_view kKeySource = "port/source";
inline constexpr std::string_view kKeyLastFile = "files/last";
inline constexpr std::string_view kKeyReadBack = "loader/readback";  // "true" or "false"
inline constexpr std::string_view kKeyPortWait = "loader/portwait";  // seconds
// Whom the run log names as its operator (empty: the login name), and the secret key that
// signs each saved log (empty: none).  Never a password: an encrypted key asks for it.
inline constexpr std::string_view kKeyOperator = "log/operator";
inline constexpr std::string_view kKeySignKey = "log/signkey";
// The JSON record of a run beside each saved run log: "true" or "false".
inline constexpr std::string_view kKeyRecordBesideLog = "log/record";

// A stored value, or nullopt when the key is not stored.
using RememberedLookup = std::function<std::optional<std::string>(std::string_view key)>;

// The settings to start from, or nullopt when no port is stored (nothing was kept yet).  A
// stored port that is empty gives COM1; a list item that is not a number in the list's range
// gives the list's default (38400, none); a missing box keeps the box's default.
std::optional<Settings> RestoreSettings(const RememberedLookup& lookup);

// The operator and the signing key, kept apart from the port settings: they are kept as
// soon as the operator sets them.
struct LogSettings {
    std::string operatorName;
    std::string signKeyFile;
};
LogSettings RestoreLogSettings(const RememberedLookup& lookup);
std::vector<std::pair<std::string_view, std::string>> StoreLogSettings(const LogSettings& s);

// The JSON record beside a saved log: off when not stored.
bool RestoreRecordBesideLog(const RememberedLookup& lookup);
std::pair<std::string_view, std::string> StoreRecordBesideLog(bool on);

// The pairs to store for settings that the operator opened.
std::vector<std::pair<std::string_view, std::string>> StoreSettings(const Settings& settings);

// The read-back switch (Settings::readBack) is kept also when no port was ever opened: the
// windows write it as soon as the operator switches it, and read it whether or not
// RestoreSettings finds settings.  Off when not stored.
bool RestoreReadBack(const RememberedLookup& lookup);
std::pair<std::string_view, std::string> StoreReadBack(bool on);
// So is the wait for a failed port (Settings::portWait): "0" when not stored or not a number
// of seconds that PortWait takes.
std::string RestorePortWait(const RememberedLookup& lookup);
std::pair<std::string_view, std::string> StorePortWait(const std::string& seconds);

}  // namespace kovrin
