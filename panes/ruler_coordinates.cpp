/*
 * Turns stored item geometry into the numbers that rulers and fields show, and page values back
 * into values from the spread zero point. Most conversions start from rulerFrameOf, which copies
 * what they need of a layout into a RulerFrame. A position then loses the stored offset, is
 * reduced to its page unless the rulers measure spreads, and has the zero point taken off. Sums
 * are made in 64 bits and saturated, so a far position stops at the limit instead of wrapping
 * round. lineValues uses the same steps for both ends of a line and compares the result with what
 * a pane shows, through the slot table below.
 */
#include "panes/ruler_coordinates.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "geometry/fixed_matrix.h"
#include "geometry/fixed_values.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/tracker_geometry.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"

namespace {

// The whole-point bit of the effective layout-type flags (third byte, bit 1).
constexpr uint8_t kWholePointsBit = 0x02;
// Pi as a 16.16 value, for turning degrees into the radians FixedCos takes.
constexpr Fixed kFixedPi = 205888;


// The row is the display mode and the column the slot. Modes 1 to 3 differ only in the point they
// show and keep the angle in slot 2 and the length in slot 3, while mode 0 uses those slots for
// the second end point.
const LineSlot kLineSlots[kLineModeCount][4] = {
    {{kLineFirstX, 115, false}, {kLineFirstY, 116, true}, {kLineSecondX, 115, false}, {kLineSecondY, 116, true}},
    {{kLineFirstX, 115, false}, {kLineFirstY, 116, true}, {kLineAngle, 105, false}, {kLineLength, 115, false}},
    {{kLineMidX, 115, false}, {kLineMidY, 116, true}, {kLineAngle, 105, false}, {kLineLength, 115, false}},
    {{kLineSecondX, 115, false}, {kLineSecondY, 116, true}, {kLineAngle, 105, false}, {kLineLength, 115, false}},
};

// The length of a line of extent (dx, dy) whose direction is the angle: dx over its
// cosine, or dy over its sine where the cosine is too small to divide by (a steep line
// whose cosine rounds to a unit or two would otherwise read as no length at all).
Fixed lineLength(Fixed dx, Fixed dy, Fixed angle) {
    // Multiplying before dividing keeps the precision of small angles, and a whole turn gives only
    // about 1131 on the way, well inside a 16.16 value.
    const Fixed radians = FixedDivide(FixedMultiply(angle, kFixedPi), 180 * kFixedOne);
    const Fixed c = FixedCos(radians), s = FixedSin(radians);
    // Dividing by the larger of cosine and sine keeps the rounding error small. With dx 3, dy 4
    // and an angle of about 53.13 degrees the cosine is 0.6 and the sine 0.8, so the next line
    // answers 4 / 0.8 = 5.
    if (c != 0 && std::abs(c) >= std::abs(s)) return saturateToFixed(std::abs(static_cast<int64_t>(FixedDivide(dx, c))));
    if (s != 0 && c != 0) return saturateToFixed(std::abs(static_cast<int64_t>(FixedDivide(dy, s))));
    // A cosine of exactly zero means a vertical line, whose vertical extent is its length without
    // a division.
    return saturateToFixed(std::abs(static_cast<int64_t>(dy)));
}

}  // namespace

// The frame is a copy, so it has to be taken again after the layout's rulers or settings change.
// The page width of 0 in the frame of a null document turns page folding off in wrapPointToTile
// and makes pageIndexAt answer 0.
RulerFrame rulerFrameOf(const DocumentRecord* document) {
    RulerFrame f;
    if (!document) return f;
    const RulerOrigins& o = document->rulerOrigins;
    f.spreadCoordinates = o.flags & kRulersMeasureSpreads;
    f.spreadZero = {o.spreadOriginV, o.spreadOriginH};
    f.pageZero = {o.zeroV, o.zeroH};
    // The pasteboard left of the first page is the spread margin; above it, the first
    // page's top in its spread, where the vertical ruler counts from.
    f.pasteboardWidth = document->settings.spreadMargin;
    f.pasteboardHeight = o.firstPageV;
    f.pageWidth = document->settings.pageWidth;
    f.pageHeight = spreadBandHeight(document);
    f.wholePoints = documentUsesWholePoints(document);
    return f;
}

