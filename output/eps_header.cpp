/*
 * Converts the DOS EPS header between its struct and its 32 file bytes, and fills in the section
 * fields once the PostScript's end is known. Shifts fix the byte order, so the host's does not
 * matter.
 */
#include "output/eps_header.h"

namespace {
// The lowest byte goes first: 0x1234 with width 2 gives 34 12. Width is at most 4.
void put(uint8_t* at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get(const uint8_t* at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint32_t(at[i]) << (8 * i);
    return v;
}
}  // namespace

bool setDosEpsPostScriptLength(DosEpsHeader& header, uint64_t length) {
    // Compared before the cast, which would turn 0x100000000 into 0.
    if (length > UINT32_MAX) return false;
    header.postScriptLength = uint32_t(length);
    return true;
}

// An end of 1032 gives length 1000 and a preview offset of 1032.
bool completeDosEpsHeader(DosEpsHeader& header, uint64_t fileEnd) {
    if (fileEnd < uint64_t(kDosEpsHeaderSize) || fileEnd > UINT32_MAX) return false;
    header.postScriptOffset = kDosEpsHeaderSize;
    header.postScriptLength = uint32_t(fileEnd - kDosEpsHeaderSize);
    header.tiffOffset = uint32_t(fileEnd);
    header.tiffLength = 0;
    return true;
}

std::array<uint8_t, kDosEpsHeaderSize> dosEpsHeaderBytes(const DosEpsHeader& h) {
    std::array<uint8_t, kDosEpsHeaderSize> out{};
    const uint32_t words[] = {h.magic, h.postScriptOffset, h.postScriptLength, h.metafileOffset,
                              h.metafileLength, h.tiffOffset, h.tiffLength};
    for (int i = 0; i < 7; ++i) put(out.data() + 4 * i, words[i], 4);
    // Seven words fill bytes 0 to 27; bytes 30 and 31 keep their zeros.
    put(out.data() + 28, h.checksum, 2);
    return out;
}

// On false, out is untouched.
bool readDosEpsHeader(const uint8_t* bytes, int32_t size, DosEpsHeader* out) {
    if (!bytes || size < kDosEpsHeaderSize || get(bytes, 4) != DosEpsHeader{}.magic) return false;
    uint32_t* words[] = {&out->magic, &out->postScriptOffset, &out->postScriptLength, &out->metafileOffset,
                         &out->metafileLength, &out->tiffOffset, &out->tiffLength};
    for (int i = 0; i < 7; ++i) *words[i] = get(bytes + 4 * i, 4);
    out->checksum = static_cast<uint16_t>(get(bytes + 28, 2));
    return true;
}
