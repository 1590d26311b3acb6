// Zooming a layout view: every change of a view's scale goes through scrollViewToRect,
// which holds the scale within the program's limits (10 % to the screen limit, at most
// 800 %, times the document's scale factor; with the zoom tool its settings' limits) and
// scrolls so that an anchor stays where the user expects it. Points and rectangles are in
// the view's local pixels, (0, 0) at the top-left of its visible area. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class LayoutView;
struct LayoutEventRecord;
struct ZoomSettings;

// Scale arguments besides a positive scale: fit the rectangle (or the current page) in
// the window, and the overview scale.
constexpr Fixed kZoomToFit = 0, kZoomOverview = -1;
// Anchor modes: 0 the scale only; 1 the top-left corner; 2 the rectangle's centre (or
// the press point) at the visible centre; 3 the remembered zoom point kept in place; 4
// the visible centre kept (the current page); -1 only when something would change.
enum : int32_t { kAnchorNone = 0, kAnchorTopLeft = 1, kAnchorCentre = 2, kAnchorPoint = 3, kAnchorPage = 4,
                 kAnchorTest = -1 };

// The smallest relative scale and the zoom tool's settings when the preferences give none
// (10 % to 800 % by steps of 25 %).
constexpr Fixed kSmallestRelativeScale = 0x1999;
extern const ZoomSettings kDefaultZoomSettings;
// The settings in force: the installed ones, else the defaults.
const ZoomSettings& zoomSettingsInForce();

// The point a zoom by point keeps in place, and the scroll position the last zoom left.
extern IntPoint lastZoomPoint;
extern int32_t lastZoomScrollH, lastZoomScrollV;

// The limits of the view's scale (not its relative scale) now; the largest is not applied
// while drawing off screen.
void viewScaleLimits(const LayoutView& view, Fixed* smallest, Fixed* largest);

// The one way a view's scale changes; answers the error pair's code (4 for a view of no
// document, the view unchanged).
int32_t scrollViewToRect(LayoutView& view, Fixed scale, int32_t mode, const IntRect* rect);
int32_t scrollAndZoomView(LayoutView& view, Fixed scale, int32_t mode, const IntRect* rect);
// Slot 385: scrollViewToRect on the view its handle names, the answer also left in
// lastErrorCode; 4 for an unknown view.
int32_t apiZoomView(uint32_t view, Fixed scale, int32_t mode, const IntRect* rect);
// The same from a rectangle of doubles (left, top, right, bottom; null for none), rounded
// to pixels.
int32_t scrollAndZoomViewReal(LayoutView& view, Fixed scale, int32_t mode, const double* rect);

// One zoom step at the point (out with zoomOut), the point kept by the mode; false at a
// limit (nothing changes).
bool zoomAtPoint(LayoutView& view, IntPoint point, bool zoomOut, int32_t mode);
// The same with the rectangle's corner as the point.
bool zoomAroundRect(LayoutView& view, const IntRect& rect, bool zoomOut, int32_t mode);
// Control with keypad plus (107) or minus (109): a step in or out about the current item's
// centre, or the current page without one. Always answers true.
bool zoomByKey(const LayoutEventRecord& event, LayoutView& view);
constexpr uint32_t kKeypadPlusKey = 107, kKeypadMinusKey = 109;

// Gives showing a master page the zoom and the page scroll (shell/interface_seams.cpp).
void installViewScrollSeams();
