#!/usr/bin/env python3
"""Writes the seeds of pasted_picture_record_fuzz: private records of copied picture boxes,
one of the present layout with the file's information, extra data, the picture's data and
channel names, one without a file, and one of the older 88-byte layout."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "seeds", "pasted_picture_record_fuzz")
os.makedirs(out, exist_ok=True)


def legacy(path):
    info = b"TIFF" + struct.pack("<HI", 0x8080, 0xC0DEF00D) + struct.pack("<iiii", 0, 0, 0x480000, 0x900000)
    info += struct.pack("<hI", 0, 7) + b"\x01\x02\x03\x04" + b"\0\0"
    return info + path + b"\0"


def names(items):
    packed = struct.pack("<i", len(items) - 1)
    for n in items:
        packed += struct.pack("<I", len(n) + 1) + n + b"\0"
    return packed


def present(parts, resolution, kind, reference):
    header = bytearray(136)
    struct.pack_into("<i", header, 0, -7)
    header[4:8] = b"VKW3"
    header[49] = kind
    for offset, part in zip((64, 68, 72, 76, 80, 104, 124), parts):
        struct.pack_into("<i", header, offset, len(part))
    struct.pack_into("<hB", header, 100, resolution, 5)
    struct.pack_into("<h", header, 108, reference)
    return bytes(header) + b"".join(parts)


with open(os.path.join(out, "with-file"), "wb") as f:
    f.write(present([legacy(b"/pictures/Spring garden.tif"), b"", b"\x01\x02\x03", b"", b"", b"pixels",
                     names([b"None", b"Alpha 1", b"Spot"])], 300, 9, 1))
with open(os.path.join(out, "no-file"), "wb") as f:
    f.write(present([b"", b"", b"", b"", b"", b"pixels", b""], 0, 0, -1))
old = bytearray(88)
struct.pack_into("<i", old, 0, 2)
old[4:8] = b"VKW3"
first = legacy(b"/old.tif")
struct.pack_into("<i", old, 64, len(first))
with open(os.path.join(out, "older-layout"), "wb") as f:
    f.write(bytes(old) + first)
