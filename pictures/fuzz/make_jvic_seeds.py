#!/usr/bin/env python3
# Writes the JVIC image target's seeds: streams as the image component lays them out (grey,
# RGB with alpha, CMYK with alpha and two spot channels, one cut short).
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "jvic_images_fuzz")
os.makedirs(here, exist_ok=True)


def stream(channels, alpha, model, spots, width, height):
    head = b"JVIC" + struct.pack("<HHHBB4sIIii", 1, channels, len(spots), alpha, 0, model, width, height,
                                 72 << 16, 300 << 16)
    head += b"".join(struct.pack("<H", s) for s in spots)
    per = channels + alpha + len(spots)
    return head + bytes((i * 37) & 255 for i in range(width * height * per))


seeds = {
    "grey": stream(1, 0, b"JGRY", [], 5, 3),
    "rgb-alpha": stream(3, 1, b"JRGB", [], 4, 4),
    "cmyk-spots": stream(4, 1, b"JCMK", [9, 12], 3, 2),
}
seeds["cut"] = seeds["cmyk-spots"][:-3]
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