DocumentRecord* documentForItem(const ItemObject* item) {
    if (!item) return nullptr;
    if (item->documentId == 0 || item->documentId == -1) return currentDocument();
    return documentOfItem(item);
}

// Not a pure read: the fold works on the document record itself, hence the cast. A null document
// answers false before it is reached.
bool documentUsesWholePoints(const DocumentRecord* document) {
    // The layout's own type settings count too: they are folded into the effective ones
    // first, as every reader of these flags does (the fold only ever sets bits).
    return document && (mergeDocumentChangeFlags(*const_cast<DocumentRecord*>(document))->flags2[0] & kWholePointsBit);
}

// With a pasteboard 100 wide and pages 600 wide, h 1350 becomes 1250 and then 50, a position on
// the third page. Only h is folded, because the pages of a spread lie side by side; v just loses
// the pasteboard height.
FixedPoint wrapPointToTile(const RulerFrame& frame, FixedPoint point) {
    FixedPoint p{saturateToFixed(int64_t{point.v} - frame.pasteboardHeight), saturateToFixed(int64_t{point.h} - frame.pasteboardWidth)};
    // The width test also keeps a frame without pages from dividing by zero.
    if (frame.pageWidth > 0 && p.h >= frame.pageWidth) p.h %= frame.pageWidth;
    return p;
}

// Works in place and expects the stored offset to be off already; storedToUserPoint does both. In
// the example of wrapPointToTile, a page zero point at 20 turns h 1350 into 50 - 20 = 30.
void spreadToUserPoint(const RulerFrame& frame, FixedPoint* point) {
    if (frame.spreadCoordinates) {
        *point = {saturateToFixed(int64_t{point->v} - frame.spreadZero.v), saturateToFixed(int64_t{point->h} - frame.spreadZero.h)};
        return;
    }
    // The page's zero point counts from the page corner, so the position must be reduced to its
    // page before the zero point is taken off.
    const FixedPoint p = wrapPointToTile(frame, *point);
    *point = {saturateToFixed(int64_t{p.v} - frame.pageZero.v), saturateToFixed(int64_t{p.h} - frame.pageZero.h)};
}

// With a pasteboard of 100 and pages of 600, h 1350 gives 1250 / 600 = page 2, counted from 0. A
// position further left than one page width would give a negative index, which the clamp raises to
// 0.
int16_t pageIndexAt(const RulerFrame& frame, Fixed h) {
    if (frame.pageWidth <= 0) return 0;
    const int64_t pages = (int64_t{h} - frame.pasteboardWidth) / frame.pageWidth;
    // No spread holds more pages than a 16-bit index counts; a far position is its last.
    return static_cast<int16_t>(std::clamp<int64_t>(pages, 0, std::numeric_limits<int16_t>::max()));
}

// Either output may be null. The two are in different coordinates: the bounds stay stored, while
// the origin is what the rulers show.
void itemUserPosition(const ItemObject* item, FixedRect* bounds, FixedPoint* origin) {
    FixedRect b;
    ItemGetBounds(item, &b);
    if (bounds) *bounds = b;
    if (!origin) return;
    *origin = storedToUserPoint(documentForItem(item), itemPageOrigin(item));
}

FixedPoint storedToUserPoint(const DocumentRecord* document, FixedPoint stored) {
    FixedPoint p{saturateToFixed(int64_t{stored.v} - kStoredOffset), saturateToFixed(int64_t{stored.h} - kStoredOffset)};
    spreadToUserPoint(rulerFrameOf(document), &p);
    return p;
}

