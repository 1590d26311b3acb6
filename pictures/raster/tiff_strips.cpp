// TIFF strips: buffered reading, positioning at strips, and row decoding (uncompressed,
// PackBits, ThunderScan, the program's plane codes, planes joined, palettes expanded).
#include <algorithm>
#include <cstring>
#include <vector>

#include "fileformat/file_backend.h"
#include "modules/hook_bus.h"
#include "pictures/raster/ccitt_fax.h"
#include "pictures/raster/tiff_reader.h"

namespace {

constexpr int16_t kModuleRowHook = 675;
// The most bytes between two strips, padding for instance, that seekTiffStrip bridges to read both
// in one go.
constexpr int32_t kMaxStripGap = 64;
// What the byte readers give once a strip is used up. ThunderScan takes it as one pixel of value
// 0; PackBits takes it as -64, the head of a run of 65 bytes.
constexpr uint8_t kStripEndByte = 0xC0;
constexpr uint16_t kByteOrderMM = 0x4D4D;

// Position and strip bounds live here, while the buffer's size and fill live in tiffImportState().
// Positions count from fileBase, and buffer[0] stands for bufferedStart, so a position is buffered
// only when filePosition - bufferedStart lies in 0..bufferFill - 1.
TiffReaderGlobals& g = tiffReaderGlobals();
// A row that is decoded only to be passed over, and the input of palette expansion.
std::vector<uint8_t> gScratch;

int32_t tag(int32_t t) { return tiffTagValue(t); }

// Grows but never shrinks, and a later larger request may move the bytes, so a pointer from here
// holds only until the next call. The two users do not meet: decodeTiffRow takes it for rows
// passed over, and readTiffRow expands palettes only in rows that are kept.
uint8_t* scratch(size_t bytes) {
    if (gScratch.size() < bytes) gScratch.resize(bytes);
    return gScratch.data();
}

// The next byte of the strip; the strip's end gives 0xC0 without an error.
inline OSErr nextByte(uint8_t* b) {
    const int64_t at = g.filePosition - g.bufferedStart;
    // The quick way for a byte already in the buffer. At the strip's end or the buffer's edge
    // readStripByte takes over, which refills or gives the end byte.
    if (g.filePosition < g.stripEnd && at >= 0 && at < tiffImportState()->bufferFill) {
        *b = g.buffer[at];
        ++g.filePosition;
        return noErr;
    }
    return readStripByte(b);
}

// Makes the buffer hold the byte at filePosition.
OSErr ensureBuffered() {
    const int64_t at = g.filePosition - g.bufferedStart;
    // The test for at >= 0 matters after a seek backwards, when the wanted byte lies before the
    // buffer.
    if (at >= 0 && at < tiffImportState()->bufferFill) return noErr;
    return fillTiffReadBuffer();
}

// Copies (or, with a null out, passes over) n bytes of the strip; bytes past its end are
// zeros and answer -39.
OSErr takeBytes(uint8_t* out, int32_t n) {
    while (n > 0) {
        if (g.filePosition >= g.stripEnd) {
            if (out) std::memset(out, 0, size_t(n));
            return eofErr;
        }
        if (OSErr e = ensureBuffered()) {
            if (out) std::memset(out, 0, size_t(n));
            return e;
        }
        const int64_t at = g.filePosition - g.bufferedStart;
        // The buffer may hold bytes of following strips as well, so a copy is cut at both the
        // buffer's fill and the strip's end. A row that crosses the buffer's edge takes several
        // turns of this loop.
        const int64_t have = std::min<int64_t>(tiffImportState()->bufferFill - at, g.stripEnd - g.filePosition);
        const int32_t k = int32_t(std::min<int64_t>(have, n));
        if (out) {
            std::memcpy(out, g.buffer + at, size_t(k));
            out += k;
        }
        g.filePosition += k;
        n -= k;
    }
    return noErr;
}

// Decodes until n bytes are made. A header of 0..127 copies that many bytes plus one, and -1..-127
// repeats the next byte: 0x02 copies 3 bytes, 0xFE (-2) repeats one 3 times. A run that would pass
// the row's end fails with 68 before anything of it is written, so out needs no more than n bytes.
OSErr packBitsRow(uint8_t* out, int32_t n) {
    int32_t made = 0;
    // Straight from the buffer while the strip's bytes are there; the bytes of a crafted row
    // may run out first, and the rest goes byte by byte.
    const int64_t at = g.filePosition - g.bufferedStart;
    const int64_t have = std::min<int64_t>(tiffImportState()->bufferFill - at, g.stripEnd - g.filePosition);
    if (at >= 0 && have > 0) {
        const uint8_t* p = g.buffer + at;
        const uint8_t* const end = p + have;
        while (made < n && p < end) {
            const int8_t c = int8_t(*p);
            if (c >= 0) {
                const int32_t k = c + 1;
                if (made + k > n) return kTiffBadTag;
                // A literal needs its header and k bytes, thus k + 1 in all. When they are not all
                // here, p stays on the header, and the loop below reads the whole code again
                // across the buffer's edge.
                if (end - p <= k) break;
                std::memcpy(out + made, p + 1, size_t(k));
                p += 1 + k;
                made += k;
            } else if (c != -128) {
                const int32_t k = 1 - c;
                if (made + k > n) return kTiffBadTag;
                if (end - p < 2) break;
                std::memset(out + made, p[1], size_t(k));
                p += 2;
                made += k;
            } else {
                ++p;
            }
        }
        // Hands the position reached back to the shared state; without it the byte loop would
        // decode the same codes twice.
        g.filePosition = g.bufferedStart + (p - g.buffer);
    }
    while (made < n) {
        uint8_t header;
        if (OSErr e = nextByte(&header)) return e;
        const int8_t c = int8_t(header);
        if (c >= 0) {
            const int32_t k = c + 1;
            if (made + k > n) return kTiffBadTag;
            // Literals cut off by the strip's end are bad data, so the end-of-file answer becomes
            // 68, while other read errors pass through unchanged.
            if (OSErr e = takeBytes(out + made, k)) return e == eofErr ? OSErr(kTiffBadTag) : e;
            made += k;
        } else if (c != -128) {
            const int32_t k = 1 - c;
            if (made + k > n) return kTiffBadTag;
            uint8_t b;
            if (OSErr e = nextByte(&b)) return e;
            std::memset(out + made, b, size_t(k));
            made += k;
        }
    }
    return noErr;
}

// ThunderScan: one byte a pixel; every run and delta is cut at the row's end.
OSErr thunderScanRow(uint8_t* out, int32_t n) {
    // Pixel values wrap within this mask: with a mask of 15, 15 + 1 gives 0 and 0 - 1 gives 15.
    const uint8_t mask = uint8_t(tiffImportState()->maxSample);
    int32_t made = 0;
    // Each row starts from 0, so no pixel value is carried over from the row before.
    uint8_t last = 0;
    // Deltas of 2 or 3 bits, highest first; the code with the top bit alone outputs nothing.
    static constexpr int8_t kTwoBit[4] = {0, 1, 0, -1};
    static constexpr int8_t kThreeBit[8] = {0, 1, 2, 3, 0, -3, -2, -1};
    auto delta = [&](uint8_t data, int bits, const int8_t* table) {
        const int skip = 1 << (bits - 1);
        // The six data bits hold three 2-bit deltas (shifts 4, 2, 0) or two 3-bit ones (shifts 3,
        // 0). After a pixel of 5, code 0x5E holds 01 11 10 and gives 6, then 5, then nothing; code
        // 0x95 holds 010 101 and gives 7, then 4.
        for (int shift = 6 - bits; shift >= 0 && made < n; shift -= bits) {
            const int d = (data >> shift) & ((1 << bits) - 1);
            if (d == skip) continue;
            last = uint8_t((last + table[d]) & mask);
            out[made++] = last;
        }
    };
    while (made < n) {
        // Past the strip's end every code reads as 0xC0, one pixel of 0: the rest of the row
        // is zeros at once, not a code at a time (a short strip of a wide picture).
        if (g.filePosition >= g.stripEnd) {
            std::memset(out + made, 0, size_t(n - made));
            return noErr;
        }
        uint8_t code;
        if (OSErr e = nextByte(&code)) return e;
        const uint8_t data = code & 0x3F;
        // The top two bits choose the code: 0 repeats the last pixel, 1 and 2 are deltas, 3 sets
        // the pixel outright. A repeat count of 0 makes no pixel but has used up its byte, so the
        // loop still moves on.
        switch (code >> 6) {
        case 0: {
            const int32_t k = std::min<int32_t>(data, n - made);
            std::memset(out + made, last, size_t(k));
            made += k;
            break;
        }
        case 1: delta(data, 2, kTwoBit); break;
        case 2: delta(data, 3, kThreeBit); break;
        default:
            last = uint8_t(data & mask);
            out[made++] = last;
            break;
        }
    }
    return noErr;
}

// Works on whole pairs only; an odd last byte stays as it is.
void swapWords(uint8_t* row, int32_t n) {
    for (int32_t i = 0; i + 1 < n; i += 2) std::swap(row[i], row[i + 1]);
}

// Joins the planes of a planar row: plane i's row from planeBuffer, the last from the row.
void joinPlanes(uint8_t* row, int32_t planes) {
    const int32_t width = tag(kTagImageWidth);
    const uint8_t* base = *tiffImportState()->planeBuffer;
    // Runs from the right because the row is widened in place: pixel j goes to j * planes, never
    // left of row[j], so the samples still to be read are not overwritten. The last plane's sample
    // is saved first, since at j = 0 the pixel covers the byte it comes from. Each sample is one
    // byte here.
    for (int32_t j = width - 1; j >= 0; --j) {
        uint8_t* px = row + size_t(j) * size_t(planes);
        const uint8_t last = row[j];
        for (int32_t i = 0; i < planes - 1; ++i) px[i] = base[size_t(g.planeRows[i]) + size_t(j)];
        px[planes - 1] = last;
    }
    // Moves every stored plane on to its next row, so this must run once for each row delivered
    // from the strip.
    for (int32_t i = 0; i < planes - 1; ++i) g.planeRows[i] += tiffImportState()->rowBytes;
}

// A row of a compression that a module decodes: the module takes the strip's bytes through
// the reader's buffer, moving filePosition past them, and refills it with the routine given.
OSErr moduleRow(uint8_t* row, OSErr current) {
    TiffModuleRowBlock block{};
    block.row = row;
    block.rowBytes = tiffImportState()->rowBytes;
    // The module gets pointers to the reader's own position and buffer start, not copies, so that
    // its reading and the refill routine agree on where the next byte is.
    block.filePosition = &g.filePosition;
    block.bufferedStart = &g.bufferedStart;
    block.buffer = g.buffer;
    block.bufferSize = tiffImportState()->bufferSize;
    block.refill = fillTiffReadBuffer;
    // The error goes in as well as out: if no handler changes it, the caller's value comes back.
    block.error = current;
    callHookHandlers(kHookModuleOrder, g.moduleDecompressor, &block, 0, nullptr);
    return block.error;
}

}  // namespace

