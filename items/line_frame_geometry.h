// The geometry of lines and frames: the named fields of an item's geometry block, the
// arrowhead polygon of a line and its cached device polygon, the arrowhead style as shown
// and as set, the line-style tests and the commands that step the current item's line
// width and set its line style. The drawing that uses them is items/frame_drawing.h.
// Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

struct DashStripeRecord;
class DocumentRecord;
class ItemObject;
struct ItemGeometry;

// The record of the open document with the id; null for none.
DocumentRecord* openDocumentRecord(int32_t documentId);

// The item's 56-byte geometry block by its fields: the frame (or line) width, the style
// flags (bits 0 and 1 frame drawing flags, bits 2 to 5 the arrowhead style), the line
// style (kind 0 a dash, 2 a stripe, and its id), then two symmetric groups for the frame
// colour and the second colour that paints the gaps of a style.
#define FRAME_FIELDS_FIELDS(FIELD)            \
    FIELD(frameWidth, 0, int32_t, swap)       \
    FIELD(styleFlags, 4, uint8_t, keep)       \
    FIELD(lineStyleKind, 5, uint8_t, keep)    \
    FIELD(lineStyleId, 6, int16_t, swap)      \
    FIELD(frameShade, 8, int32_t, swap)       \
    FIELD(frameValue, 12, int32_t, swap)      \
    FIELD(frameColour, 16, int16_t, swap)     \
    FIELD(reserved18, 18, uint8_t[14], keep)  \
    FIELD(gapShade, 32, int32_t, swap)        \
    FIELD(gapValue, 36, int32_t, swap)        \
    FIELD(gapColour, 40, int16_t, swap)       \
    FIELD(reserved42, 42, uint8_t[14], keep)
GALLEY_RECORD(FrameFields, 56, FRAME_FIELDS_FIELDS)

FrameFields frameFieldsOf(const ItemGeometry& geometry);
void putFrameFields(ItemGeometry& geometry, const FrameFields& fields);
// The item's frame fields as its frame is drawn: those of frameGeometryOf.
FrameFields frameFieldsOf(const ItemObject& item);
// The geometry block the frame drawing reads for the item: its own, or the copy of a
// PreviewFrameWidth scope open for it.
const ItemGeometry& frameGeometryOf(const ItemObject& item);
// While an EPS export's preview is rendered off screen (exportJobMode, drawing target -1),
// a frame or line wider than 0 and thinner than one point is drawn one point wide: for the
// scope's life the frame drawing of the item reads a copy of its geometry block with the
// wider width. The item is never written, so its listeners, its undo history and a lock
// see nothing, and nothing is left changed however the drawing ends. A scope opened while
// another is open, or for a frame that keeps its width, changes nothing.
class PreviewFrameWidth {
public:
    explicit PreviewFrameWidth(const ItemObject* item);
    ~PreviewFrameWidth();
    PreviewFrameWidth(const PreviewFrameWidth&) = delete;
    PreviewFrameWidth& operator=(const PreviewFrameWidth&) = delete;

private:
    bool opened_ = false;
};

// styleFlags bits.
constexpr uint8_t kFrameFlagTinted = 0x01;  // bit 0: drawn with its own colours over a tint
constexpr uint8_t kFrameFlagDashed = 0x02;  // bit 1: always counts as a dash style
constexpr uint8_t kArrowStyleShift = 2, kArrowStyleMask = 0x3C;
constexpr int16_t kArrowStyleCount = 6;
uint8_t arrowStyleOf(const FrameFields& fields);
// Line-style kinds and the id from which style commands name stripes.
constexpr uint8_t kLineStyleDash = 0, kLineStyleStripe = 2;
constexpr int16_t kStripeCommandBase = 16000;
// The item's cacheFlags (thirdFlags) bits kept here.
constexpr uint16_t kCacheMarkBit0 = 0x0001, kCacheAtScale1 = 0x0010;

// The program-wide drawing mode: 3 while items are drawn for the page-description
// output, 0 for the screen.
extern int16_t drawingMode;
constexpr int16_t kDrawingForOutput = 3;

// Arrowhead templates: polygon records {i16 size, four i16 bounds, i16 (v, h) pairs from
// byte 10}; index the style, plus kWideArrowSet for lines wider than 4 points. The template
// v runs along the line and h across it; the last point closes the polygon. Null for an
// index outside the table.
constexpr int16_t kWideArrowSet = 6, kArrowTemplateCount = 12;
const int16_t* arrowheadTemplate(int16_t index);
int16_t arrowTemplatePointCount(const int16_t* polygon);
// The most points an arrowhead polygon has, the closing point included.
constexpr int16_t kMaxArrowPoints = 15;
// The style shown for a line drawn the other way round.
int16_t mirroredArrowStyle(int16_t style);

