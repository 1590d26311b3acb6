// Entries of the add-on function table over composed lines: reads of a box's line list
// and of its lines, glyph changes made during a composition hook as the hook's access
// object permits them, and reads of the composition job. Lists, lines, jobs and access
// objects reach modules as 32-bit object references; a line handle of a box composed
// again, or an access object after its hook, names nothing and answers 4. Each entry
// clears the error pair, checks its arguments in order and reports the first failing
// check's code (0 on success); outputs are written on success only unless an entry says
// otherwise. Positions and indexes below 0 or at 0x7FFFFFFF are refused. Window thread
// only.
#pragma once

#include <cstdint>

#include "text/line_item_list.h"
#include "toolbox/types.h"

class ColumnLayout;
class ItemObject;

// The columns of a box's layout as its lines' hit test sees them (the first column's left
// from the box's left).
LineColumns lineColumnsOf(ColumnLayout& layout);

// Reads on a line-list handle (4 for a handle naming no list).
int32_t apiLinesCompositionStatus(uint32_t list, int32_t* out);
int32_t apiLinesCompositionState(uint32_t list, int32_t* out);
int32_t apiLinesTextStart(uint32_t list, int32_t* out);
int32_t apiLinesContainsPosition(uint32_t list, int32_t position, uint8_t* out);
int32_t apiLinesPreviousLine(uint32_t list, int32_t lineIndex, int32_t* out);
int32_t apiLinesCaretPoint(uint32_t list, int32_t lineIndex, int32_t position, FixedPoint* out);
// Presets out to -1 once the arguments are checked.
int32_t apiLinesGlyphForPosition(uint32_t list, int32_t lineIndex, int32_t position, int32_t* out);
int32_t apiLinesLineForPosition(uint32_t list, int32_t position, int32_t* out);
int32_t apiLinesGlyphAtPoint(uint32_t list, int32_t lineIndex, FixedPoint point, int32_t* out, FixedPoint* glyphPoint);
int32_t apiLinesPositionAtPoint(uint32_t list, int32_t lineIndex, FixedPoint point, int32_t* out);
int32_t apiLinesLineAtPoint(uint32_t list, FixedPoint point, ColumnLayout* layout, int32_t* out);
int32_t apiLinesOverflowLinesA(uint32_t list, int32_t* out);
int32_t apiLinesOverflowLinesB(uint32_t list, int32_t* out);
int32_t apiLinesLinesMovedBack(uint32_t list, uint8_t* out);
int32_t apiLinesListFlag(uint32_t list, uint8_t* out);
int32_t apiLinesLineCapacity(uint32_t list, int32_t* out);
int32_t apiLinesLineCount(uint32_t list, int32_t* out);
int32_t apiLinesGlyphCapacity(uint32_t list, int32_t* out);
int32_t apiLinesGlyphCount(uint32_t list, int32_t* out);
int32_t apiLinesGlyphId(uint32_t list, int32_t glyph, uint16_t* out);
int32_t apiLinesGlyphMetric(uint32_t list, int32_t glyph, GlyphMetric* out);
// The glyph's story position (the list's text start added).
int32_t apiLinesGlyphPosition(uint32_t list, int32_t glyph, int32_t* out);
// False for a flag number outside 0 to 12.
int32_t apiLinesGlyphFlag(uint32_t list, int32_t glyph, int32_t flag, uint8_t* out);
int32_t apiLinesGlyphCharCount(uint32_t list, int32_t glyph, int32_t* out);
// The item as stored, its position relative to the text start.
int32_t apiLinesGlyphItem(uint32_t list, int32_t glyph, GlyphItem* out);
int32_t apiLinesGlyphRun(uint32_t list, int32_t first, int32_t last, uint16_t* ids, GlyphRunPlace* places,
                         GlyphRunPlace* out);
// Presets out to -1 once the arguments are checked.
int32_t apiLinesGlyphIndexAt(uint32_t list, int32_t position, int32_t* out, int32_t* clusterSize);
// Presets out to 0 once the arguments are checked.
int32_t apiLinesGlyphsBetween(uint32_t list, int32_t a, int32_t b, int32_t* out);
// A handle of the line, valid until the box is composed again (12 when the reference
// table is full).
int32_t apiLinesLineAt(uint32_t list, int32_t lineIndex, uint32_t* out);

// Reads on a line handle (4 for a handle naming no line).
int32_t apiLineRelativeStart(uint32_t line, int32_t* out);
int32_t apiLineFirstGlyph(uint32_t line, int32_t* out);
int32_t apiLineGlyphCount(uint32_t line, int32_t* out);

// Changes through a hook's access object: after the argument checks 13 when the hook does
// not permit the change, 4 when the access object has no list, then the index against the
// list. Insertions that the glyph storage cannot take answer 12 and change nothing.
int32_t apiLinesSetGlyphId(uint32_t access, int32_t glyph, uint16_t id);
int32_t apiLinesSetGlyphMetric(uint32_t access, int32_t glyph, Fixed offset, Fixed advance);
int32_t apiLinesSetGlyphPosition(uint32_t access, int32_t glyph, int32_t position);
int32_t apiLinesSetGlyphCharCount(uint32_t access, int32_t glyph, uint16_t count);
// A flag number outside 0 to 12 changes nothing.
int32_t apiLinesSetGlyphFlag(uint32_t access, int32_t glyph, int32_t flag, uint8_t value);
int32_t apiLinesSetGlyphItem(uint32_t access, int32_t glyph, const GlyphItem* item);
int32_t apiLinesInsertGlyphs(uint32_t access, int32_t at, int32_t count);
int32_t apiLinesDeleteGlyphs(uint32_t access, int32_t at, int32_t count);

// Reads of the composition job (4 for a reference naming no job, 5 without out).
int32_t apiJobState(uint32_t job, int32_t* out);
// The composition version its context (the facet handlers reach the job through) reports.
int32_t apiJobFacetValue(uint32_t job, int32_t* out);
// The composition state of the line list the job's context hands out; 4 when it hands
// out none.
int32_t apiJobFacetValueAt(uint32_t job, int32_t* out);
// The job's current, start and end positions and its result.
int32_t apiCompositionValue(uint32_t job, int32_t* out);
int32_t apiCompositionValueStart(uint32_t job, int32_t* out);
int32_t apiCompositionValueEnd(uint32_t job, int32_t* out);
int32_t apiCompositionValueResult(uint32_t job, int32_t* out);
// The job's three state values into a buffer of three words (5 without a buffer).
int32_t apiCompositionFill(uint32_t job, int32_t* buffer);

// The line-list handle of a text box, valid while the box exists.
int32_t apiTextBoxLineList(ItemObject* item, uint32_t* out);
