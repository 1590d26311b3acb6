// FontStyleRecord: the 112-byte description of one use of a font (font, style, size and
// the typographic settings of the document), the key of the font cache. Copied by value
// and compared byte by byte, so every constructor clears it first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/types.h"

struct TextStateFontKey;

// Style bits of the style word.
enum : int32_t {
    kStyleBold = 0x0001,
    kStyleItalic = 0x0002,
    kStyleUnderline = 0x0004,
    kStyleOutline = 0x0008,
    kStyleShadow = 0x0010,
    kStyleSuperscript = 0x0020,
    kStyleSubscript = 0x0040,
    kStyleSmallCaps = 0x0100,
    kStyleAllCaps = 0x0400,
    kStyleSuperior = 0x0800,
};
// The style bits that make a new cache entry when the text state selects its font.
constexpr int32_t kTextStateStyleMask = 0x0D7B;

// documentFlags bits.
enum : int32_t {
    kDocFlagVerticalScaleSizes = 0x02,  // bit 1: a vertical scale also scales the line measures
    kDocFlagKernSpace = 0x10,           // bit 4: pairs with the space are kerned
    kDocFlagAutoKern = 0x20,            // bit 5: automatic kerning
};

// What the font code takes of a document's typographic settings.
struct FontDocumentSettings {
    int32_t documentId = -1;
    Fixed autoLeading = 0x10000 * 0;
    Fixed superscriptOffset = 0, subscriptOffset = 0;
    Fixed superscriptScaleH = 0x10000, superscriptScaleV = 0x10000;
    Fixed subscriptScaleH = 0x10000, subscriptScaleV = 0x10000;
    Fixed smallCapsScaleH = 0x10000, smallCapsScaleV = 0x10000;
    Fixed superiorScaleH = 0x10000, superiorScaleV = 0x10000;
    Fixed flexSpaceWidth = 0x10000;
    Fixed autoKernAbove = 0;
    int16_t formatLevel = 13;
    uint16_t flagWord = 0;  // W: the document's first 16-bit flag word
    uint8_t flagByte2 = 0;  // B2
    uint8_t flagByte6 = 0;  // B6
};

// What the font code takes of a run's character attributes.
struct FontCharacterAttributes {
    int16_t font = 0;
    int16_t style = 0;
    Fixed size = 0xC0000;
    uint8_t explicitScript = 0;
    uint8_t language1 = 0, language2 = 0;
    Fixed scale = 0x10000;
    uint8_t scaleDirection = 0;  // bit 0: the scale is vertical
};

#pragma pack(push, 1)
struct FontStyleRecord {
    int32_t font;
    int32_t style;
    Fixed size;
    int16_t script;
    int16_t reserved1;
    Fixed autoLeading;
    Fixed magnification;
    Fixed superscriptOffset, subscriptOffset;
    Fixed superscriptScaleH, superscriptScaleV;
    Fixed subscriptScaleH, subscriptScaleV;
    Fixed smallCapsScaleH, smallCapsScaleV;
    Fixed superiorScaleH, superiorScaleV;
    Fixed flexSpaceWidth;
    Fixed scale;
    uint8_t scaleIsVertical;
    uint8_t reserved2;
    int16_t formatLevel;
    Fixed autoKernAbove;
    int32_t documentFlags;
    int32_t familyWidthsFlag;
    int32_t capsFlag;
    int32_t leadingFactorFlag;
    int32_t halfSizeEnSpaceFlag;
    int32_t kerningTable;
    Fixed deviceScale;
    Fixed tracking;

    // (font, style): 12 pt, script 0, scale 1.0, format level 13, device scale 1.0.
    FontStyleRecord(int32_t font, int32_t style);
    // From a document's settings and a run's attributes; the flag is not used.
    FontStyleRecord(const FontDocumentSettings& document, const FontCharacterAttributes& attributes,
                    Fixed magnification, int32_t flag);
    // From the text state's key, the document being the key's document index.
    FontStyleRecord(const TextStateFontKey& key, uint8_t explicitScript, uint8_t language1, uint8_t language2);
    // A record left as it is in memory: for callers that fill every byte themselves.
    struct Uncleared {};
    explicit FontStyleRecord(Uncleared) {}

    bool operator==(const FontStyleRecord& o) const;
    bool operator!=(const FontStyleRecord& o) const { return !(*this == o); }
    bool operator<(const FontStyleRecord& o) const;
};
#pragma pack(pop)
static_assert(sizeof(FontStyleRecord) == 112);
static_assert(offsetof(FontStyleRecord, scaleIsVertical) == 72);
static_assert(offsetof(FontStyleRecord, autoKernAbove) == 76);
static_assert(offsetof(FontStyleRecord, tracking) == 108);

void clearFontStyleRecord(FontStyleRecord* record);

// The tracking amount (16.16) of a size from a 24-byte tracking record's first eight
// bytes: four sizes in whole points (0 ends early) and four signed values.
Fixed trackingAmount(const uint8_t sizes[4], const int8_t values[4], Fixed size, Fixed magnification);

// The size after magnification: size x magnification (at most 720 pt), or the size.
Fixed magnifiedSize(Fixed size, Fixed magnification);
constexpr Fixed kMaxMagnifiedSize = 0x2D00000;
