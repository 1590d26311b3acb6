// Character outline records: the facts about one composed character that its shapes need
// (glyph, font, sizes, scaling, rules, placement), and the shapes made from them: the
// glyph's outline, its shadow, its underline and strikethrough rules. The record is made
// with new and owned by its caller; so is every shape handed out. Glyph outlines come from
// the font service above this layer through GlyphOutlineSource. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class PathObject;

// Add-on modules receive the record by address, so its 136 bytes are a format. lineEntry
// holds the character's entry in its composed line: the position, then the entry flags
// below.
#define GLYPH_RECORD_FIELDS(FIELD)                 \
    FIELD(charCode, 0, uint16_t, swap)             \
    FIELD(spare2, 2, uint16_t, swap)               \
    FIELD(font, 4, int32_t, swap)                  \
    FIELD(style, 8, int32_t, swap)                 \
    FIELD(hSize, 12, Fixed, swap)                  \
    FIELD(vSize, 16, Fixed, swap)                  \
    FIELD(lineEntry, 20, int32_t[2], swap)         \
    FIELD(origin, 28, FixedPoint, swap)            \
    FIELD(glyphMatrix, 36, FixedMatrix, swap)      \
    FIELD(spare62, 62, uint16_t, swap)             \
    FIELD(underlineTop, 64, Fixed, swap)           \
    FIELD(underlineThickness, 68, Fixed, swap)     \
    FIELD(underlineLength, 72, Fixed, swap)        \
    FIELD(underlineSpare, 76, Fixed, swap)         \
    FIELD(strikeTop, 80, Fixed, swap)              \
    FIELD(strikeThickness, 84, Fixed, swap)        \
    FIELD(strike2Top, 88, Fixed, swap)             \
    FIELD(strike2Thickness, 92, Fixed, swap)       \
    FIELD(strikeLength, 96, Fixed, swap)           \
    FIELD(strikeSpare, 100, Fixed, swap)           \
    FIELD(placement, 104, FixedMatrix, swap)       \
    FIELD(spare130, 130, uint16_t, swap)           \
    FIELD(anchoredShape, 132, ShapeHandle, swap)
GALLEY_RECORD(GlyphRecord, 136, GLYPH_RECORD_FIELDS)

// Character style bits the shapes read.
enum : int32_t {
    kGlyphStyleUnderline = 0x0004,
    kGlyphStyleShadow = 0x0010,
    kGlyphStyleStrike = 0x0200,
    kGlyphStyleClassOnly = 0x0800,  // applies only to the characters of one class
    kGlyphStyleWordUnderline = 0x1000,
    kGlyphStyleUnderlines = kGlyphStyleUnderline | kGlyphStyleWordUnderline,
};

// Entry flag bits (lineEntry[1]).
enum : int32_t {
    kEntrySpace = 0x0004,
    kEntryTab = 0x0010,
    kEntryInvisible = 0x0020,
    kEntryLineEnd = 0x0040,
    kEntryControl = 0x0080,
    kEntrySpecial = 0x0100,
    kEntryNoRules = kEntryLineEnd | kEntryControl,                                  // 0x00C0
    kEntryBlank = kEntrySpace | kEntryTab | kEntryInvisible | kEntryNoRules,         // 0x00F4
    kEntryWordBreak = kEntrySpace | kEntryTab | kEntryInvisible,                    // 0x0034
};
// The character has no outline (spaces, tabs and the like), and word underline stops at it.
inline bool entryHasNoOutline(int32_t flags) { return (flags & kEntryBlank) || (flags & kEntrySpecial); }

// Shape request flags of glyphRecordShape; a request is 1 to 31.
enum : int16_t {
    kGlyphShapeOutline = 0x01,
    kGlyphShapeShadow = 0x02,
    kGlyphShapeUnderline = 0x04,
    kGlyphShapeUnderlineShadow = 0x08,
    kGlyphShapeStrike = 0x10,
    kGlyphShapeAll = 0x1F,
};

// The rule settings of a document: underline flags (0x0200 automatic rules, 0x0400
// absolute underline values), the underline offset and thickness factors, the strike
// flags (0x0004 absolute first thickness, 0x0008 absolute second thickness) and the
// strikethrough positions and thicknesses (factors of the size unless absolute).
enum : uint16_t {
    kRulesAutomatic = 0x0200,
    kRulesAbsoluteUnderline = 0x0400,
    kRulesAbsoluteUnderlineThickness = 0x0800,
    kStrikeAbsoluteThickness = 0x0004,
    kStrikeAbsoluteThickness2 = 0x0008,
};
struct TextRuleSettings {
    uint16_t underlineFlags = kRulesAutomatic;
    Fixed underlineOffset = 0, underlineThickness = 0;
    uint16_t strikeFlags = 0;
    Fixed strikePosition = 0, strikePosition2 = 0;
    Fixed strikeThickness = 0, strikeThickness2 = 0;
};

// What glyph outlines are asked of: a font with its style and sizes.
struct GlyphFont {
    int32_t font = -1;
    int32_t style = 0;
    Fixed hSize = kFixedOne, vSize = kFixedOne;
};

