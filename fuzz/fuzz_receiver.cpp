// The receiver's telegram hunt, fed arbitrary bytes through the in-memory line.
//
// One port object is opened once on an in-memory line, with several channels open.  Each
// input goes onto the line in one piece, followed by 260 filler bytes (0x00, which starts
// nothing and is never an end delimiter) and a sentinel telegram for channel 7.  The
// filler ends whatever telegram the input left open, so the sentinel is always found, and
// once it has been routed every earlier telegram has been too: no input waits for a
// time-out.  What each channel received, and the receiver's count of start bytes, must equal
// what the reference hunt below gives for the same bytes.
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_model.h"
#include "testing/loopline.h"

namespace {

using namespace kovrin;
using namespace kovrin::fuzz;

struct ChannelSetup {
    int channel, source, station;
};
// DA 100 from SA 3 (or 127) to channel 1, from anyone else to channel 2 (station 126);
// channel 3 takes DA 5 from anyone (station 127); channel 6 DA 200 from SA 9 only; channel 7
// DA 250 from SA 251, and the sentinel.  Channels 0, 4 and 5 stay closed.
constexpr ChannelSetup kChannels[] = {
    {1, 100, 3}, {2, 100, 126}, {3, 5, 127}, {6, 200, 9}, {7, 250, 251}};
constexpr int kSentinelChannel = 7;
constexpr std::size_t kFiller = 260;

struct Rig {
    std::shared_ptr<LoopLine> line = LoopLine::Create("fuzz-receiver");
    Tucom port;
    Rig() {
        // The time-out only matters on an idle line: every telegram arrives whole.
        port.otevri(line->Name(), 38400, false, 1000, 0);
        for (const auto& c : kChannels) port.otevrikanal(c.channel, c.source, c.station);
    }
};

Rig& TheRig() {
    static Rig* rig = new Rig;  // never torn down: the line threads run for the whole run
    return *rig;
}

// ---- reference hunt ---------------------------------------------------------------------

struct Hunted {
    std::vector<Bytes> telegrams;  // accepted, in order
    int starts = 0;                // bytes read where a telegram could start
};

// 0x10: five more bytes; FCS over DA SA FC, then 0x16.  0x68: three more bytes with LE = LEr,
// 0x68 and LE in 3..249, then LE + 2 more; FCS over DA .. last data byte, then 0x16.  0xE5
// alone.  A failed telegram drops every byte read for it; the hunt goes on after them.
Hunted Hunt(const Bytes& s) {
    Hunted h;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i++;
        ++h.starts;
        const std::uint8_t first = s[at];
        std::size_t length = 0;
        if (first == 0xE5) {
            h.telegrams.push_back({0xE5});
            continue;
        }
        if (first == 0x10) {
            length = 6;
        } else if (first == 0x68) {
            if (s.size() - at < 4) return h;  // cannot happen: the sentinel follows
            i = at + 4;
            const unsigned le = s[at + 1];
            if (le != s[at + 2] || s[at + 3] != 0x68 || le < 3 || le > 249) continue;
            length = le + 6;
        } else {
            continue;
        }
        if (s.size() - at < length) return h;
        i = at + length;
        unsigned sum = 0;
        for (std::size_t k = (first == 0x10 ? 1 : 4); k < length - 2; ++k) sum += s[at + k];
        if ((sum & 0xFF) != s[at + length - 2] || s[at + length - 1] != 0x16) continue;
        h.telegrams.emplace_back(s.begin() + static_cast<long>(at),
                                 s.begin() + static_cast<long>(at + length));
    }
    return h;
}

// The first open channel (0 to 7) whose addresses match, or -1.
int RouteOf(const Bytes& t) {
    int da = 127, sa = 127;
    if (t[0] == 0x10) da = t[1], sa = t[2];
    if (t[0] == 0x68) da = t[4], sa = t[5];
    for (int ch = 0; ch < 8; ++ch) {
        for (const auto& c : kChannels) {
            if (c.channel != ch) continue;
            const bool toUs = c.source == da || da == 127;
            const bool from = c.station == sa || c.station == 126 || c.station == 127 || sa == 127;
            if (toUs && from) return ch;
        }
    }
    return -1;
}

Bytes Sentinel(std::uint32_t serial) {
    Bytes t = {0x68, 7, 7, 0x68, 250, 251, 0x5A};
    for (int k = 0; k < 4; ++k) t.push_back(static_cast<std::uint8_t>(serial >> (8 * k)));
    unsigned sum = 0;
    for (std::size_t k = 4; k < t.size(); ++k) sum += t[k];
    t.push_back(static_cast<std::uint8_t>(sum));
    t.push_back(0x16);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::uint32_t serial = 0;
    Rig& rig = TheRig();
    const Bytes sentinel = Sentinel(++serial);

    Bytes stream(data, data + size);
    stream.insert(stream.end(), kFiller, 0x00);
    stream.insert(stream.end(), sentinel.begin(), sentinel.end());
    const Hunted want = Hunt(stream);
    Expect(!want.telegrams.empty() && want.telegrams.back() == sentinel,
           "the reference hunt ends on the sentinel");

    rig.line->Send(std::span<const std::uint8_t>(stream));

    // Channel 7 until the sentinel: everything before it has been routed by then.
    std::vector<Bytes> got[8];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        FrameBytes bytes;
        const int n = rig.port.channel(kSentinelChannel).rxQueue.vyber(bytes, deadline);
        Expect(n > 0, "the sentinel arrives");
        Bytes t(bytes.get(), bytes.get() + n);
        if (t == sentinel) break;
        got[kSentinelChannel].push_back(std::move(t));
    }
    for (int ch = 0; ch < 8; ++ch) {
        if (ch == kSentinelChannel) continue;
        FrameBytes bytes;
        while (int n = rig.port.channel(ch).rxQueue.vyber(bytes))
            got[ch].emplace_back(bytes.get(), bytes.get() + n);
    }

    std::vector<Bytes> expected[8];
    for (std::size_t k = 0; k + 1 < want.telegrams.size(); ++k) {
        const int ch = RouteOf(want.telegrams[k]);
        if (ch >= 0) expected[ch].push_back(want.telegrams[k]);
    }
    for (int ch = 0; ch < 8; ++ch)
        Expect(got[ch] == expected[ch], "telegrams routed to a channel",
               "channel " + std::to_string(ch) + ": " + std::to_string(got[ch].size()) +
                   " received, " + std::to_string(expected[ch].size()) + " expected");
    const int starts = rig.port.TakeRxStarts();
    Expect(starts == want.starts, "start bytes counted",
           std::to_string(starts) + " counted, " + std::to_string(want.starts) + " expected");
    Expect(rig.port.TakeLastError() == nullptr, "no line error on a clean line");
    return 0;
}
