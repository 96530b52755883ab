#!/usr/bin/env python3
"""Writes the demo's sample image (sample.s24) and script (sample.cmd).

The image has several 128-byte windows, gaps, runs that start and end off window
boundaries, data at addresses below 0x80, a sparse window, a jump back to a lower address,
the last bytes of the address space, bytes that look like telegram delimiters, an S0
header and an S8 end record.  The script writes bytes that the image also holds, with the
same values, so the station's memory still equals the image afterwards.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def data(seed, n):
    out, x = [], seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return out


def record(kind, address_bytes, payload):
    body = list(address_bytes) + list(payload)
    count = len(body) + 1
    checksum = (~(count + sum(body))) & 0xFF
    return "S%d%02X%s%02X" % (kind, count, "".join("%02X" % b for b in body), checksum)


def s2(address, payload):
    return record(2, [(address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF], payload)


# (start address, bytes): in file order.
delimiters = [0x10, 0x68, 0xE5, 0x16, 0x0A, 0x0D, 0x00, 0xFF]
runs = [
    (0x000005, data(1, 75)),                     # below 0x80, unaligned
    (0x000100, data(2, 512)),                    # four whole windows
    (0x7FFF80, data(3, 208)),                    # crosses 0x800000
    (0x001033, delimiters + data(4, 102)),       # unaligned, crosses a window
    (0x002003, data(5, 4)), (0x002010, data(6, 4)),  # one sparse window
    (0x002041, data(7, 4)), (0x00207C, data(8, 4)),
    (0xFFFFE0, data(9, 32)),                     # the last bytes of the address space
]

lines = [record(0, [0, 0], b"kovrin demo image")]
for start, payload in runs:
    for i in range(0, len(payload), 32):
        lines.append(s2(start + i, payload[i:i + 32]))
lines.append(record(8, [0x00, 0x01, 0x00], []))
with open(os.path.join(HERE, "sample.s24"), "w", newline="") as f:
    f.write("".join(line + "\r\n" for line in lines))

check = runs[1][1][16:24]
hexed = "".join("%02X" % b for b in check)
script = [
    "; Kovrin demo script: identify the station, then write eight bytes and read them back.",
    "; The bytes are the image's own at 0x000110, so the memory still equals the image.",
    "I000000",
    "!KOVRIN",
    "",
    "W000110<" + hexed,
    "!*000110",
    "R000110,8",
    "!" + hexed,
]
with open(os.path.join(HERE, "sample.cmd"), "w", newline="") as f:
    f.write("".join(line + "\r\n" for line in script))