// Built on the first call and kept for the life of the program. Bit i moves to bit 7 - i, so 0x01
// becomes 0x80 and 0x16 becomes 0x68.
const uint8_t* bitReversalTable() {
    static const struct Table {
        uint8_t v[256];
        Table() : v() {
            for (int b = 0; b < 256; ++b) {
                uint8_t r = 0;
                for (int i = 0; i < 8; ++i)
                    if (b & (1 << i)) r |= uint8_t(0x80 >> i);
                v[b] = r;
            }
        }
    } table;
    return table.v;
}

void reverseBitsInPlace(uint8_t* bytes, int32_t length) {
    const uint8_t* t = bitReversalTable();
    for (int32_t i = 0; i < length; ++i) bytes[i] = t[bytes[i]];
}

// With rowsLeft at 0 the next readTiffRow seeks strip 0 anew, and with an empty fill no old byte
// is taken for a buffered one. The state may still be null, which is why it is tested.
void resetTiffReadCounters() {
    g.rowsLeft = 0;
    g.stripIndex = 0;
    g.bufferedStart = 0;
    g.filePosition = 0;
    g.stripEnd = 0;
    g.readEnd = 0;
    if (TiffImportState* s = tiffImportState()) s->bufferFill = 0;
}

// Sampled reading: only the first row of each cell is read, at its place in a buffer of
// whole cells; the other rows are passed over and their bytes are never looked at.
OSErr fillSampledRows(int64_t want) {
    TiffImportState& s = *tiffImportState();
    int64_t filled = 0;
    // With a rowStride of 400, rows of 100 bytes and a want of 1600, this reads 100 bytes at 0,
    // 400, 800 and 1200, placed in the buffer at the same distances as in the file.
    for (int64_t at = 0; at < want; at += g.rowStride) {
        if (OSErr e = g.file->setPosition(1, int32_t(s.fileBase + g.filePosition + at))) return e;
        int32_t n = int32_t(std::min<int64_t>(s.rowBytes, want - at));
        const int32_t asked = n;
        OSErr e = g.file->read(&n, g.buffer + at);
        if (e == eofErr && n > 0) e = noErr;
        if (e) return e;
        if (n <= 0) break;
        filled = at + n;
        // A short read ends the fill at the last byte really read; otherwise the whole cell counts
        // as filled, so positions can run over the rows that were left out.
        if (n < asked) break;
        filled = std::min(want, at + g.rowStride);
    }
    if (filled <= 0) return eofErr;
    s.bufferFill = int32_t(filled);
    if (s.bitReverseTable) reverseBitsInPlace(g.buffer, s.bufferFill);
    return noErr;
}