// The reverse of the page branch of spreadToUserPoint, with the page supplied by the caller
// because a page value alone does not tell it. For page 2, width 600, pasteboard 100, page zero 20
// and spread zero 0, x 30 becomes 1200 + 20 + 100 + 30 = 1350. Either pointer may be null, and the
// page index is used as given.
int16_t pageValuesToSpreadValues(const DocumentRecord* document, Fixed* x, Fixed* y, int16_t page) {
    const RulerFrame f = rulerFrameOf(document);
    if (f.spreadCoordinates) return page;
    // A blank has to be skipped: it is the lowest Fixed value, and adding to it would make it look
    // like an ordinary number.
    if (x && *x != kBlankField)
        *x = saturateToFixed(int64_t{page} * f.pageWidth + f.pageZero.h + f.pasteboardWidth + *x - f.spreadZero.h);
    if (y && *y != kBlankField) *y = saturateToFixed(int64_t{f.pageZero.v} + f.pasteboardHeight + *y - f.spreadZero.v);
    return page;
}

// The page comes from where the item lies now and not from x, so an x wider than the page still
// counts from the item's own page.
int16_t pageValuesToSpreadValues(const ItemObject* item, Fixed* x, Fixed* y) {
    const DocumentRecord* document = documentForItem(item);
    const FixedPoint origin = itemPageOrigin(item);
    const int16_t page = pageIndexAt(rulerFrameOf(document), saturateToFixed(int64_t{origin.h} - kStoredOffset));
    return pageValuesToSpreadValues(document, x, y, page);
}

// The conversion itself accepts null pointers and ignores them, so the entry checks them first.
// The order decides the code: a call without item and x reports the missing item.
int32_t apiPageValuesToSpreadValues(const ItemObject* item, Fixed* x, Fixed* y) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!x) return call.fail(kApiOutOfRange);
    if (!y) return call.fail(kApiMissingArgument1);
    pageValuesToSpreadValues(item, x, y);
    return 0;
}

// Works on the magnitude so that both signs round alike: 2.5 is 0x28000, plus 0x8000 is 0x30000,
// giving 3, and -2.5 gives -3. A value under half a point becomes 0.
void roundToWholePoint(const DocumentRecord* document, Fixed* value) {
    if (*value == 0 || !documentUsesWholePoints(document)) return;
    const int64_t magnitude = std::abs(int64_t{*value});
    // The integer part is a 16-bit count of points; a value beyond it stays the largest.
    const int64_t points = std::min<int64_t>((magnitude + 0x8000) >> 16, 0x7FFF);
    *value = static_cast<Fixed>(*value < 0 ? -(points << 16) : points << 16);
}

// Each edge saturates on its own, so a rectangle pushed past the limit of Fixed loses size instead
// of wrapping round.
void offsetRectBetweenPoints(FixedRect* rect, FixedPoint to, FixedPoint from) {
    const int64_t dv = int64_t{to.v} - from.v, dh = int64_t{to.h} - from.h;
    *rect = {saturateToFixed(rect->top + dv), saturateToFixed(rect->left + dh), saturateToFixed(rect->bottom + dv), saturateToFixed(rect->right + dh)};
}

// A mode or slot out of range falls back to 0, so the reference always points into the table.
const LineSlot& lineSlot(int16_t mode, int16_t slot) {
    return kLineSlots[mode >= 0 && mode < kLineModeCount ? mode : 0][slot >= 0 && slot < 4 ? slot : 0];
}

// Format 116 becomes 116 - 32768 = -32652, the same low bits with the top bit of the word set; a
// horizontal slot passes its format unchanged.
int16_t lineSlotFormatWord(const LineSlot& slot) {
    return static_cast<int16_t>(slot.vertical ? slot.format - 0x8000 : slot.format);
}

