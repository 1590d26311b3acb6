// The outlines of the characters of composed text boxes: glyph records made for a
// character of a box's composed lines, where a character lies in its box, and the outline
// of one character with the matrix that places it. The geometry of the records
// (geometry/glyph_record.h) is filled here from the story, the composed lines, the font
// service and the box. Records and shapes handed out are the caller's. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/glyph_record.h"
#include "geometry/shape_handle.h"
#include "resources/resource_records.h"
#include "toolbox/types.h"

class ItemObject;
class LineItemList;
class TextBoxItem;

// Characters that show no glyph of their own and are measured as characters: the blanks,
// the control characters and the spaces 15, 16 and 0x2002.
bool isOutlineBlank(uint16_t c);

// Makes the font service the source of the geometry's glyph outlines, unless a source is
// installed already. Every entry below does it first.
void useFontGlyphOutlines();

// Font, style and size from the default character style of the current project (the
// program's default tables without one); origin, entry, matrices and rules cleared.
void initGlyphRecord(GlyphRecord* record);
// A new empty record (glyph 0, font and style -1, sizes 1.0) put through initGlyphRecord.
GlyphRecord* newGlyphRecord();

// The record of the character at an index of the box's glyph entries, filled into
// storage (raw memory: whatever it held is overwritten, not released); null (storage
// untouched) without a box, story or such entry. rules: the
// document's rule settings; null takes the automatic rules.
GlyphRecord* glyphRecordForCharacter(GlyphRecord* storage, TextBoxItem* box, int32_t index,
                                     const TextRuleSettings* rules = nullptr);

// The horizontal and vertical scale of a character's glyph: the attributes' scale on its
// axis, then the factor pairs of the superscript, subscript and 0x0100 styles, and of the
// class style 0x0800 when it applies to the character; smallCaps receives the vertical
// factor of that last pair (1.0 when it does not apply).
void computeGlyphScale(const StyleCharacterAttributes& attributes, TextBoxItem* box, bool classStyleApplies,
                       Fixed* h, Fixed* v, Fixed* smallCaps);

// Add-on entry (error pair): the character's origin in the box's page coordinates before
// its transformation (its baseline point) and its line's height. 4 no box, story or
// text; 5 an index outside the composed lines or a text position outside the text.
int32_t characterPlacement(TextBoxItem* box, int32_t index, Fixed origin[2], Fixed* height);
struct CharacterPositionRequest {
    TextBoxItem* box;
    int32_t position;
    Fixed* origin;  // two Fixed (v, h), or null
};
// Add-on entry: the line height at the text position (its origin through the request),
// 0 when the position lies in no line.
Fixed characterAtTextPosition(const CharacterPositionRequest* request);
// The x of the entry within its line (from the line's left) and its line; false for an
// entry in no line.
bool characterLinePosition(int32_t index, LineItemList& lines, Fixed* x, int32_t* line);

// The run is the anchor of an item (the anchored-item class, no module owns it).
bool isAnchoredItemRun(const StyleCharacterAttributes& a);

// A box whose text runs along a path: item shape codes 1 to 4.
bool isTextPathBox(const ItemObject* box);
// The placement of glyph `index` of a box on a text path: origin (v, h) is where the
// composed line puts the glyph on the page, the matrix turns it to stand where its middle
// meets the path. False for a box on no path.
bool glyphMatrixOnPath(TextBoxItem* box, int32_t index, const Fixed origin[2], FixedMatrix* out);
// The matrix that places a character's outline (glyphOutlineFor at its size): the
// character's scales (computeGlyphScale), moved to (h, v), then along the text path for
// a box on a path, else through the box's transformation when asked. Answers out.
FixedMatrix* glyphPlacementMatrix(int32_t index, TextBoxItem* box, FixedMatrix* out, Fixed h, Fixed v,
                                  bool applyBoxTransform);

// The codes of characterOutline.
enum : int16_t {
    kOutlineDone = 0,
    kOutlineEffectsLost = 2,  // the character carries effects its outline does not show
};
// Style bits whose effects an outline does not show: word underline, strikethrough,
// shadow, outline and underline.
constexpr int32_t kStylesNotInOutline = 0x121C;

// Add-on entry (error pair): the outline of the character at the index of the box's
// entries as a new shape (in the units of glyphOutlineFor), the matrix that places it,
// its glyph and the code (kOutline*, -108 without memory). An anchored item gives its own
// shape and transformation (the identity unless asked). The characterPlacement codes
// pass through.
int32_t characterOutline(TextBoxItem* box, int32_t index, bool applyBoxTransform, int32_t spare1, int32_t spare2,
                         ShapeHandle* shape, FixedMatrix* matrix, uint16_t* glyph, int16_t* code);
// Add-on entry (error pair): the same for the character at a text position of the box (the
// current item when none is given); text receives the story's character. 11 no text
// box, 4 a position outside the text or in no line; otherwise the code of
// characterOutline, kept as the error pair's secondary word.
int32_t characterOutlineAtPosition(int32_t position, bool applyBoxTransform, int32_t spare1, int32_t spare2,
                                   ShapeHandle* shape, FixedMatrix* matrix, uint16_t* text, TextBoxItem* box);
