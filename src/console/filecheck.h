// kovrin-batch --check: what each queued file would send, found by reading it with the
// worker's rules and the protocol's parser (protocol/srecord.h), without a port.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// How a file is run, as the worker tells it (engine/filekind.h), its content looked at
// where the name does not say.
enum class CheckedKind {
    Image,     // *.s24: every S-record line is a record
    IntelHex,  // *.hex, *.ihx, or a file whose first line is an Intel HEX record
    Binary,    // NAME.bin@ADDR: the file's bytes from ADDR
    Script,    // anything else: lines are requests; an S2 line of 12 characters or more is a record
};
CheckedKind KindOfFile(std::string_view fileName);
std::string_view KindText(CheckedKind kind);  // "S-record image", "command script", ...

struct AddressRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;  // inclusive
};

struct FileReport {
    std::string name;  // as queued, the system's name (platform/filename.h)
    CheckedKind kind = CheckedKind::Script;
    bool loads = true;
    // What the lines before the first bad one hold: the data bytes of the records (a
    // byte written twice counts twice, as the worker counts it), the address ranges they
    // fill (merged, in address order), the blocks the memory window sends (a block for
    // each 128-byte window the data enters afresh), the text requests (included files'
    // too), and the telegram bytes of every exchange.
    std::uint64_t dataBytes = 0;
    std::vector<AddressRange> ranges;
    std::uint64_t blocks = 0;
    std::uint64_t requests = 0;
    std::uint64_t wireBytes = 0;  // requests and blocks out, replies in
    std::uint64_t answered = 0;   // exchanges that wait for a reply
    std::string badLine;          // FailureForPeople's text of the first bad line
    std::string sha256;           // FileSha256Hex; empty: none
};

// Reads the file (and the files it includes) as the worker would run it, up to its first
// bad line: a bad record, a file that cannot be read, a NUL byte or over-long line, an
// include nested too deep.
FileReport CheckFile(const std::string& fileName);

// The download's time on a clean line at speed bit/s, with parity (an 11-bit character)
// or without (10 bits): see filecheck.cpp for the model.
double DownloadSeconds(const FileReport& report, std::int32_t speed, bool parity);

// The report as lines for standard output (code page 1250), e.g.
//   img.s24: S-record image, loads
//     data      262144 bytes
//     ranges    0x000000-0x03FFFF
//     blocks    2048
//     requests  2
//     sha256    9f86d0...
//     download  1:47 at 38400 Bd, parity none, on a clean line
// a file that does not load ends with "  bad line  " and the line's failure.
std::string FormatFileReport(const FileReport& report, std::int32_t speed, int parityItem);

}  // namespace kovrin
