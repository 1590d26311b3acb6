// Item geometry as the property panes show it: user coordinates measured from the ruler
// zero point of the item's page (or of its spread when the layout's rulers measure whole
// spreads), the page of a spread that a position lies on, whole-point rounding, and the
// eight values that a line shows in its four display modes. Items keep their geometry in
// spread coordinates, where the first page's top-left corner lies at (pasteboard height,
// pasteboard width), and stored coordinates are user coordinates plus 1.0 in each axis.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;

// Stored coordinates lie one point off user coordinates in each axis.
constexpr Fixed kStoredOffset = kFixedOne;
// The 16.16 value that stands for a blank or mixed field.
constexpr Fixed kBlankField = static_cast<Fixed>(0x80000000);

// What the conversions read of a layout.
struct RulerFrame {
    bool spreadCoordinates = false;  // rulers measure from the spread zero point
    FixedPoint spreadZero{};         // in spread coordinates
    FixedPoint pageZero{};           // from the top-left corner of its page
    Fixed pasteboardWidth = 0, pasteboardHeight = 0;
    Fixed pageWidth = 0, pageHeight = 0;
    bool wholePoints = false;        // moves and shown values keep to whole points
};
// The frame of a layout; a null document gives a frame of zeros.
RulerFrame rulerFrameOf(const DocumentRecord* document);
// The layout that holds the item: its own document id, or the current document for an
// id of 0 or -1; null when that id names no open document.
DocumentRecord* documentForItem(const ItemObject* item);
// Whether the layout keeps moves to whole points (bit 1 of the third byte of its
// effective layout-type flags).
bool documentUsesWholePoints(const DocumentRecord* document);

// A spread position reduced to its page: less the pasteboard, then whole page widths off
// a position at or right of one page width (a position left of the first page stays).
FixedPoint wrapPointToTile(const RulerFrame& frame, FixedPoint point);
// A position in stored spread coordinates less 1.0 turned into user coordinates.
void spreadToUserPoint(const RulerFrame& frame, FixedPoint* point);
// A stored spread position as the rulers of the layout show it: less 1.0, in user
// coordinates.
FixedPoint storedToUserPoint(const DocumentRecord* document, FixedPoint stored);
// The index of the page of the spread under a horizontal spread position (0 left of the
// first page).
int16_t pageIndexAt(const RulerFrame& frame, Fixed h);

// The item's bounds (stored coordinates) and its origin in user coordinates: the bounds'
// top-left corner through the item's transform, less 1.0, converted.
void itemUserPosition(const ItemObject* item, FixedRect* bounds, FixedPoint* origin);
// Rewrites page values (a blank value stays) as values from the spread zero point, for the
// page of the spread the item's origin lies on; answers that page's index. With rulers
// that measure spreads the values are already spread values and only the index answers.
int16_t pageValuesToSpreadValues(const ItemObject* item, Fixed* x, Fixed* y);
int16_t pageValuesToSpreadValues(const DocumentRecord* document, Fixed* x, Fixed* y, int16_t page);
// Add-on entry: 4 without an item, 5 without x, 6 without y; else the conversion and 0.
int32_t apiPageValuesToSpreadValues(const ItemObject* item, Fixed* x, Fixed* y);

// Rounds a non-zero value to a whole point, halves away from zero, when the document
// keeps moves to whole points.
void roundToWholePoint(const DocumentRecord* document, Fixed* value);
// Moves a rectangle by (to - from).
void offsetRectBetweenPoints(FixedRect* rect, FixedPoint to, FixedPoint from);

// The eight line values: the x and y of both end points and of the midpoint, the length
// and the angle in degrees.
enum LineValue : int8_t {
    kLineFirstX, kLineFirstY, kLineSecondX, kLineSecondY, kLineMidX, kLineMidY, kLineLength, kLineAngle,
    kLineValueCount
};
// A display mode's slot: the value it shows, its number format and whether it is vertical.
struct LineSlot {
    int8_t value;
    int16_t format;
    bool vertical;
};
constexpr int16_t kLineModeCount = 4;
// The slot of a mode (0 end points, 1 first point, 2 midpoint, 3 second point), 0 to 3.
const LineSlot& lineSlot(int16_t mode, int16_t slot);
// The format word a slot passes to the number formatter: a vertical one less 0x8000.
int16_t lineSlotFormatWord(const LineSlot& slot);
// A slot whose shown value differs from the item's.
constexpr uint8_t kLineSlotChanged = 3;

// Computes the item's line values into values (a group: its origin and angle only, with
// no length; values 2 to 5 are left alone). For each slot of the mode, with copy the shown
// value is put into newValues, and changed[slot] says whether the shown value (a blank
// never counts) differs from the item's. zeroPoint takes the zero point the values were
// measured from, in stored coordinates (without a document: what the caller passed plus
// 1.0). Any of newValues, shown, zeroPoint and changed may be null.
void lineValues(const ItemObject* item, int16_t mode, Fixed values[kLineValueCount], Fixed newValues[kLineValueCount],
                const Fixed shown[4], FixedPoint* zeroPoint, bool copy, uint8_t changed[4]);
