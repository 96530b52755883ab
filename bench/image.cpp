/*
 * Turns seeded pseudo-random bytes into S-record text. WriteS2Image checks the shape, then cuts
 * the image into records at consecutive addresses. AppendRecord formats each into a shared text
 * buffer, which goes to the file about a megabyte at a time.
 */
#include "image.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace kovrin::bench {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Appends one S record of the given type (1..9) with a 3-byte address.
void AppendRecord(std::string& out, char type, std::uint32_t address, const std::uint8_t* data,
                  int n) {
    unsigned sum = 0;
    auto put = [&](std::uint8_t b) {
        sum += b;
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    };
    out += 'S';
    out += type;
    // The count covers three address bytes, the data and the checksum, so 251 data bytes give 255,
    // the most one byte holds.
    put(static_cast<std::uint8_t>(n + 4));
    put(static_cast<std::uint8_t>(address >> 16));
    put(static_cast<std::uint8_t>(address >> 8));
    put(static_cast<std::uint8_t>(address));
    for (int k = 0; k < n; ++k) put(data[k]);
    // Taken before the checksum digits go out, as put would add them to sum. With n = 0 and
    // address 0x010000 the sum is 04 + 01 = 05, so the check is FA.
    const auto check = static_cast<std::uint8_t>(~sum);  // count..data sum to 0xFF with it
    out += kDigits[check >> 4];
    out += kDigits[check & 15];
    out += "\r\n";
}

}  // namespace

std::size_t WriteS2Image(const std::string& fileName, const ImageShape& shape) {
    if (shape.recordBytes < 1 || shape.recordBytes > 251)
        throw std::runtime_error("record size out of range");
    if (shape.base + shape.bytes > 0x1000000u)
        throw std::runtime_error("image does not fit below 0x1000000");
    // Binary mode keeps CR LF as written; the deleter closes the file on the throwing paths too.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) throw std::runtime_error("cannot create " + fileName);

    std::mt19937 random(shape.seed);
    std::string chunk;
    chunk.reserve(1 << 20);
    std::uint8_t data[256];
    std::size_t done = 0;
    while (done < shape.bytes) {
        const int n = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(shape.recordBytes), shape.bytes - done));
        for (int k = 0; k < n; ++k) data[k] = static_cast<std::uint8_t>(random() >> 24);
        AppendRecord(chunk, '2', shape.base + static_cast<std::uint32_t>(done), data, n);
        done += static_cast<std::size_t>(n);
        // The longest record takes 516 characters and the closing one 14, so the 1024 spare keep
        // chunk within its reservation.
        if (chunk.size() > (1 << 20) - 1024 || done == shape.bytes) {
            if (done == shape.bytes && shape.endRecord)
                AppendRecord(chunk, '8', shape.base, data, 0);
            if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
                throw std::runtime_error("cannot write " + fileName);
            chunk.clear();
        }
    }
    // The deleter discards what fclose returns, so buffered data is forced out here, where a
    // failure can still be reported.
    if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + fileName);
    return done;
}

}  // namespace kovrin::bench
