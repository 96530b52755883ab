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

// Arguments that are surely mistakes (argcheck.h), and kovrin-batch's usage errors.
inline constexpr std::string_view kNoSuchSpeed = CP1250(": no such speed (2400 4800 … 1500000");
inline constexpr std::string_view kNoSuchParity =
    CP1250(": no such parity (m0 none, m1 odd, m2 even");
inline constexpr std::string_view kStationAddress = CP1250(": station address ");
inline constexpr std::string_view kSourceAddress = CP1250(": source address ");
inline constexpr std::string_view kNotANumber = CP1250("is no number (0 to 255");
inline constexpr std::string_view kBeyondByte = CP1250(" is beyond 0 to 255");
inline constexpr std::string_view kNoSuchFile = CP1250(": no such file; did you mean ");
inline constexpr std::string_view kBatchBaud = CP1250("; --baud N takes any)");
inline constexpr std::string_view kBatchRequest =
    CP1250("; --request TEXT sends a text as it stands)");
inline constexpr std::string_view kBatchRequestAlone =
    CP1250(" (--request TEXT sends a text as it stands)");
inline constexpr std::string_view kWindowSent = CP1250("); sent as a command line");
inline constexpr std::string_view kWindowSentAlone = CP1250(" (sent as a command line)");

// Queued files refused before the port is opened (inputcheck.h); each "%s" takes the next
// argument: the entry first.
inline constexpr std::string_view kBinaryNeedsBase =
    "%s: a raw binary needs its load address: %s@0x010000, or --base=ADDR for every .bin";
inline constexpr std::string_view kBadBase =
    "%s: '%s' is no load address (0x000000..0xFFFFFF, e.g. @0x010000)";
inline constexpr std::string_view kBinaryTooLarge =
    "%s: %s bytes from 0x%s reach past 0xFFFFFF, to 0x%s";
inline constexpr std::string_view kNulByte = "%s: NUL byte at offset %s; not a script or an image";
inline constexpr std::string_view kControlByte =
    "%s: control character 0x%s at offset %s; not a script or an image";
inline constexpr std::string_view kNoCp1250 =
    "%s: byte 0x%s at offset %s is no character of code page 1250; not a script or an image";
inline constexpr std::string_view kBadUtf8 =
    "%s: invalid UTF-8 at offset %s (after a UTF-8 byte-order mark); not a script or an image";

// The run-log line that names the port and the station a log of a run over several ports
// or stations belongs to: "Jednotka: port ttyUSB3, stanice 5, zdroj 100".
inline constexpr std::string_view kUnitPort = CP1250("Jednotka: port ");
inline constexpr std::string_view kUnitStation = CP1250(", stanice ");
inline constexpr std::string_view kUnitSource = CP1250(", zdroj ");

}  // namespace kovrin::msg