OSErr fillTiffReadBuffer() {
    TiffImportState& s = *tiffImportState();
    // The fill may go past the current strip up to readEnd, the end of the neighbours that
    // seekTiffStrip joined to it. Row readers still stop at stripEnd.
    const int64_t end = std::min(std::max(g.readEnd, g.stripEnd), g.fileLength);
    // Rows can be left out only in uncompressed data, where a row's place follows from its number.
    const bool sampled = g.rowStride > 0 && !(s.flags & kTiffEveryCellRow) && tag(kTagCompression) == kCompressionNone;
    // Sampled fills end on a cell's edge, where the next cell's kept row begins.
    const int64_t room = sampled ? int64_t(s.bufferSize) / g.rowStride * g.rowStride : int64_t(s.bufferSize);
    const int64_t want = std::min<int64_t>(room, end - g.filePosition);
    // Emptied before anything can fail, so that after an error the buffer offers no bytes of its
    // earlier place.
    s.bufferFill = 0;
    g.bufferedStart = g.filePosition;
    if (want <= 0 || !g.file) return eofErr;
    if (sampled) return fillSampledRows(want);
    if (OSErr e = g.file->setPosition(1, int32_t(s.fileBase + g.filePosition))) return e;
    int32_t n = int32_t(want);
    OSErr e = g.file->read(&n, g.buffer);
    // An end of file that still brought bytes is a success; the shortfall shows when the reader
    // asks for the byte after them.
    if (e == eofErr && n > 0) e = noErr;
    if (e) return e;
    if (n <= 0) return eofErr;
    s.bufferFill = n;
    if (s.bitReverseTable) reverseBitsInPlace(g.buffer, n);
    return noErr;
}

