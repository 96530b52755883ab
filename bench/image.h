// Benchmark inputs: S2 images of pseudo-random data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovrin::bench {

struct ImageShape {
    std::uint32_t base = 0x010000;  // address of the first byte
    std::size_t bytes = 4u << 20;   // image bytes, contiguous from base
    std::uint32_t seed = 1;
    int recordBytes = 32;   // data bytes per S2 record (1..251)
    bool endRecord = true;  // close with an S8 record giving base
};

// Writes the image as S2 records ended by CR LF (and the S8 record) and returns the number
// of image bytes.  Throws std::runtime_error when the file cannot be written or the image
// does not fit below 0x1000000.
std::size_t WriteS2Image(const std::string& fileName, const ImageShape& shape);

}  // namespace kovrin::bench
