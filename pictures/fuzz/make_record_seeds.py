#!/usr/bin/env python3
"""Writes the seeds of stored_pictures_fuzz: stored forms of picture file records and
entries, and single packed records, in both byte orders (byte 0 of each seed: bit 0 'MM',
bit 1 a single record)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "seeds", "stored_pictures_fuzz")
os.makedirs(out, exist_ok=True)


def record(e, rid, names, path):
    body = b"TIFF" + bytes([1, 0, 1, 0, 1, 1])
    body += struct.pack(e + "iiii", 0, 0, 0x480000, 0x7FFFFFFF) + b"\x01\x02\x03\x04"
    body += struct.pack(e + "IIhihHB", 0xC0DEF00D, 7, -2, rid, 1, 72, 9)
    packed = struct.pack(e + "i", len(names) - 1)
    for n in names:
        text = (bytes([len(n)]) + n) if e == ">" else (n + b"\0")
        packed += struct.pack(e + "I", len(n) + 1) + text
    body += struct.pack(e + "I", len(packed)) + packed
    stored = (bytes([len(path)]) + path) if e == ">" else path
    return body + stored + b"\0" * (260 - len(stored))


for flag, e in ((0, "<"), (1, ">")):
    recs = [record(e, 0, [], b""), record(e, 1, [b"None"], b"/a.tif"), record(e, 5, [b"None", b"Alpha 1"], b"/b/c.tif")]
    form = struct.pack(e + "I", len(recs))
    for i, r in enumerate(recs):
        form += struct.pack(e + "II", 1 + i, len(r)) + r
    form += struct.pack(e + "I", 2)
    form += struct.pack(e + "II", 0, 1) + bytes([4]) + struct.pack(e + "i", 12)
    form += struct.pack(e + "II", 3, 2) + bytes([9]) + struct.pack(e + "i", -77)
    name = "mm" if flag else "ii"
    with open(os.path.join(out, "stored-" + name), "wb") as f:
        f.write(bytes([flag]) + form)
    with open(os.path.join(out, "record-" + name), "wb") as f:
        f.write(bytes([flag | 2]) + recs[2])
