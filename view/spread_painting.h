// A layout view's paint on the direct drawing path (display toggle 0 off): the background
// erased where no opaque item will cover it, then each visible spread with its items
// walked from the front of the stacking order to the back, the area of each opaque item
// cut from the clip of the items behind it, so that a pixel an opaque item covers is not
// drawn by what lies behind it. The items are then drawn from the back to the front, each
// within the clip the walk had reached it with, so that an item's soft edges fall over
// what lies behind it exactly as the device road draws them. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class PictureDevice;

// The selection state a spread's paint draws with (setDrawingSelectionContext).
struct DrawingSelectionContext {
    ItemObject* highlightItem = nullptr;  // the item whose selection shows; null for a hidden one
    uint8_t contentToolActive = 0;        // the tool in force is the content tool (1)
    uint8_t contentTextBox = 0;           // the highlight item is a text box under the content tool
    uint8_t linkArrows = 0;               // a text box that is no line, under link tools 30 or 31
};
extern DrawingSelectionContext drawingSelectionContext;
// The highlight item of the paint in progress (drawingSelectionContext's).
inline ItemObject*& drawingHighlightItem = drawingSelectionContext.highlightItem;
// Sets the four values for the item (the view's current item, or null) and the tool in
// force; answers the item.
ItemObject* setDrawingSelectionContext(ItemObject* item);

// Whether the paint may cut the item's area from the clip of the items behind it: an item
// the spread lists, drawn opaque over its whole area (filled, fully opaque, its frame
// solid), that is no line, group or module item, not anchored, a text box of one column,
// a picture box only while it shows no picture or its picture is the active one. The
// highlight item and its text chain under the content tool count as not being edited.
bool itemPaintsOpaque(const LayoutView& view, ItemObject* item);
// The view pixels the item's drawing covers in full: the area its fill covers inside its
// frame, with one pixel taken off every edge (a soft edge shows what lies behind it). 0 for an item not shown
// or of no area; the caller deletes it.
HRGN itemOpaquePixels(const LayoutView& view, ItemObject* item);

// Set while a spread's paint draws its items: the text boxes drawn whose stories show a
// selection are kept in deferredTextBoxes, and their selections are drawn
// over them after all the spread's items (drawSpreadInView).
extern uint8_t deferTextSelection;
extern std::vector<ItemObject*> deferredTextBoxes;

// Fills, in the content control's own coordinates (view pixels), the part of the view
// (0, 0, width, height) that the paint's spreads leave to the background: everything less
// the opaque items of the visible spreads, with the device's drawing of the background.
void eraseViewBackground(LayoutView& view, PictureDevice& device, int16_t width, int16_t height,
                         void (*fill)(PictureDevice& device, const IntRect& rect));

// Draws spread row `spread` of the view in its port: the spread's parts under its items,
// its items (drawItemClipped), its front layer, then the selections of its text boxes
// (the part of each story's selection a box shows, inverted again over the text drawn
// afresh within the paint's clip, as the selection itself draws it). 0 (nothing drawn) with display toggle 0
// on or for a row the view does not show (0x8000 among them); else the first error of the
// drawing. The port's clip is the same after it, also when a drawing throws.
int16_t drawSpreadInView(LayoutView& view, int16_t spread);

// The selections of the text boxes of spread row `spread`, drawn again as
// drawSpreadInView draws them after its items, for a paint of the row by the device road
// (display toggle 0 on), within the port's clip. Nothing for a row the view does not show.
void drawSpreadTextSelections(LayoutView& view, int16_t spread);

// After a paint of the view's rows: the shown caret of the text box being edited (the
// view's current item, the program's too, under the content tool) drawn again within the
// port's clip, since the paint covered it; it stays shown.
void redrawShownCaret(LayoutView& view);

// Draws the spread (or item) within the clip (device pixels of the view's port; the
// caller keeps it): for a spread its items front to back, each cutting its opaque pixels
// from the clip of what lies behind, then the whole drawn back to front, the spread's own
// parts first under the whole clip (its soft page shadow is worked out over the area it
// is drawn in). exclusion (device pixels, or 0) is taken from the clip before the walk:
// the caller draws there itself.
void drawItemClipped(LayoutView& view, ItemObject* item, HRGN clip, HRGN exclusion);