OSErr readStripByte(uint8_t* out) {
    // The end is not an error here and filePosition stays put, so repeated calls keep giving the
    // end byte. Decoders must therefore bound their output by the row, not by this result.
    if (g.filePosition >= g.stripEnd) {
        *out = kStripEndByte;
        return noErr;
    }
    if (OSErr e = ensureBuffered()) return e;
    *out = g.buffer[g.filePosition - g.bufferedStart];
    ++g.filePosition;
    return noErr;
}

// Unlike readStripByte it ignores stripEnd and can run on into the strips read together; when no
// byte can be had it gives 0 and the error.
OSErr readBufferByte(uint8_t* out) {
    if (OSErr e = ensureBuffered()) {
        *out = 0;
        return e;
    }
    *out = g.buffer[g.filePosition - g.bufferedStart];
    ++g.filePosition;
    return noErr;
}

// Despite the name, filePosition moves on here too.
OSErr readBufferByteNoCount(uint8_t* out) { return readBufferByte(out); }

// Sets the bounds of a strip and plans the reading, but reads nothing itself: the first byte taken
// finds the buffer empty and fills it. Offsets and counts are unsigned 32-bit values held in 64
// bits, so those above 2 GB stay positive and their sum cannot overflow.
OSErr seekTiffStrip(int32_t strip) {
    TiffImportState& s = *tiffImportState();
    if (tag(kTagCompression) == kCompressionGroup4) s.ccittFlags |= kCcittNewStrip;
    g.rowsLeft = tag(kTagRowsPerStrip);
    int64_t offset, count;
    const bool array = tiffTagHoldsHandle(kTagStripOffsets);
    // A single offset stands in the tag itself rather than in an array, and then only strip 0
    // exists.
    if (!array) {
        if (strip != 0) return kTiffBadTag;
        offset = uint32_t(tag(kTagStripOffsets));
        count = uint32_t(tiffTagElement(kTagStripByteCounts, 0));
    } else {
        if (strip < 0 || strip >= tiffTagCount(kTagStripOffsets)) return kTiffBadTag;
        offset = uint32_t(tiffTagElement(kTagStripOffsets, strip));
        count = uint32_t(tiffTagHoldsHandle(kTagStripByteCounts) ? tiffTagElement(kTagStripByteCounts, strip)
                                                                 : tag(kTagStripByteCounts));
        if (count == 0) return kTiffBadData;
    }
    if (offset >= g.fileLength) return eofErr;
    // A strip that runs past the file's end is cut there, so the rows it does hold can still be
    // read.
    const int64_t end = std::min(offset + count, g.fileLength);
    g.filePosition = offset;
    g.stripEnd = end;
    // A strip that the buffer holds whole is not read again.
    if (offset >= g.bufferedStart && end <= g.bufferedStart + s.bufferFill) return noErr;
    int64_t total = end;
    // Joins following strips into one read. With strip 0 at 1000 for 500 bytes and strip 1 at 1520
    // for 480, the gap of 20 is bridged and readEnd becomes 2000, if the buffer holds 1000 bytes.
    // Separate planes are left out, since readTiffRow goes on to another plane's strip, not to the
    // next index.
    if (array && tag(kTagPlanarConfiguration) != 2) {
        for (int32_t next = strip + 1; next < tiffTagCount(kTagStripOffsets); ++next) {
            const int64_t o = uint32_t(tiffTagElement(kTagStripOffsets, next));
            const int64_t c = uint32_t(tiffTagHoldsHandle(kTagStripByteCounts)
                                           ? tiffTagElement(kTagStripByteCounts, next)
                                           : tag(kTagStripByteCounts));
            // Stops at a strip that lies before the end reached, lies too far behind it, or would
            // make the joined read larger than the buffer.
            if (o < total || o > total + kMaxStripGap || o + c - offset > s.bufferSize) break;
            total = std::min(o + c, g.fileLength);
        }
    }
    g.readEnd = total;
    s.bufferFill = 0;
    g.bufferedStart = offset;
    return noErr;
}

