// kovrin_bench_floor: the machine's floor for the loader's turnaround.  A loader reduced to
// nothing: it sends ready-made block requests (full windows, as an image's are) one after
// the other, each the moment the reply to the one before is complete, from one thread that
// sleeps in poll() between them.  Run against kovrin-station --stats, its turnaround is what
// the pseudo-terminal's hand-over and the wake-ups cost on this machine; a real loader's
// excess over it is the loader's own.
//
//   kovrin_bench_floor DEVICE COUNT BAUD
//
// BAUD is set on the device as a loader sets it: the simulated station takes only what is
// sent at its own speed.
//
// Prints "<requests> <elapsed ns>"; exit status 1 when a reply does not come within a
// second, 2 on a usage or device error.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/termios_device.h"
#include "protocol/block.h"
#include "protocol/telegram.h"

namespace {

constexpr std::uint8_t kStation = 127;
constexpr std::uint8_t kSource = 100;
constexpr int kReplyWaitMs = 1000;

// COUNT telegrams, each a full window of random bytes as an s-block behind 47 F5.
std::vector<std::vector<std::uint8_t>> Requests(int count) {
    std::vector<std::vector<std::uint8_t>> requests;
    std::uint32_t x = 12345;
    for (int i = 0; i < count; ++i) {
        std::uint8_t data[kovrin::kWindowSize];
        std::uint8_t map[16];
        std::memset(map, 0xFF, sizeof map);
        for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
        std::uint8_t payload[2 + kovrin::kMaxBlock] = {0x47, 0xF5};
        const auto block = kovrin::EncodeBlock(0x200000u + static_cast<std::uint32_t>(i) * 128u,
                                               data, map, payload + 2);
        std::vector<std::uint8_t> telegram(256);
        telegram.resize(kovrin::BuildTelegram(
            kStation, kSource, std::span<const std::uint8_t>(payload, 2 + block.size),
            telegram.data()));
        requests.push_back(std::move(telegram));
    }
    return requests;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, kReplyWaitMs);
        }
    }
    return true;
}

// Reads until one whole telegram (SD2, SD1 or SC) is in; false on time-out or error.
bool ReadReply(int fd) {
    std::uint8_t buf[512];
    std::size_t have = 0;
    for (;;) {
        std::size_t need = 0;
        if (have > 0) {
            if (buf[0] == kovrin::kSC) return true;
            if (buf[0] == kovrin::kSD1) need = 6;
            if (buf[0] == kovrin::kSD2 && have >= 4) {
                const auto whole = kovrin::TelegramLength(std::span<const std::uint8_t>(buf, 4));
                if (!whole) return false;
                need = *whole;
            }
            if (buf[0] != kovrin::kSD1 && buf[0] != kovrin::kSD2) return false;
            if (need > 0 && have >= need) return true;
        }
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, kReplyWaitMs);
        if (r == 0) return false;
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        const ssize_t n = ::read(fd, buf + have, sizeof buf - have);
        if (n > 0)
            have += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: kovrin_bench_floor DEVICE COUNT BAUD\n", stderr);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const long baud = std::atol(argv[3]);
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    if (count <= 0 || baud <= 0 || fd < 0 || tcgetattr(fd, &t) != 0) {
        std::fprintf(stderr, "kovrin_bench_floor: cannot open %s\n", argv[1]);
        return 2;
    }
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0 ||
        !kovrin::SetLineSpeed(fd, static_cast<std::uint32_t>(baud))) {
        std::fprintf(stderr, "kovrin_bench_floor: cannot set %s to %ld Bd\n", argv[1], baud);
        return 2;
    }
    const auto requests = Requests(count);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& request : requests) {
        if (!WriteAll(fd, request) || !ReadReply(fd)) {
            std::fprintf(stderr, "kovrin_bench_floor: no reply\n");
            return 1;
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%d %lld\n", count,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    ::close(fd);
    return 0;
}
