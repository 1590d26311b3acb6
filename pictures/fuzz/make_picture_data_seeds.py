#!/usr/bin/env python3
"""Writes the seeds of picture_data_fuzz: byte 0 even and a packed bitmap, or odd and a
metafile (standard header first). Usage: make_picture_data_seeds.py <seed folder>."""
import os
import struct
import sys


def info(width, height, bits, compression=0, used=0, size=0):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, size, 2835, 2835, used, 0)


def rows(width, height, bits, fill):
    row = ((bits * width + 7) // 8 + 3) & ~3
    return bytes((fill + i) & 0xFF for i in range(row * height))


def metafile(records):
    body = b''.join(records) + struct.pack('<IH', 3, 0)
    return struct.pack('<HHHIHIH', 1, 9, 0x300, 9 + len(body) // 2, 0, 64, 0) + body


def record(function, payload):
    if len(payload) & 1:
        payload += b'\0'
    return struct.pack('<IH', 3 + len(payload) // 2, function) + payload


def main(folder):
    os.makedirs(folder, exist_ok=True)
    grey = b''.join(bytes((i, i, i, 0)) for i in range(256))
    rle = bytes([3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 4, 0, 1])
    seeds = {
        'bilevel': b'\0' + info(9, 3, 1) + bytes((0, 0, 0, 0, 255, 255, 255, 0)) + rows(9, 3, 1, 5),
        'grey8': b'\0' + info(5, 2, 8) + grey + rows(5, 2, 8, 40),
        'rle8': b'\0' + info(6, 2, 8, 1, 0, len(rle)) + grey + rle,
        'rle4': b'\0' + info(6, 2, 4, 2, 16, len(rle)) + grey[:64] + rle,
        'rgb565': b'\0' + info(3, 2, 16, 3) + struct.pack('<III', 0xF800, 0x7E0, 0x1F) + rows(3, 2, 16, 1),
        'rgb24': b'\0' + info(3, 2, 24) + rows(3, 2, 24, 9),
        'core4': b'\0' + struct.pack('<IHHHH', 12, 3, 2, 1, 4) + bytes(range(48)) + rows(3, 2, 4, 3),
        'metafile-bitmap': b'\1' + metafile([
            record(0x20C, struct.pack('<hh', 2, 3)),
            record(0x940, struct.pack('<Ihhhhhh', 0xCC0020, 0, 0, 2, 3, 0, 0) + info(3, 2, 24) + rows(3, 2, 24, 7)),
        ]),
        'metafile-drawing': b'\1' + metafile([
            record(0x2FB, struct.pack('<hhhhhBBBBBBBB', 12, 0, 0, 0, 400, 0, 0, 0, 255, 0, 0, 0, 0) + b'Helv\0'),
            record(0x418, struct.pack('<hhhh', 10, 30, 0, 0)),
        ]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
