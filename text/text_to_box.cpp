/*
 * Gathers the outlines of the selected characters into one shape and hands it to
 * createBoxFromShape. textToBox trims the selection, widens it to whole entries of the box's line
 * list and asks characterOutline for each entry in turn; entries it could not finish go to hook
 * 796 through moduleOutline. The joined shape is then shifted below the text when standalone, and
 * pushed inside the page in both modes. Refusals leave through stop, so the shape is given back
 * and the caller sees null.
 */
#include "text/text_to_box.h"

#include <algorithm>

#include "document/document_record.h"
#include "document/print_layout_type.h"
#include "geometry/contour_direction.h"
#include "geometry/glyph_record.h"
#include "geometry/shape_bounds.h"
#include "geometry/shape_transform.h"
#include "items/box_from_shape.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_geometry_services.h"
#include "items/item_object.h"
#include "items/item_stories.h"
#include "items/line_frame_geometry.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/character_widths.h"
#include "text/line_item_list.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "text/text_outlines.h"
#include "toolbox/alerts.h"
#include "toolbox/object_refs.h"

namespace {

// Stands in when the layout has no page setup, or one whose height is not above zero.
constexpr Fixed kDefaultPageHeight = 792 * kFixedOne;

// Anchoring in the text is possible only for a box whose story no other box or record
// holds and which is not itself anchored; text on a path and shared buffers convert
// standalone instead.
bool anchoredModeRefused(TextBoxItem* box, Story* story) {
    if (box->anchorNumber != 0) return true;
    TextAttributeTables* tables = story->tables();
    // A story without tables is not refused, since there is no use record to consult.
    return tables && !tables->storyIsUnused(storyRefOfTextBox(box));
}
bool bufferIsShared(Story* story) {
    TextAttributeTables* tables = story->tables();
    TextBufferRegistry* registry = tables ? tables->textBufferRegistry() : nullptr;
    // Without tables or a registry the buffer counts as unshared, and an anchored request stays
    // anchored.
    return registry && registry->sharerCount(story->buffer()) > 1;
}

// The selection without the blanks at either end, by caret positions.
void trimSelection(const Story* story, int32_t* start, int32_t* end) {
    while (*start < *end && isOutlineBlank(story->characterAt(*start))) {
        // The fallback to one character guarantees progress if the caret position does not
        // advance, so the loop ends.
        const int32_t next = story->nextCaretPosition(*start);
        *start = next > *start ? next : *start + 1;
    }
    while (*end > *start) {
        // Steps back at least one character: with end 9 and a previous caret of 9, position 8 is
        // tested. end is exclusive, so the character tested is always before it.
        const int32_t before = std::min(story->previousCaretPosition(*end), *end - 1);
        if (!isOutlineBlank(story->characterAt(before))) break;
        *end = before;
    }
}

// A module's outline for an entry the program could not make: its shape placed by the
// entry's matrix, or null; a module's non-zero answer becomes the entry's code (1 and -9
// stop the command).
ShapeHandle moduleOutline(TextBoxItem* box, int32_t entry, uint16_t glyph, const Fixed origin[2], bool transform,
                          int16_t* code) {
    if (countHookHandlers(kHookCharacterOutline) == 0) return nullptr;
    Story* story = storyOfTextBox(box);
    StyleCharacterAttributes attributes{};
    StoryFontStatus(story, 0).characterFormatAt(box->lines.itemStart(entry), &attributes);
    CharacterOutlineHookBlock block{};
    block.hook = kHookCharacterOutline;
    block.attributes = ObjectRefOf(&attributes);
    block.glyph = glyph;
    callHookHandlers(kHookAllModules, kHookCharacterOutline, &block, 0, nullptr);
    // The reference names a local variable, so it has to be released before this function returns.
    ObjectRefRelease(&attributes);
    ShapeHandle shape = block.shape;
    if (block.answer != 0) *code = block.answer;
    // A shape without contours counts as no answer; code then keeps what characterOutline
    // reported. A non-zero answer discards the shape even if one was stored.
    if (block.answer != 0 || contourCount(shape) < 1) {
        disposeHandleRef(&shape);
        return nullptr;
    }
    FixedMatrix m;
    glyphPlacementMatrix(entry, box, &m, origin[1], origin[0], transform);
    transformShape(shape, &m);
    return shape;
}

// Moves the result onto the page: down and right first, then up and left; false when it
// is larger than the page.
bool keepOnPage(ShapeHandle shape, const FixedRect& page) {
    FixedRect r;
    shapeBounds(shape, &r);
    Fixed dv = 0, dh = 0;
    if (r.top < page.top) dv = page.top - r.top;
    if (r.left < page.left) dh = page.left - r.left;
    // These tests include the first shift and replace it, so the bottom and right edges win. On a
    // page from 0 to 100, a shape from 90 to 120 moves by -20 to 70..100. One from -10 to 130
    // first gets +10, then -30, and ends at -40..100, which the final test rejects.
    if (r.bottom + dv > page.bottom) dv = page.bottom - r.bottom;
    if (r.right + dh > page.right) dh = page.right - r.right;
    if (dv || dh) offsetShape(shape, dh, dv);
    shapeBounds(shape, &r);
    return r.top >= page.top && r.left >= page.left && r.bottom <= page.bottom && r.right <= page.right;
}

// Message 0 ends the command silently; a null result means no shape has been made yet.
ItemObject* stop(int32_t message, ShapeHandle* result) {
    if (result) disposeHandleRef(result);
    if (message) ShowErrorMessage(message);
    return nullptr;
}

}  // namespace

