// FontCacheEntry: everything composition needs to set one FontStyleRecord in type (sizes,
// line measures, widths, special spaces, kerning, ligatures), built once per record by the
// font cache, which owns it. FontError is what its construction throws.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "fonts/font_metrics.h"
#include "fonts/font_style_record.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

namespace registry {
class FontObject;
}
class FontService;
class KerningPairTable;
struct FontInfoRecord;

constexpr int32_t kFontErrorNoFont = 0x51002006;

// The error of the font code; it may name the font object it concerns.
class FontError : public ApiError {
public:
    FontError(int32_t status, const registry::FontObject* object);
    int32_t status() const { return status_; }
    const registry::FontObject* fontObject() const { return object_; }

private:
    int32_t status_;
    const registry::FontObject* object_;
};

// Kerning data of "no pairs" (a module's answer of -1).
constexpr Handle kNoKerningData = Handle::fromRef(0xFFFFFFFFu);

// The ligature bits.
enum : int16_t { kLigatureFi = 1, kLigatureFl = 2, kLigatureFf = 4, kLigatureFfi = 8, kLigatureFfl = 16 };

// The level-12 route: character codes are Windows characters.
class FontCacheEntry {
public:
    FontCacheEntry(const FontStyleRecord& record, FontService* service);
    virtual ~FontCacheEntry();
    FontCacheEntry(const FontCacheEntry&) = delete;
    FontCacheEntry& operator=(const FontCacheEntry&) = delete;

    virtual Fixed characterWidth(uint32_t code) const;
    virtual uint16_t glyphOfCharacter(uint32_t code) const;
    virtual int32_t characterOfGlyph(uint16_t glyph) const;
    // The position of a code in the special table (0 to 15), -1 when it is not there or
    // the entry gives the table no glyphs.
    virtual int32_t specialCodePosition(uint32_t code) const;
    virtual Fixed glyphWidth(uint16_t glyph) const;
    virtual bool hasGlyph(uint16_t glyph) const;
    virtual bool isExtraGlyph(uint16_t glyph) const;
    // true when some code other than U+FFFD has no glyph.
    virtual bool glyphsOfCharacters(const uint32_t* codes, int32_t count, uint16_t* glyphs) const;
    // true when some non-zero glyph maps to no character.
    virtual bool charactersOfGlyphs(const uint16_t* glyphs, int32_t count, int32_t* codes) const;
    // Kerning of a pair (glyphs at level 13 and above, characters below), 16.16 points.
    virtual bool pairKerning(uint32_t first, uint32_t second, int32_t vertical, Fixed* horizontal, Fixed* verticalOut,
                             bool useTable) const;
    virtual Fixed ascent() const { return metrics_.ascent; }
    virtual Fixed descent() const { return metrics_.descent; }
    virtual int32_t objectValue() const { return objectValue_; }
    virtual int32_t style() const { return record_.style; }

    const FontMetrics& metrics() const { return metrics_; }
    const FontStyleRecord& record() const { return record_; }
    registry::FontObject* fontObject() const { return fontObject_; }
    const KerningPairTable* kerningTable() const { return kerningTable_; }
    bool kerningOn() const { return kerningOn_; }
    int16_t ligatures() const { return ligatures_; }
    Fixed enSpace() const { return enSpace_; }
    Fixed emSpace() const { return emSpace_; }
    Fixed flexSpace() const { return flexSpace_; }
    Fixed punctuationSpace() const { return punctuationSpace_; }
    Fixed kernScale() const { return kernScale_; }
    uint16_t pairIndex(uint8_t first) const { return pairIndex_[first]; }
    uint8_t pairCount(uint8_t first) const { return pairCount_[first]; }
    Fixed width(uint8_t code) const { return widths_[code]; }
    int16_t spaceGlyph() const { return spaceGlyph_; }
    // Composition's case mapping of the font: non-zero maps through the override map.
    uint8_t caseMappingSelector() const { return caseMappingSelector_; }
    // The spacing that the font adds to every character, as a fraction of the en space.
    Fixed spacingFraction() const { return spacingFraction_; }

private:
    bool oldRoute() const { return record_.formatLevel <= 12; }
    void computeSizes();
    void computeMetrics(Handle family, const FontInfoRecord* info);
    bool familyAscentDescent(Handle family, Fixed* a, Fixed* d, Fixed* third) const;
    void portMetrics(int16_t size, Fixed ratio);
    void takeKerningTables(Handle family);
    void takeSpecialSpaces();
    Fixed objectAdvance(uint32_t code) const;
    Fixed extraGlyphWidth(int32_t position) const;
    bool familyPairKerning(uint32_t first, uint32_t second, int32_t* h) const;
    bool byteCode(uint32_t code, uint8_t* out) const;

    FontMetrics metrics_{};
    FontService* service_;
    int32_t objectValue_ = 0;
    registry::FontObject* fontObject_ = nullptr;
    FontStyleRecord record_;
    Fixed advanceAdd_ = 0;
    Fixed enSpace_ = 0, emSpace_ = 0, flexSpace_ = 0, punctuationSpace_ = 0;
    int16_t spaceGlyph_ = 0;
    KerningPairTable* kerningTable_ = nullptr;
    bool kerningOn_ = false;
    bool kerningDataBorrowed_ = false;
    uint16_t pairIndex_[256] = {};
    uint8_t pairCount_[256] = {};
    // The font lacks a glyph for a code of the special table: those codes get glyph ids
    // after the font's own glyphs, whose widths are their characters'.
    bool extraCodes_ = false;
    registry::FontObject* secondObject_ = nullptr;
    Fixed widths_[256] = {};
    // The font object's advances of the codes below 256, taken on first use.
    mutable Fixed objectWidths_[256] = {};
    mutable bool objectWidthKnown_[256] = {};
    Fixed portWidths_[256] = {};
    bool hasPortWidths_ = false;
    mutable std::map<std::pair<uint16_t, uint16_t>, uint8_t> pairCache_;
    Fixed kernScale_ = 0;
    int16_t ligatures_ = 0;
    uint8_t caseMappingSelector_ = 0;
    Fixed spacingFraction_ = 0;
    int32_t styleMask_ = 0x1B;
};
