// The stored record of a layout's settings and its view state: 492 bytes, written with
// every layout and kept in the program's resources as the default for new layouts
// ('UTIL' 2). In memory the settings live in the record's settings block and in the
// layout view, with their bit fields arranged differently; the four conversions here
// move them between the two forms.
#pragma once

#include <cstdint>

#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class LayoutView;

// Little-endian as this program writes it; a big-endian reader swaps it by this list
// (the resource 'SWAP' 46 describes the same fields). Bytes 196, 245, 266 and 284 to
// 303 keep settings that live beside the settings block (the tab interval, the page
// insertion, the automatic leading, greeking, the em-dash flag, the paragraph-end
// style, the horizontal origin, the rules and the single-page setting), and bytes 312 to
// 327 and 360 the rulers' zero point in its page and whole-spread forms and the
// whole-spread flag; written as 0 they mean the defaults, so records without them read
// as before.
#define DOCUMENT_SETTINGS_RECORD_FIELDS(FIELD)          \
    FIELD(word0, 0, uint16_t, swap)                     \
    FIELD(word1, 2, uint16_t, swap)                     \
    FIELD(word2, 4, uint16_t, swap)                     \
    FIELD(settingD, 6, uint16_t, swap)                  \
    FIELD(word4, 8, uint16_t, swap)                     \
    FIELD(groupF, 10, uint8_t[54], keep)                \
    FIELD(scale, 64, int32_t, swap)                     \
    FIELD(groupG, 68, uint8_t[128], keep)               \
    FIELD(tabInterval, 196, int32_t, swap)              \
    FIELD(groupH, 200, uint8_t[44], keep)               \
    FIELD(flagsI, 244, uint8_t, keep)                   \
    FIELD(insertionMode, 245, uint8_t, keep)            \
    FIELD(settingK, 246, int16_t, swap)                 \
    FIELD(groupJ, 248, uint8_t[16], keep)               \
    FIELD(word132, 264, uint16_t, swap)                 \
    FIELD(masterPageToInsert, 266, int16_t, swap)       \
    FIELD(extraValues, 268, int32_t[4], swap)           \
    FIELD(autoLeading, 284, int32_t, swap)              \
    FIELD(greekBelow, 288, int32_t, swap)               \
    FIELD(horizontalOrigin, 292, int32_t, swap)         \
    FIELD(textFlags, 296, uint16_t, swap)               \
    FIELD(paragraphEndStyle, 298, int16_t, swap)        \
    FIELD(ruleSettings, 300, uint32_t, swap)            \
    FIELD(settingM, 304, int32_t, swap)                 \
    FIELD(itemSetValue, 308, int32_t, swap)             \
    FIELD(rulerZeroV, 312, int32_t, swap)               \
    FIELD(rulerZeroH, 316, int32_t, swap)               \
    FIELD(rulerSpreadOriginV, 320, int32_t, swap)       \
    FIELD(rulerSpreadOriginH, 324, int32_t, swap)       \
    FIELD(groupN, 328, uint8_t[32], keep)               \
    FIELD(rulerFlags, 360, uint8_t, keep)               \
    FIELD(zero361, 361, uint8_t[7], keep)               \
    FIELD(groupO, 368, uint8_t[28], keep)               \
    FIELD(zeroTail, 396, uint8_t[96], keep)
GALLEY_RECORD(DocumentSettingsRecord, 492, DOCUMENT_SETTINGS_RECORD_FIELDS)

// Bits of the record's textFlags word.
constexpr uint16_t kStoredGreeking = 0x0001;
constexpr uint16_t kStoredEmDash = 0x0002;
constexpr uint16_t kStoredSinglePage = 0x0004;
constexpr uint16_t kStoredTextFlags = kStoredGreeking | kStoredEmDash | kStoredSinglePage;
// Set in textFlags by every record this program writes: the stored defaults beside the
// block are present (an older record leaves the document's own values alone).
constexpr uint16_t kStoredExtrasPresent = 0x8000;

// The settings block at the start of a layout's record: groups A to O in this order. The
// meaning of each group is the layout's; the record fixes only where each is stored.
struct DocumentSettingsBlock {
    uint16_t flagsA = 0;
    uint8_t flagsB = 0;   // 5 bits stored
    uint16_t flagsC = 0;  // 14 bits stored
    uint16_t settingD = 0;
    uint8_t flagsE = 0;   // 3 bits stored
    uint8_t groupF[54]{};
    uint8_t groupG[128]{};
    uint8_t groupH[44]{};
    uint8_t flagsI = 0;   // 5 bits stored
    uint8_t groupJ[16]{};
    uint8_t flagsL = 0;
    uint8_t groupN[32]{};
    int32_t settingM = 0;
    int16_t settingK = 0;
    uint8_t unstored[20]{};  // not part of the record
    uint8_t groupO[28]{};
    bool operator==(const DocumentSettingsBlock&) const = default;
};

// The layout settings that earlier records had no place for, kept beside the block.
struct DocumentTextSettings {
    Fixed autoLeadingFactor = kFixedOne / 5;  // automatic leading: the largest size plus 20 %
    bool greeking = false;
    Fixed greekBelow = 7 * kFixedOne;         // text below this size is greeked
    bool emDash = false;                      // "--" typed becomes an em dash
    int16_t paragraphEndStyle = 0;
    Fixed horizontalOrigin = 0;
    uint32_t ruleSettings = 0;
    bool singlePage = false;
    bool operator==(const DocumentTextSettings&) const = default;
};

// The record's optional extra: 8 bytes left as they are, word 132 bits 2 and 3, and the
// four values of offsets 268 to 283.
struct DocumentSettingsExtra {
    uint8_t kept[8];
    int32_t word132Bits;
    int32_t values[4];
};

// Clears the record, then fills it from the view's document and from the view.
void packViewState(const LayoutView& view, DocumentSettingsRecord* out);
// The document's part of packing, for a layout that has no view (scale 1).
void packDocumentSettings(const DocumentRecord& record, Fixed scale, uint32_t viewFlags,
                          DocumentSettingsRecord* out);
// Copies every setting the record holds into the block; bits and bytes it does not hold
// keep their values. Fills the extra when one is given. Takes the record unchecked.
void unpackDocumentSettings(const DocumentSettingsRecord& record, DocumentSettingsBlock* block,
                            DocumentSettingsExtra* extra);
// The settings kept beside the block; a record without them leaves `settings` alone.
void unpackTextSettings(const DocumentSettingsRecord& record, DocumentTextSettings* settings);
// View flags 0 to 15 from words 1 and 132 (16 to 31 kept), and the stored scale unchanged.
void unpackViewState(LayoutView& view, const DocumentSettingsRecord& record);
// The whole record into a layout as the document reader takes it: block, two-bit value,
// item-set value, page insertion, tab interval and the settings beside the block.
void unpackIntoDocument(const DocumentSettingsRecord& record, DocumentRecord& document);

// The program's default record (resource 'UTIL' 2 when present, else all zero but for a
// scale of 1); the preference dialogs may point it at their working copy.
const DocumentSettingsRecord* defaultDocumentSettings();
void setDefaultDocumentSettings(const DocumentSettingsRecord* record);
// The default record unpacked into one program-wide block, overwritten on every call.
const DocumentSettingsBlock& defaultSettingsBlock();

// The record as stored bytes in a file's byte order, and back (false for too few bytes).
void writeSettingsRecord(const DocumentSettingsRecord& record, uint8_t* out, bool bigEndian);
bool readSettingsRecord(const uint8_t* bytes, int32_t size, bool bigEndian, DocumentSettingsRecord* out);
