// Vertical alignment of a text box's columns: the mode the box asks for under the
// restrictions of its property record, its two-bit text mode, and the free-space
// arithmetic that moves each column's lines down (top, centred, bottom, justified) with
// baseline-grid rounding.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class ItemObject;

// Vertical alignment modes of a box; the add-on mode is set while a module supplies the
// offsets.
enum : int16_t {
    kAlignTop = 0,
    kAlignCentre = 1,
    kAlignBottom = 2,
    kAlignJustified = 3,
    kAlignByModule = 77,
};

// The box's alignment byte, a disabled mode falling back to the first enabled one in
// the order 0, 1, 2, 3; 0 when every mode is disabled or for an item that is no text box.
int16_t verticalAlignmentMode(const ItemObject* box);
// The mode from a raw alignment byte and the 16-bit disable word of the property record
// (bit 0 top, bit 1 bottom, bit 2 centred, bit 3 justified).
int16_t verticalAlignmentMode(uint8_t alignment, uint16_t disabledModes);

// The box's two-bit text mode: 2 x its first text-mode byte + its second, under the
// restriction of its property record.
int16_t boxTextMode(const ItemObject* box);
// restriction: the record's three bits (7 forces recordValue; 0 leaves the value).
int16_t boxTextMode(int16_t value, uint16_t restriction, int16_t recordValue);

// Free space rounded down to whole grid increments; as it is without a positive
// increment (the grid is off).
Fixed wholeIncrements(Fixed space, Fixed increment);
// The centring offset of a column with `space` free: half of it, and with grid-locked
// lines rounded to whole increments (up by one when more than half an increment is left
// over and at least one increment was taken).
Fixed centringOffset(Fixed space, Fixed increment, bool gridLocked);

// How far the box's vertical alignment moves a column of one line whose bottom lies at
// lineBottom (no grid), measured as the alignment pass measures a column: half the free
// space centred, all of it at the bottom, none otherwise.
Fixed oneLineColumnOffset(const ItemObject* box, Fixed lineBottom);
// The shares of vertical justification: what each paragraph gap and each line space
// gets of `space`, with `lines` text lines and `gaps` paragraph gaps and the box's
// inter-paragraph maximum.
struct JustificationShares {
    Fixed gap = 0, line = 0;
};
JustificationShares justificationShares(Fixed space, int32_t lines, int32_t gaps, Fixed paragraphMaximum);

class LineItemList;

// Hook 18, raised before the pass: a module may give a Handle of one 32-bit offset per
// line item; the box is at offset 12 and the Handle is put at offset 8.
constexpr int16_t kHookVerticalOffsets = 18;
#pragma pack(push, 1)
struct VerticalOffsetsBlock {
    uint32_t reserved[2];
    uint32_t offsets;  // Handle reference, 0 before the call
    uint32_t box;      // object reference
};
#pragma pack(pop)
static_assert(sizeof(VerticalOffsetsBlock) == 16);

// What the pass reads of the box and its document.
struct VerticalAlignmentSettings {
    int16_t mode = kAlignTop;
    Fixed gridIncrement = 0;      // the document's baseline grid, 0 when off
    Fixed paragraphMaximum = 0;   // 0 when the property record removes it
    Fixed areaHeight = 0;
    Fixed areaTop = 0;            // the text area's top in the box's coordinates (the lines')
    Fixed topInset = 0, bottomInset = 0;
    Fixed coordinateLimit = kFixedMax;  // insets beyond it shift the column bounds
    bool lineShape = false;       // text on a line: nothing is pulled into the column
};
// The settings of a text box (the mode, its maximum, its area and insets) with the grid.
VerticalAlignmentSettings verticalAlignmentSettings(const ItemObject* box, Fixed gridIncrement);

// Moves each column's lines by the offset of the mode; `moduleOffsets` (one per line item,
// or null) stands for mode 77. Each line's offset is stored in it, and it moves by the
// change from the offset it had, so that the pass may run again.
void alignLinesVertically(LineItemList& lines, const VerticalAlignmentSettings& settings,
                          const int32_t* moduleOffsets);
// The whole pass over a box: hook 18, then alignLinesVertically; answers whether any
// line moved (the box is then redrawn).
bool alignColumnsVertically(ItemObject* box, LineItemList& lines, Fixed gridIncrement);
// Moves every text line and gap of a composed, aligned box back up by its own offset.
void shiftLinesByOwnOffset(ItemObject* box, LineItemList& lines);
