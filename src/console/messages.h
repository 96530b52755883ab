// Texts of the console, as code-page-1250 bytes.
#pragma once

#include <string_view>

#include "platform/cp1250.h"

namespace kovrin::msg {

inline constexpr std::string_view kStarted = CP1250("*** Spuštěno: ");
inline constexpr std::string_view kStartedEnd = CP1250(" ***");
inline constexpr std::string_view kCpu = CP1250("CPU: ");
inline constexpr std::string_view kOs = CP1250(" OS: ");
inline constexpr std::string_view kBuilt = CP1250(" built ");
inline constexpr std::string_view kCom = CP1250("COM: ");

inline constexpr std::string_view kUnknownCommand = CP1250("Neznámý příkaz: ");
inline constexpr std::string_view kNothingToSave = CP1250("Není co uložit!");
inline constexpr std::string_view kSignature = CP1250("*Sign.");
// On the progress bar after the per cent: the time left of a file job.
inline constexpr std::string_view kTimeLeft = CP1250(" – zbývá ");
// --verify of something that cannot be a saved run log.
inline constexpr std::string_view kNotARegularFile = CP1250("%s: not a regular file");
inline constexpr std::string_view kTooBigForALog =
    CP1250("%s: too large for a run log (over 256 MiB)");

// An address box holding an integer outside one byte; the box's text follows.
inline constexpr std::string_view kStationOutOfRange = CP1250("Adresa stanice mimo rozsah 0–255: ");
inline constexpr std::string_view kSourceOutOfRange = CP1250("Zdrojová adresa mimo rozsah 0–255: ");

}  // namespace kovrin::msg