// Delivers the next row, seeking a new strip when the current one has no rows left. For separate
// planes, the first row of a strip decodes that strip for all planes but the last into
// planeBuffer; the last plane is then decoded row by row and joined with them.
OSErr readTiffRow(uint8_t* row, bool decode, bool* suppliedOut) {
    TiffImportState& s = *tiffImportState();
    const int32_t planes = tag(kTagSamplesPerPixel) + g.extraCount;
    const bool planar = tag(kTagPlanarConfiguration) == 2 && planes > 1;
    if (g.rowsLeft <= 0) {
        if (planar) {
            const int32_t rps = tag(kTagRowsPerStrip);
            // The last strip may be shorter: 100 rows at 32 a strip make 4 strips, the last with
            // 100 - 96 = 4 rows.
            const int32_t n = g.stripIndex == g.stripsPerImage - 1 ? tag(kTagImageLength) - rps * (g.stripsPerImage - 1) : rps;
            for (int32_t i = 0; i < planes - 1; ++i) {
                // Strips are numbered plane after plane: with 4 strips to a plane, strip 1 of
                // three planes is found at 1, 5 and 9.
                if (OSErr e = seekTiffStrip(g.stripIndex + i * g.stripsPerImage)) return e;
                // Each plane's strip is coded on its own.
                if (s.referenceLine) startCcittStrip();
                g.planeRows[i] = i * rps * s.rowBytes;
                for (int32_t r = 0; r < n; ++r) {
                    bool supplied = false;
                    uint8_t* dst = *s.planeBuffer + size_t(g.planeRows[i]) + size_t(r) * size_t(s.rowBytes);
                    // Decoded even when the caller passes over this row, because later rows of the
                    // strip need the stored planes.
                    if (OSErr e = decodeTiffRow(&supplied, dst, true)) return e;
                }
            }
            // Must come last: it leaves filePosition, stripEnd and rowsLeft set for the plane that
            // the following calls read.
            if (OSErr e = seekTiffStrip(g.stripIndex + (planes - 1) * g.stripsPerImage)) return e;
        } else {
            if (OSErr e = seekTiffStrip(g.stripIndex)) return e;
        }
        if (s.referenceLine) startCcittStrip();
        g.stripIndex += 1;
    }
    bool supplied = false;
    OSErr e = decodeTiffRow(&supplied, row, decode);
    if (suppliedOut) *suppliedOut = supplied;
    if (e == noErr && decode && row) {
        // Planes are joined before the palette is applied, as the expansion expects each index
        // followed by its extra samples. A row supplied by a module skips both steps.
        if (planar && !supplied) joinPlanes(row, planes);
        if (!supplied && tag(kTagPhotometric) == 3) expandPaletteRow(row);
    }
    // A failed row counts as well, so the next call goes on with the row after it.
    g.rowsLeft -= 1;
    g.lastError = e;
    return e;
}

