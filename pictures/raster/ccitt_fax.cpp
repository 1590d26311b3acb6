// CCITT fax decoding. The T.4 code words are built into lookup tables of 13 bits (the
// longest code word), the two-dimensional mode codes into one of 7 bits. A line is kept as
// its changing elements: positions where the colour changes, white first.
#include "pictures/raster/ccitt_fax.h"

#include <algorithm>
#include <cstring>

#include "pictures/raster/tiff_reader.h"

namespace {

struct Code {
    uint16_t bits;
    uint8_t length;
    int16_t run;
};

// Run codes: terminating codes 0..63, make-up codes 64..1728 of each colour.
constexpr Code kWhiteCodes[] = {
    {0x35, 8, 0}, {0x7, 6, 1}, {0x7, 4, 2}, {0x8, 4, 3}, {0xB, 4, 4}, {0xC, 4, 5}, {0xE, 4, 6}, {0xF, 4, 7},
    {0x13, 5, 8}, {0x14, 5, 9}, {0x7, 5, 10}, {0x8, 5, 11}, {0x8, 6, 12}, {0x3, 6, 13}, {0x34, 6, 14},
    {0x35, 6, 15}, {0x2A, 6, 16}, {0x2B, 6, 17}, {0x27, 7, 18}, {0xC, 7, 19}, {0x8, 7, 20}, {0x17, 7, 21},
    {0x3, 7, 22}, {0x4, 7, 23}, {0x28, 7, 24}, {0x2B, 7, 25}, {0x13, 7, 26}, {0x24, 7, 27}, {0x18, 7, 28},
    {0x2, 8, 29}, {0x3, 8, 30}, {0x1A, 8, 31}, {0x1B, 8, 32}, {0x12, 8, 33}, {0x13, 8, 34}, {0x14, 8, 35},
    {0x15, 8, 36}, {0x16, 8, 37}, {0x17, 8, 38}, {0x28, 8, 39}, {0x29, 8, 40}, {0x2A, 8, 41}, {0x2B, 8, 42},
    {0x2C, 8, 43}, {0x2D, 8, 44}, {0x4, 8, 45}, {0x5, 8, 46}, {0xA, 8, 47}, {0xB, 8, 48}, {0x52, 8, 49},
    {0x53, 8, 50}, {0x54, 8, 51}, {0x55, 8, 52}, {0x24, 8, 53}, {0x25, 8, 54}, {0x58, 8, 55}, {0x59, 8, 56},
    {0x5A, 8, 57}, {0x5B, 8, 58}, {0x4A, 8, 59}, {0x4B, 8, 60}, {0x32, 8, 61}, {0x33, 8, 62}, {0x34, 8, 63},
    {0x1B, 5, 64}, {0x12, 5, 128}, {0x17, 6, 192}, {0x37, 7, 256}, {0x36, 8, 320}, {0x37, 8, 384},
    {0x64, 8, 448}, {0x65, 8, 512}, {0x68, 8, 576}, {0x67, 8, 640}, {0xCC, 9, 704}, {0xCD, 9, 768},
    {0xD2, 9, 832}, {0xD3, 9, 896}, {0xD4, 9, 960}, {0xD5, 9, 1024}, {0xD6, 9, 1088}, {0xD7, 9, 1152},
    {0xD8, 9, 1216}, {0xD9, 9, 1280}, {0xDA, 9, 1344}, {0xDB, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536},
    {0x9A, 9, 1600}, {0x18, 6, 1664}, {0x9B, 9, 1728},
};
constexpr Code kBlackCodes[] = {
    {0x37, 10, 0}, {0x2, 3, 1}, {0x3, 2, 2}, {0x2, 2, 3}, {0x3, 3, 4}, {0x3, 4, 5}, {0x2, 4, 6}, {0x3, 5, 7},
    {0x5, 6, 8}, {0x4, 6, 9}, {0x4, 7, 10}, {0x5, 7, 11}, {0x7, 7, 12}, {0x4, 8, 13}, {0x7, 8, 14},
    {0x18, 9, 15}, {0x17, 10, 16}, {0x18, 10, 17}, {0x8, 10, 18}, {0x67, 11, 19}, {0x68, 11, 20},
    {0x6C, 11, 21}, {0x37, 11, 22}, {0x28, 11, 23}, {0x17, 11, 24}, {0x18, 11, 25}, {0xCA, 12, 26},
    {0xCB, 12, 27}, {0xCC, 12, 28}, {0xCD, 12, 29}, {0x68, 12, 30}, {0x69, 12, 31}, {0x6A, 12, 32},
    {0x6B, 12, 33}, {0xD2, 12, 34}, {0xD3, 12, 35}, {0xD4, 12, 36}, {0xD5, 12, 37}, {0xD6, 12, 38},
    {0xD7, 12, 39}, {0x6C, 12, 40}, {0x6D, 12, 41}, {0xDA, 12, 42}, {0xDB, 12, 43}, {0x54, 12, 44},
    {0x55, 12, 45}, {0x56, 12, 46}, {0x57, 12, 47}, {0x64, 12, 48}, {0x65, 12, 49}, {0x52, 12, 50},
    {0x53, 12, 51}, {0x24, 12, 52}, {0x37, 12, 53}, {0x38, 12, 54}, {0x27, 12, 55}, {0x28, 12, 56},
    {0x58, 12, 57}, {0x59, 12, 58}, {0x2B, 12, 59}, {0x2C, 12, 60}, {0x5A, 12, 61}, {0x66, 12, 62},
    {0x67, 12, 63}, {0xF, 10, 64}, {0xC8, 12, 128}, {0xC9, 12, 192}, {0x5B, 12, 256}, {0x33, 12, 320},
    {0x34, 12, 384}, {0x35, 12, 448}, {0x6C, 13, 512}, {0x6D, 13, 576}, {0x4A, 13, 640}, {0x4B, 13, 704},
    {0x4C, 13, 768}, {0x4D, 13, 832}, {0x72, 13, 896}, {0x73, 13, 960}, {0x74, 13, 1024}, {0x75, 13, 1088},
    {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280}, {0x53, 13, 1344}, {0x54, 13, 1408},
    {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664}, {0x65, 13, 1728},
};
// Make-up codes 1792..2560, common to both colours, and the EOL code.
constexpr Code kCommonCodes[] = {
    {0x8, 11, 1792}, {0xC, 11, 1856}, {0xD, 11, 1920}, {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1C, 12, 2368},
    {0x1D, 12, 2432}, {0x1E, 12, 2496}, {0x1F, 12, 2560},
};
constexpr int16_t kInvalidRun = -1;
constexpr int16_t kEolRun = -2;
constexpr int kPeekBits = 13;
constexpr int kEolZeros = 11;

enum Mode : int8_t { kModeInvalid, kModePass, kModeHorizontal, kModeVertical, kModeExtension, kModeEol };
struct ModeCode {
    uint8_t length;
    Mode mode;
    int8_t offset;  // of a vertical mode
};

struct Entry {
    uint8_t length = 0;
    int16_t run = kInvalidRun;
};

struct RunTables {
    Entry white[1 << kPeekBits], black[1 << kPeekBits];
    ModeCode modes[1 << 7];
    RunTables() {
        auto add = [](Entry* table, const Code& c) {
            const int spare = kPeekBits - c.length;
            for (int s = 0; s < (1 << spare); ++s) table[(c.bits << spare) | s] = {c.length, c.run};
        };
        for (const Code& c : kWhiteCodes) add(white, c);
        for (const Code& c : kBlackCodes) add(black, c);
        for (const Code& c : kCommonCodes) {
            add(white, c);
            add(black, c);
        }
        add(white, {0x1, 12, kEolRun});
        add(black, {0x1, 12, kEolRun});
        const struct {
            uint8_t bits, length;
            Mode mode;
            int8_t offset;
        } modeCodes[] = {
            {0x1, 1, kModeVertical, 0},  {0x3, 3, kModeVertical, 1},  {0x2, 3, kModeVertical, -1},
            {0x1, 3, kModeHorizontal, 0}, {0x1, 4, kModePass, 0},      {0x3, 6, kModeVertical, 2},
            {0x2, 6, kModeVertical, -2}, {0x3, 7, kModeVertical, 3},  {0x2, 7, kModeVertical, -3},
            {0x1, 7, kModeExtension, 0},
        };
        for (auto& m : modes) m = {0, kModeInvalid, 0};
        for (const auto& c : modeCodes) {
            const int spare = 7 - c.length;
            for (int s = 0; s < (1 << spare); ++s) modes[(c.bits << spare) | s] = {c.length, c.mode, c.offset};
        }
    }
};

const RunTables& tables() {
    static const RunTables t;
    return t;
}

TiffImportState& state() { return *tiffImportState(); }
CcittLines& lines() { return *state().referenceLine; }

// The bit reader over the strip's bytes: bits are taken most significant first; past the
// strip's end it reads zeros and counts them, so that no code can be taken from them.
struct Bits {
    CcittLines& l;

