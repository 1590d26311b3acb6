#!/usr/bin/env python3
"""Writes the seeds of dash_record_fuzz: records as the program and its editor make them
(a dash pattern in points, a relative one, a stripe, a dotted one with round caps), each
with a width, a scale, a path length and a short path."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "seeds", "dash_record_fuzz")
ONE = 0x10000


def record(kind, elements, relative=0, pattern=None, cap=0, stretch=0, name=b"Seed"):
    if pattern is None:
        pattern = sum(elements)
    body = struct.pack("<42i", *(elements + [0] * (42 - len(elements))))
    body += struct.pack("<BBhBB", kind, 0, len(elements), relative, stretch)
    body += name.ljust(64, b"\0") + struct.pack("<I", 0)
    body += struct.pack("<ihh", pattern, 0, cap) + b"\0\0"
    assert len(body) == 252
    return body


def tail(width, scale, length, points):
    out = struct.pack("<iii", width, scale, length)
    for v, h in points:
        out += struct.pack("<ii", v * ONE, h * ONE)
    return out


SEEDS = {
    "points": record(0, [12 * ONE, 6 * ONE]) + tail(ONE, 2 * ONE, 100 * ONE, [(0, 0), (0, 80), (80, 80)]),
    "relative": record(0, [ONE // 2, ONE // 4, ONE // 4], relative=1, pattern=4 * ONE)
    + tail(3 * ONE, ONE, 50 * ONE, [(0, 0), (40, 0)]),
    "stripe": record(1, [ONE // 3, ONE // 3, ONE - 2 * (ONE // 3)]) + tail(6 * ONE, ONE, 30 * ONE, [(0, 0), (0, 30)]),
    "dots": record(0, [6, 9 * ONE], cap=1) + tail(ONE // 2, 4 * ONE, 200 * ONE, [(0, 0), (10, 10), (0, 20)]),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
