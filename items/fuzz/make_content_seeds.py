#!/usr/bin/env python3
"""Writes the seeds of stored_picture_content_fuzz: stored picture contents (the 108-byte
parameter record, then the picture's data behind its length when bit 0 of the record's
last byte says so) in both byte orders. Byte 0 of each seed: bit 0 'MM', bit 1 the box
takes a clipping path."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "seeds", "stored_picture_content_fuzz")
os.makedirs(out, exist_ok=True)


def record(e, cid, data=b"", kind=0):
    r = struct.pack(e + "iiiiihh", 3, 9, cid, 0x10000, 0x8000, 7, -1) + bytes(12)
    r += struct.pack(e + "iihh", 0, 0x10000, -32768, 0x7FFF) + bytes(12)
    r += struct.pack(e + "iii", 1, 0x7FFFFFFF, -0x80000000)
    r += struct.pack(e + "8i", -0x5A0000, 0x2D0000, -0x10000, 0x12345678, 0x10000, 0x7FFFFFFF, 0x20000, 1)
    r += bytes([0xFF, kind, 2, 1 if data else 0])
    assert len(r) == 108
    if data:
        r += struct.pack(e + "I", len(data)) + data
    return r


seeds = {
    "II-plain": (0, record("<", 0)),
    "MM-largest-id": (1, record(">", 0x7FFFFFFF, kind=5)),
    "II-data": (2, record("<", 4, b"ROSES\0\xff\x80")),
    "MM-data": (3, record(">", 12, bytes(range(256)))),
}
for name, (flags, body) in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([flags]) + body)