    void fill() {
        TiffReaderGlobals& g = tiffReaderGlobals();
        // Whole bytes straight from the buffer while the strip has them there.
        const int64_t at = g.filePosition - g.bufferedStart;
        const int64_t have = std::min<int64_t>(state().bufferFill - at, g.stripEnd - g.filePosition);
        if (at >= 0 && have >= 4) {
            const uint8_t* p = g.buffer + at;
            while (l.bitCount <= 24) {
                l.bits |= uint32_t(*p++) << (24 - l.bitCount);
                l.bitCount += 8;
            }
            g.filePosition = g.bufferedStart + (p - g.buffer);
            return;
        }
        while (l.bitCount <= 24) {
            uint8_t b = 0;
            if (g.filePosition < g.stripEnd) {
                if (readStripByte(&b) != noErr) {
                    g.stripEnd = g.filePosition;
                    b = 0;
                    l.padBits += 8;
                }
            } else {
                l.padBits += 8;
            }
            l.bits |= uint32_t(b) << (24 - l.bitCount);
            l.bitCount += 8;
        }
    }
    uint32_t peek(int n) {
        if (l.bitCount < n) fill();
        return l.bits >> (32 - n);
    }
    // False when the bits taken reach into the zeros past the data.
    bool take(int n) {
        l.bits <<= n;
        l.bitCount -= n;
        return l.bitCount >= l.padBits;
    }
    bool ended() {
        if (l.bitCount < 8) fill();
        return l.bitCount <= l.padBits;
    }
    void alignToByte() {
        const int drop = l.bitCount & 7;
        l.bits <<= drop;
        l.bitCount -= drop;
    }
};

// Takes an EOL when one comes next (any number of zero fill bits, at least 11, then a 1).
bool takeEol(Bits& in) {
    if (in.peek(kEolZeros + 1) >> 1 != 0) return false;
    int zeros = 0;
    while (!in.ended()) {
        if (in.peek(1)) {
            in.take(1);
            return zeros >= kEolZeros;
        }
        in.take(1);
        ++zeros;
    }
    return false;
}

int eolCount() { return (state().ccittFlags & kCcittEolCountMask) >> 8; }
void setEolCount(int n) {
    state().ccittFlags = uint16_t((state().ccittFlags & ~kCcittEolCountMask) | (std::min(n, 7) << 8));
}

// After an EOL of two-dimensional group 3 data: the tag bit says how the next row is coded.
void takeTagBit(Bits& in) {
    if (!(state().ccittFlags & kCcittTwoDimensional)) return;
    const bool oneDimensional = in.peek(1);
    in.take(1);
    if (oneDimensional) state().ccittFlags &= ~kCcittNextTwoDimensional;
    else state().ccittFlags |= kCcittNextTwoDimensional;
}

enum Outcome { kRowDone, kRowEol, kRowBadMode, kRowBadRun };

// One run of a colour: make-up codes, then a terminating code. kEolRun for an EOL.
int32_t decodeRun(Bits& in, bool black, bool* ok) {
    const Entry* table = black ? tables().black : tables().white;
    int32_t total = 0;
    for (;;) {
        const Entry e = table[in.peek(kPeekBits)];
        if (e.run == kInvalidRun || !in.take(e.length)) {
            *ok = false;
            return 0;
        }
        if (e.run == kEolRun) return kEolRun;
        total += e.run;
        if (e.run < 64) return total;
        // No row is this long: the make-up codes of a crafted strip stop here.
        if (total > kMaxRasterSide) {
            *ok = false;
            return 0;
        }
    }
}

// Appends a change at x, cut at the width; false when x lies behind the last change.
inline bool addChange(std::vector<int32_t>& c, int32_t x, int32_t width) {
    x = std::min(x, width);
    if (!c.empty() && x < c.back()) return false;
    c.push_back(x);
    return true;
}

Outcome oneDimensionalRow(Bits& in, int32_t width) {
    std::vector<int32_t>& c = lines().current;
    c.clear();
    int32_t a0 = 0;
    bool black = false;
    while (a0 < width) {
        bool ok = true;
        const int32_t run = decodeRun(in, black, &ok);
        if (!ok) return kRowBadRun;
        if (run == kEolRun) return kRowEol;
        a0 = std::min(a0 + run, width);
        c.push_back(a0);
        black = !black;
    }
    return kRowDone;
}

Outcome twoDimensionalRow(Bits& in, int32_t width) {
    std::vector<int32_t>& c = lines().current;
    const std::vector<int32_t>& ref = lines().reference;
    c.clear();
    const size_t maxChanges = size_t(width) * 2 + 8;
    int32_t a0 = -1;
    bool black = false;
    size_t i = 0;  // index of b1 in the reference line
    while (a0 < width) {
        // b1: the first change of the reference line after a0 to the colour opposite a0's;
        // changes at even indexes turn to black.
        while (i > 0 && ref[i - 1] > a0) --i;
        while (ref[i] <= a0 && ref[i] < width) ++i;
        if ((i & 1) != size_t(black)) ++i;
        const int32_t b1 = ref[i], b2 = ref[i + 1];
        const ModeCode m = tables().modes[in.peek(7)];
        if (m.mode == kModeInvalid) {
            if (takeEol(in)) return kRowEol;
            return kRowBadMode;
        }
        if (!in.take(m.length)) return kRowBadMode;
        const int32_t from = std::max(a0, 0);
        switch (m.mode) {
        case kModePass:
            a0 = b2;
            break;
        case kModeHorizontal: {
            bool ok = true;
            const int32_t r1 = decodeRun(in, black, &ok);
            const int32_t r2 = ok && r1 != kEolRun ? decodeRun(in, !black, &ok) : 0;
            if (!ok || r1 == kEolRun || r2 == kEolRun) return kRowBadRun;
            const int32_t a1 = std::min(from + r1, width);
            const int32_t a2 = std::min(a1 + r2, width);
            if (!addChange(c, a1, width) || !addChange(c, a2, width)) return kRowBadRun;
            a0 = a2;
            break;
        }
        case kModeVertical: {
            const int32_t a1 = b1 + m.offset;
            // A position behind a0 or past the width cannot be coded.
            if (a1 < from || (a1 <= a0) || a1 > width) return kRowBadRun;
            if (!addChange(c, a1, width)) return kRowBadRun;
            a0 = a1;
            black = !black;
            break;
        }
        default:
            // The extensions (uncompressed mode) are passed over.
            break;
        }
        if (c.size() > maxChanges) return kRowBadRun;
    }
    return kRowDone;
}

// Sets the bits [from, to) of a row.
void setBits(uint8_t* row, int32_t from, int32_t to) {
    if (from >= to) return;
    const int32_t first = from >> 3, last = (to - 1) >> 3;
    const uint8_t firstMask = uint8_t(0xFF >> (from & 7));
    const uint8_t lastMask = uint8_t(0xFF << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] |= uint8_t(firstMask & lastMask);
        return;
    }
    row[first] |= firstMask;
    std::memset(row + first + 1, 0xFF, size_t(last - first - 1));
    row[last] |= lastMask;
}

