/*
 * Generates a repeatable pseudo-random image, gathers its S2 text in chunks of about 1 MiB and
 * writes each to disk. The shape is checked before the file is opened, so a rejected one leaves an
 * existing file untouched. Failures are thrown, and the handle closes itself on the way out.
 */
#include "image.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>

#include "protocol/srecord.h"

namespace kovrin::bench {

namespace {

// The S8 record giving address: S8 lays out its fields as an S2 record without data does,
// and the type digit is not part of the checksum.
std::string EndRecord(std::uint32_t address) {
    std::string record = FormatS2Record(address, {});
    record[1] = '8';
    return record;
}

}  // namespace

std::size_t WriteS2Image(const std::string& fileName, const ImageShape& shape) {
    // The S2 count byte covers three address bytes, the data and the checksum: 251 + 4 = 255, its
    // maximum.
    if (shape.recordBytes < 1 || shape.recordBytes > 251)
        throw std::runtime_error("record size out of range");
    // The end is exclusive: base 0x010000 with 0xFF0000 bytes just fits.
    if (shape.base + shape.bytes > 0x1000000u)
        throw std::runtime_error("image does not fit below 0x1000000");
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
        chunk += FormatS2Record(shape.base + static_cast<std::uint32_t>(done),
                                std::span<const std::uint8_t>(data, static_cast<std::size_t>(n)));
        chunk += "\r\n";
        done += static_cast<std::size_t>(n);
        if (chunk.size() > (1 << 20) - 1024 || done == shape.bytes) {
            if (done == shape.bytes && shape.endRecord) chunk += EndRecord(shape.base) + "\r\n";
            if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
                throw std::runtime_error("cannot write " + fileName);
            chunk.clear();
        }
    }
    // Buffered output can still fail here, and the deleter discards the result of fclose.
    if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + fileName);
    return done;
}

}  // namespace kovrin::bench
