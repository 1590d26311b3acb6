// Scrolling a layout view: the arrow and page steps of the scroll bars and keys, whose
// step doubles while an arrow is held, the delta of one step at the document's ends,
// centring a rectangle of a spread, and the Alt-click zoom a press tests before it acts on
// an item. Every move goes through scrollViewBy, so the controls follow it. Window thread
// only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class RenderDevice;

// The program-wide step state: the step in pixels of each axis (times the zoom for arrow
// steps), the steps taken since it last doubled, and the tick of the last step.
extern int32_t arrowStepV, arrowStepH;
extern int16_t arrowRepeatV, arrowRepeatH;
extern uint32_t lastArrowTick;
// Non-zero only while an autoscroll runs.
extern int16_t autoscrollKind;
// Set when an Alt-click asked for the fitting scale; the zoom reads and clears it.
extern uint8_t fitByClickPending;

// The three step preferences (16-bit words 75 to 77 of the preference record): the start
// step, the steps after which it doubles, and the largest step. A record that leaves one
// at 0 (or has none) gets 16, 4 and 256.
struct ArrowStepPreferences {
    int32_t start, doublingCount, largest;
};
ArrowStepPreferences arrowStepPreferences();
// Both steps back to the start step, both counts to 0.
void resetArrowSteps();

// The delta one step of the kind scrolls (positive toward the start): kinds 0 and 1 an
// arrow step toward the start and the end, 2 and 3 a page; at the document's end the
// delta stops at the limit. Vertically, in a document showing one spread at a time (not
// in overview), the position counts within its band. Other kinds leave out as it is.
void autoscrollDelta(int32_t kind, bool vertical, LayoutView& view, int32_t position, int32_t limit, int32_t step,
                     int32_t page, int32_t* out);

// A scroll-bar code on one axis: 0 and 1 an arrow step up and down, 2 and 3 a page (the
// visible size less 15 pixels); 6 and 7 the top and the bottom. Holding an arrow doubles
// its step after each run of the doubling count, never above the largest step.
void scrollViewByArrow(LayoutView& view, bool vertical, int32_t code);
// Add-on entry, slot 1044: scrollViewBy (dh as a 16-bit value, dv); 4 for an unknown view.
int32_t apiScrollView(uint32_t viewHandle, int32_t dh, int32_t dv, uint8_t* changed);
// Scrolls so that the rectangle (points, of the spread) is centred in the visible area,
// within the limits; nothing without a port.
void centreViewOnRect(LayoutView& view, int32_t spread, const FixedRect& rect);
// Scrolls so that a rectangle (points of the item's spread) shows: an axis on which it does
// not lie wholly within the visible area is centred on it, within the scroll limits; the
// other axis stays. The view's page becomes the item's. Nothing for an empty rectangle or
// an item on a spread the view does not show.
void revealRectInView(LayoutView& view, ItemObject* item, const FixedRect& rect);
// Add-on entry, slot 1256: revealRectInView; 5 without a rectangle, 4 without an item or
// for an unknown view.
int32_t apiRevealRectInView(uint32_t viewHandle, const FixedRect* rect, ItemObject* item);
// The same scale again through the zoom (fit or overview when the view is in that mode).
void reapplyViewZoom(LayoutView& view);

// One autoscroll step while a drag of the given kind (0, 1, 4, 5 or 6; else 5) holds the
// mouse at a point of the view's local pixels: toward a point beyond an edge of the
// visible area by each axis's step (not times the zoom; the step doubles after each run
// of the doubling count, without the cap); a point inside resets both steps. Answers the
// error code (4 for a view of no document, 12 without a port); changed, when given, is
// set when the view moved.
int32_t autoscrollView(LayoutView& view, int32_t kind, IntPoint point, uint8_t* changed);
// The same with a clip: while the step runs the port draws only within the region (the
// port's coordinates; null for the port's own clip) and the view's content area, its clip
// put back after; with a region given, a drag of kind 0, 1 or 5 has the rulers' item
// marks taken away before the pixels move and drawn again after.
int32_t autoscrollViewWithRegions(LayoutView& view, int32_t kind, IntPoint point, HRGN clip, uint8_t* changed);
// Add-on entry, slot 1043: autoscrollViewWithRegions for a view handle (4 when unknown).
// The second and third regions are a module's own: the port's coordinates do not follow
// the scroll, so they stay over the same pixels of the window as they are.
int32_t apiAutoscrollView(uint32_t viewHandle, int32_t kind, IntPoint point, HRGN clip, HRGN second, HRGN third,
                          uint8_t* changed);
// Whether one autoscroll step moved the view.
bool autoscrollViewChanged(LayoutView& view, int32_t kind, IntPoint point);

// The Alt-click zoom (without Shift, not on a handle of the current item): at 100 % the
// fitting scale, else 100 %; with Control 200 % and back. Answers whether it zoomed.
bool toggleZoomByClick(LayoutView& view);
// The zoom tool's press: the marquee from the press point, then its zoom.
void zoomToolPress(RenderDevice* device, LayoutView& view);