OSErr decodeTiffRow(bool* suppliedOut, uint8_t* row, bool decode) {
    TiffImportState& s = *tiffImportState();
    *suppliedOut = false;
    if (decode && row && countHookHandlers(kModuleRowHook) > 0) {
        const int32_t wide = tag(kTagPhotometric) == 3 ? s.lineBytes : s.lineBytes;
        // A palette row is asked for at its expanded length, because readTiffRow does not expand a
        // supplied row.
        const int32_t narrow = tag(kTagPhotometric) == 3 ? s.lineBytes : s.rowBytes;
        bool full = false;
        if (askModuleForRow(narrow, wide, row, &full, 0)) {
            *suppliedOut = true;
            return noErr;
        }
    }
    const int32_t compression = tag(kTagCompression);
    const bool passingOver = !decode || !row;
    // The last row of a strip need not be decoded to be passed over, as the next row begins with a
    // seek. One byte is still taken, which brings out a read error. Uncompressed rows just move
    // the position, and two-dimensional CCITT rows are decoded all the same.
    if (passingOver && g.rowsLeft == 1 && compression != kCompressionNone && compression != kCompressionWordAligned &&
        compression != kCompressionGroup4 && !(compression == kCompressionGroup3 && (s.ccittFlags & kCcittTwoDimensional))) {
        uint8_t b;
        return nextByte(&b);
    }
    // A compressed row's length is known only by decoding it, so a row passed over is decoded into
    // scratch to find where the next begins. The spare bytes cover the 4 that CCITT rows need
    // beyond lineBytes.
    uint8_t* out = passingOver ? scratch(size_t(s.lineBytes) + 8) : row;
    OSErr e = noErr;
    switch (compression) {
    case kCompressionNone:
    case kCompressionWordAligned:
        e = takeBytes(passingOver ? nullptr : out, s.rowBytes);
        // A row of 5 bytes takes up 6 in the file; the padding byte is passed over so the next row
        // starts at its place.
        if (e == noErr && compression == kCompressionWordAligned && (s.rowBytes & 1)) e = takeBytes(nullptr, 1);
        break;
    case kCompressionHuffman:
    case kCompressionGroup3:
    case kCompressionGroup4: e = decodeCcittRow(out); break;
    case kCompressionPackBits: e = packBitsRow(out, s.rowBytes); break;
    case kCompressionThunderScan:
    case kCompressionGreyThunder: e = thunderScanRow(out, s.rowBytes); break;
    case kCompressionPlanesPackBits:
        e = packBitsRow(out, s.rowBytes);
        if (e == noErr) interleavePlaneRow(out);
        break;
    case kCompressionPlanesThunder:
        e = thunderScanRow(out, s.rowBytes);
        if (e == noErr) interleavePlaneRow(out);
        break;
    default:
        // LZW and the other codes only through a module's decompressor, which the open
        // refuses to go without.
        e = g.moduleDecompressor < 0 ? OSErr(kTiffBadTag) : moduleRow(out, e);
        break;
    }
    // Big-endian 16-bit samples are turned to low byte first. Rows passed over are skipped, as
    // nobody reads their samples.
    if (e == noErr && !passingOver && tag(kTagBitsPerSample) == 16 && uint16_t(tag(kTagByteOrder)) == kByteOrderMM)
        swapWords(out, s.rowBytes);
    return e;
}

