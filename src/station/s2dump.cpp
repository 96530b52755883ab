/*
 * Converts between the station's sparse memory and S2 text. FormatS2 walks the present bytes
 * upwards and cuts them into records; ParseS2 writes each record's data into a fresh memory.
 */
#include "station/s2dump.h"

#include <vector>

#include "platform/exception.h"
#include "platform/text.h"  // SplitLines
#include "protocol/srecord.h"
#include "station/messages.h"

namespace kovrin::station {

std::string FormatS2(const SparseMemory& memory) {
    std::string out;
    std::vector<std::uint8_t> run;
    auto next = memory.NextPresent(0);
    while (next) {
        const std::uint32_t start = *next;
        run.clear();
        std::uint32_t a = start;
        // Forty bytes from 0x100 give a record of 32 at 0x100 and one of 8 at 0x120.
        for (; run.size() < kDumpRecordBytes && a < kAddressSpace; ++a) {
            const auto b = memory.Read(a);
            if (!b) break;
            run.push_back(*b);
        }
        out += FormatS2Record(start, run);
        out += '\n';
        // A run may end at the top of the address space, where there is nothing further to look
        // up.
        next = a < kAddressSpace ? memory.NextPresent(a) : std::nullopt;
    }
    out += kS2Terminator;
    out += '\n';
    return out;
}

SparseMemory ParseS2(std::string_view text) {
    SparseMemory memory;
    const auto lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() < 2 || line[0] != 'S' || line[1] != '2') continue;
        S2Record record;
        try {
            record = ParseS2Record(line);
        } catch (const Exception&) {
            // Replaces the parser's message with the line number, counted from 1 with skipped
            // lines included.
            throw Exception(std::string(msg::kBadS2Record) + std::to_string(i + 1));
        }
        memory.Write(record.address, record.bytes());
    }
    return memory;
}

}  // namespace kovrin::station
