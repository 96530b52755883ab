// kovrin_bench_gen: writes a benchmark image as S2 records.
//
//   kovrin_bench_gen FILE BYTES [BASE] [SEED]
//
// BYTES and BASE take decimal or 0x-prefixed hexadecimal (BASE defaults to 0x010000).
// Prints the number of image bytes written.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "image.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fputs("usage: kovrin_bench_gen FILE BYTES [BASE] [SEED]\n", stderr);
        return 2;
    }
    kovrin::bench::ImageShape shape;
    shape.bytes = std::strtoull(argv[2], nullptr, 0);
    if (argc > 3) shape.base = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0));
    if (argc > 4) shape.seed = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0));
    try {
        std::printf("%zu\n", kovrin::bench::WriteS2Image(argv[1], shape));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovrin_bench_gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
