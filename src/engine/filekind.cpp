#include "engine/filekind.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"
#include "protocol/rawimage.h"

namespace kovrin {

namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view tail) {
    if (name.size() < tail.size()) return false;
    return std::equal(
        tail.begin(), tail.end(), name.end() - static_cast<std::ptrdiff_t>(tail.size()),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

FileEntry ReadFileEntry(std::string_view entry) {
    FileEntry out;
    if (const std::size_t at = entry.rfind('@');
        at != std::string_view::npos && EndsWithIgnoringCase(entry.substr(0, at), ".bin")) {
        out.file = std::string(entry.substr(0, at));
        out.kind = FileKind::RawBinary;
        out.hasAddress = true;
        out.addressText = std::string(entry.substr(at + 1));
        out.base = ParseImageAddress(out.addressText);
        return out;
    }
    out.file = std::string(entry);
    if (EndsWithIgnoringCase(entry, ".bin"))
        out.kind = FileKind::RawBinary;
    else if (EndsWithIgnoringCase(entry, ".hex") || EndsWithIgnoringCase(entry, ".ihx"))
        out.kind = FileKind::IntelHex;
    else if (EndsWithIgnoringCase(entry, ".s24"))
        out.kind = FileKind::SRecordImage;
    else if (EndsWithIgnoringCase(entry, ".cmd"))
        out.kind = FileKind::Script;
    else
        out.kind = FileKind::ByContent;
    return out;
}

std::string WithLoadAddress(std::string_view file, std::uint32_t base) {
    return std::string(file) + "@0x" + Hex(base, 6);
}

}  // namespace kovrin
