// The 32-byte header of a DOS EPS file, as the EPS export prepares it before the PostScript
// section is written: its numbers are little-endian in the file whatever the host.
#pragma once

#include <array>
#include <cstdint>

struct DosEpsHeader {
    uint32_t magic = 0xC6D3D0C5;     // the bytes C5 D0 D3 C6
    uint32_t postScriptOffset = 32;  // right after the header
    uint32_t postScriptLength = 0;   // filled when known
    uint32_t metafileOffset = 0;
    uint32_t metafileLength = 0;
    uint32_t tiffOffset = 32;
    uint32_t tiffLength = 0;
    uint16_t checksum = 0xFFFF;      // none
};
constexpr int32_t kDosEpsHeaderSize = 32;

// Puts the PostScript section's length into the header; false, with the header unchanged,
// for a length its 32-bit field cannot hold.
bool setDosEpsPostScriptLength(DosEpsHeader& header, uint64_t length);
// The header of a file whose PostScript runs from byte 32 to fileEnd, with the preview
// (none yet) placed right after it; false, with the header unchanged, for an end that the
// 32-bit fields cannot hold (a PostScript part of 4 GiB or more) or one before byte 32.
bool completeDosEpsHeader(DosEpsHeader& header, uint64_t fileEnd);
// The header's bytes as the file holds them, padded with zeros to 32.
std::array<uint8_t, kDosEpsHeaderSize> dosEpsHeaderBytes(const DosEpsHeader& header);
// Reads a header back; false for bytes that do not begin with the magic number.
bool readDosEpsHeader(const uint8_t* bytes, int32_t size, DosEpsHeader* out);
