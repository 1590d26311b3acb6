// A spread of a layout view drawn straight onto the raster of the view's window through
// the render device of that raster (items/render_devices.h): the layout window's content
// control paints each visible spread so. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "toolbox/platform_types.h"

struct DrawingPort;
class ImageSurface;
class LayoutView;
class RenderDevice;

// The drawing surface of a window: an image over the raster behind its device context
// (borrowed, it outlives the surface); null for a port without one.
std::unique_ptr<ImageSurface> surfaceOfWindow(DrawingPort* window);
// Gives back a surface of surfaceOfWindow (the raster stays the window's) and clears it.
void releaseSurfaceRef(std::unique_ptr<ImageSurface>* surface);

// Draws spread row spreadIndex of the view (viewRef: the address of its LayoutView
// pointer) at the view's scale and scroll position, within the window's clip and the
// view's content rectangle. 0, or 6 (with the error pair) for a null window. A spread the
// view lacks, or a window without a raster, draws nothing and answers 0.
int32_t drawSpreadInWindow(int16_t spreadIndex, LayoutView** viewRef, DrawingPort* window);
// Whether anything spread row spreadIndex draws (its items, their selections, the pages'
// shadows) can reach what the window may draw now: false only when the window's clip lies
// wholly outside them (a scroll's band elsewhere).
bool spreadRowMeetsWindowClip(int16_t spreadIndex, const LayoutView& view, DrawingPort* window);

// Where a row drawing's canvas lies: the spread row's origin in device pixels, the
// view's scale, and the bounds (device pixels) of the window's clip when it has one.
struct RowPlacement {
    double x = 0, y = 0, scale = 1;
    bool clipped = false;
    SysRect clipBounds{};
};
using RowDrawing = std::function<void(RenderDevice& device, const RowPlacement& at)>;
// Runs draw with the render device of the window's raster, its canvas in the points of
// spread row `row` of the view (viewRef: the address of its LayoutView pointer) at the
// view's scale and scroll position, clipped to the window's clip and the view's content
// rectangle. False, with nothing drawn, without a view, a scale, a row or a raster.
bool drawOnViewRow(LayoutView** viewRef, int16_t row, DrawingPort* window, const RowDrawing& draw);