// Where glyph outlines come from. The font layer installs its own; with none installed
// there are no fonts.
class GlyphOutlineSource {
public:
    virtual ~GlyphOutlineSource() = default;
    // Appends the outline of the glyph in the font's design units (y down, origin at
    // (0, 0)) to the path and answers the font's units per em; 0 when the font cannot be
    // had (the path is then unchanged).
    virtual int32_t appendGlyphOutline(const GlyphFont& font, uint16_t glyph, PathObject* path) { return 0; }
    // The number of glyphs of the font; 0 when it cannot be had.
    virtual int32_t glyphCount(const GlyphFont& font) { return 0; }
};
GlyphOutlineSource& glyphOutlineSource();
// The installed source; null when none is.
GlyphOutlineSource* installedGlyphOutlineSource();
// Installs a source (null: none) and answers the one it replaces, or null for none.
GlyphOutlineSource* setGlyphOutlineSource(GlyphOutlineSource* source);
// Installs a source for its lifetime (tests), then puts the previous one back.
class ScopedGlyphOutlineSource {
public:
    explicit ScopedGlyphOutlineSource(GlyphOutlineSource* source) : saved_(setGlyphOutlineSource(source)) {}
    ~ScopedGlyphOutlineSource() { setGlyphOutlineSource(saved_); }
    ScopedGlyphOutlineSource(const ScopedGlyphOutlineSource&) = delete;
    ScopedGlyphOutlineSource& operator=(const ScopedGlyphOutlineSource&) = delete;

private:
    GlyphOutlineSource* saved_;
};

// The glyph's font, style and size as add-on modules pass them (size on both axes).
#pragma pack(push, 1)
struct GlyphFontSize {
    int16_t font;
    int16_t style;
    Fixed size;
};
#pragma pack(pop)
static_assert(sizeof(GlyphFontSize) == 8);

// A new record with the given font, style and size (both sizes), everything else the
// empty state: glyph 0, origin and entry 0, identity matrices, no rules, no anchored
// shape. Null without memory.
GlyphRecord* makeGlyphRecord(int32_t font = -1, int32_t style = -1, Fixed size = kFixedOne);
// Puts a record back to that state with the given font, style and size; an anchored
// shape it holds is disposed.
void resetGlyphRecord(GlyphRecord* record, int32_t font, int32_t style, Fixed size);
// Deletes a record and the anchored shape it owns.
void deleteGlyphRecord(GlyphRecord* record);

bool hasUnderlineStyle(const GlyphRecord& record);
bool hasStrikeStyle(const GlyphRecord& record);

// The rule metrics of the record from the document's settings, the rule length and the
// small-caps factor f (1.0 without small caps).
void setUnderlineMetrics(GlyphRecord* record, const TextRuleSettings& rules, Fixed length, Fixed f);
void setStrikeMetrics(GlyphRecord* record, const TextRuleSettings& rules, Fixed length, Fixed f);

// The strike-through lines of text whose strike measure is b (three quarters of its
// size) on a baseline at y (down): each line's top and thickness. The automatic rules give
// one line of 1 point a third of b above the baseline; the settings a second line when its
// position is above 0. Answers the number of lines (1 or 2).
struct RuleBand {
    Fixed top = 0, thickness = 0;
};
int32_t strikeLineBands(const TextRuleSettings& rules, Fixed b, Fixed y, RuleBand bands[2]);
// The underline's offset below the baseline and its thickness for text of the size: the
// automatic rules take a tenth and a fifteenth of the size, the settings their own values,
// each absolute or a fraction of the size by its flag (0x400 the offset, 0x800 the thickness).
void underlineMeasures(const TextRuleSettings& rules, Fixed size, Fixed* offset, Fixed* thickness);

// The shapes. Each clears the error pair and answers its code (0); *out receives a new
// shape or stays null.
// The glyph's outline at its sizes, before glyphMatrix and placement; a copy of the
// anchored shape for an anchored item; nothing for a character without outline.
int32_t glyphOutlineShape(const GlyphRecord* record, ShapeHandle* out);
// The parts that flags ask for (kGlyphShape*), in page coordinates. A request outside 1
// to 31 answers paramErr.
int32_t glyphRecordShape(const GlyphRecord* record, ShapeHandle* out, int16_t flags);
// The outline of a glyph of the font at the size; an empty shape for a glyph without
// contours, null when the font cannot be had.
ShapeHandle glyphOutlineFor(uint16_t glyph, const GlyphFontSize& font);
bool glyphInFont(const GlyphRecord* record);
// The rule rectangles relative to the character's origin; null without a rule.
ShapeHandle underlineShape(const GlyphRecord* record);
ShapeHandle strikeShape(const GlyphRecord* record);
// A copy of the shape moved by (dh, dv); null without a shape or memory.
ShapeHandle offsetShapeCopy(const GlyphRecord* record, ShapeHandle shape, const Fixed* dh, const Fixed* dv);
ShapeHandle anchoredShapeCopy(const GlyphRecord* record);
