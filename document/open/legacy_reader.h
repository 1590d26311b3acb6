// The legacy reader: document files of the formats before 'C' (and later files without
// the 'VKW3' signature) read into one fresh layout of a new project: the 16-byte header
// and the settings record, the document-level blocks (version stamp, print job, layout
// record, block chain), then the spreads with their pages and items and the stories of
// their text boxes. Every count, length and position read is held to the file's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/document_file_info.h"
#include "fileformat/file_backend.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class LegacyDocumentFile;
class ProjectObject;

constexpr FourCharCode kVariantSignature = fourCC("VKWa");
constexpr int16_t kLegacyRefusedOrder = 88;  // a big-endian file in silent mode
constexpr int16_t kLegacyDamaged = -39;     // eofErr: what a damaged file ends with

// Whether a 16-byte header belongs to the legacy reader: 'II' or 'MM', a version up to
// 'B', or a later one without the signature; versions above 0xFF are no document's.
bool isLegacyHeader(const DocumentFileHeader& header);

// The header-block count of a version (3 below 'B', 4 from it).
int16_t legacyHeaderBlocks(uint8_t version);
// The 32-bit block-number flag: bit 14 of the settings word at 264.
constexpr uint16_t kLongBlockNumbers = 0x4000;

// The layout record of the file's auxiliary block: the spread counts, layout flags, page
// width and spread margin.
#define LEGACY_LAYOUT_RECORD_FIELDS(FIELD)        \
    FIELD(documentSpreads, 0, int16_t, swap)      \
    FIELD(masterSpreads, 2, uint8_t, keep)        \
    FIELD(layoutFlags, 3, uint8_t, keep)          \
    FIELD(pageWidth, 4, int32_t, swap)            \
    FIELD(spreadMargin, 8, int32_t, swap)         \
    FIELD(pageHeight, 12, int32_t, swap)
GALLEY_RECORD(LegacyLayoutRecord, 16, LEGACY_LAYOUT_RECORD_FIELDS)

// The 148-byte item header of versions 64 to 66.
#define LEGACY_ITEM_HEADER_FIELDS(FIELD)          \
    FIELD(flags0, 0, uint8_t, keep)               \
    FIELD(pad1, 1, uint8_t[13], keep)             \
    FIELD(itemId, 14, int32_t, swap)              \
    FIELD(blockNumber, 18, int32_t, swap)         \
    FIELD(pad22, 22, uint8_t[2], keep)            \
    FIELD(taggedWord, 24, int32_t, swap)          \
    FIELD(runaroundWord, 28, int32_t, swap)       \
    FIELD(dataWord, 32, int32_t, swap)            \
    FIELD(pad36, 36, uint8_t[6], keep)            \
    FIELD(kind, 42, uint8_t, keep)                \
    FIELD(shape, 43, uint8_t, keep)               \
    FIELD(rotation, 44, int32_t, swap)            \
    FIELD(skew, 48, int32_t, swap)                \
    FIELD(shade, 52, int32_t, swap)               \
    FIELD(colour, 56, int16_t, swap)              \
    FIELD(pad58, 58, uint8_t[2], keep)            \
    FIELD(frameStyle, 60, int16_t, swap)          \
    FIELD(word62, 62, int16_t, swap)              \
    FIELD(outline, 64, int32_t[5], swap)          \
    FIELD(rest, 84, uint8_t[64], keep)
GALLEY_RECORD(LegacyItemHeader, 148, LEGACY_ITEM_HEADER_FIELDS)

// The old item record of versions below 64, as far as it is read: type, colour, id, block
// number, flags, tagged-data word and the rectangle at 132.
constexpr int32_t kOldItemRecordSize = 260;
int32_t oldItemHeadSize(uint8_t version);          // 40 from 63, else 34
int32_t oldItemRecordSizeOfType(uint8_t oldType);  // 260 text boxes, 240 pictures, else 148
// The ItemKind of an old type.
uint8_t itemKindOfOldType(uint8_t oldType);

// The running key of the item scramble: seeded from the settings record, moved on by each
// use. Reader and writer share these steps.
struct ItemScrambleKey {
    uint16_t key = 0;
    uint16_t step = 0;  // the second seed
    void advance() { key = static_cast<uint16_t>(key * 5u + 0x3Bu); }
    void nextSpread() { key = static_cast<uint16_t>(key + step + 1u); }
    uint32_t mixCount(uint32_t count) const { return count ^ (uint32_t(key) * 0x9E3779B1u); }
    // Mixes (and unmixes) a header's kind and shape bytes and its first outline value,
    // then moves on.
    void scramble(LegacyItemHeader& header);
    // Old records: the type byte and the 32-bit id at 2; then moves on to the next spread.
    void scrambleOld(uint8_t* record);
    // Version 66: two filler bytes precede an item when the key's bits under the mask
    // equal the pattern and the document's first flag byte has bit 3.
    bool fillerBefore(uint8_t firstFlagByte) const { return (key & 0x0F00) == 0x0500 && (firstFlagByte & 0x08); }
};

// The print job of versions from 64 completed: records of 372 and 376 bytes grown to 384
// bytes, a shorter one (or none) replaced by the default job; other sizes stay.
OSErr completeLegacyPrintJob(Handle* job);
// The block chain of the file's index blocks (the first number stands at the end of the
// header area's last block but one) into the file's list: the falling numbers up to a
// zero or one not smaller than the one before.
OSErr readBlockChain(LegacyDocumentFile& file);

// Reads the legacy file (its backend, reference number or 0, name) into a new project with
// one layout. 0 or the code of the failure; project and layout name what was made, also
// on failure (the caller disposes of them).
int16_t readLegacyDocument(std::unique_ptr<FileBackend> backend, int16_t refNum, const std::string& name,
                           uint32_t documentType, ProjectObject*& project, DocumentRecord*& layout);
