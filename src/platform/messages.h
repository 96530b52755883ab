// Texts of the platform layer, as code-page-1250 bytes.  Those that come from the platform
// stay English; "%s" marks where the argument goes.
#pragma once

#include <string>
#include <string_view>

#include "cp1250.h"
#include "filename.h"

namespace kovrin::msg {

inline constexpr std::string_view kCannotOpenFile = CP1250("Cannot open file %s");
inline constexpr std::string_view kCannotCreateFile = CP1250("Cannot create file %s");
inline constexpr std::string_view kNotValidInteger = CP1250("'%s' is not a valid integer value");
inline constexpr std::string_view kNotSuspended = CP1250("Not suspended!");
// A file written or verified must be a regular one: a named pipe or a device would wait.
inline constexpr std::string_view kNotARegularFile = CP1250("%s: not a regular file");
// A write of a file that failed: the system's reason goes into the detail.
inline constexpr std::string_view kCannotWriteFile = CP1250("Cannot write file %s");

// Files of lines (linefile.h): the worker's own texts.
inline constexpr std::string_view kNulInFile = CP1250("Nulový bajt v souboru");
inline constexpr std::string_view kLineTooLong = CP1250("Řádek delší než 1 MiB");
inline constexpr std::string_view kStreamTooBig = CP1250("Soubor větší než 256 MiB");
inline constexpr std::string_view kFileChanged = CP1250("Soubor se během práce změnil");

// A serial device whose reads end: unplugged, or a pseudo-terminal whose far end has gone.
inline constexpr std::string_view kDeviceHungUp = CP1250("the device hung up");

// Remote serial ports (netdevice.h): the reasons of a failed open, setting or transfer.
inline constexpr std::string_view kConnectionClosed = CP1250("connection closed by the server");
inline constexpr std::string_view kServerStalled = CP1250("the server takes no more data");
inline constexpr std::string_view kServerSilent = CP1250("no answer from the server to %s");
inline constexpr std::string_view kComPortRefused =
    CP1250("the server refuses the com port option (RFC 2217): use socket:// for a raw port");
inline constexpr std::string_view kServerRefusedSetting = CP1250("the server did not take %s");
inline constexpr std::string_view kNotARemotePort =
    CP1250("not a remote port name: rfc2217://HOST:PORT or socket://HOST:PORT");

// The pattern with its first "%s" replaced by the argument.
inline std::string WithArg(std::string_view pattern, std::string_view arg) {
    std::string out(pattern);
    if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, arg);
    return out;
}

// The pattern with its first "%s" replaced by a file name (filename.h), as texts show it.
inline std::string WithName(std::string_view pattern, std::string_view fileName) {
    return WithArg(pattern, FileNameText(fileName));
}

}  // namespace kovrin::msg