bool askModuleForRow(int32_t narrow, int32_t wide, uint8_t* row, bool* fullWidthOut, uint8_t flag) {
    if (countHookHandlers(kModuleRowHook) <= 0) return false;
    const bool useNarrow = tag(kTagCellWidth) == 1 || tag(kTagCellLength) == 1;
    const int32_t length = useNarrow ? narrow : wide;
    // The module writes into a buffer of its own, so the row stays untouched when no handler
    // supplies it. When one does, exactly the length asked for is copied, and row must have room
    // for it.
    std::vector<uint8_t> buffer(size_t(std::max(length, 0)));
    struct {
        uint8_t reserved[8];
        int32_t length;
        uint8_t* buffer;
        uint8_t supplied, flag, narrow;
    } block{};
    block.length = length;
    block.buffer = buffer.data();
    block.flag = flag;
    block.narrow = useNarrow ? 1 : 0;
    callHookHandlers(kHookAllModules, kModuleRowHook, &block, 0, nullptr);
    if (!block.supplied) return false;
    std::memcpy(row, buffer.data(), buffer.size());
    *fullWidthOut = !block.narrow;
    return true;
}

// Turns each index into three colour samples and keeps the extra samples behind them. Without a
// colour map, with one too short for the depth, or at depths other than 4 and 8 bits, the row is
// left as it is.
void expandPaletteRow(uint8_t* row) {
    const TiffImportState& s = *tiffImportState();
    Handle map = tiffTagHandle(kTagColorMap);
    const int32_t bits = tag(kTagBitsPerSample);
    if (!map || (bits != 4 && bits != 8)) return;
    const int32_t entries = 1 << bits;
    // An index of 4 or 8 bits cannot exceed entries - 1, so this one check keeps every lookup
    // below inside the map.
    if (HandleSize(map) < entries * 4) return;
    const int32_t* colours = HandleAs<int32_t>(map);
    const int32_t width = tag(kTagImageWidth);
    const int32_t extra = g.extraCount;
    uint8_t* in = scratch(size_t(s.rowBytes));
    // The output is wider than the input and starts at the same address, so the indices are copied
    // away first.
    std::memcpy(in, row, size_t(s.rowBytes));
    if (bits == 8) {
        for (int32_t j = 0; j < width; ++j) {
            const uint8_t* p = in + size_t(j) * size_t(1 + extra);
            uint8_t* o = row + size_t(j) * size_t(3 + extra);
            // An entry holds red, green and blue from bit 16 down: 0x00102030 gives the bytes 10,
            // 20, 30 in hex.
            const uint32_t c = uint32_t(colours[*p]);
            o[0] = uint8_t(c >> 16);
            o[1] = uint8_t(c >> 8);
            o[2] = uint8_t(c);
            for (int32_t k = 0; k < extra; ++k) o[3 + k] = p[1 + k];
        }
        return;
    }
    // Four bits: nibbles in, nibbles out, the highest first.
    auto nibble = [](const uint8_t* p, int64_t i) { return uint8_t(i & 1 ? p[i >> 1] & 0xF : p[i >> 1] >> 4); };
    // Cleared first because put only ORs nibbles in; the old indices would otherwise mix with the
    // colours.
    std::memset(row, 0, size_t(s.lineBytes));
    auto put = [row](int64_t i, uint8_t v) { row[i >> 1] |= uint8_t(i & 1 ? v : v << 4); };
    for (int64_t j = 0; j < width; ++j) {
        const int64_t i = j * (1 + extra), o = j * (3 + extra);
        // Only the low 12 bits of an entry count here, one nibble a colour: 0x0ABC gives A, B, C.
        // An input byte 0x21 thus holds entries 2 and 1 and becomes three bytes.
        const uint32_t c = uint32_t(colours[nibble(in, i)]);
        put(o, uint8_t(c >> 8 & 0xF));
        put(o + 1, uint8_t(c >> 4 & 0xF));
        put(o + 2, uint8_t(c & 0xF));
        for (int32_t k = 0; k < extra; ++k) put(o + 3 + k, nibble(in, i + 1 + k));
    }
}

// Reorders a decoded row that holds all of plane 0, then all of plane 1 and so on into whole
// pixels: with width 2, a0 a1 b0 b1 c0 c1 becomes a0 b0 c0 a1 b1 c1. It goes through rgbPlaneLine
// because the two orders overlap; without that line the row stays as it was.
void interleavePlaneRow(uint8_t* row) {
    TiffImportState& s = *tiffImportState();
    if (!s.rgbPlaneLine) return;
    const int32_t width = tag(kTagImageWidth);
    // Limits the planes to what a line can hold: 4 samples at width 100 with lineBytes of 300 give
    // 3. The inner max keeps a width of 0 from dividing by zero.
    const int32_t planes = std::min(tag(kTagSamplesPerPixel), s.lineBytes / std::max(width, 1));
    uint8_t* line = *s.rgbPlaneLine;
    for (int32_t k = 0; k < planes; ++k)
        for (int32_t j = 0; j < width; ++j) line[size_t(j) * size_t(planes) + size_t(k)] = row[size_t(k) * size_t(width) + size_t(j)];
    std::memcpy(row, line, size_t(width) * size_t(planes));
}

int32_t tiffRowCallbackStub() { return 0; }
