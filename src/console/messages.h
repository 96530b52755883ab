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
inline constexpr std::string_view kPort = CP1250("Port: ");

inline constexpr std::string_view kUnknownCommand = CP1250("Neznámý příkaz: ");
inline constexpr std::string_view kNothingToSave = CP1250("Není co uložit!");
inline constexpr std::string_view kSignature = CP1250("*Sign.");
inline constexpr std::string_view kTooBigForALog =
    CP1250("%s: too large for a run log (over 4 GiB)");

// Keys and detached signatures (minisign.h, keys.h).
inline constexpr std::string_view kNotAPublicKey = CP1250("%s: not a minisign public key");
inline constexpr std::string_view kNotASecretKey = CP1250("%s: not a minisign secret key");
inline constexpr std::string_view kKeyNeedsPassword =
    CP1250("%s: the secret key is encrypted and no password was given");
inline constexpr std::string_view kWrongPassword = CP1250("%s: wrong password for the secret key");
inline constexpr std::string_view kScryptFailed =
    CP1250("Cannot encrypt the secret key (scrypt: not enough memory?)");
inline constexpr std::string_view kScryptFailedFor =
    CP1250("%s: cannot decrypt the secret key (scrypt: not enough memory?)");
inline constexpr std::string_view kSigningFailed = CP1250("Cannot sign the run log (Ed25519)");
inline constexpr std::string_view kFileExists = CP1250("the file exists already");
inline constexpr std::string_view kKeyFileTooLarge = CP1250("%s: too large for a key or signature");

// Header lines that name the program, the addresses, who ran it, where and in which zone.
inline constexpr std::string_view kVersionLine = CP1250("Verze: Kovrin ");
inline constexpr std::string_view kAddressesLine = CP1250("Adresy: stanice ");
inline constexpr std::string_view kAddressesSource = CP1250(", zdroj ");
inline constexpr std::string_view kOperatorLine = CP1250("Operátor: ");
inline constexpr std::string_view kHostLine = CP1250("Počítač: ");
inline constexpr std::string_view kUtcOffsetLine = CP1250("Časový posun: UTC");

// An address box holding an integer outside one byte; the box's text follows.
inline constexpr std::string_view kStationOutOfRange = CP1250("Adresa stanice mimo rozsah 0–255: ");
inline constexpr std::string_view kSourceOutOfRange = CP1250("Zdrojová adresa mimo rozsah 0–255: ");

}  // namespace kovrin::msg
