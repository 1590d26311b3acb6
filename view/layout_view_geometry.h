// Where a layout view's spreads lie on screen: the visible spread range, page
// visibility, band origins, the visible rectangle and its companions, the view's flag
// accessors and the zoom step, with the add-on entries over them. The view shows its
// spreads as bands stacked from the top, each `rowHeight` pixels high; spreads are
// numbered from 1 (master spreads while a master spread is shown). Window thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "geometry/region_ref.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class PathObject;
struct DrawingPort;
struct ViewOriginAndFlags;

// The spread number of no spread.
constexpr int16_t kNoSpread = static_cast<int16_t>(0x8000);
// The rectangle that stands for "everything" while something other than the screen draws.
constexpr IntRect kWholePlaneRect{-32767, -32767, 32767, 32767};

// A window coordinate held within the 16 bits it is drawn in.
inline int16_t clampToShort(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The settings block's first byte: the document shows one spread at a time.
constexpr uint8_t kOneSpreadAtATime = 0x20;
// Whether the document shows one spread at a time (its settings' first byte 0x20) and the
// view is not in overview mode.
bool showsOneSpreadAtATime(LayoutView& view);
// Stores firstVisibleRow and lastVisibleRow.
void visiblePageRange(LayoutView& view);
// The page number under the scroll position.
int16_t currentPageNumberOfView(const LayoutView& view);
bool isPageVisibleInView(LayoutView& view, int16_t spread);
// Window position of a spread band's origin; v is far above the window for a band that is
// not on screen.
void pageOriginInView(const LayoutView& view, int16_t spread, IntPoint* out);
// View pixels: every rectangle and point of this file, of the marks and of the hit tests
// is in the view's own pixels, whose origin is the top left of the control that shows its
// pages (viewContentRect). The window's pixels are met only where the view reaches its
// window: redraw requests, the render device and the port's origin while drawing.
// The window position (client pixels, whatever the port's origin) of view pixel (0, 0).
IntPoint viewPixelOrigin(const LayoutView& view);
// Marks the rectangle or region (view pixels) for redrawing in the view's window.
void invalidateViewPixels(const LayoutView& view, const IntRect& rect);
void invalidateViewRegion(const LayoutView& view, HRGN region);
// The origin of a spread row in view pixels, where the content control draws it.
void viewRowOriginInView(const LayoutView& view, int16_t row, double* x, double* y);
// The visible drawing area in view pixels: the content control's size from (0, 0) (the
// whole plane while drawingTarget is not 0).
IntRect viewVisibleRect(const LayoutView& view);
// Whether the rectangle meets the visible area; it is narrowed to the intersection.
bool intersectWithViewRect(const LayoutView& view, IntRect* rect);
// The view's document area in view pixels: its bands from the scroll origin.
IntRect viewDocumentBounds(const LayoutView& view);
// The visible area limited to the document: in master mode on all sides, otherwise only
// across. 0, 4 unknown view, 5 null rectangle (error pair).
int32_t viewPageArea(uint32_t viewHandle, IntRect* out);
int32_t viewPageAreaOf(const LayoutView& view, IntRect* out);
bool intersectWithViewPageRect(const LayoutView& view, IntRect* rect);
// The visible area as a rectangle region, in points unless keepScale.
RegionRef viewRectToShape(const LayoutView& view, uint16_t flags, bool keepScale);
RegionRef viewPageAreaShape(const LayoutView& view, uint16_t flags);
RegionRef currentViewRectShape(uint16_t flags);
void visibleRectAsReals(const LayoutView& view, double* left, double* top, double* right, double* bottom);
// Whether the path meets the visible area converted to points.
bool shapeMeetsVisibleArea(const LayoutView& view, PathObject* path);
// The view's drawing state in a window: the window port's origin, the view's fit and
// overview modes (flags 0x20 and 0x40) and its scale; applying one puts each back (the
// port's origin only with a port) and leaves the view's other flags as they are.
ViewOriginAndFlags viewOriginAndFlagsIn(const LayoutView& view, const DrawingPort* port);
// The view's two modes and scale with an origin of the caller's; and the modes and scale
// of a state put back alone.
ViewOriginAndFlags viewStateWithOrigin(const LayoutView& view, int16_t h, int16_t v);
void applyViewFlagsAndScale(LayoutView& view, const ViewOriginAndFlags& state);
void applyViewOriginAndFlags(LayoutView& view, DrawingPort* port, const ViewOriginAndFlags& state);
// Stores the view's current item when it differs.
void setViewCurrentItem(LayoutView& view, ItemObject* item);
// Makes the item the program's current item, and the view's too when alsoView.
ItemObject* setCurrentItemGlobal(LayoutView& view, ItemObject* item, bool alsoView);
// Flag accessors: each changes one bit.
void setViewDisplayFlagA(LayoutView& view, bool on);
void setViewDisplayFlagB(LayoutView& view, bool on);
bool viewShowsBaselineGrid(const LayoutView& view);
void setViewBaselineGrid(LayoutView& view, bool on);
void setViewGuidesShown(LayoutView& view, bool on);
void setViewRulersShown(LayoutView& view, bool on);
// Flips the guides (guides non-zero) or else the baseline grid (grid non-zero); the view
// draws again (displayChanged) and the interface is told (viewDisplayTogglesChanged).
void toggleGuidesOrGrid(LayoutView& view, int32_t guides, int32_t grid);
// The view's guides or grid were switched: the menus and palettes are brought up to date,
// so the View menu's marks follow the front view.
void viewDisplayTogglesChanged(LayoutView& view, int32_t guides, int32_t grid);
// The zoom tool's settings (maximum, minimum and step, relative scales); null while there
// are none.
struct ZoomSettings {
    Fixed maximum, minimum, step;
};
extern const ZoomSettings* zoomSettings;
// The next relative scale of the zoom tool.
Fixed nextZoomStep(const LayoutView& view, bool zoomOut);

// Add-on entries (error pair).
int32_t currentViewVisibleRect(IntRect* out);
int32_t apiViewPageAreaReals(uint32_t viewHandle, double* left, double* top, double* right, double* bottom);
int32_t apiPrintingDeviceKind(int16_t* out);
int32_t apiSetPrintingDeviceKind(int16_t target);

// Only in a view with page arithmetic (view flag 0x40): the page's rectangle in view
// pixels, from its spread band's origin; false for a page that does not exist.
bool pageRectInView(const LayoutView& view, int32_t page, IntRect* out);
// Only with page arithmetic: the page under the scroll position and the last page of the
// first spread that is not visible below it (the document's last page when all are).
void firstShownPageRange(LayoutView& view, int16_t* first, int16_t* last);
// The item's page number in the page set the view shows.
int16_t itemPageNumberInView(const LayoutView& view, const ItemObject* item);
// Tells the view that an item changed, when the item's page is visible and the view's
// change flags ask for it.
void refreshViewForItem(LayoutView& view, const ItemObject* item);

// Marks for redrawing the part of the rectangle (view pixels) that the view shows, when
// the spread is visible; false, with nothing marked, when it is not.
bool invalidateViewRect(LayoutView& view, int16_t spread, const IntRect& rect);
// Marks the spread's band across the visible area, 2 pixels larger above and below; false
// when the spread is not visible.
bool invalidateSpreadInView(LayoutView& view, int16_t spread);
// Installs the refresher of the spread refresh messages (items/spread_refresh.h): a view
// marks a spread it shows for redrawing with invalidateSpreadInView.
void installSpreadRefresher();
