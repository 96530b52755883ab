// Intel HEX images, raw images' load addresses and the names that tell files apart.
//
// Input: text whose lines go one by one to IntelHexImage, as a file job hands them.  Every
// line must pass or fail as a reference reading written apart from the decoder says (the
// same failure text for a bad record, the 24-bit rejection for data out of reach, the end
// record's text at the end), and the bytes placed, in order, must be the reference's.  Each
// line is also read as a load address and as a file entry: a parsed address must come back
// from its own hexadecimal spelling, and an entry with "@" must name a binary exactly when
// the part before its last "@" ends in ".bin".
#include <cctype>
#include <string>
#include <vector>

#include "engine/filekind.h"
#include "fuzz_model.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "protocol/intelhex.h"
#include "protocol/messages.h"
#include "protocol/rawimage.h"

namespace {

using namespace kovrin;
using namespace kovrin::fuzz;

struct Placed {
    std::uint32_t address;
    std::uint8_t value;
    bool operator==(const Placed&) const = default;
};

// The reference: a line's bytes, or none when it is no record.
std::optional<Bytes> RecordBytes(std::string_view line) {
    if (line.empty() || line[0] != ':' || (line.size() - 1) % 2 != 0 || line.size() < 11)
        return std::nullopt;
    Bytes b;
    for (std::size_t at = 1; at < line.size(); at += 2) {
        if (!AllHex(line.substr(at, 2))) return std::nullopt;
        b.push_back(static_cast<std::uint8_t>(HexOf(line.substr(at, 2))));
    }
    unsigned sum = 0;
    for (std::uint8_t x : b) sum += x;
    if (b[0] + 5u != b.size() || sum % 256 != 0) return std::nullopt;
    const std::uint8_t type = b[3];
    const int counts[] = {b[0], 0, 2, 4, 2, 4};
    if (type > 5 || counts[type] != b[0]) return std::nullopt;
    return b;
}

struct Reference {
    bool ended = false;
    std::uint64_t base = 0;
    bool segment = false;

    // The failure text, empty for a line taken; the bytes it places.
    std::string Take(const std::string& line, std::vector<Placed>& placed) {
        if (line.empty()) return {};
        const std::string bad = std::string(msg::kBadLine) + QuoteLine(line);
        if (ended) return bad;
        const std::optional<Bytes> b = RecordBytes(line);
        if (!b) return bad;
        const Bytes& r = *b;
        const std::uint32_t offset = static_cast<std::uint32_t>(r[1] << 8 | r[2]);
        switch (r[3]) {
            case 1:
                ended = true;
                return {};
            case 2:
            case 4:
                segment = r[3] == 2;
                base = static_cast<std::uint64_t>(r[4] << 8 | r[5]) << (segment ? 4 : 16);
                return {};
            case 3:
            case 5:
                return {};
            default:
                break;
        }
        std::vector<Placed> these;
        for (std::size_t k = 0; k < r[0]; ++k) {
            const std::uint64_t address =
                segment ? base + ((offset + k) & 0xFFFF) : base + offset + k;
            if (address > 0xFFFFFF) return std::string(msg::kBeyond24Bits);  // prefix only
            these.push_back({static_cast<std::uint32_t>(address), r[4 + k]});
        }
        placed.insert(placed.end(), these.begin(), these.end());
        return {};
    }
};

void CheckAddressAndEntry(const std::string& line) {
    if (const std::optional<std::uint32_t> address = ParseImageAddress(line)) {
        Expect(*address <= 0xFFFFFF, "a load address fits in 24 bits", line);
        Expect(ParseImageAddress("0x" + Hex(*address, 6)) == address,
               "a load address comes back from its spelling", line);
    }
    const FileEntry entry = ReadFileEntry(line);
    const std::size_t at = line.rfind('@');
    std::string before = at == std::string::npos ? std::string() : line.substr(0, at);
    for (char& c : before) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool binaryWithAddress = at != std::string::npos && before.size() >= 4 &&
                                   before.compare(before.size() - 4, 4, ".bin") == 0;
    Expect(entry.hasAddress == binaryWithAddress, "an entry has an address when it should", line);
    if (binaryWithAddress) {
        Expect(entry.kind == FileKind::RawBinary && entry.file == line.substr(0, at),
               "a binary's entry names the file before the address", line);
        Expect(entry.base == ParseImageAddress(line.substr(at + 1)), "and its address", line);
    } else {
        Expect(entry.file == line, "any other entry is the file itself", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> lines =
        SplitLines(std::string_view(reinterpret_cast<const char*>(data), size));
    IntelHexImage image;
    Reference reference;
    std::vector<Placed> got, want;
    for (const std::string& line : lines) {
        CheckAddressAndEntry(line);
        std::string failure;
        try {
            for (const IntelHexImage::Piece& piece : image.Take(line))
                for (std::size_t k = 0; k < piece.bytes.size(); ++k)
                    got.push_back({piece.address + static_cast<std::uint32_t>(k), piece.bytes[k]});
        } catch (const Exception& e) {
            failure = e.Message();
        }
        const std::string expected = reference.Take(line, want);
        const bool beyond = expected == msg::kBeyond24Bits;
        Expect(beyond ? failure.starts_with(expected) : failure == expected,
               "the line passes or fails as it should",
               "line: " + line + "\ngot: " + failure + "\nwant: " + expected);
        Expect(got == want, "the bytes go where the reference puts them", line);
        if (!failure.empty()) return 0;  // the job ends at its first failure
    }
    std::string end;
    try {
        image.Finish();
    } catch (const Exception& e) {
        end = e.Message();
    }
    Expect((end.empty()) == reference.ended, "an image without its end record fails");
    return 0;
}