bool pageRectOfItem(const ItemObject* item, FixedRect* out) {
    const ItemObject* top = item;
    while (top && top->parent) top = top->parent;
    // The spread is read from the outermost parent, so a nested item is placed by the item that
    // contains it.
    const auto* spread = top ? dynamic_cast<const SpreadRecord*>(top->spreadLink) : nullptr;
    DocumentRecord* document = item ? openDocumentRecord(item->documentId) : nullptr;
    if (!spread || !document || !out) return false;
    const PageSetupValues* setup = printLayoutPage(document->documentId);
    const Fixed width = document->settings.pageWidth;
    const Fixed height = setup && setup->height > 0 ? setup->height : kDefaultPageHeight;
    FixedRect bounds;
    itemBounds(*item, &bounds);
    for (int16_t p = 0; p < spreadPageCount(*spread); ++p) {
        const Fixed left = spreadPageEntry(*spread, p)->leftEdge;
        // The left edge belongs to the page and the right edge does not: with pages 600 wide at 0
        // and 600, a box starting at 600 lies on the second page only.
        if (bounds.left >= left && bounds.left < left + width) {
            *out = {0, left, height, left + width};
            return true;
        }
    }
    return false;
}

ItemObject* textToBox(const TextToBoxRequest& request) {
    TextBoxItem* box = request.box;
    Story* story = box ? storyOfTextBox(box) : nullptr;
    if (!story || !story->buffer()) return stop(kMessageNothingToConvert, nullptr);
    bool anchored = request.anchored != 0;
    // This comes before the refusal test, so text on a path or in a shared buffer falls back to
    // standalone instead of showing the anchoring message.
    if (anchored && (isTextPathBox(box) || bufferIsShared(story))) anchored = false;
    if (anchored && anchoredModeRefused(box, story)) return stop(kMessageAnchoredNotPossible, nullptr);

    // The two selection ends may be stored in either order; they are sorted, then clamped to the
    // text.
    int32_t start = std::min(story->selectionStart(), story->selectionEnd());
    int32_t end = std::max(story->selectionStart(), story->selectionEnd());
    start = std::max(start, 0), end = std::min(end, story->characterCount());
    trimSelection(story, &start, &end);
    if (start >= end) return stop(kMessageNothingToConvert, nullptr);

    LineItemList& lines = box->lines;
    int32_t cluster = 0;
    const int32_t first = lines.glyphIndexAt(start, &cluster);
    const int32_t last = lines.glyphIndexAt(end - 1, &cluster);
    int32_t firstLine = -1, lastLine = -1;
    if (first < 0 || last < 0 || !characterLinePosition(first, lines, nullptr, &firstLine) ||
        !characterLinePosition(last, lines, nullptr, &lastLine))
        return stop(kMessageNothingToConvert, nullptr);
    if (firstLine != lastLine) return stop(kMessageSelectionSpansLines, nullptr);
    if (last - first + 1 < 1) return stop(kMessageNothingToConvert, nullptr);
    // An entry that shows several characters is converted whole.
    const int32_t wideStart = lines.itemStart(first);
    // An entry with a character count of 0 still covers one. If 5..6 is selected inside an entry
    // that starts at 4 and shows 3 characters, the selection becomes 4..7. It is stored before any
    // outline is made and stays widened if the command stops later.
    const int32_t wideEnd = lines.itemStart(last) + std::max<int32_t>(lines.item(last).charCount, 1);
    if (wideStart != start || wideEnd != end) story->buffer()->storeSelection(wideStart, wideEnd);

    // From here on this function owns the shape, so each early exit must pass it to stop.
    ShapeHandle result = newEmptyShape();
    if (!result) return stop(kMessageNoOutline, nullptr);
    Fixed firstOrigin[2] = {0, 0}, height = 0;
    int16_t stopCode = 0;
    bool asked = false;
    for (int32_t e = first; e <= last && stopCode == 0; ++e) {
        Fixed origin[2] = {0, 0};
        if (characterPlacement(box, e, origin, &height) != 0) continue;
        if (e == first) firstOrigin[0] = origin[0], firstOrigin[1] = origin[1];
        ShapeHandle outline = nullptr;
        FixedMatrix m;
        uint16_t glyph = 0;
        int16_t code = 0;
        characterOutline(box, e, !anchored, 0, 0, &outline, &m, &glyph, &code);
        // The program's outline is placed here; moduleOutline places its own, so a supplied shape
        // must not go through this matrix again.
        if (outline) transformShape(outline, &m);
        if (code != kOutlineDone) {
            // Modules are asked for lost effects too. A supplied outline replaces the program's
            // and clears the code, which also avoids the alert below.
            if (ShapeHandle supplied = moduleOutline(box, e, glyph, origin, !anchored, &code)) {
                disposeHandleRef(&outline);
                outline = supplied;
                code = kOutlineDone;
            }
        }
        if (code == kOutlineStopNothing) {
            stopCode = code;
        } else if (code == kOutlineStopNoOutline) {
            stopCode = code;
        } else if (code == kOutlineEffectsLost) {
            // The question is put once per command. After a continue, this and later entries with
            // the same code keep their outlines; only the cancel answer, 2, ends the loop, and it
            // differs from the stop codes 1 and -9.
            if (!asked) {
                asked = true;
                AlertPrepareMessage(0, kMessageEffectsLost, 0, 0);
                if (ShowAlert(kAlertEffectsLost) == kAlertEffectsLostCancel) stopCode = kAlertEffectsLostCancel;
            }
        } else if (code != kOutlineDone) {
            // Any other code drops just this entry, and the loop goes on with the next.
            disposeHandleRef(&outline);
        }
        if (stopCode == 0 && outline) joinShapes(result, outline, result);
        disposeHandleRef(&outline);
    }
    if (stopCode == kAlertEffectsLostCancel) return stop(0, &result);
    if (stopCode == kOutlineStopNothing) return stop(kMessageNothingToConvert, &result);
    // The shape is also empty when every entry was skipped or dropped.
    if (stopCode == kOutlineStopNoOutline || isEmptyShape(result)) return stop(kMessageNoOutline, &result);

    if (!anchored) {
        // One line height down the box's own vertical axis.
        FixedMatrix m;
        ItemGetTransform(box, &m);
        // Subtracting the transformed zero point removes the box's position and leaves only the
        // direction, so in a rotated box the shift follows the rotation.
        const FixedPoint zero = transformPoint(0, 0, &m), down = transformPoint(height, 0, &m);
        offsetShape(result, down.h - zero.h, down.v - zero.v);
    }
    FixedRect page;
    if (request.page)
        page = *request.page;
    else if (!pageRectOfItem(box, &page))
        return stop(kMessageNothingToConvert, &result);
    // Runs after the line shift, so a result pushed past the page bottom is moved back up if it
    // fits.
    if (!keepOnPage(result, page)) return stop(kMessageNothingToConvert, &result);
    invalidateShapeBounds(result, -1);
    shapeHeader(result)->flags |= kShapeHasCurves;
    BoxFromShapeRequest make{result, kItemPictureBox, box, anchored, {firstOrigin[0], firstOrigin[1]}, nullptr, 0};
    ItemObject* item = createBoxFromShape(make);
    // Only a standalone box becomes the current item; an anchored one leaves the current item as
    // it was.
    if (item && !anchored) storeCurrentItem(item);
    return item;
}