// A straight line's end points (a free contour: the first and last vertex of its first
// contour), both transformed by the item's transform.
void lineEndPoints(const ItemObject* item, FixedPoint* start, FixedPoint* end);
// The line's polygon with its arrowheads, in page coordinates: out receives the points
// (kMaxArrowPoints at most), the last equal to the first; answers their count.
int16_t arrowheadPolygon(const ItemObject* item, FixedPoint* out, Fixed scale);
// Rebuilds the item's device polygon (frameCache.devicePolygon) at the scale: whole
// device points, hairlines and single-pixel lines snapped to the pixel grid.
void buildLineDevicePolygon(ItemObject* item, Fixed scale);
// The device polygon as a system region (filled even-odd); 0 for none.
HRGN devicePolygonRegion(Handle polygon);
// Draws the device polygon in the current port as the platform's polygon call does: the
// inside filled and the outline framed with the port's pen, so that a line thinner than
// a pixel still shows.
void paintDevicePolygon(Handle polygon);
// Device coordinate of a page value at a scale (whole points, rounded).
int32_t ScaleCoordinate(Fixed value, Fixed scale);

// The style as drawn: mirrored for a line drawn right to left unless the item keeps its
// style as set (kItemRecordsNoUndo, items/item_object.h: the same bit).
int16_t lineArrowheadIndex(const ItemObject* item);
// Sets the style (members of a group first, all but the last); answers the setter's result.
int32_t setLineArrowheads(ItemObject* item, int16_t style);

// Every line of the item (the first member of a constrained group for a member) has
// line-style id 0; items that are not lines count as unstyled.
bool allLinesUnstyled(ItemObject* item);
// The line style is a dash (or names no known entry of the document's dash-and-stripe
// list), or the item's geometry says it is dashed.
bool usesDashStyle(const ItemObject* item);
bool usesDashStyleOrNoColourWord(const ItemObject* item);

// The document's dash-and-stripe record with the id: the entry itself, or the entry with
// id 0 when there is none or (dashesOnly) it is a stripe. False, with out zeroed (a solid
// line), when neither is found.
bool frameStyleRecord(int32_t documentId, int16_t id, bool dashesOnly, DashStripeRecord* out);
// A stripe entry of the document's list.
bool isStripeStyle(int32_t documentId, int16_t id);

// The line widths of popup menu 500 (its last item, "Other", is no preset).
constexpr int16_t kLineWidthMenu = 500;
extern const Fixed kLineWidthPresets[];
extern const int16_t kLineWidthPresetCount;
constexpr Fixed kMaxLineWidth = 0x3600000;  // 864 points
// Steps the current item's line width by the command's position in the menu: 1 the next
// preset down, 2 the next preset up, 3 one point less, 4 one point more. False when
// nothing could change (0 is never a command); true without change for other positions.
bool stepCurrentItemLineWidth(int16_t position);
// The line-width setter: the geometry with the new width and, unless style is -1, the line
// style (ids from 16000 are stripes, as setCurrentLineStyle takes them), set in an undo
// group. Answers 0, 4 without an item, 13 for an edit-locked item, 5 for a style id the
// frame cannot hold (nothing changes then), or the geometry setter's error.
int32_t setLineWidthAndStyle(ItemObject* item, Fixed width, int32_t style);
// Sets the current item's line style: ids from 16000 are stripes (id - 16000), others
// dashes; nothing when the item has that style already.
void setCurrentLineStyle(int16_t id);
// The class of item a frame style list is filled for: 1 for a rectangle (shape code 5),
// plus 4 when the item's two-bit state is clear; for a group the classes its members share
// (7 for a group without members).
int32_t frameItemClass(const ItemObject* item);
// Whether the item may take no colour: a box may, a line while it is drawn in a dash style,
// a group when every member may; nothing else, and no item, may.
bool itemAllowsNoColour(const ItemObject* item);
// Sets the item's line style as setCurrentLineStyle does the current item's.
void setItemLineStyle(ItemObject* item, int16_t id);
// The message of a frame too wide for the box (a box must keep its minimum size inside
// its frame on both axes); 0 when the item holds the frame (lines and groups always do).
constexpr int16_t kFrameTooWideMessage = 42;
int16_t frameWidthProblem(const ItemObject* item, Fixed width);
// A line width and a line style set on the item together, -1 leaving either, as one undo
// step; a width the box cannot hold changes nothing and answers kFrameTooWideMessage.
constexpr int32_t kKeepWidthOrStyle = -1;
int32_t setItemWidthAndStyle(ItemObject* item, Fixed width, int32_t style);