// Paints the black runs of the current line into the row: from each even change to the
// next one (or to the width).
void paintRow(uint8_t* row, int32_t width) {
    const std::vector<int32_t>& c = lines().current;
    for (size_t k = 0; k < c.size(); k += 2) setBits(row, c[k], k + 1 < c.size() ? c[k + 1] : width);
}

// The current line becomes the reference: its changes, then the width as the end.
void keepAsReference(int32_t width) {
    CcittLines& l = lines();
    std::swap(l.reference, l.current);
    for (int k = 0; k < 4; ++k) l.reference.push_back(width);
}

}  // namespace

void resetCcittLines(int32_t width) {
    CcittLines& l = lines();
    l.bits = 0;
    l.bitCount = 0;
    l.padBits = 0;
    l.reference.assign(4, width);
    l.current.clear();
    l.reference.reserve(size_t(width) * 2 + 16);
    l.current.reserve(size_t(width) * 2 + 16);
}

void startCcittStrip() {
    CcittLines& l = lines();
    const int32_t width = tiffTagValue(kTagImageWidth);
    l.bits = 0;
    l.bitCount = 0;
    l.padBits = 0;
    l.reference.assign(4, width);
    state().ccittFlags &= ~(kCcittFailed | kCcittFailureShown | kCcittEolCountMask | kCcittEolPending);
    if (state().ccittFlags & kCcittGroup3) state().ccittFlags |= kCcittFirstRow;
}

