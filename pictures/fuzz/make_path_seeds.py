#!/usr/bin/env python3
"""Writes the seeds of embedded_paths_fuzz: image-resource blocks with saved paths."""
import os
import struct
import sys

def record(rid, name, data):
    out = b"8BIM" + struct.pack(">H", rid) + bytes([len(name)]) + name
    if len(out) & 1:
        out += b"\0"
    out += struct.pack(">I", len(data)) + data
    if len(data) & 1:
        out += b"\0"
    return out

def knot(selector, points):
    return struct.pack(">H", selector) + b"".join(struct.pack(">ii", v, h) for v, h in points)

def subpath(closed, corners):
    recs = struct.pack(">HH", 0 if closed else 3, len(corners)) + b"\0" * 22
    for v, h in corners:
        recs += knot(1 if closed else 4, [(v, h)] * 3)
    return recs

one = 1 << 24
square = subpath(True, [(0, 0), (0, one), (one, one), (one, 0)])
seeds = {
    "one_path": b"\x40\x40" + record(2000, b"Path 1", square),
    "clipping": b"\x20\x30" + record(2000, b"Outline", square) + record(2999, b"", b"\x07Outline"),
    "open": b"\x10\x10" + record(2001, b"ab", subpath(False, [(0, 0), (one // 2, one)])),
    "garbage": b"\x10\x10" + record(2000, b"x", square) + b"junk" + record(2002, b"y", square),
}
target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds", "embedded_paths_fuzz")
os.makedirs(target, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(target, name), "wb") as f:
        f.write(data)