// A null item leaves the outputs untouched. For a group zeroPoint also stays as passed, and since
// values 2 to 5 are not written, the caller must have set them before asking for changed in mode
// 0, 2 or 3, whose slots compare against them.
void lineValues(const ItemObject* item, int16_t mode, Fixed values[kLineValueCount], Fixed newValues[kLineValueCount],
                const Fixed shown[4], FixedPoint* zeroPoint, bool copy, uint8_t changed[4]) {
    if (!item) return;
    const DocumentRecord* document = documentForItem(item);
    const RulerFrame f = rulerFrameOf(document);
    if (item->kind == kItemGroup) {
        FixedPoint origin;
        itemUserPosition(item, nullptr, &origin);
        values[kLineFirstX] = origin.h;
        values[kLineFirstY] = origin.v;
        values[kLineLength] = kBlankField;
        values[kLineAngle] = ItemGetRotation(item);
    } else {
        FixedPoint a, b;
        ItemGetAnchorPoints(item, &a, &b);
        FixedMatrix m;
        ItemGetTransform(item, &m);
        // The anchor points go through the item's transform first, so that everything below works
        // on positions in stored spread coordinates.
        a = transformPoint(a.v, a.h, &m);
        b = transformPoint(b.v, b.h, &m);
        FixedPoint z = zeroPoint ? *zeroPoint : FixedPoint{};
        if (document) {
            if (f.spreadCoordinates) {
                z = f.spreadZero;
            } else {
                // The corner of A's page, then that page's zero point.
                const FixedPoint userA{saturateToFixed(int64_t{a.v} - kStoredOffset), saturateToFixed(int64_t{a.h} - kStoredOffset)};
                // Both ends are measured from the page that holds A, so a line crossing to the
                // next page keeps its true extent. For A at 1350 and 50 within its page, the
                // corner is 1300; a page zero of 20 puts the zero point at 1320 and A reads 30, as
                // spreadToUserPoint would give.
                const FixedPoint inPage = wrapPointToTile(f, userA);
                z = {saturateToFixed(int64_t{f.pageZero.v} + userA.v - inPage.v), saturateToFixed(int64_t{f.pageZero.h} + userA.h - inPage.h)};
            }
        }
        // The anchors still carry the stored offset, so the zero point gets it too and the
        // differences below need no correction.
        z = {saturateToFixed(int64_t{z.v} + kStoredOffset), saturateToFixed(int64_t{z.h} + kStoredOffset)};
        if (zeroPoint) *zeroPoint = z;
        values[kLineFirstX] = saturateToFixed(int64_t{a.h} - z.h);
        values[kLineFirstY] = saturateToFixed(int64_t{a.v} - z.v);
        values[kLineSecondX] = saturateToFixed(int64_t{b.h} - z.h);
        values[kLineSecondY] = saturateToFixed(int64_t{b.v} - z.v);
        // Two large coordinates can overflow a Fixed when added, so the sum is 64 bits wide; its
        // half fits again.
        values[kLineMidX] = static_cast<Fixed>((int64_t{values[kLineFirstX]} + values[kLineSecondX]) >> 1);
        values[kLineMidY] = static_cast<Fixed>((int64_t{values[kLineFirstY]} + values[kLineSecondY]) >> 1);
        const Fixed dx = saturateToFixed(int64_t{b.h} - a.h), dy = saturateToFixed(int64_t{b.v} - a.v);
        // A rotation set on the item wins. Only at 0 is the angle taken from the direction between
        // the anchor points, and a line whose ends meet keeps 0, as it has no direction.
        Fixed angle = ItemGetRotation(item);
        if (angle == 0 && (dx != 0 || dy != 0)) angle = lineAngleOf(dy, dx);
        values[kLineAngle] = angle;
        values[kLineLength] = lineLength(dx, dy, angle);
    }
    // Only the four values that this mode shows are copied or compared. The copy takes a blank as
    // it is, whereas the comparison ignores it. The test is for exact equality, so a shown value
    // that differs by the smallest fraction counts as changed.
    for (int16_t i = 0; i < 4; ++i) {
        const LineSlot& slot = lineSlot(mode, i);
        if (copy && newValues && shown) newValues[slot.value] = shown[i];
        if (changed) changed[i] = shown && shown[i] != kBlankField && shown[i] != values[slot.value] ? kLineSlotChanged : 0;
    }
}