OSErr decodeCcittRow(uint8_t* row) {
    TiffImportState& s = state();
    const int32_t width = tiffTagValue(kTagImageWidth);
    const int32_t compression = tiffTagValue(kTagCompression);
    // A row the reader hands over is rowBytes long: a plane's row of a planar picture is
    // shorter than the joined line.
    std::memset(row, 0, size_t(s.rowBytes));
    if (s.ccittFlags & kCcittFailed) {
        s.ccittFlags |= kCcittFailureShown;
        return noErr;
    }
    s.ccittFlags &= ~kCcittNewStrip;
    Bits in{lines()};
    Outcome outcome;
    if (compression == kCompressionHuffman) {
        in.alignToByte();
        outcome = oneDimensionalRow(in, width);
        if (outcome == kRowEol) outcome = kRowDone;
    } else if (compression == kCompressionGroup3) {
        int eols = eolCount();
        while (takeEol(in)) {
            ++eols;
            takeTagBit(in);
        }
        setEolCount(eols);
        // More than one EOL in a row is the return to control: the page has ended.
        if (eols > 1 && !(s.ccittFlags & kCcittFirstRow)) {
            s.ccittFlags |= kCcittFailed;
            return noErr;
        }
        const bool twoDimensional = (s.ccittFlags & kCcittTwoDimensional) && (s.ccittFlags & kCcittNextTwoDimensional);
        outcome = twoDimensional ? twoDimensionalRow(in, width) : oneDimensionalRow(in, width);
        if (outcome == kRowEol) {
            setEolCount(1);
            takeTagBit(in);
            outcome = kRowDone;
        } else {
            setEolCount(0);
        }
    } else {
        outcome = twoDimensionalRow(in, width);
        if (outcome == kRowEol) {
            // The end of the facsimile block: the rows after it are white.
            s.ccittFlags |= kCcittFailed;
            outcome = kRowDone;
        }
    }
    s.ccittFlags &= ~kCcittFirstRow;
    if (outcome != kRowDone) {
        std::memset(row, 0, size_t(s.rowBytes));
        s.ccittFlags |= kCcittFailed;
        in.l.bits = 0;
        in.l.bitCount = 0;
        in.l.padBits = 0;
        return outcome == kRowBadMode ? kTiffBadTag : kTiffBadData;
    }
    paintRow(row, width);
    keepAsReference(width);
    if (s.ccittFlags & kCcittMinIsBlack) {
        const int32_t bytes = (width + 7) / 8;
        for (int32_t k = 0; k < bytes; ++k) row[k] = uint8_t(~row[k]);
        if (width & 7) row[bytes - 1] &= uint8_t(0xFF << (8 - (width & 7)));
    }
    return noErr;
}
