#!/usr/bin/env bash
# Writes the seed files of the raster reader's fuzz targets (committed beside this script):
# small TIFFs of every kind the reader reads or refuses, made by ImageMagick and tiffcp;
# the data of fax strips framed for the CCITT target; Scitex CT and linework files.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p seeds/tiff_reader_fuzz seeds/ccitt_fax_fuzz seeds/scitex_fuzz
rm -f seeds/tiff_reader_fuzz/* seeds/ccitt_fax_fuzz/* seeds/scitex_fuzz/*
convert -size 13x7 gradient:black-white "$work/grey.pgm"
convert -size 13x7 plasma:fractal -seed 7 "$work/colour.ppm"
convert -size 37x11 xc:white -fill black -draw "rectangle 3,2 20,6" -draw "line 0,10 36,0" "$work/page.pgm"
im() { convert "$work/$1" "${@:3}" "tiff:seeds/tiff_reader_fuzz/$2.tif"; }
im grey.pgm grey1 -depth 1 -compress None
im grey.pgm grey4mm -depth 4 -endian MSB -compress None
im grey.pgm grey8rows1 -depth 8 -define tiff:rows-per-strip=1 -compress None
im grey.pgm grey12 -depth 12 -compress None
im grey.pgm grey16mm -depth 16 -endian MSB -compress RLE
im grey.pgm miw8 -depth 8 -define quantum:polarity=min-is-white -compress None
im colour.ppm rgb8rows5 -depth 8 -define tiff:rows-per-strip=5 -compress RLE
im colour.ppm rgb16 -depth 16 -compress None
im colour.ppm palette8 -depth 8 -colors 50 -type Palette -compress None
im colour.ppm palette4mm -colors 16 -type Palette -depth 4 -endian MSB -compress RLE
im colour.ppm cmyk8 -depth 8 -colorspace CMYK -compress None
im colour.ppm cmyk16mm -depth 16 -colorspace CMYK -endian MSB -compress None
im colour.ppm rgba8 -depth 8 -alpha set -compress RLE
im colour.ppm planar8 -depth 8 -interlace plane -define tiff:rows-per-strip=3 -compress None
im colour.ppm tiled -depth 8 -define tiff:tile-geometry=16x16 -compress None
im colour.ppm lzw -depth 8 -compress LZW
im page.pgm g3 -monochrome -compress Fax
im page.pgm g4 -monochrome -compress Group4
convert "$work/page.pgm" -monochrome -depth 1 -compress None "$work/bilevel.tif"
convert "$work/colour.ppm" -depth 8 -compress None "$work/rgb.tif"
tiffcp -c g3:2d:fill -r 4 "$work/bilevel.tif" seeds/tiff_reader_fuzz/g3twodfill.tif
tiffcp -c g3:1d -B "$work/bilevel.tif" seeds/tiff_reader_fuzz/g3mm.tif
tiffcp -c g4 -f lsb2msb -r 5 "$work/bilevel.tif" seeds/tiff_reader_fuzz/g4fillorder.tif
tiffcp -p separate -c packbits -B -r 2 "$work/rgb.tif" seeds/tiff_reader_fuzz/planarpackbitsmm.tif
tiffcp -c none -t -w 16 -l 16 "$work/rgb.tif" seeds/tiff_reader_fuzz/tiledcp.tif
tiffcp -c zip "$work/rgb.tif" seeds/tiff_reader_fuzz/deflate.tif
# The CCITT target's frame: options, width (two bytes), rows per strip, then the strip data.
python3 - "$work" <<'PY'
import struct, subprocess, sys
work = sys.argv[1]
def strip_data(path):
    b = open(path, 'rb').read()
    e = '<' if b[:2] == b'II' else '>'
    ifd = struct.unpack(e + 'I', b[4:8])[0]
    n = struct.unpack(e + 'H', b[ifd:ifd + 2])[0]
    tags = {}
    for i in range(n):
        tag, typ, cnt, val = struct.unpack(e + 'HHII', b[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
        if typ == 3 and cnt == 1:
            val = struct.unpack(e + 'H', b[ifd + 10 + 12 * i: ifd + 12 + 12 * i])[0]
        tags[tag] = (cnt, val)
    assert tags[273][0] == 1, path
    return tags[256][1], b[tags[273][1]: tags[273][1] + tags[279][1]]
for name, options, args in [('g3-1d', 1, ['-c', 'g3:1d']), ('g3-2d-fill', 1 | 4 | 8, ['-c', 'g3:2d:fill']),
                            ('g4', 2, ['-c', 'g4']), ('g4-fillorder', 2 | 16, ['-c', 'g4', '-f', 'lsb2msb'])]:
    out = f'{work}/{name}.tif'
    subprocess.run(['tiffcp', *args, f'{work}/bilevel.tif', out], check=True)
    width, data = strip_data(out)
    half = data[: len(data)]
    frame = bytes([options, width & 0xFF, width >> 8, 11]) + data + data
    open(f'seeds/ccitt_fax_fuzz/{name}', 'wb').write(frame)
# Scitex files: byte 0 chooses the kind (0 continuous tone, 1 linework), then the file.
def scitex(separations, mask, width, height, units=1, colours=0):
    f = bytearray(b' ' * 2048)
    f[80:82] = b'CT'
    p = bytearray(256)
    p[0], p[1], p[2], p[3] = units, separations, mask >> 8, mask & 0xFF
    p[4:18] = b'+.10000000E+01'
    p[18:32] = b'+.25400000E+02' if units == 0 else b'+.20000000E+01'
    p[32:44] = b'%12d' % height
    p[44:56] = b'%12d' % width
    p[56] = colours
    f[1024:1280] = p
    return f
for name, seps, mask, w, h in [('grey', 1, 8, 5, 3), ('rgb', 3, 7, 4, 2), ('cmyk-odd', 4, 15, 3, 2)]:
    f = scitex(seps, mask, w, h, units=0 if name == 'grey' else 1)
    even = (w + 1) & ~1
    for y in range(h):
        for s in range(seps):
            f += bytes((x * 40 + y * 9 + s * 70) & 0xFF for x in range(even))
    open(f'seeds/scitex_fuzz/ct-{name}', 'wb').write(b'\x00' + f)
f = scitex(4, 15, 6, 2, colours=2)
for c in (1, 2):
    f += bytes([c, 0, c, 0x10, 0x20, 0x30 * c]) + bytes(12)
f += bytes([0, 0, 4, 1, 2, 2, 0, 0]) + bytes([0, 0, 6, 2, 0, 0])
open('seeds/scitex_fuzz/linework', 'wb').write(b'\x01' + f)
PY
ls -la seeds/*
